/*
 * Connects a query block to its database, runs its statement and keeps the result, errors and
 * timing for display. Loading, refreshing and reloading go through connectAndExecute, which opens
 * a session and then calls executeQuery; run() goes straight to executeQuery when a session is
 * already held. Connection flows count in m_connectAttempt and runs in m_runAttempt. After an
 * await the code first checks that the object still exists, then that its number is still the
 * latest, and only then touches members.
 */
#include "services/notebook/QueryBlockViewModel.h"

#include "drivers/ReadOnlyQueryRule.h"
#include "model/Connection.h"
#include "model/DatabaseError.h"
#include "model/RecordSetter.h"
#include "model/notebook/CachedQueryData.h"
#include "model/notebook/NotebookBlock.h"
#include "platform/Guard.h"
#include "services/DatabaseDriverBox.h"
#include "services/DriverSession.h"
#include "services/ExecutionAnalytics.h"
#include "services/notebook/NotebookBlockHost.h"

#include <QElapsedTimer>

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name and then awaited.

QueryBlockViewModel::QueryBlockViewModel(NotebookBlock *block, NotebookBlockHost *host, QObject *parent)
    : QObject(parent), m_block(block), m_host(host), m_hostGuard(host ? host->hostObject() : nullptr),
      m_config(block->queryConfig()), m_queryError(block->configurationProblem())
{
}

QueryBlockViewModel::~QueryBlockViewModel() = default;

bool QueryBlockViewModel::hasHost() const
{
    // The raw pointer does not turn null when the host is destroyed, but the QPointer to its
    // object does, so both are tested before m_host is used.
    return m_host && m_hostGuard;
}

void QueryBlockViewModel::setQueryText(const QString &text)
{
    if (!m_config || m_config->queryText == text)
        return;
    m_config->queryText = text;
    emit changed();
}

void QueryBlockViewModel::setOutputName(const QString &name)
{
    if (!m_config || m_config->outputName == name)
        return;
    m_config->outputName = name;
    emit changed();
}

void QueryBlockViewModel::loadIfNeeded()
{
    if (m_hasStartedLoading)
        return;
    // Set before any work starts, so a second call during the load does nothing.
    m_hasStartedLoading = true;
    emit changed();
    if (hasHost() && m_host->isViewingPublished()) {
        // A published notebook without a cached result falls through to the live run below.
        if (const std::optional<CachedQueryData> cached = m_block->cachedQueryData()) {
            m_queryResult = cached->toQueryResult();
            emit changed();
            return;
        }
    }
    if (!m_config || m_config->connectionKeychainId.isEmpty())
        return;
    runLoad(QPointer(this), *m_config);
}

// Static, with a guarded pointer and its own copy of the configuration, so that it can be started
// without anyone awaiting it.
QCoro::Task<void> QueryBlockViewModel::runLoad(QPointer<QueryBlockViewModel> self, QueryBlockConfig config)
{
    if (!self)
        co_return;
    auto loading = self->connectAndExecute(std::move(config));
    co_await std::move(loading);
}

std::shared_ptr<Connection> QueryBlockViewModel::connectionFor(const QueryBlockConfig &config) const
{
    if (!hasHost())
        return nullptr;
    for (const std::shared_ptr<Connection> &connection : m_host->blockConnections())
        if (connection && connection->keychainId() == config.connectionKeychainId)
            return connection;
    return nullptr;
}

QCoro::Task<void> QueryBlockViewModel::executeQuery()
{
    // The time shown is this run's: one refused before it reached the server took none.
    m_executionTime.reset();
    // Without a configuration, the block's own problem is shown if it has one; otherwise the empty
    // statement below gives the message.
    if (const std::optional<QString> problem = m_config ? std::nullopt : m_block->configurationProblem()) {
        setQueryError(problem);
        co_return;
    }
    const QString statement = m_config ? m_config->queryText.trimmed() : QString();
    if (statement.isEmpty()) {
        setQueryError(QStringLiteral("Enter a query to execute"));
        co_return;
    }
    // An unknown database type skips the local check, and the refusal is then left to
    // executeReadOnlyQuery.
    const std::optional<DatabaseType> type = fromRawValue<DatabaseType>(m_config->databaseType);
    // The engine's read-only query refuses the same text; this answers without a round trip. A
    // MongoDB refusal says what MongoDB takes.
    if (const std::optional<QString> refusal = type ? readOnlyQueryRefusal(*type, statement) : std::nullopt) {
        setQueryError(*type == DatabaseType::mongodb ? *refusal : QStringLiteral("Only read-only queries are supported"));
        co_return;
    }
    // Counted only after the checks above, so a refused statement does not overtake a run that is
    // still under way.
    const quint64 attempt = ++m_runAttempt;
    setExecuting(true);
    setQueryError(std::nullopt);
    QElapsedTimer clock;
    clock.start();
    ExecutionAnalytics analytics(hasHost() ? m_host->blockAnalytics() : nullptr, QStringLiteral("query_block"),
                                QStringLiteral("direct_connection"), type);
    const std::optional<QString> schema = m_config->schemaName;
    QPointer<QueryBlockViewModel> self(this);

    std::optional<QueryResult> result;
    std::exception_ptr failure;
    // Each run takes the notebook's session again: one whose tunnel ended opens anew.
    if (const std::shared_ptr<Connection> connection = m_session.holder ? connectionFor(*m_config) : nullptr) {
        BlockSessionLease lease;
        try {
            auto opening = m_host->openBlockSession(connection, m_config->databaseName);
            lease = co_await std::move(opening);
        } catch (...) {
            failure = std::current_exception();
        }
        // The order matters: self has to be tested before its member is read. If run 1 waits here
        // while run 2 starts, m_runAttempt is 2, and run 1 leaves without touching the state that
        // run 2 now owns.
        if (!self || attempt != self->m_runAttempt)
            co_return;
        if (lease.holder)
            m_session = std::move(lease);
    }
    // This copy keeps the driver alive during the run even if the block lets go of its session
    // meanwhile.
    const std::shared_ptr<DatabaseDriverBox> session = m_session.driver;
    if (!failure && !session)
        failure = std::make_exception_ptr(DriverSessionError());
    if (!failure) {
        try {
            // Statement and schema are captured by value, so edits made while the query runs
            // cannot reach it.
            auto running = session->run([statement, schema](DatabaseDriver &driver) {
                return driver.executeReadOnlyQuery(statement, schema);
            });
            result = co_await std::move(running);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self || attempt != self->m_runAttempt)
        co_return;

    if (!failure) {
        m_queryResult = std::move(result);
        emit changed();
        cacheResult();
        if (hasHost())
            m_host->queryResultDidChange(m_block->id(), *m_queryResult);
        analytics.succeeded(m_queryResult ? m_queryResult->rowCount() : 0, QStringLiteral("notebook_query_block"));
    } else {
        setQueryError(describeException(failure));
        // A failed run takes the earlier result off the display; the block's cached result is not
        // touched.
        m_queryResult.reset();
        emit changed();
        analytics.failed(failure);
    }
    // Nanoseconds to seconds: 250000000 becomes 0.25. The clock started before the session was
    // taken, so any reopening counts too.
    m_executionTime = double(clock.nsecsElapsed()) / 1e9;
    // Raised before the executing flag falls, so a listener that sees the run end also sees the
    // new count.
    ++m_endedRuns;
    setExecuting(false);
    emit changed();
}

QCoro::Task<void> QueryBlockViewModel::run()
{
    // refresh() runs the statement itself once connected, so calling executeQuery after it would
    // run it twice.
    if (!holdsSession() && m_config && !m_config->connectionKeychainId.isEmpty()) {
        auto connecting = refresh();
        co_await std::move(connecting);
        co_return;
    }
    auto running = executeQuery();
    co_await std::move(running);
}

QCoro::Task<void> QueryBlockViewModel::selectConnection(std::shared_ptr<Connection> connection)
{
    if (!connection)
        co_return;
    const quint64 attempt = ++m_connectAttempt;
    setConnecting(true);
    setConnectionError(std::nullopt);

    // Built aside: if opening the session fails, the block keeps its old configuration and
    // session.
    QueryBlockConfig fresh;
    fresh.connectionKeychainId = connection->keychainId();
    fresh.connectionName = connection->name();
    fresh.databaseType = rawValue(connection->databaseType());
    fresh.databaseName = connection->defaultDatabase().value_or(QString());
    fresh.rowLimit = defaultRowLimit;
    QPointer<QueryBlockViewModel> self(this);

    BlockSessionLease session;
    std::exception_ptr failure;
    // Every view model is made with a host; the host may have closed since.
    TAVO_GUARD(m_host, setConnecting(false); co_return);
    if (!hasHost()) {
        setConnecting(false);
        co_return;
    }
    try {
        auto opening = m_host->openBlockSession(connection, fresh.databaseName);
        session = co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || attempt != self->m_connectAttempt)
        co_return;
    if (failure) {
        setConnectionError(describeException(failure));
        setConnecting(false);
        co_return;
    }
    // Another connection keeps what was typed.
    if (m_config) {
        // Read after the await, so text typed while the connection was opening is kept too.
        fresh.queryText = m_config->queryText;
        fresh.outputName = m_config->outputName;
    }
    m_session = std::move(session);
    m_config = fresh;
    emit changed();
    saveConfig();
    setConnecting(false);
}

// The configuration passed in picks the session and decides whether anything runs. The statement
// executed is the one m_config holds once the session is open. An unknown database type or a
// connection the host does not list ends the flow before it counts as an attempt.
QCoro::Task<void> QueryBlockViewModel::connectAndExecute(QueryBlockConfig config)
{
    if (!fromRawValue<DatabaseType>(config.databaseType))
        co_return;
    const std::shared_ptr<Connection> connection = connectionFor(config);
    if (!connection)
        co_return;
    const quint64 attempt = ++m_connectAttempt;
    QPointer<QueryBlockViewModel> self(this);
    BlockSessionLease session;
    std::exception_ptr failure;
    try {
        auto opening = m_host->openBlockSession(connection, config.databaseName);
        session = co_await std::move(opening);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || attempt != self->m_connectAttempt)
        co_return;
    if (failure) {
        setConnectionError(describeException(failure));
        co_return;
    }
    m_session = std::move(session);
    setConnectionError(std::nullopt);
    if (!config.queryText.isEmpty()) {
        auto running = executeQuery();
        co_await std::move(running);
    }
}

QCoro::Task<void> QueryBlockViewModel::refresh()
{
    if (!m_config || m_config->connectionKeychainId.isEmpty())
        co_return;
    auto loading = connectAndExecute(*m_config);
    co_await std::move(loading);
}

void QueryBlockViewModel::reloadConfigAndRun()
{
    // Replaces the edited copy, so text that was not saved with saveConfig is lost here.
    m_config = m_block->queryConfig();
    emit changed();
    if (m_config && !m_config->connectionKeychainId.isEmpty())
        runLoad(QPointer(this), *m_config);
}

void QueryBlockViewModel::saveConfig()
{
    if (!m_config)
        return;
    m_block->setQueryConfig(*m_config);
    if (hasHost())
        m_host->saveBlock(*m_block);
}

void QueryBlockViewModel::releaseSession()
{
    if (!m_session.holder)
        return;
    m_session = {};
    // Makes a connection flow still waiting for its session find itself overtaken, so it cannot
    // hand one back.
    ++m_connectAttempt;
    emit changed();
}

void QueryBlockViewModel::cacheResult()
{
    if (!m_queryResult)
        return;
    // The host is asked to save only if the cached text really changed, so a rerun with an
    // identical result writes nothing.
    const QString before = m_block->cachedResultJSON();
    m_block->setCachedQueryData(CachedQueryData::fromQueryResult(*m_queryResult));
    if (hasHost() && m_block->cachedResultJSON() != before)
        m_host->saveCachedResult(*m_block);
}

void QueryBlockViewModel::setExecuting(bool executing)
{
    if (assignIfChanged(m_isExecutingQuery, executing))
        emit changed();
}

void QueryBlockViewModel::setQueryError(std::optional<QString> error)
{
    if (assignIfChanged(m_queryError, error))
        emit changed();
}

void QueryBlockViewModel::setConnecting(bool connecting)
{
    if (assignIfChanged(m_isConnecting, connecting))
        emit changed();
}

void QueryBlockViewModel::setConnectionError(std::optional<QString> error)
{
    if (assignIfChanged(m_connectionError, error))
        emit changed();
}
