#pragma once

#include "model/QueryResult.h"
#include "services/notebook/NotebookBlockHost.h"
#include "model/notebook/QueryBlockConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Connection;
class DatabaseDriverBox;
class NotebookBlock;
class NotebookBlockHost;

// The state of one query block and the runs of its statement. The statement runs read-only on
// the notebook's shared session for the block's connection and database, one statement a run;
// the first result is shown and cached in the block, and the blocks fed by it are reloaded. Runs
// and connection flows carry attempt ids: an outcome that a newer run or flow overtook is
// dropped. Main thread only; changed() follows every real change.
class QueryBlockViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultRowLimit = 500;

    QueryBlockViewModel(NotebookBlock *block, NotebookBlockHost *host, QObject *parent = nullptr);
    ~QueryBlockViewModel() override;

    NotebookBlock *block() const { return m_block; }
    bool hasHost() const;
    const std::optional<QueryBlockConfig> &config() const { return m_config; }
    const std::optional<QueryResult> &queryResult() const { return m_queryResult; }
    bool isExecutingQuery() const { return m_isExecutingQuery; }
    // Runs that have ended, with a result or an error: a view tells a new result from the old one
    // shown again, however quickly a run began and ended between two of its passes.
    quint64 endedRunCount() const { return m_endedRuns; }
    const std::optional<QString> &queryError() const { return m_queryError; }
    std::optional<double> executionTime() const { return m_executionTime; }
    bool isConnecting() const { return m_isConnecting; }
    const std::optional<QString> &connectionError() const { return m_connectionError; }
    bool hasStartedLoading() const { return m_hasStartedLoading; }
    // Whether the block holds a share of a notebook session.
    bool holdsSession() const { return m_session.holder != nullptr; }

    // The statement and output name as the editor changes them; saveConfig writes them.
    void setQueryText(const QString &text);
    void setOutputName(const QString &name);

    // The first display: the cached result in a published notebook, else a live run when a
    // connection is configured. At most once.
    void loadIfNeeded();
    QCoro::Task<void> executeQuery();
    // The block's Run: a block holding no session yet (a published notebook opened for editing,
    // a first connect that failed) connects first, then runs.
    QCoro::Task<void> run();
    // Opens the connection's session and makes it the block's; the statement and output name stay.
    QCoro::Task<void> selectConnection(std::shared_ptr<Connection> connection);
    QCoro::Task<void> connectAndExecute(QueryBlockConfig config);
    QCoro::Task<void> refresh();
    // Reads the configuration from the block again and runs it.
    void reloadConfigAndRun();
    void saveConfig();
    // Lets go of the block's session share.
    void releaseSession();

signals:
    void changed();

private:
    std::shared_ptr<Connection> connectionFor(const QueryBlockConfig &config) const;
    void cacheResult();
    void setExecuting(bool executing);
    void setQueryError(std::optional<QString> error);
    void setConnecting(bool connecting);
    void setConnectionError(std::optional<QString> error);
    static QCoro::Task<void> runLoad(QPointer<QueryBlockViewModel> self, QueryBlockConfig config);

    NotebookBlock *m_block;
    NotebookBlockHost *m_host;
    QPointer<QObject> m_hostGuard;
    BlockSessionLease m_session;
    std::optional<QueryBlockConfig> m_config;
    std::optional<QueryResult> m_queryResult;
    bool m_isExecutingQuery = false;
    quint64 m_endedRuns = 0;
    std::optional<QString> m_queryError;
    std::optional<double> m_executionTime;
    bool m_isConnecting = false;
    std::optional<QString> m_connectionError;
    bool m_hasStartedLoading = false;
    quint64 m_runAttempt = 0;
    quint64 m_connectAttempt = 0;
};
