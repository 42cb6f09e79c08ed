/*
 * Runs a chart block: picks the source, reads rows, turns them into points and publishes these
 * with a note and a cached copy. Loading and reloading either restore a direct connection or take
 * a query block's output, and both paths lead to runChartQuery, which plans from m_config and
 * m_schemaResult, so the schema has to be set before a run. Direct reads go through
 * connectedSession and readDirect; query output is handled in memory. Work resumes after a wait on
 * an object that may have gone or moved on, so a QPointer and the counters m_runAttempt or
 * m_sessionGeneration are checked before results are stored.
 */
#include "services/notebook/ChartBlockViewModel.h"

#include "model/DatabaseError.h"
#include "model/RecordSetter.h"
#include "model/notebook/CachedBlockResults.h"
#include "model/notebook/ConfigJSON.h"
#include "model/notebook/NotebookBlock.h"
#include "services/AnalyticsService.h"
#include "services/DatabaseDriverBox.h"
#include "services/DriverSession.h"
#include "services/ExecutionAnalytics.h"
#include "services/notebook/NotebookBlockHost.h"
#include "services/notebook/ChartNote.h"
#include "services/notebook/ChartPoints.h"
#include "services/notebook/ChartReads.h"
#include "services/notebook/ChartRunPlan.h"
#include "services/notebook/ChartSeries.h"
#include "services/notebook/QueryBlockViewModel.h"


namespace {

// QUuid::fromString gives a null id for text it cannot parse, so a missing id and a malformed one
// are both treated as having no source block.
bool sourceIdIsUuid(const std::optional<QString> &text)
{
    return text && !QUuid::fromString(*text).isNull();
}

QString dataSourceLabel(const ChartBlockConfig &config)
{
    return config.sourceQueryBlockId ? QStringLiteral("query_block") : QStringLiteral("direct_connection");
}

} // namespace

// How a run failed: the text shown and the category reported.
struct ChartBlockViewModel::RunOutcome {
    std::optional<QString> error;
    QString errorCategory;
};

// The host pointer alone cannot tell that the host has gone; the QPointer on its QObject does. A
// stored configuration that cannot be read shows its problem from the start, before any run.
ChartBlockViewModel::ChartBlockViewModel(NotebookBlock *block, NotebookBlockHost *host, QObject *parent)
    : QObject(parent), m_block(block), m_host(host), m_hostGuard(host ? host->hostObject() : nullptr),
      m_config(block->chartConfig()), m_chartError(block->configurationProblem())
{
}

ChartBlockViewModel::~ChartBlockViewModel() = default;

NotebookBlockHost *ChartBlockViewModel::host() const
{
    return hasHost() ? m_host : nullptr;
}

// Change-only setters for the flags and texts; the lists and the configuration always signal.
#define TAVO_CHART_SETTER(Setter, Type, member, signal)                                                       \
    void ChartBlockViewModel::Setter(Type value)                                                               \
    {                                                                                                          \
        if (assignIfChanged(member, value))                                                                    \
            emit signal();                                                                                     \
    }
#define TAVO_CHART_ALWAYS_SETTER(Setter, Type, member, signal)                                                \
    void ChartBlockViewModel::Setter(Type value)                                                               \
    {                                                                                                          \
        member = value;                                                                                        \
        emit signal();                                                                                         \
    }

TAVO_CHART_ALWAYS_SETTER(setConfig, const std::optional<ChartBlockConfig> &, m_config, configChanged)
TAVO_CHART_SETTER(setIsShowingTablePicker, bool, m_isShowingTablePicker, isShowingTablePickerChanged)
TAVO_CHART_ALWAYS_SETTER(setAvailableCollections, const QList<CollectionWrapper> &, m_availableCollections,
                         availableCollectionsChanged)
TAVO_CHART_ALWAYS_SETTER(setAvailableSchemas, const QList<InformationSchema> &, m_availableSchemas,
                         availableSchemasChanged)
TAVO_CHART_SETTER(setSelectedPickerSchema, const std::optional<QString> &, m_selectedPickerSchema,
                  selectedPickerSchemaChanged)
TAVO_CHART_ALWAYS_SETTER(setPreviewResult, const std::optional<QueryResult> &, m_previewResult, previewResultChanged)
TAVO_CHART_SETTER(setIsLoadingPreview, bool, m_isLoadingPreview, isLoadingPreviewChanged)
TAVO_CHART_SETTER(setAvailableEnvironments, const QStringList &, m_availableEnvironments, availableEnvironmentsChanged)
TAVO_CHART_SETTER(setSelectedEnvironment, const std::optional<QString> &, m_selectedEnvironment,
                  selectedEnvironmentChanged)
TAVO_CHART_SETTER(setSchemaResult, const std::optional<DatabaseSchemaResult> &, m_schemaResult, schemaResultChanged)
TAVO_CHART_ALWAYS_SETTER(setChartData, const QList<ChartDataPoint> &, m_chartData, chartDataChanged)
TAVO_CHART_SETTER(setChartNote, const QString &, m_chartNote, chartNoteChanged)
TAVO_CHART_SETTER(setIsLoadingChart, bool, m_isLoadingChart, isLoadingChartChanged)
TAVO_CHART_SETTER(setChartError, const std::optional<QString> &, m_chartError, chartErrorChanged)
TAVO_CHART_SETTER(setIsConnecting, bool, m_isConnecting, isConnectingChanged)
TAVO_CHART_SETTER(setConnectionError, const std::optional<QString> &, m_connectionError, connectionErrorChanged)
TAVO_CHART_SETTER(setHasStartedLoading, bool, m_hasStartedLoading, hasStartedLoadingChanged)

#undef TAVO_CHART_SETTER
#undef TAVO_CHART_ALWAYS_SETTER

void ChartBlockViewModel::loadIfNeeded()
{
    if (m_hasStartedLoading)
        return;
    // Set before any work starts, so a second show during a slow restore does not start another
    // one; applyConfig lowers the flag again.
    setHasStartedLoading(true);
    // Cached points are enough for a published view only if there are some; a cache that yields
    // none falls through to a normal restore.
    if (hasHost() && m_host->isViewingPublished()) {
        const auto cached = config_json::read<CachedChartData>(m_block->cachedResultJSON());
        if (cached && !cached->points.isEmpty()) {
            setChartData(cached->dataPoints());
            setChartNote(cached->note.value_or(QString()));
            return;
        }
    }
    if (!m_config || m_config->tableName.isEmpty())
        return;
    if (sourceIdIsUuid(m_config->sourceQueryBlockId)) {
        applySourceQueryResult(QUuid::fromString(*m_config->sourceQueryBlockId), *m_config);
        return;
    }
    // The task is not awaited: a QCoro task starts at once and carries on after its handle is
    // dropped, with failures ending up in chartError.
    connectAndLoad(*m_config);
}

// Three ways lead to a run: a direct chart without a session restores first, a chart without a
// usable source id runs as it is, and a query-fed chart has its source block run before it.
QCoro::Task<> ChartBlockViewModel::loadChart()
{
    QPointer<ChartBlockViewModel> self(this);
    if (m_config && !m_config->sourceQueryBlockId && !m_session.driver && !m_config->tableName.isEmpty()) {
        // No session held (a published notebook opened for editing, a first connect that failed):
        // restore, which runs.
        auto restoring = connectAndLoad(*m_config);
        co_await std::move(restoring);
        co_return;
    }
    if (!m_config || !sourceIdIsUuid(m_config->sourceQueryBlockId)) {
        auto running = runChartQuery();
        co_await std::move(running);
        co_return;
    }
    if (!hasHost()) {
        setChartError(missingSourceText);
        co_return;
    }
    const QUuid sourceId = QUuid::fromString(*m_config->sourceQueryBlockId);
    auto runningSource = m_host->runSourceQuery(sourceId);
    QueryBlockViewModel *source = co_await std::move(runningSource);
    if (!self)
        co_return;
    if (!source) {
        setChartError(missingSourceText);
        co_return;
    }
    // A failed source query shows its own error here and the chart is not run, so older output is
    // not charted as if it were new.
    if (const std::optional<QString> sourceError = source->queryError()) {
        setChartError(*sourceError);
        co_return;
    }
    auto running = runChartQuery();
    co_await std::move(running);
}

QCoro::Task<bool> ChartBlockViewModel::reload()
{
    QPointer<ChartBlockViewModel> self(this);
    // Nothing to reload counts as success unless an error is already shown, such as the one the
    // constructor sets for a configuration that does not read.
    if (!m_config || m_config->tableName.isEmpty())
        co_return !m_chartError;
    if (!m_config->sourceQueryBlockId) {
        auto restoring = connectAndLoad(*m_config);
        co_await std::move(restoring);
    } else {
        auto running = runChartQuery();
        co_await std::move(running);
    }
    co_return self && !self->m_chartError;
}

// Dresses a query's output columns as a table schema, so pickers and planning work the same for
// both sources. A column of type int8 without a format gets formatType int8, and each column is
// marked nullable whatever it holds.
DatabaseSchemaResult ChartBlockViewModel::schemaOfOutput(const QueryResult &result, const QString &tableName)
{
    DatabaseSchemaResult schema;
    schema.tableName = tableName;
    for (const QueryColumnInfo &column : result.columns()) {
        DatabaseSchemaInfo info;
        info.columnName = column.name;
        info.dataType = column.dataType;
        info.formatType = column.format.value_or(column.dataType);
        info.isNullable = QStringLiteral("YES");
        schema.columns.append(info);
    }
    schema.totalCount = schema.columns.size();
    return schema;
}

void ChartBlockViewModel::applySourceQueryResult(const QUuid &sourceBlockId, const ChartBlockConfig &config)
{
    const std::optional<QueryResult> result = hasHost() ? m_host->sourceQueryResult(sourceBlockId) : std::nullopt;
    if (!result) {
        setChartError(missingSourceText);
        return;
    }
    applySourceQueryResult(*result, config);
}

void ChartBlockViewModel::applySourceQueryResult(const QueryResult &output, const ChartBlockConfig &config)
{
    // The schema goes in first because the run plans from it. The run itself works from m_config,
    // so config has to be the configuration currently held.
    setSchemaResult(schemaOfOutput(output, config.tableName));
    if (config.isReadyToRender())
        runChartQuery(output);
}

// An incomplete configuration is passed over in silence, whereas runChartQuery would put its
// problem into chartError. Edits can therefore call this on a half-filled chart.
void ChartBlockViewModel::runWhenReady()
{
    if (m_config && m_config->isReadyToRender())
        runChartQuery();
}

// Asks the host for the session to m_sessionConnection and m_sessionDatabase and keeps the lease.
// With no connection taken, or the host gone, it falls back to a driver still held.
QCoro::Task<std::shared_ptr<DatabaseDriverBox>> ChartBlockViewModel::connectedSession()
{
    // Taken again for every read: a session whose tunnel ended opens anew.
    if (!m_sessionConnection || !hasHost()) {
        if (!m_session.driver)
            throw DriverSessionError();
        // A copy: the task's promise moves what it is given.
        std::shared_ptr<DatabaseDriverBox> held = m_session.driver;
        co_return held;
    }
    QPointer<ChartBlockViewModel> self(this);
    // The generation is noted before the wait. If takeSession raises it from 3 to 4 meanwhile, the
    // lease opened under 3 is not stored in m_session, though its driver is still returned to the
    // caller.
    const quint64 generation = m_sessionGeneration;
    auto opening = m_host->openBlockSession(m_sessionConnection, m_sessionDatabase);
    BlockSessionLease lease = co_await std::move(opening);
    const std::shared_ptr<DatabaseDriverBox> driver = lease.driver;
    if (!driver)
        throw DriverSessionError();
    // A session chosen meanwhile wins; this one is only lent to the caller's read.
    if (self && generation == m_sessionGeneration)
        m_session = std::move(lease);
    co_return driver;
}

// Chooses the read from the plan and runs it on the session. After connectedSession returns, only
// locals and parameters are used, so the read can finish even if the view model is destroyed.
QCoro::Task<ChartReadResult> ChartBlockViewModel::readDirect(ChartRunPlan plan, ChartBlockConfig config)
{
    const std::optional<DatabaseType> type = fromRawValue<DatabaseType>(config.databaseType);
    if (!type)
        throw DatabaseError(DatabaseError::Code::operationFailed, unsupportedTypeText);
    auto connecting = connectedSession();
    const std::shared_ptr<DatabaseDriverBox> session = co_await std::move(connecting);
    const ChartReadSource source{*type, config.tableName, config.schemaName, plan.filters};
    switch (plan.read) {
    case ChartRunPlan::Read::histogram: {
        const QString x = plan.xColumn;
        const qint64 cap = plan.rowCap;
        auto reading = session->run([source, x, cap](DatabaseDriver &driver) {
            return chart_reads::fetchHistogramRows(driver, source, x, cap);
        });
        co_return co_await std::move(reading);
    }
    case ChartRunPlan::Read::aggregated: {
        const QStringList groups = plan.dimensionColumns;
        const QList<AggregatedField> fields = plan.valueFields;
        const qint64 cap = plan.rowCap;
        auto reading = session->run([source, groups, fields, cap](DatabaseDriver &driver) {
            return chart_reads::fetchAggregatedRows(driver, source, groups, fields, cap);
        });
        co_return co_await std::move(reading);
    }
    case ChartRunPlan::Read::raw:
        break;
    }
    const qint64 cap = plan.rowCap;
    auto reading = session->run([source, cap](DatabaseDriver &driver) { return chart_reads::fetchRows(driver, source, cap); });
    co_return co_await std::move(reading);
}

// Goes from guards to plan, read, points and publishing. A failed read becomes text in chartError
// rather than an exception, so callers can start a run without awaiting it.
QCoro::Task<> ChartBlockViewModel::runChartQuery(std::optional<QueryResult> handedOutput)
{
    // A stored configuration that does not read says so, rather than asking for axes.
    std::optional<QString> problem = m_config ? std::nullopt : m_block->configurationProblem();
    // m_config is dereferenced below without a further test, so chart_run::configurationProblem
    // has to report a problem when it is absent.
    if (!problem)
        problem = chart_run::configurationProblem(m_config);
    if (problem) {
        setChartError(*problem);
        co_return;
    }
    QPointer<ChartBlockViewModel> self(this);
    // Each run takes the next number. If run 7 is still reading when run 8 starts, run 7 finds 8
    // in m_runAttempt on return and leaves points, error and loading flag to run 8.
    const quint64 attempt = ++m_runAttempt;
    // Copied, because edits may change m_config while the read is under way.
    const ChartBlockConfig config = *m_config;
    const ChartRunPlan plan = chart_run::plan(config, m_schemaResult);
    ExecutionAnalytics analytics(hasHost() ? m_host->blockAnalytics() : nullptr, QStringLiteral("chart"),
                                dataSourceLabel(config), fromRawValue<DatabaseType>(config.databaseType));
    setIsLoadingChart(true);
    setChartError(std::nullopt);

    RunOutcome outcome;
    ChartCuts cuts;
    cuts.rowLimit = plan.rowCap;
    cuts.documentCap = chart_reads::documentCap;
    ChartPoints built;
    if (sourceIdIsUuid(config.sourceQueryBlockId)) {
        const std::optional<QueryResult> rows =
            handedOutput ? std::move(handedOutput)
            : hasHost()  ? m_host->sourceQueryResult(QUuid::fromString(*config.sourceQueryBlockId))
                         : std::nullopt;
        if (!rows) {
            outcome.error = missingSourceText;
            outcome.errorCategory = QStringLiteral("missing_source_result");
        } else {
            // The output is read whole in memory, aggregated as the database would.
            cuts.sourceCut = rows->totalCount > rows->rowCount();
            // No filter is applied to a query's output, so all of them are reported as left out:
            // two filters give 2.
            cuts.filtersLeftOut = config.filters.size();
            switch (plan.read) {
            case ChartRunPlan::Read::histogram: {
                // A histogram has no value fields of its own; it counts rows per x value. Rows
                // with x of a, a and b give 2 for a and 1 for b.
                const QList<AggregatedField> counted{{QStringLiteral("*"), AggregationFunction::count}};
                built = chart_points::buildAggregatedDataPoints(convexAggregateRows(*rows, {plan.xColumn}, counted),
                                                                plan.xColumn, counted);
                cuts.grouped = true;
                break;
            }
            case ChartRunPlan::Read::aggregated:
                built = chart_points::buildAggregatedDataPoints(
                    convexAggregateRows(*rows, plan.dimensionColumns, plan.valueFields), plan.xColumn, plan.valueFields);
                cuts.grouped = true;
                break;
            case ChartRunPlan::Read::raw:
                built = chart_points::buildAggregatedDataPoints(*rows, plan.xColumn, plan.valueFields);
                break;
            }
        }
    } else {
        try {
            auto reading = readDirect(plan, config);
            const ChartReadResult read = co_await std::move(reading);
            if (!self)
                co_return;
            // The field list has to match what the read produced: a histogram comes back with its
            // row count, not with the plan's value fields.
            const QList<AggregatedField> fields = plan.read == ChartRunPlan::Read::histogram
                ? QList<AggregatedField>{{QStringLiteral("*"), AggregationFunction::count}}
                : plan.valueFields;
            built = chart_points::buildAggregatedDataPoints(read.rows, plan.xColumn, fields);
            cuts.grouped = plan.read != ChartRunPlan::Read::raw;
            cuts.rowCapReached = read.rowCapReached;
            cuts.documentCapReached = read.documentCapReached;
            cuts.filtersLeftOut = plan.filtersLeftOut;
        } catch (...) {
            if (!self)
                co_return;
            const std::exception_ptr failure = std::current_exception();
            outcome.error = describeException(failure);
            outcome.errorCategory = AnalyticsService::categorizeError(*outcome.error);
        }
    }
    if (attempt != m_runAttempt)
        co_return; // a newer run owns the chart now

    if (!outcome.error) {
        // The thinned points are what is shown and cached, while both category counts go to the
        // note: 40 categories built and 25 kept tell it that 15 are missing.
        const QList<ChartDataPoint> thinned = chart_points::thinDataPoints(built.points);
        cuts.rowsWithoutX = built.rowsWithoutX;
        cuts.cellsWithoutNumber = built.cellsWithoutNumber;
        cuts.totalCategories = orderedCategories(built.points).size();
        cuts.keptCategories = orderedCategories(thinned).size();
        publish(thinned, chartCutNote(cuts));
        analytics.succeeded(built.points.size(), QStringLiteral("notebook_chart"));
    } else {
        setChartError(outcome.error);
        analytics.failed(outcome.errorCategory);
    }
    setIsLoadingChart(false);
}

// cacheChartData reads the members, so points and note have to be set before it is called.
void ChartBlockViewModel::publish(QList<ChartDataPoint> points, QString note)
{
    setChartData(points);
    setChartNote(note);
    cacheChartData();
}

void ChartBlockViewModel::cacheChartData()
{
    CachedChartData cached = CachedChartData::fromDataPoints(m_chartData);
    // An empty note is left out of the cache; loadIfNeeded turns the missing value back into an
    // empty text.
    if (!m_chartNote.isEmpty())
        cached.note = m_chartNote;
    const std::optional<QString> text = cached.toJsonText();
    if (!text)
        return; // the earlier cache stays
    m_block->setCachedResultJSON(*text);
    if (hasHost())
        m_host->saveCachedResult(*m_block);
}
