#pragma once

#include "model/QueryResult.h"
#include "model/notebook/NotebookKinds.h"
#include "services/ApplicationEnvironment.h"
#include "services/agent/AgentNotebookData.h"
#include "services/agent/AgentNotebookEditor.h"
#include "services/ConnectionUriPreparer.h"
#include "services/notebook/NotebookBlockHost.h"
#include "services/notebook/NotebookRecordWriter.h"
#include "services/notebook/NotebookSessions.h"
#include "services/notebook/NotebookViewMode.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChartBlockViewModel;
class DatabaseDriverBox;
class DriverSession;
class Connection;
class Notebook;
class NotebookBlock;
class ObjectStore;
class QueryBlockViewModel;
class SingleValueBlockViewModel;

Q_DECLARE_LOGGING_CATEGORY(lcNotebookData)

// A block's view model with the block it reads, which it keeps alive.
template <typename ViewModel>
struct HeldBlockViewModel {
    std::shared_ptr<NotebookBlock> block;
    ViewModel *viewModel = nullptr;
};

// The single owner of one open notebook: its record and blocks in notebook order, the saved
// connections offered to its blocks and agent, the dashboard's list, one view model per chart,
// query and single-value block, the driver sessions those read through, and the presentation
// state the notebook tab's views share. Every change
// of a record is saved at once; a failed save is logged and reported (saveFailure) and the
// changes are written again with the next save and when the controller closes. Main thread;
// every setter signals only a real change.
class NotebookDataController : public AgentNotebookData, public AgentNotebookBlocks, public NotebookBlockHost {
    Q_OBJECT
public:
    using Connections = QList<std::shared_ptr<Connection>>;
    using Blocks = QList<std::shared_ptr<NotebookBlock>>;

    // A query block's named output, offered to charts and single values as their source.
    struct QueryDataSource {
        QUuid blockId;
        QString outputName;
        QueryResult result;
    };

    NotebookDataController(const QUuid &notebookId, const ApplicationEnvironment &environment,
                           QObject *parent = nullptr);
    // Writes what is still unsaved and closes every driver session.
    ~NotebookDataController() override;

    QUuid notebookId() const { return m_notebookId; }
    ObjectStore *modelContainer() const { return m_environment.objectStore; }
    const ApplicationEnvironment &environment() const { return m_environment; }
    // How a driver session makes its driver; DatabaseDriverFactory::makeDriver unless set. Set it
    // before the first session is acquired.
    void setDriverFactory(ConnectionUriPreparer::DriverFactory factory);

    // Reads the notebook record, the saved connections and the notebook's blocks; numbers the
    // dashboard when every block has dashboard position 0; a published notebook opens on its
    // published dashboard. A missing or unreadable record leaves notebook() empty.
    void load();
    // Every saved connection, most recently opened first; an unreadable store gives none.
    void loadConnections();
    // A notebook record was found by load.
    bool isLoaded() const { return bool(m_notebook); }

    std::shared_ptr<Notebook> notebook() const { return m_notebook; }
    Connections connections() const { return m_connections; }
    AgentBlocks blocks() const override { return m_blocks; }
    Blocks cachedDashboardBlocks() const { return m_cachedDashboardBlocks; }

    // The record's fields, or the defaults without one ("Untitled Notebook", empty, exploratory,
    // false, never refreshed).
    QString title() const;
    QString notebookDescription() const;
    NotebookStatus status() const;
    bool isPublished() const;
    std::optional<QDateTime> lastRefreshedAt() const;

    // Store the value unchanged and stamp updatedAt when there is a record; save in any case.
    void updateTitle(const QString &title);
    void updateDescription(const QString &description);
    void updateStatus(NotebookStatus status);
    void setPublished(bool published);
    // Publishes, shows the published dashboard and hides the agent panel; does nothing without a
    // notebook record.
    void publish();

    // The store's reason for the last failed save; none once a save succeeds.
    std::optional<QString> saveFailure() const { return m_saveFailure; }
    // Writes every unsaved change of the notebook's records.
    void save();

    // Block operations. Blocks are matched by id; operations that name a block that is not in
    // the notebook do nothing.
    void addBlock(NotebookBlockKind kind, const QString &source) override;
    // Inserts at 0 to the number of blocks; another position inserts nothing and is logged.
    void insertBlock(NotebookBlockKind kind, qsizetype index, const QString &source) override;
    void duplicateBlock(const std::shared_ptr<NotebookBlock> &block);
    // Also drops the block's view models; the record goes even when the notebook
    // does not list the block.
    void deleteBlock(const std::shared_ptr<NotebookBlock> &block);
    void moveBlockUp(const std::shared_ptr<NotebookBlock> &block);
    void moveBlockDown(const std::shared_ptr<NotebookBlock> &block);
    // to is an insertion position in the list before the block is taken out (0 to count).
    void moveBlock(qsizetype from, qsizetype to);
    void moveDashboardBlock(qsizetype from, qsizetype to);
    void toggleDashboardVisibility(const std::shared_ptr<NotebookBlock> &block);
    // Stamps updatedAt and saves; the caller has changed the block's fields.
    void saveBlock(const std::shared_ptr<NotebookBlock> &block) override;
    // The blocks not hidden from the dashboard, in dashboard order (equal positions keep notebook order).
    void refreshDashboardBlocks() override;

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
    // The query block's live result, else its cached one; none for another kind of block.
    std::optional<QueryResult> sourceQueryResult(const QUuid &queryBlockId) const override;
    // Runs the query block (connecting it first when it names a connection); the view model it
    // ran, or none when the id names no query block of the notebook.
    QCoro::Task<QueryBlockViewModel *> runSourceQuery(QUuid blockId) override;
    // Feeds the charts and reloads the single values whose source is the query block, named
    // exactly by its id's text; returns at once.
    void queryResultDidChange(const QUuid &queryBlockId);
    void reloadDependentBlocks(const QUuid &queryBlockId) override { queryResultDidChange(queryBlockId); }
    // Refreshes every chart, single-value and query block, making the view models that are not
    // made yet; returns at once. When every block succeeded the notebook's refresh time is
    // stamped; otherwise it stays and lastRefreshFailureCount() says how many failed.
    void refreshAll();
    int lastRefreshFailureCount() const { return m_lastRefreshFailureCount; }

    // The notebook's session on the saved connection and database (empty: the connection's own),
    // shared by every block that asks for the same. The blocks own it together: it closes when
    // the last lets go, and for good when the notebook closes. Connect it for the same pair.
    std::shared_ptr<DriverSession> acquireSession(const std::shared_ptr<Connection> &connection,
                                                       const QString &database);
    // That session connected, with the caller's share of it. Throws what connecting throws.
    QCoro::Task<BlockSessionLease> openBlockSession(std::shared_ptr<Connection> connection,
                                                    QString databaseName) override;
    qsizetype openSessionCount() const { return m_sessions.count(); }

    // Presentation state shared by the tab's views; the setters do nothing else.
    NotebookViewMode viewMode() const { return m_viewMode; }
    void setViewMode(NotebookViewMode mode);
    bool isRightSidebarVisible() const { return m_rightSidebarVisible; }
    void setRightSidebarVisible(bool visible);
    std::optional<QString> pendingAgentMessage() const { return m_pendingAgentMessage; }
    void setPendingAgentMessage(const std::optional<QString> &message);
    std::optional<Connections> pendingAgentConnections() const { return m_pendingAgentConnections; }
    void setPendingAgentConnections(const std::optional<Connections> &connections);
    bool isScrolled() const { return m_scrolled; }
    void setScrolled(bool scrolled);
    bool isPublishPreviewing() const { return m_publishPreviewing; }
    void setPublishPreviewing(bool previewing);
    bool isViewingPublished() const override { return m_viewingPublished; }
    void setViewingPublished(bool viewing);
    bool isRefreshing() const { return m_refreshing; }
    void setRefreshing(bool refreshing);
    bool isAgentStreaming() const override { return m_agentStreaming; }
    void setAgentStreaming(bool streaming) override;

    // What the agent's turns and notebook editor use; the editor holds the controller weakly.
    void setNotebookTitle(const QString &title) override { updateTitle(title); }
    void setNotebookDescription(const QString &description) override { updateDescription(description); }
    void saveAll() override { save(); }
    bool isShowingDashboard() const override { return m_viewMode == NotebookViewMode::dashboard; }
    void showDashboard() override { setViewMode(NotebookViewMode::dashboard); }
    void reloadBlockView(const QUuid &blockId) override;
    std::weak_ptr<AgentNotebookBlocks> agentBlocks() const { return m_agentBlocks; }

    // What the block view models use.
    QObject *hostObject() override { return this; }
    AnalyticsService *blockAnalytics() const override { return m_environment.analytics; }
    Connections blockConnections() const override { return m_connections; }
    void saveBlock(NotebookBlock &block) override;
    void saveCachedResult(NotebookBlock &block) override;

signals:
    void notebookChanged();
    void titleChanged();
    void notebookDescriptionChanged();
    void statusChanged();
    void isPublishedChanged();
    void lastRefreshedAtChanged();
    void connectionsChanged();
    void blocksChanged();
    void cachedDashboardBlocksChanged();
    void saveFailureChanged();
    void viewModeChanged();
    void isRightSidebarVisibleChanged();
    void pendingAgentMessageChanged();
    void pendingAgentConnectionsChanged();
    void isScrolledChanged();
    void isPublishPreviewingChanged();
    void isViewingPublishedChanged();
    void isRefreshingChanged();
    void lastRefreshFailureCountChanged();
    void chartViewModelsChanged();
    void queryViewModelsChanged();
    void singleValueViewModelsChanged();

private:
    void setNotebook(std::shared_ptr<Notebook> notebook);
    void setBlocks(Blocks blocks);
    // Watches the block so that every change of it is written with the next save.
    void adopt(const std::shared_ptr<NotebookBlock> &block);
    std::shared_ptr<NotebookBlock> makeBlock(NotebookBlockKind kind, qint64 sortOrder);
    qsizetype indexOf(const std::shared_ptr<NotebookBlock> &block) const;
    qint64 nextDashboardSortOrder() const;
    void normalizeSortOrders();
    void normalizeDashboardSortOrders();
    qsizetype indexOf(const QUuid &blockId) const;
    void stampAndSave(qsizetype index);
    void dropViewModels(const QUuid &blockId);
    static QCoro::Task<void> finishRefresh(QPointer<NotebookDataController> self, std::vector<QCoro::Task<void>> runs,
                                           std::vector<std::function<bool()>> failed);


    QUuid m_notebookId;
    ApplicationEnvironment m_environment;
    NotebookRecordWriter m_writer;
    NotebookSessions m_sessions;
    std::shared_ptr<AgentNotebookBlocks> m_agentBlocks;

    std::shared_ptr<Notebook> m_notebook;
    Connections m_connections;
    Blocks m_blocks;
    Blocks m_cachedDashboardBlocks;
    std::optional<QString> m_saveFailure;
    QHash<QUuid, HeldBlockViewModel<ChartBlockViewModel>> m_chartViewModels;
    QHash<QUuid, HeldBlockViewModel<QueryBlockViewModel>> m_queryViewModels;
    QHash<QUuid, HeldBlockViewModel<SingleValueBlockViewModel>> m_singleValueViewModels;
    int m_lastRefreshFailureCount = 0;

    NotebookViewMode m_viewMode = NotebookViewMode::notebook;
    bool m_rightSidebarVisible = false;
    std::optional<QString> m_pendingAgentMessage;
    std::optional<Connections> m_pendingAgentConnections;
    bool m_scrolled = false;
    bool m_publishPreviewing = false;
    bool m_viewingPublished = false;
    bool m_refreshing = false;
    bool m_agentStreaming = false;
};
