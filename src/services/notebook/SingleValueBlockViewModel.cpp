/*
 * Finds the one number a block shows, either by reducing a column of another query block's output
 * or by querying a table through a driver session. The pickers narrow the source step by step,
 * from connection to environment or schema, table and column, and each completed choice is saved
 * to the block. Flows that change the source or load its lists count in m_flowAttempt,
 * computations in m_valueAttempt, so the two do not cancel each other by accident. After an await
 * a flow checks that the object exists and its number is current before it touches members.
 */
#include "services/notebook/SingleValueBlockViewModel.h"

#include "model/Connection.h"
#include "model/DatabaseError.h"
#include "model/RecordSetter.h"
#include "model/UuidText.h"
#include "model/notebook/CachedBlockResults.h"
#include "model/notebook/NotebookBlock.h"
#include "services/DatabaseDriverBox.h"
#include "services/DriverSession.h"
#include "services/ExecutionAnalytics.h"
#include "services/notebook/BlockSourceCatalog.h"
#include "services/notebook/ChartReads.h"
#include "services/notebook/NotebookBlockHost.h"
#include "services/notebook/SingleValueComputation.h"

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name and then awaited.

namespace {

// The lambda reduces the driver's database list to plain names, so callers receive only strings.
// It serves the types for which listsEnvironments holds, where the databases are offered as
// environments.
QFuture<QStringList> environmentNames(DatabaseDriverBox &session)
{
    return session.run([](DatabaseDriver &driver) {
        QStringList names;
        for (const DatabaseWrapper &database : driver.listDatabases())
            names.append(database.name);
        return names;
    });
}

} // namespace

// A problem in the block's stored configuration becomes the first error shown, before any loading
// starts. The host may be null; hasHost() then stays false.
SingleValueBlockViewModel::SingleValueBlockViewModel(NotebookBlock *block, NotebookBlockHost *host, QObject *parent)
    : QObject(parent), m_block(block), m_host(host), m_hostGuard(host ? host->hostObject() : nullptr),
      m_config(block->singleValueConfig()), m_singleValueError(block->configurationProblem())
{
}

SingleValueBlockViewModel::~SingleValueBlockViewModel() = default;

// m_host alone would still be set after the host is destroyed; the guard on its object is what
// turns null.
bool SingleValueBlockViewModel::hasHost() const
{
    return m_host && m_hostGuard;
}

// Returns null both when the host is gone and when it no longer lists the connection, so callers
// need only one check.
std::shared_ptr<Connection> SingleValueBlockViewModel::connectionFor(const QString &keychainId) const
{
    if (!hasHost())
        return nullptr;
    for (const std::shared_ptr<Connection> &connection : m_host->blockConnections())
        if (connection && connection->keychainId() == keychainId)
            return connection;
    return nullptr;
}

QCoro::Task<BlockSessionLease> SingleValueBlockViewModel::openSession(std::shared_ptr<Connection> connection,
                                                                                       QString database)
{
    // Thrown inside the coroutine, so the error surfaces where the caller awaits the session and
    // lands in the caller's own catch block.
    if (!hasHost())
        throw DriverSessionError();
    auto opening = m_host->openBlockSession(std::move(connection), std::move(database));
    co_return co_await std::move(opening);
}

void SingleValueBlockViewModel::loadIfNeeded()
{
    if (m_hasStartedLoading)
        return;
    m_hasStartedLoading = true;
    emit changed();
    if (hasHost() && m_host->isViewingPublished()) {
        // A cached figure ends the load without opening a session. A published notebook that has
        // none goes on to the live load.
        if (const std::optional<CachedSingleValue> cached = m_block->cachedSingleValue()) {
            setValue(cached->value);
            return;
        }
    }
    // A block fed by a query block has no connection id, so it stops here and gets its figure
    // through applySourceQueryResult or reload.
    if (!m_config || m_config->connectionKeychainId.isEmpty())
        return;
    runConnectAndLoad(QPointer(this), *m_config);
}

// A block fed by a query only computes again, while one with a connection repeats the whole flow
// from opening the session. A configuration with neither does nothing.
QCoro::Task<void> SingleValueBlockViewModel::reload()
{
    if (!m_config)
        co_return;
    if (m_config->sourceQueryBlockId) {
        auto computing = loadSingleValue();
        co_await std::move(computing);
    } else if (!m_config->connectionKeychainId.isEmpty()) {
        auto loading = connectAndLoad(*m_config);
        co_await std::move(loading);
    }
}

QCoro::Task<void> SingleValueBlockViewModel::run()
{
    // Without a session the block has to connect first, and connectAndLoad computes the value
    // itself if a column is chosen. In the other cases loadSingleValue is called directly, which
    // also reports a missing configuration or column.
    if (!m_session.driver && m_config && !m_config->sourceQueryBlockId && !m_config->connectionKeychainId.isEmpty()) {
        auto loading = connectAndLoad(*m_config);
        co_await std::move(loading);
        co_return;
    }
    auto computing = loadSingleValue();
    co_await std::move(computing);
}

// Collects everything in a SchemaLists and writes no member, so a caller whose flow was overtaken
// can drop the result whole. The session it returns may differ from the one passed in, and callers
// that keep a session should take it from the lists.
QCoro::Task<SingleValueBlockViewModel::SchemaLists>
SingleValueBlockViewModel::loadSchemas(BlockSessionLease session, std::shared_ptr<Connection> connection,
                                       QString database, DatabaseType type, std::optional<QString> preferredSchema)
{
    if (!session.driver)
        throw DriverSessionError();
    QPointer<SingleValueBlockViewModel> self(this);
    SchemaLists lists;
    lists.session = session;
    lists.database = database;
    if (block_source::listsSchemas(type)) {
        auto listing = session.driver->run([type](DatabaseDriver &driver) { return block_source::listSchemas(driver, type); });
        lists.schemas = co_await std::move(listing);
        lists.selectedSchema = block_source::initialSchema(lists.schemas, type, preferredSchema, database);
        // Where schemas are databases, tables can only be listed from a session on the chosen one.
        // If the session was opened on app and the initial choice is sales, a second session is
        // opened on sales and both the session and the database in the lists change to it.
        if (block_source::schemasAreDatabases(type) && lists.selectedSchema && *lists.selectedSchema != database) {
            // openSession is a member, so the object must still exist after the wait above.
            // Throwing ends the caller's flow as well, whose own check then finds the object gone.
            if (!self)
                throw DriverSessionError();
            auto opening = openSession(connection, *lists.selectedSchema);
            lists.session = co_await std::move(opening);
            lists.database = *lists.selectedSchema;
        }
        if (!lists.selectedSchema && block_source::schemasAreDatabases(type))
            co_return lists; // no database chosen yet: its tables are listed once one is
    }
    const std::optional<QString> schema = lists.selectedSchema;
    // Has to go through lists.session, which may have just been replaced. For types that list no
    // schemas, the schema is empty here.
    auto tables = lists.session.driver->run([schema](DatabaseDriver &driver) { return driver.listCollections(schema); });
    lists.collections = co_await std::move(tables);
    co_return lists;
}

// Sets the three picker fields together and emits once, so a listener does not see new schemas
// beside old tables.
void SingleValueBlockViewModel::applySchemaLists(const SchemaLists &lists)
{
    m_availableSchemas = lists.schemas;
    m_selectedPickerSchema = lists.selectedSchema;
    m_availableCollections = lists.collections;
    emit changed();
}

// Restores a configured block: session, environments, schemas and tables, the table's columns,
// then the value. Each stage is shown as soon as it is there, so a later failure leaves the
// earlier lists in place. An empty table name or a missing column ends the flow early without an
// error.
QCoro::Task<void> SingleValueBlockViewModel::connectAndLoad(SingleValueBlockConfig config)
{
    const std::optional<DatabaseType> type = fromRawValue<DatabaseType>(config.databaseType);
    if (!type)
        co_return;
    const std::shared_ptr<Connection> connection = connectionFor(config.connectionKeychainId);
    if (!connection)
        co_return;
    const quint64 attempt = ++m_flowAttempt;
    QPointer<SingleValueBlockViewModel> self(this);
    // Tests self first, because the counter cannot be read once the object is gone. If flow 3
    // waits while flow 4 starts, 3 no longer matches the counter and flow 3 stops without changing
    // anything more.
    const auto current = [&] { return self && attempt == self->m_flowAttempt; };
    setConnecting(true);
    const QString database =
        block_source::storedDatabase(*type, config.databaseName, config.schemaName, connection->defaultDatabase());
    try {
        auto opening = openSession(connection, database);
        const BlockSessionLease lease = co_await std::move(opening);
        if (!current())
            co_return;
        // Held from here on, before the lists are loaded, so the block keeps its session even if a
        // listing fails.
        m_session = lease;
        if (block_source::listsEnvironments(*type)) {
            auto listing = environmentNames(*lease.driver);
            const QStringList environments = co_await std::move(listing);
            if (!current())
                co_return;
            m_availableEnvironments = environments;
            if (!config.databaseName.isEmpty())
                m_selectedEnvironment = config.databaseName;
            emit changed();
        }
        auto loading = loadSchemas(lease, connection, database, *type, config.schemaName);
        const SchemaLists lists = co_await std::move(loading);
        if (!current())
            co_return;
        // loadSchemas may have moved to another database, so the session and the database name are
        // updated together. The name changes only in memory: this flow does not save the
        // configuration.
        m_session = lists.session;
        if (m_config)
            m_config->databaseName = lists.database;
        applySchemaLists(lists);
        if (config.tableName.isEmpty()) {
            setConnecting(false);
            co_return;
        }
        const DatabaseType kind = *type;
        const QString table = config.tableName;
        const std::optional<QString> schema = config.schemaName;
        auto fetching = lists.session.driver->run(
            [kind, table, schema](DatabaseDriver &driver) { return block_source::tableSchema(driver, kind, table, schema); });
        const DatabaseSchemaResult tableSchema = co_await std::move(fetching);
        if (!current())
            co_return;
        // Compared first, so reloading an unchanged table does not emit again.
        if (m_schemaResult != tableSchema) {
            m_schemaResult = tableSchema;
            emit changed();
        }
        // The table's columns have to be in m_schemaResult by now, because computeValue passes
        // them to sentFilters. The computation counts in m_valueAttempt, so it does not overtake
        // this flow, and the connecting flag stays up until the figure is done.
        if (config.column) {
            auto computing = loadSingleValue();
            co_await std::move(computing);
            if (!current())
                co_return;
        }
        setConnecting(false);
    } catch (...) {
        // The exception may have arrived after the object was destroyed or a newer flow began, so
        // this check must come before any setter. The error goes where the figure's errors are
        // shown, not to the connection error.
        if (!current())
            co_return;
        setError(describeException(std::current_exception()));
        setConnecting(false);
    }
}

QCoro::Task<void> SingleValueBlockViewModel::selectConnection(std::shared_ptr<Connection> connection)
{
    if (!connection)
        co_return;
    const quint64 attempt = ++m_flowAttempt;
    QPointer<SingleValueBlockViewModel> self(this);
    const auto current = [&] { return self && attempt == self->m_flowAttempt; };
    setConnecting(true);
    setConnectionError(std::nullopt);

    const DatabaseType type = connection->databaseType();
    const QString defaultDatabase = connection->defaultDatabase().value_or(QString());
    // Filled in locally while the steps below run, so a failure leaves the old source and its
    // figure in place. The schema is not stored yet; selectTable copies it from the picker.
    SingleValueBlockConfig fresh;
    fresh.connectionKeychainId = connection->keychainId();
    fresh.connectionName = connection->name();
    fresh.databaseType = rawValue(type);
    fresh.databaseName = defaultDatabase;
    try {
        QStringList environments;
        std::optional<QString> environment;
        BlockSessionLease session;
        SchemaLists lists;
        if (block_source::listsEnvironments(type)) {
            // The environments can only be listed through a session, so one is opened without a
            // database first, and a second one is opened for the environment picked from the list.
            auto opening = openSession(connection, QString());
            const BlockSessionLease deployments = co_await std::move(opening);
            if (!current())
                co_return;
            auto listing = environmentNames(*deployments.driver);
            environments = co_await std::move(listing);
            if (!current())
                co_return;
            // The connection's default wins if it is listed, otherwise the first entry does. With
            // dev and prod listed, a default of prod picks prod, while a default of test picks
            // dev.
            if (environments.contains(defaultDatabase))
                environment = defaultDatabase;
            else if (!environments.isEmpty())
                environment = environments.first();
            // Kept when no environment is listed: the block then holds this session with empty
            // schema and table lists.
            session = deployments;
            if (environment) {
                auto selecting = openSession(connection, *environment);
                session = co_await std::move(selecting);
                if (!current())
                    co_return;
                auto loading = loadSchemas(session, connection, *environment, type, std::nullopt);
                lists = co_await std::move(loading);
                if (!current())
                    co_return;
                fresh.databaseName = *environment;
            }
        } else {
            auto opening = openSession(connection, defaultDatabase);
            session = co_await std::move(opening);
            if (!current())
                co_return;
            auto loading = loadSchemas(session, connection, defaultDatabase, type, std::nullopt);
            lists = co_await std::move(loading);
            if (!current())
                co_return;
            // The lists may have settled on another database than the default, so both the session
            // and the saved name come from them.
            session = lists.session;
            fresh.databaseName = lists.database;
        }
        // Every step went through: the new source replaces the old one at once.
        m_session = session;
        m_availableEnvironments = environments;
        m_selectedEnvironment = environment;
        m_config = fresh;
        applySchemaLists(lists);
        saveConfig();
        setConnecting(false);
    } catch (...) {
        if (!current())
            co_return;
        setConnectionError(describeException(std::current_exception()));
        setConnecting(false);
    }
}

// The source must already have a result, since the columns to pick from are derived from it.
// Without one, only the error changes and the old source stays.
void SingleValueBlockViewModel::selectQuerySource(const QUuid &queryBlockId, const QString &outputName)
{
    const std::optional<QueryResult> output = hasHost() ? m_host->sourceQueryResult(queryBlockId) : std::nullopt;
    if (!output) {
        setError(QStringLiteral("Run the source query block first"));
        return;
    }
    // Overtakes a connection flow still waiting, which would otherwise put its session and lists
    // over the new source.
    ++m_flowAttempt;
    SingleValueBlockConfig fresh;
    fresh.connectionName = outputName;
    fresh.tableName = outputName;
    // Fed blocks are found by this text, written as every coded id is.
    fresh.sourceQueryBlockId = upperCaseUuidText(queryBlockId);
    m_config = fresh;
    // Describes the output in the same form as a table's columns, so selectColumn can look up
    // column types without knowing where they came from.
    m_schemaResult = single_value::outputSchema(*output, outputName);
    // A query output needs no database.
    m_session = {};
    emit changed();
    saveConfig();
}

QCoro::Task<void> SingleValueBlockViewModel::selectEnvironment(QString name)
{
    if (!m_config)
        co_return;
    const std::shared_ptr<Connection> connection = connectionFor(m_config->connectionKeychainId);
    const DatabaseType type = fromRawValue<DatabaseType>(m_config->databaseType).value_or(DatabaseType::convex);
    const quint64 attempt = ++m_flowAttempt;
    QPointer<SingleValueBlockViewModel> self(this);
    const auto current = [&] { return self && attempt == self->m_flowAttempt; };
    try {
        // Thrown inside the try block so that a connection no longer listed is reported like any
        // other failure to connect.
        if (!connection)
            throw DriverSessionError();
        auto opening = openSession(connection, name);
        const BlockSessionLease session = co_await std::move(opening);
        if (!current())
            co_return;
        auto loading = loadSchemas(session, connection, name, type, std::nullopt);
        const SchemaLists lists = co_await std::move(loading);
        // The configuration can be replaced from the block during the waits, so it is tested again
        // before it is written.
        if (!current() || !m_config)
            co_return;
        m_session = lists.session;
        m_selectedEnvironment = name;
        // The table, schema and column belong to the previous environment. They are cleared
        // together with the figure, so nothing of the old choice is saved under the new name.
        m_schemaResult.reset();
        m_config->databaseName = name;
        m_config->schemaName.reset();
        m_config->tableName.clear();
        m_config->column.reset();
        applySchemaLists(lists);
        clearFigure();
        saveConfig();
    } catch (...) {
        if (current())
            setConnectionError(describeException(std::current_exception()));
    }
}

// Covers two kinds of choice. Where schemas are databases, picking sales opens a session on sales
// and stores it as both schema and database. Elsewhere the current session lists the tables of
// sales, and only the schema name changes.
QCoro::Task<void> SingleValueBlockViewModel::selectSchema(QString name)
{
    const quint64 attempt = ++m_flowAttempt;
    QPointer<SingleValueBlockViewModel> self(this);
    const auto current = [&] { return self && attempt == self->m_flowAttempt; };
    BlockSessionLease session = m_session;
    const std::optional<DatabaseType> type = m_config ? fromRawValue<DatabaseType>(m_config->databaseType) : std::nullopt;
    const bool databasePick = type && block_source::schemasAreDatabases(*type);
    try {
        if (databasePick) {
            // databasePick is true only if a type was read from m_config, so the configuration
            // exists here.
            const std::shared_ptr<Connection> connection = connectionFor(m_config->connectionKeychainId);
            if (!connection)
                throw DriverSessionError();
            auto opening = openSession(connection, name);
            session = co_await std::move(opening);
            if (!current())
                co_return;
        }
        // Without a database pick the session is the one already held, which may be empty if the
        // block never connected or has released it.
        if (!session.driver)
            throw DriverSessionError();
        const std::optional<QString> schema = name;
        auto listing = session.driver->run([schema](DatabaseDriver &driver) { return driver.listCollections(schema); });
        const QList<CollectionWrapper> collections = co_await std::move(listing);
        if (!current())
            co_return;
        // Members change only after the tables have arrived, so a failed pick leaves the previous
        // schema, its tables and the figure on display.
        m_session = session;
        m_selectedPickerSchema = name;
        m_availableCollections = collections;
        m_schemaResult.reset();
        if (m_config) {
            m_config->schemaName = name;
            if (databasePick)
                m_config->databaseName = name;
            m_config->tableName.clear();
            m_config->column.reset();
        }
        emit changed();
        clearFigure();
        saveConfig();
    } catch (...) {
        if (current())
            setConnectionError(describeException(std::current_exception()));
    }
}

void SingleValueBlockViewModel::selectTable(const QString &name)
{
    if (!m_config)
        return;
    m_config->tableName = name;
    // The configuration takes the schema the picker shows at this moment, which may be an initial
    // one that was preselected and not yet stored.
    m_config->schemaName = m_selectedPickerSchema;
    // A column of the previous table means nothing in the new one, so column, schema result and
    // figure are cleared before the new columns are fetched.
    m_config->column.reset();
    m_schemaResult.reset();
    emit changed();
    clearFigure();
    saveConfig();
    runLoadTableSchema(QPointer(this));
}

QCoro::Task<void> SingleValueBlockViewModel::loadTableSchema()
{
    if (!m_config || m_config->tableName.isEmpty())
        co_return;
    // Shares the counter with the connection flows. If the columns of one table are still loading
    // as flow 5 when another table is picked, the second load becomes flow 6 and the late answer
    // is dropped, so columns never appear under the wrong table.
    const quint64 attempt = ++m_flowAttempt;
    QPointer<SingleValueBlockViewModel> self(this);
    const DatabaseType type = fromRawValue<DatabaseType>(m_config->databaseType).value_or(DatabaseType::postgres);
    const QString table = m_config->tableName;
    const std::optional<QString> schema = m_config->schemaName;
    // A copy of the driver pointer, so releasing the block's session during the fetch does not
    // destroy the driver under it.
    const std::shared_ptr<DatabaseDriverBox> session = m_session.driver;
    try {
        if (!session)
            throw DriverSessionError();
        auto fetching = session->run(
            [type, table, schema](DatabaseDriver &driver) { return block_source::tableSchema(driver, type, table, schema); });
        const DatabaseSchemaResult tableSchema = co_await std::move(fetching);
        if (!self || attempt != self->m_flowAttempt)
            co_return;
        m_schemaResult = tableSchema;
        emit changed();
    } catch (...) {
        if (self && attempt == self->m_flowAttempt)
            setError(describeException(std::current_exception()));
    }
}

void SingleValueBlockViewModel::selectColumn(const QString &name)
{
    if (!m_config)
        return;
    m_config->column = name;
    if (m_schemaResult) {
        // Picks a default that suits the column: a numeric type starts with sum, another type with
        // count. If the columns are not loaded or the name is not among them, the previous
        // aggregation stays.
        for (const DatabaseSchemaInfo &column : m_schemaResult->columns) {
            if (column.columnName == name) {
                m_config->aggregation =
                    isNumericColumnType(column.dataType) ? AggregationFunction::sum : AggregationFunction::count;
                break;
            }
        }
    }
    emit changed();
    saveConfig();
    // Starts the computation after the choice has been saved; it runs on its own and a newer
    // choice overtakes it.
    reloadIfReady();
}

void SingleValueBlockViewModel::setAggregation(AggregationFunction aggregation)
{
    if (!m_config)
        return;
    m_config->aggregation = aggregation;
    emit changed();
    saveConfig();
    reloadIfReady();
}

void SingleValueBlockViewModel::setLabel(const QString &text)
{
    if (!m_config)
        return;
    // Empty text is stored as no label at all. The label does not enter the computation, so
    // nothing is reloaded.
    m_config->label = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    emit changed();
    saveConfig();
}

// Without a column, computeValue would only report that one has to be selected, so changes made
// before that point start nothing.
void SingleValueBlockViewModel::reloadIfReady()
{
    if (m_config && m_config->column)
        runLoadSingleValue(QPointer(this));
}

void SingleValueBlockViewModel::saveConfig()
{
    if (!m_config)
        return;
    // The block has to take the configuration before the host is asked to save that block.
    m_block->setSingleValueConfig(*m_config);
    if (hasHost())
        m_host->saveBlock(*m_block);
}

void SingleValueBlockViewModel::releaseSession()
{
    if (!m_session.holder)
        return;
    m_session = {};
    // A connection flow still under way must not hand the session back.
    ++m_flowAttempt;
    // The overtaken flow returns without lowering this flag, so it is lowered here.
    m_isConnecting = false;
    emit changed();
}

void SingleValueBlockViewModel::clearSource()
{
    // Both counters move before anything is cleared, so neither a connection flow nor a
    // computation still waiting can bring back part of the old source.
    ++m_flowAttempt;
    ++m_valueAttempt;
    m_config.reset();
    m_availableCollections.clear();
    m_availableSchemas.clear();
    m_availableEnvironments.clear();
    m_selectedPickerSchema.reset();
    m_selectedEnvironment.reset();
    m_schemaResult.reset();
    m_singleValueResult.reset();
    m_singleValueError.reset();
    m_connectionError.reset();
    // Overtaken coroutines leave without resetting these flags, so both are reset here.
    m_isLoadingSingleValue = false;
    m_isConnecting = false;
    m_session = {};
    emit changed();
    // saveConfig does nothing without a configuration, so the block's stored configuration and
    // cached figure are overwritten directly and then saved.
    m_block->setConfigJSON(QString());
    m_block->setCachedResultJSON(QString());
    if (hasHost())
        m_host->saveBlock(*m_block);
}

// Takes the configuration as the block now has it, replacing the copy held here. Only one that
// names a table starts a load.
void SingleValueBlockViewModel::reloadFromBlock()
{
    m_config = m_block->singleValueConfig();
    emit changed();
    if (m_config && !m_config->tableName.isEmpty())
        runConnectAndLoad(QPointer(this), *m_config);
}

QCoro::Task<void> SingleValueBlockViewModel::loadSingleValue()
{
    return computeValue(std::nullopt);
}

// Takes output straight from the source block's run, so the host is not asked for it. For a block
// fed by a query, computeValue reaches no await, so the figure is set by the time this returns.
void SingleValueBlockViewModel::applySourceQueryResult(QueryResult output)
{
    computeValue(std::move(output));
}

// Computes from the source block's output if the configuration names one, otherwise through the
// driver. Output handed in is used only in the first case. The figure is set, then cached, and the
// loading flag falls last on each path that is still current.
QCoro::Task<void> SingleValueBlockViewModel::computeValue(std::optional<QueryResult> handedOutput)
{
    // Works on a copy, so edits made during an await cannot mix an old table with a new column.
    const std::optional<SingleValueBlockConfig> config = m_config;
    if (!config || !config->column) {
        // With no configuration at all, a problem found in the stored one explains more than the
        // request to select a column, so it is preferred.
        const std::optional<QString> problem = config ? std::nullopt : m_block->configurationProblem();
        setError(problem.value_or(QStringLiteral("Select a column to display")));
        co_return;
    }
    const std::optional<DatabaseType> type = fromRawValue<DatabaseType>(config->databaseType);
    ExecutionAnalytics analytics(hasHost() ? m_host->blockAnalytics() : nullptr, QStringLiteral("single_value"),
                                config->sourceQueryBlockId ? QStringLiteral("query_block")
                                                           : QStringLiteral("direct_connection"),
                                type);
    // Counted only once there is a column to compute, so a call that stops above does not overtake
    // a computation under way.
    const quint64 attempt = ++m_valueAttempt;
    setLoading(true);
    setError(std::nullopt);
    const QString activation = QStringLiteral("notebook_single_value");

    // Text that is not a valid id gives a null QUuid, and the computation then takes the database
    // path below.
    const QUuid sourceBlock = config->sourceQueryBlockId ? QUuid::fromString(*config->sourceQueryBlockId) : QUuid();
    if (!sourceBlock.isNull()) {
        const std::optional<QueryResult> output = handedOutput ? std::move(handedOutput)
                                                  : hasHost()  ? m_host->sourceQueryResult(sourceBlock)
                                                               : std::nullopt;
        if (!output) {
            setError(QStringLiteral("Run the source query block first"));
            analytics.failed(QStringLiteral("missing_source_result"));
            // This path leaves early, so it has to lower the loading flag itself.
            setLoading(false);
            co_return;
        }
        // The column's numeric values are collected first and then reduced: with sum, the values
        // 2, 3 and 5 give 10. The result can be empty, which counts as a success with 0 rows.
        const std::optional<double> value =
            single_value::reduce(single_value::numericColumnValues(*output, *config->column), config->aggregation);
        setValue(value);
        cacheSingleValue();
        analytics.succeeded(value ? 1 : 0, activation);
        setLoading(false);
        co_return;
    }

    ChartReadSource source;
    source.databaseType = type.value_or(DatabaseType::postgres);
    source.table = config->tableName;
    source.schema = config->schemaName;
    source.filters = single_value::sentFilters(config->filters, m_schemaResult);
    const QString column = *config->column;
    const AggregationFunction aggregation = config->aggregation;
    QPointer<SingleValueBlockViewModel> self(this);
    std::optional<double> value;
    std::exception_ptr failure;
    try {
        // Each run takes the notebook's session again: one whose tunnel ended opens anew.
        if (const std::shared_ptr<Connection> connection =
                m_session.holder ? connectionFor(config->connectionKeychainId) : nullptr) {
            auto opening = openSession(connection, config->databaseName);
            BlockSessionLease lease = co_await std::move(opening);
            if (!self || attempt != self->m_valueAttempt)
                co_return;
            m_session = std::move(lease);
        }
        const std::shared_ptr<DatabaseDriverBox> session = m_session.driver;
        if (!session)
            throw DriverSessionError();
        // Everything the read needs is captured by value, so it does not depend on this object,
        // which may be destroyed while the query runs.
        auto fetching = session->run([source, column, aggregation](DatabaseDriver &driver) {
            return chart_reads::fetchSingleValue(driver, source, column, aggregation).value;
        });
        value = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before both outcomes, so an overtaken computation reports neither a figure nor an
    // error and leaves the loading flag to the newer one.
    if (!self || attempt != self->m_valueAttempt)
        co_return;
    if (failure) {
        // The previous figure is not cleared, so after a failure it is still there beside the
        // error.
        setError(describeException(failure));
        analytics.failed(failure);
    } else {
        setValue(value);
        cacheSingleValue();
        analytics.succeeded(value ? 1 : 0, activation);
    }
    setLoading(false);
}

void SingleValueBlockViewModel::cacheSingleValue()
{
    if (!m_singleValueResult)
        return;
    // The cached text is compared before and after, so a recomputation that gives the same figure
    // does not make the host save again.
    const QString before = m_block->cachedResultJSON();
    m_block->setCachedSingleValue(CachedSingleValue{*m_singleValueResult});
    if (hasHost() && m_block->cachedResultJSON() != before)
        m_host->saveCachedResult(*m_block);
}

// Clears only what is displayed; the result cached in the block is left alone.
void SingleValueBlockViewModel::clearFigure()
{
    setValue(std::nullopt);
    setError(std::nullopt);
}

// Like the setters below, it emits only if the value differs, so callers can set the same state
// repeatedly without causing needless redraws.
void SingleValueBlockViewModel::setValue(std::optional<double> value)
{
    if (assignIfChanged(m_singleValueResult, value))
        emit changed();
}

void SingleValueBlockViewModel::setError(std::optional<QString> error)
{
    if (assignIfChanged(m_singleValueError, error))
        emit changed();
}

void SingleValueBlockViewModel::setConnecting(bool connecting)
{
    if (assignIfChanged(m_isConnecting, connecting))
        emit changed();
}

void SingleValueBlockViewModel::setConnectionError(std::optional<QString> error)
{
    if (assignIfChanged(m_connectionError, error))
        emit changed();
}

void SingleValueBlockViewModel::setLoading(bool loading)
{
    if (assignIfChanged(m_isLoadingSingleValue, loading))
        emit changed();
}

// Static, like the two starters below: each takes a guarded pointer, so callers can start the work
// and drop the task. The configuration is passed by value because the caller's may change while
// this waits.
QCoro::Task<void> SingleValueBlockViewModel::runConnectAndLoad(QPointer<SingleValueBlockViewModel> self,
                                                               SingleValueBlockConfig config)
{
    if (!self)
        co_return;
    auto loading = self->connectAndLoad(std::move(config));
    co_await std::move(loading);
}

QCoro::Task<void> SingleValueBlockViewModel::runLoadSingleValue(QPointer<SingleValueBlockViewModel> self)
{
    if (!self)
        co_return;
    auto computing = self->loadSingleValue();
    co_await std::move(computing);
}

QCoro::Task<void> SingleValueBlockViewModel::runLoadTableSchema(QPointer<SingleValueBlockViewModel> self)
{
    if (!self)
        co_return;
    auto loading = self->loadTableSchema();
    co_await std::move(loading);
}
