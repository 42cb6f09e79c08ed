#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// Lets one table-list load be current per connection sidebar: a new load cancels the running one,
// and a load id keeps a superseded load from touching isLoading when it finally ends. Main thread.
class SidebarCollectionLoadCoordinator : public QObject {
    Q_OBJECT
public:
    // Set once the load is cancelled or superseded; the operation checks it after each await.
    using Cancelled = std::shared_ptr<const bool>;
    // Applies its own results and handles its own errors.
    using Operation = std::function<QCoro::Task<void>(Cancelled)>;

    explicit SidebarCollectionLoadCoordinator(QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    QUuid loadTaskID() const { return m_loadTaskID; }
    void load(Operation operation);
    void cancel();

signals:
    void isLoadingChanged();

private:
    static QCoro::Task<void> run(QPointer<SidebarCollectionLoadCoordinator> self, QUuid id, Operation operation,
                                 Cancelled cancelled);
    void setLoading(bool loading);

    QUuid m_loadTaskID = QUuid::createUuid();
    std::shared_ptr<bool> m_cancelled;
    bool m_isLoading = false;
};
