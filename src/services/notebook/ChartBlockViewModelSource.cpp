// The chart block's source: the session restore, the table lists and the chart editor's edits.
#include "services/notebook/ChartBlockViewModel.h"

#include "model/Connection.h"
#include "model/DatabaseDriver.h"
#include "model/DatabaseError.h"
#include "model/notebook/NotebookBlock.h"
#include "services/DatabaseDriverBox.h"
#include "services/notebook/BlockSourceCatalog.h"
#include "services/notebook/NotebookBlockHost.h"
#include "services/notebook/ChartReads.h"
#include "services/notebook/ChartRunPlan.h"

namespace {

ChartBlockConfig configForConnection(const Connection &connection)
{
    ChartBlockConfig config;
    config.connectionKeychainId = connection.keychainId();
    config.connectionName = connection.name();
    config.databaseType = rawValue(connection.databaseType());
    config.databaseName = connection.defaultDatabase().value_or(QString());
    return config;
}

// The table-dependent parts of a configuration go; the connection, type, limit and filters stay.
void clearTableFields(ChartBlockConfig &config)
{
    config.fields.clear();
    config.fieldAggregations.clear();
}

// The names of the databases the driver lists, in its order.
QCoro::Task<QStringList> environmentNames(std::shared_ptr<DatabaseDriverBox> session)
{
    // session is a by-value parameter, so the coroutine frame keeps the driver box alive while the
    // listing runs.
    auto listing = session->run([](DatabaseDriver &driver) { return driver.listDatabases(); });
    const QList<DatabaseWrapper> databases = co_await std::move(listing);
    QStringList names;
    for (const DatabaseWrapper &database : databases)
        names.append(database.name);
    co_return names;
}

QCoro::Task<DatabaseSchemaResult> tableColumns(std::shared_ptr<DatabaseDriverBox> session, DatabaseType type,
                                               QString table, std::optional<QString> schema)
{
    auto reading = session->run(
        [type, table, schema](DatabaseDriver &driver) { return block_source::tableSchema(driver, type, table, schema); });
    DatabaseSchemaResult columns = co_await std::move(reading);
    co_return columns;
}

} // namespace

// A run returning to find m_runAttempt changed leaves without clearing the loading flag, so the
// flag has to be cleared here. Run 4 still waiting sees 5 and drops its result.
void ChartBlockViewModel::abandonRun()
{
    ++m_runAttempt;
    setIsLoadingChart(false);
}

// The run is abandoned first, otherwise one still reading could fill the points in again after
// they were cleared. The cached points in the block are not touched.
void ChartBlockViewModel::clearChart()
{
    abandonRun();
    setChartData({});
    setChartNote(QString());
    setChartError(std::nullopt);
}

// Matches by keychain id, not by name, and gives null when the host is gone or no connection
// matches; callers test for that before taking a session.
std::shared_ptr<Connection> ChartBlockViewModel::savedConnection(const ChartBlockConfig &config) const
{
    if (!hasHost())
        return nullptr;
    for (const std::shared_ptr<Connection> &connection : m_host->blockConnections())
        if (connection->keychainId() == config.connectionKeychainId)
            return connection;
    return nullptr;
}

// Only records the choice; connectedSession opens it. The same connection object with the same
// database changes nothing, so a repeated restore keeps its session. Any other pair raises
// m_sessionGeneration, which keeps an opening still under way from being stored.
void ChartBlockViewModel::takeSession(const std::shared_ptr<Connection> &connection, const QString &databaseName)
{
    if (m_sessionConnection == connection && m_sessionDatabase == databaseName)
        return;
    ++m_sessionGeneration;
    m_session = {};
    m_sessionConnection = connection;
    m_sessionDatabase = databaseName;
}

void ChartBlockViewModel::releaseSession()
{
    ++m_sessionGeneration;
    m_session = {};
    m_sessionConnection.reset();
    m_sessionDatabase.clear();
}

// Reads m_sourceAttempt without raising it: the listing belongs to the caller's attempt, so
// callers raise the counter first. Those with more to do test it again afterwards, since an
// overtaken listing returns without an exception.
QCoro::Task<> ChartBlockViewModel::loadSchemas(DatabaseType type, std::optional<QString> preferredSchema)
{
    QPointer<ChartBlockViewModel> self(this);
    const quint64 attempt = m_sourceAttempt;
    auto connecting = connectedSession();
    std::shared_ptr<DatabaseDriverBox> session = co_await std::move(connecting);
    if (!self || attempt != m_sourceAttempt)
        co_return;
    std::optional<QString> chosen;
    if (block_source::listsSchemas(type)) {
        auto listing = session->run([type](DatabaseDriver &driver) { return block_source::listSchemas(driver, type); });
        const QList<InformationSchema> schemas = co_await std::move(listing);
        if (!self || attempt != m_sourceAttempt)
            co_return;
        setAvailableSchemas(schemas);
        // preferredSchema is the stored schema on a restore and empty after a new connection or
        // environment.
        chosen = block_source::initialSchema(schemas, type, preferredSchema, m_sessionDatabase);
        // Here a schema is a database, so reading it takes a session opened on it. With the
        // session on shop and sales chosen, takeSession switches to sales and the driver is
        // fetched again before its tables are listed.
        if (block_source::schemasAreDatabases(type) && chosen && *chosen != m_sessionDatabase) {
            takeSession(m_sessionConnection, *chosen);
            auto reconnecting = connectedSession();
            session = co_await std::move(reconnecting);
            if (!self || attempt != m_sourceAttempt)
                co_return;
        }
    } else {
        setAvailableSchemas({});
    }
    // Set before the tables arrive, because selectTable copies it into the configuration.
    setSelectedPickerSchema(chosen);
    if (!chosen && block_source::schemasAreDatabases(type)) {
        // No database chosen yet: its tables are listed once one is.
        setAvailableCollections({});
        co_return;
    }
    auto listing = session->run([chosen](DatabaseDriver &driver) { return driver.listCollections(chosen); });
    const QList<CollectionWrapper> collections = co_await std::move(listing);
    if (!self || attempt != m_sourceAttempt)
        co_return;
    setAvailableCollections(collections);
}

// Restores a direct chart in order: session, databases, schemas and tables, columns, then the run.
// An unknown type or a connection the notebook no longer has ends it before anything changes.
// config is a copy, so edits during the waits do not reach it.
QCoro::Task<> ChartBlockViewModel::connectAndLoad(ChartBlockConfig config)
{
    QPointer<ChartBlockViewModel> self(this);
    const std::optional<DatabaseType> type = fromRawValue<DatabaseType>(config.databaseType);
    if (!type)
        co_return;
    const std::shared_ptr<Connection> connection = savedConnection(config);
    if (!connection)
        co_return;
    takeSession(connection, block_source::storedDatabase(*type, config.databaseName, config.schemaName,
                                                         connection->defaultDatabase()));
    // Raised only once type and connection are known, so a restore that cannot start does not
    // overtake one under way.
    const quint64 attempt = ++m_sourceAttempt;
    // self is tested first since m_sourceAttempt belongs to an object that may have been
    // destroyed. The test is needed after each wait, before members are used.
    const auto stale = [&] { return !self || attempt != m_sourceAttempt; };
    try {
        auto connecting = connectedSession();
        std::shared_ptr<DatabaseDriverBox> session = co_await std::move(connecting);
        if (stale())
            co_return;
        if (block_source::listsEnvironments(*type)) {
            auto listing = environmentNames(session);
            const QStringList names = co_await std::move(listing);
            if (stale())
                co_return;
            setAvailableEnvironments(names);
            if (!config.databaseName.isEmpty())
                setSelectedEnvironment(config.databaseName);
        }
        // A listing that was overtaken returns normally, so stale() is what tells it from a
        // finished one.
        auto loading = loadSchemas(*type, config.schemaName);
        co_await std::move(loading);
        if (stale())
            co_return;
        // The schema pick may have moved the block to another database's session; the one left
        // behind is closed.
        auto reconnecting = connectedSession();
        session = co_await std::move(reconnecting);
        if (stale())
            co_return;
        auto reading = tableColumns(session, *type, config.tableName, config.schemaName);
        const DatabaseSchemaResult columns = co_await std::move(reading);
        if (stale())
            co_return;
        setSchemaResult(columns);
    } catch (...) {
        // The failure of an overtaken restore is dropped, so it cannot cover the newer one's
        // state.
        if (!stale())
            setChartError(describeException(std::current_exception()));
        co_return;
    }
    if (config.isReadyToRender()) {
        auto running = runChartQuery();
        co_await std::move(running);
    }
}

// Connects to a newly chosen connection, lists what it offers and picks its first table.
// connection must not be null. The new configuration stays in memory until selectTable saves it,
// so a connection that fails or has no tables leaves the block's stored configuration alone.
QCoro::Task<> ChartBlockViewModel::selectConnection(std::shared_ptr<Connection> connection)
{
    QPointer<ChartBlockViewModel> self(this);
    const quint64 attempt = ++m_sourceAttempt;
    const auto stale = [&] { return !self || attempt != m_sourceAttempt; };
    setIsConnecting(true);
    setConnectionError(std::nullopt);
    const DatabaseType type = connection->databaseType();
    ChartBlockConfig fresh = configForConnection(*connection);
    try {
        if (block_source::listsEnvironments(type)) {
            // The deployment's databases are listed before one of them is chosen.
            takeSession(connection, QString());
            auto connecting = connectedSession();
            const std::shared_ptr<DatabaseDriverBox> listingSession = co_await std::move(connecting);
            if (stale())
                co_return;
            auto listing = environmentNames(listingSession);
            const QStringList names = co_await std::move(listing);
            if (stale())
                co_return;
            setAvailableEnvironments(names);
            const QString preferred = connection->defaultDatabase().value_or(QString());
            // The default database wins if it is listed, else the first one does. With a and b
            // listed, a default of b gives b, and a default of x gives a.
            const std::optional<QString> environment = names.contains(preferred) ? std::optional(preferred)
                : names.isEmpty()                                                ? std::nullopt
                                                                                 : std::optional(names.first());
            setConfig(fresh);
            if (!environment) {
                setIsConnecting(false);
                co_return;
            }
            takeSession(connection, *environment);
            setSelectedEnvironment(environment);
            if (m_config) {
                m_config->databaseName = *environment;
                emit configChanged();
            }
            auto loading = loadSchemas(type, std::nullopt);
            co_await std::move(loading);
        } else {
            // A default database that cannot be opened still lists what the connection shows.
            takeSession(connection, fresh.databaseName);
            // C++ does not allow co_await inside a catch handler, so the exception is kept here
            // and the second attempt runs after the handler.
            std::exception_ptr onDefaultDatabase;
            try {
                auto loading = loadSchemas(type, std::nullopt);
                co_await std::move(loading);
            } catch (...) {
                onDefaultDatabase = std::current_exception();
            }
            if (onDefaultDatabase) {
                // Rethrown into the outer handler, which drops it when overtaken and shows it
                // otherwise. With no default database the first attempt already used an empty
                // name, so a second would repeat it.
                if (stale() || fresh.databaseName.isEmpty())
                    std::rethrow_exception(onDefaultDatabase);
                takeSession(connection, QString());
                auto loading = loadSchemas(type, std::nullopt);
                co_await std::move(loading);
            }
            if (stale())
                co_return;
            // The session may no longer be on the default database. If shop failed to open and no
            // other database was chosen, m_sessionDatabase is empty and so is databaseName, rather
            // than still naming shop.
            if (block_source::schemasAreDatabases(type))
                fresh.databaseName = m_sessionDatabase;
            setConfig(fresh);
        }
        if (stale())
            co_return;
        // selectTable starts loadTableSchema, which raises m_sourceAttempt. stale() would be true
        // from then on, so it is not asked again before isConnecting is cleared.
        if (!m_availableCollections.isEmpty())
            selectTable(m_availableCollections.first().name);
    } catch (...) {
        if (stale())
            co_return;
        setConnectionError(describeException(std::current_exception()));
    }
    setIsConnecting(false);
}

// The output is looked up before anything changes, so a source that has not run leaves the present
// chart source in place and only sets the error.
void ChartBlockViewModel::selectQuerySource(const QUuid &sourceBlockId, const QString &outputName)
{
    const std::optional<QueryResult> result = hasHost() ? m_host->sourceQueryResult(sourceBlockId) : std::nullopt;
    if (!result) {
        setChartError(missingSourceText);
        return;
    }
    // Pending restores and runs are dropped and the session is let go; otherwise an answer from
    // the old connection could overwrite the new schema or points.
    ++m_sourceAttempt;
    abandonRun();
    releaseSession();
    ChartBlockConfig fresh;
    fresh.connectionName = outputName;
    fresh.tableName = outputName;
    fresh.sourceQueryBlockId = sourceBlockId.toString(QUuid::WithoutBraces).toUpper();
    setConfig(fresh);
    setSchemaResult(schemaOfOutput(*result, outputName));
    saveConfig();
}

// Whatever hangs on the database is emptied at once, before the new lists arrive: table, schema,
// fields, columns and points. The chart type and filters stay.
QCoro::Task<> ChartBlockViewModel::selectEnvironment(QString name)
{
    QPointer<ChartBlockViewModel> self(this);
    const quint64 attempt = ++m_sourceAttempt;
    clearChart();
    setSelectedEnvironment(name);
    setAvailableCollections({});
    setAvailableSchemas({});
    setSelectedPickerSchema(std::nullopt);
    setSchemaResult(std::nullopt);
    if (m_config) {
        ChartBlockConfig changed = *m_config;
        changed.databaseName = name;
        changed.schemaName.reset();
        changed.tableName.clear();
        clearTableFields(changed);
        setConfig(changed);
        saveConfig();
    }
    const std::optional<DatabaseType> type =
        m_config ? fromRawValue<DatabaseType>(m_config->databaseType) : std::nullopt;
    const std::shared_ptr<Connection> connection = m_config ? savedConnection(*m_config) : nullptr;
    if (connection)
        takeSession(connection, name);
    try {
        auto loading = loadSchemas(type.value_or(DatabaseType::convex), std::nullopt);
        co_await std::move(loading);
    } catch (...) {
        if (self && attempt == m_sourceAttempt)
            setConnectionError(describeException(std::current_exception()));
    }
}

// Lists the tables of a picked schema directly rather than through loadSchemas, since the schema
// list itself does not change.
QCoro::Task<> ChartBlockViewModel::selectSchema(QString name)
{
    QPointer<ChartBlockViewModel> self(this);
    const quint64 attempt = ++m_sourceAttempt;
    clearChart();
    setSelectedPickerSchema(name);
    setSchemaResult(std::nullopt);
    const std::optional<DatabaseType> type =
        m_config ? fromRawValue<DatabaseType>(m_config->databaseType) : std::nullopt;
    if (m_config) {
        ChartBlockConfig changed = *m_config;
        changed.schemaName = name;
        changed.tableName.clear();
        clearTableFields(changed);
        // Picking sales here sets both schemaName and databaseName to sales and moves the session
        // there; for other kinds the database and session stay.
        if (type && block_source::schemasAreDatabases(*type)) {
            changed.databaseName = name;
            if (const std::shared_ptr<Connection> connection = savedConnection(changed))
                takeSession(connection, name);
        }
        setConfig(changed);
        saveConfig();
    }
    try {
        auto connecting = connectedSession();
        const std::shared_ptr<DatabaseDriverBox> session = co_await std::move(connecting);
        if (!self || attempt != m_sourceAttempt)
            co_return;
        const std::optional<QString> schema = name;
        auto listing = session->run([schema](DatabaseDriver &driver) { return driver.listCollections(schema); });
        const QList<CollectionWrapper> collections = co_await std::move(listing);
        if (!self || attempt != m_sourceAttempt)
            co_return;
        setAvailableCollections(collections);
    } catch (...) {
        if (self && attempt == m_sourceAttempt)
            setConnectionError(describeException(std::current_exception()));
    }
}

// Points the chart at a table and drops what belonged to the old one. The schema comes from the
// picker, so m_selectedPickerSchema has to be current; with the fields cleared, the chart waits
// for new columns to be chosen.
void ChartBlockViewModel::selectTable(const QString &name)
{
    if (!m_config)
        return;
    clearChart();
    ChartBlockConfig changed = *m_config;
    changed.tableName = name;
    changed.schemaName = m_selectedPickerSchema;
    clearTableFields(changed);
    setConfig(changed);
    setSchemaResult(std::nullopt);
    setIsShowingTablePicker(false);
    setPreviewResult(std::nullopt);
    saveConfig();
    loadTableSchema();
}

QCoro::Task<> ChartBlockViewModel::loadTableSchema()
{
    if (!m_config || m_config->tableName.isEmpty())
        co_return;
    QPointer<ChartBlockViewModel> self(this);
    // Shares the counter of restores and source choices, so loading one table's columns overtakes
    // any of those still waiting.
    const quint64 attempt = ++m_sourceAttempt;
    const QString table = m_config->tableName;
    const std::optional<QString> schema = m_config->schemaName;
    const DatabaseType type = fromRawValue<DatabaseType>(m_config->databaseType).value_or(DatabaseType::postgres);
    try {
        auto connecting = connectedSession();
        const std::shared_ptr<DatabaseDriverBox> session = co_await std::move(connecting);
        if (!self || attempt != m_sourceAttempt)
            co_return;
        auto reading = tableColumns(session, type, table, schema);
        const DatabaseSchemaResult columns = co_await std::move(reading);
        if (!self || attempt != m_sourceAttempt)
            co_return;
        setSchemaResult(columns);
    } catch (...) {
        if (self && attempt == m_sourceAttempt)
            setChartError(describeException(std::current_exception()));
    }
}

// Reads a few rows of a table that need not be the charted one. It counts attempts of its own, so
// previews and column loads do not cancel each other.
QCoro::Task<> ChartBlockViewModel::loadPreview(QString table)
{
    QPointer<ChartBlockViewModel> self(this);
    const quint64 attempt = ++m_previewAttempt;
    setIsLoadingPreview(true);
    const std::optional<DatabaseType> type =
        m_config ? fromRawValue<DatabaseType>(m_config->databaseType) : std::nullopt;
    // The schema is the picker's and the filter list is empty, so the chart's own filters do not
    // narrow the preview.
    const ChartReadSource source{type.value_or(DatabaseType::postgres), table, m_selectedPickerSchema, {}};
    try {
        auto connecting = connectedSession();
        const std::shared_ptr<DatabaseDriverBox> session = co_await std::move(connecting);
        if (!self || attempt != m_previewAttempt)
            co_return;
        auto reading = session->run(
            [source](DatabaseDriver &driver) { return chart_reads::fetchRows(driver, source, previewRowLimit); });
        const ChartReadResult read = co_await std::move(reading);
        if (!self || attempt != m_previewAttempt)
            co_return;
        setPreviewResult(read.rows);
    } catch (...) {
        if (!self || attempt != m_previewAttempt)
            co_return;
        setPreviewResult(std::nullopt);
        setConnectionError(describeException(std::current_exception()));
    }
    setIsLoadingPreview(false);
}

QStringList ChartBlockViewModel::columnNames() const
{
    QStringList names;
    if (m_schemaResult)
        for (const DatabaseSchemaInfo &column : m_schemaResult->columns)
            names.append(column.columnName);
    return names;
}

QList<DatabaseSchemaInfo> ChartBlockViewModel::numericColumns() const
{
    QList<DatabaseSchemaInfo> numeric;
    if (m_schemaResult)
        for (const DatabaseSchemaInfo &column : m_schemaResult->columns)
            if (isNumericColumnType(column.dataType))
                numeric.append(column);
    return numeric;
}

// Two tests: the key has to be yAxis or values, and the current chart type has to offer that slot.
// A field kept under a slot the type does not show is therefore not aggregatable.
bool ChartBlockViewModel::isAggregatableSlot(const QString &slotKey) const
{
    if (!m_config || (slotKey != QStringLiteral("yAxis") && slotKey != QStringLiteral("values")))
        return false;
    for (const ChartFieldDefinition &slot : fieldDefinitions(m_config->chartType))
        if (slot.key == slotKey)
            return true;
    return false;
}

void ChartBlockViewModel::applyDefaultAggregation(const QString &slotKey, const QString &column)
{
    if (!m_config)
        return;
    m_config->setAggregation(chart_run::defaultAggregation(*m_config, column, m_schemaResult), slotKey, column);
    emit configChanged();
}

AggregationFunction ChartBlockViewModel::aggregation(const QString &slotKey, const QString &column) const
{
    return m_config ? chart_run::effectiveAggregation(*m_config, slotKey, column, m_schemaResult)
                    : AggregationFunction::count;
}

// Replaces the whole slot: yAxis holding a and b holds just c afterwards. Without a configuration,
// saveConfig and runWhenReady do nothing, which is why they may stand outside the test.
void ChartBlockViewModel::setColumn(const QString &slotKey, const QString &column)
{
    if (m_config) {
        m_config->fields.insert(slotKey, {column});
        emit configChanged();
        if (isAggregatableSlot(slotKey))
            applyDefaultAggregation(slotKey, column);
    }
    saveConfig();
    runWhenReady();
}

void ChartBlockViewModel::addColumn(const QString &slotKey, const QString &column)
{
    if (!m_config || m_config->fields.value(slotKey).contains(column))
        return;
    m_config->fields[slotKey].append(column);
    emit configChanged();
    // Comes after the column is in place and before the save, so block and run both see the
    // default aggregation.
    if (isAggregatableSlot(slotKey))
        applyDefaultAggregation(slotKey, column);
    saveConfig();
    runWhenReady();
}

void ChartBlockViewModel::removeColumn(const QString &slotKey, const QString &column)
{
    if (m_config) {
        QStringList columns = m_config->fields.value(slotKey);
        columns.removeAll(column);
        // A slot is removed with its last column instead of staying as an empty list: a and b less
        // a leaves b, less b leaves no key.
        if (columns.isEmpty())
            m_config->fields.remove(slotKey);
        else
            m_config->fields.insert(slotKey, columns);
        const auto slot = m_config->fieldAggregations.find(slotKey);
        if (slot != m_config->fieldAggregations.end()) {
            slot->remove(column);
            if (slot->isEmpty())
                m_config->fieldAggregations.erase(slot);
        }
        emit configChanged();
    }
    saveConfig();
    runWhenReady();
}

void ChartBlockViewModel::setAggregation(AggregationFunction aggregation, const QString &slotKey, const QString &column)
{
    if (m_config) {
        m_config->setAggregation(aggregation, slotKey, column);
        emit configChanged();
    }
    saveConfig();
    runWhenReady();
}

// The table, connection, chart type and filters stay; only the column choices and what was drawn
// from them go.
void ChartBlockViewModel::clearFields()
{
    if (m_config) {
        clearTableFields(*m_config);
        emit configChanged();
    }
    clearChart();
    saveConfig();
}

void ChartBlockViewModel::setChartType(ChartType type)
{
    if (!m_config)
        return;
    m_config->chartType = type;
    emit configChanged();
    saveConfig();
    // Points read for the previous type never show under the new one.
    if (m_config->isReadyToRender())
        runChartQuery();
    else
        clearChart();
}

void ChartBlockViewModel::addFilter(const ChartFilterCondition &condition)
{
    if (m_config) {
        m_config->filters.append(condition);
        emit configChanged();
    }
    saveConfig();
    runWhenReady();
}

// Matches by id and replaces the filter in its place, so the order stays. An id that is not found
// changes nothing and starts no run.
void ChartBlockViewModel::updateFilter(const ChartFilterCondition &condition)
{
    if (!m_config)
        return;
    for (ChartFilterCondition &filter : m_config->filters) {
        if (filter.id != condition.id)
            continue;
        filter = condition;
        emit configChanged();
        saveConfig();
        runWhenReady();
        return;
    }
}

void ChartBlockViewModel::removeFilter(const QUuid &filterId)
{
    if (m_config) {
        m_config->filters.removeIf([&filterId](const ChartFilterCondition &filter) { return filter.id == filterId; });
        emit configChanged();
    }
    saveConfig();
    runWhenReady();
}

// Both counters move first, so neither a restore nor a run started under the old configuration can
// write into the state reset below.
void ChartBlockViewModel::applyConfig()
{
    ++m_sourceAttempt;
    abandonRun();
    setConfig(m_block->chartConfig());
    // Stays false if there is nothing to restore, so loadIfNeeded can still act later; the two
    // restoring branches raise it again.
    setHasStartedLoading(false);
    setAvailableCollections({});
    setAvailableSchemas({});
    setSelectedPickerSchema(std::nullopt);
    setPreviewResult(std::nullopt);
    setAvailableEnvironments({});
    setSelectedEnvironment(std::nullopt);
    setSchemaResult(std::nullopt);
    setChartError(std::nullopt);
    if (m_config && m_config->sourceQueryBlockId && !QUuid::fromString(*m_config->sourceQueryBlockId).isNull()) {
        setHasStartedLoading(true);
        applySourceQueryResult(QUuid::fromString(*m_config->sourceQueryBlockId), *m_config);
        return;
    }
    if (m_config && !m_config->tableName.isEmpty()) {
        setHasStartedLoading(true);
        connectAndLoad(*m_config);
        return;
    }
    // Reached only with nothing to restore. The branches above leave the old points showing until
    // a run replaces them.
    setChartData({});
    setChartNote(QString());
}

// With no configuration the block is left as it is, so a stored one that could not be read is not
// overwritten. Without a host the change stays in the block.
void ChartBlockViewModel::saveConfig()
{
    if (!m_config)
        return;
    m_block->setChartConfig(*m_config);
    if (hasHost())
        m_host->saveBlock(*m_block);
}
