#pragma once

#include "model/QueryResult.h"
#include "services/tabledata/TableChangeDetector.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ConnectionInstance;
class DatabaseTab;

// A table tab followed live (Convex): one subscription at a time under the tab's id. Pages come
// on the driver's thread and are handed over on the main thread, only while their subscription is
// the newest; each is compared with the rows on screen and dropped when it changes nothing.
class TableRealtimeFeed : public QObject {
    Q_OBJECT
public:
    // What the tab follows: its table with this filter text and order, from this page.
    struct Subscription {
        std::optional<QString> filter;
        std::optional<QString> sortColumn;
        bool sortAscending = true;
        int page = 1;
    };

    TableRealtimeFeed(ConnectionInstance *instance, DatabaseTab *tab, QObject *parent = nullptr);

    // The rows on screen, which each page is compared with.
    std::function<const std::optional<QueryResult> &()> storedRows;
    // A page to show. Without changes it only takes the place of the page a reload just read;
    // with them, they are the rows and fields the page changed.
    std::function<void(const QueryResult &page, const std::optional<TableChangeDetector::Changes> &changes)> onPage;
    // The subscription failed and has stopped.
    std::function<void(const QString &description)> onError;

    // Only Convex tables are followed, and never under a custom query.
    bool shouldFollow(const std::optional<QString> &filter) const;
    bool isSubscribed() const { return m_isSubscribed; }
    bool skipsNextEvent() const { return m_skipNextEvent; }
    // The next page only replaces the page a reload reads meanwhile.
    void skipNextEvent() { m_skipNextEvent = true; }

    // Subscribes unless the filter is not followed or a subscription runs.
    QCoro::Task<> start(Subscription subscription);
    void cancel();
    // A page of the newest subscription.
    void receive(const QueryResult &page);

private:
    static QCoro::Task<void> run(QPointer<TableRealtimeFeed> self, quint64 attempt, Subscription subscription);
    void stop(const QString &description);

    QPointer<ConnectionInstance> m_instance;
    QPointer<DatabaseTab> m_tab;
    bool m_isSubscribed = false;
    // Pages of an older subscription than this one are dropped.
    quint64 m_attempt = 0;
    bool m_skipNextEvent = false;
    TableChangeDetector m_changeDetector;
};
