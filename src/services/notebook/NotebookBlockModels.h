#pragma once

#include "model/QueryResult.h"
#include "services/ConnectionUriPreparer.h"
#include "services/notebook/NotebookBlockHost.h"
#include "services/notebook/NotebookSessions.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChartBlockViewModel;
class Connection;
class DriverSession;
class NotebookBlock;
class NotebookDocument;
class QueryBlockViewModel;
class SingleValueBlockViewModel;

// A block's view model with the block it reads, which it keeps alive.
template <typename ViewModel>
struct HeldBlockViewModel {
    std::shared_ptr<NotebookBlock> block;
    ViewModel *viewModel = nullptr;
};

// The view models of one notebook's chart, query and single-value blocks, one per block, made on
// first request and dropped with the block; the driver sessions they read through; the outputs of
// query blocks handed to the blocks they feed; and the refresh of every block. It is the blocks'
// host. Main thread; the document outlives it.
class NotebookBlockModels : public QObject, public NotebookBlockHost {
    Q_OBJECT
public:
    // A query block's named output, offered to charts and single values as their source.
    struct QueryDataSource {
        QUuid blockId;
        QString outputName;
        QueryResult result;
    };

    NotebookBlockModels(NotebookDocument &document, QObject *parent = nullptr);
    // The view models go first, then every driver session closes.
    ~NotebookBlockModels() override;

    // How a driver session makes its driver; DatabaseDriverFactory::makeDriver unless set. Set it
    // before the first session is acquired.
    void setDriverFactory(ConnectionUriPreparer::DriverFactory factory);
    // Answers whether the tab shows the published notebook, as the blocks ask; unset: never.
    void setViewingPublishedReader(std::function<bool()> reader) { m_viewingPublished = std::move(reader); }

    // The block's one view model, made on first request; it lives until the block is deleted.
    ChartBlockViewModel *chartViewModel(const std::shared_ptr<NotebookBlock> &block);
    QueryBlockViewModel *queryViewModel(const std::shared_ptr<NotebookBlock> &block);
    SingleValueBlockViewModel *singleValueViewModel(const std::shared_ptr<NotebookBlock> &block);
    // The made ones, by block id.
    ChartBlockViewModel *existingChartViewModel(const QUuid &blockId) const;
    QueryBlockViewModel *existingQueryViewModel(const QUuid &blockId) const;
    SingleValueBlockViewModel *existingSingleValueViewModel(const QUuid &blockId) const;
    // The outputs of the query blocks that have a result and an output name, in notebook order.
    QList<QueryDataSource> queryDataSources() const;
    // The block's view model takes its configuration again from the block; a query runs again.
    void reloadBlockView(const QUuid &blockId);

    // Refreshes every chart, single-value and query block, making the view models that are not
    // made yet; returns at once and announces refreshEnded when every run has ended, never within
    // this call. When every block succeeded the notebook's refresh time is stamped; otherwise it
    // stays and lastRefreshFailureCount() says how many failed.
    void refreshAll();
    int lastRefreshFailureCount() const { return m_lastRefreshFailureCount; }

    // The notebook's session on the saved connection and database (empty: the connection's own),
    // shared by every block that asks for the same. The blocks own it together: it closes when
    // the last lets go, and for good when the notebook closes. Connect it for the same pair.
    std::shared_ptr<DriverSession> acquireSession(const std::shared_ptr<Connection> &connection, const QString &database);
    qsizetype openSessionCount() const { return m_sessions.count(); }

    // What the block view models use.
    QObject *hostObject() override { return this; }
    AnalyticsService *blockAnalytics() const override;
    QList<std::shared_ptr<Connection>> blockConnections() const override;
    bool isViewingPublished() const override { return m_viewingPublished && m_viewingPublished(); }
    void saveBlock(NotebookBlock &block) override;
    void saveCachedResult(NotebookBlock &block) override;
    // Hands the result to the charts and single values whose source is the query block, named
    // exactly by its id's text; returns at once.
    void queryResultDidChange(const QUuid &queryBlockId, const QueryResult &result) override;
    // The query block's live result, else its cached one; none for another kind of block.
    std::optional<QueryResult> sourceQueryResult(const QUuid &queryBlockId) const override;
    QCoro::Task<BlockSessionLease> openBlockSession(std::shared_ptr<Connection> connection, QString databaseName) override;
    // Runs the query block (connecting it first when it names a connection); the view model it
    // ran, or none when the id names no query block of the notebook.
    QCoro::Task<QueryBlockViewModel *> runSourceQuery(QUuid blockId) override;

signals:
    void chartViewModelsChanged();
    void queryViewModelsChanged();
    void singleValueViewModelsChanged();
    void lastRefreshFailureCountChanged();
    void refreshEnded();

private:
    void dropViewModels(const QUuid &blockId);
    static QCoro::Task<void> finishRefresh(QPointer<NotebookBlockModels> self, std::vector<QCoro::Task<void>> runs,
                                           std::vector<std::function<bool()>> failed);

    NotebookDocument &m_document;
    NotebookSessions m_sessions;
    std::function<bool()> m_viewingPublished;
    QHash<QUuid, HeldBlockViewModel<ChartBlockViewModel>> m_chartViewModels;
    QHash<QUuid, HeldBlockViewModel<QueryBlockViewModel>> m_queryViewModels;
    QHash<QUuid, HeldBlockViewModel<SingleValueBlockViewModel>> m_singleValueViewModels;
    int m_lastRefreshFailureCount = 0;
};
