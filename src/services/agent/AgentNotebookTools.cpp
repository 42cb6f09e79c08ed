/*
 * Turns the agent's notebook tool calls into pending requests and the answer text of each call. No
 * block is changed here: a tool checks its input, answers with an error text at the first failure,
 * and stores its request only once every check has passed. Block creations and updates collect in
 * one list in call order, while the notebook info and the dashboard arrangement each keep just the
 * latest request. The query and chart tools are coroutines, because they may have to wait for the
 * database to run the statement or describe the table before they queue anything.
 */
#include "services/agent/AgentNotebookTools.h"

#include "model/Connection.h"
#include "model/notebook/AggregationFunction.h"
#include "model/notebook/ChartType.h"
#include "services/agent/AgentChartPlan.h"
#include "services/agent/AgentDatabaseTools.h"
#include "services/agent/AgentTexts.h"

#include <algorithm>

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name saying what it awaits, and then awaited.

using namespace agent_tool;

namespace {

// One condition per filter with a field and a known operator, in order.
QList<ChartFilterCondition> conditionsFrom(const QList<agent_chart::StringMap> &filters)
{
    QList<ChartFilterCondition> conditions;
    for (const agent_chart::StringMap &filter : filters) {
        const std::optional<ChartFilterOperator> filterOperator =
            fromRawValue<ChartFilterOperator>(filter.value(QStringLiteral("operator")));
        // A filter left out here is not reported to the agent. A missing value, by contrast, is
        // kept as an empty string.
        if (!filter.contains(QStringLiteral("field")) || !filterOperator)
            continue;
        ChartFilterCondition condition;
        // Made anew on each call, so equal filters sent twice get different ids.
        condition.id = QUuid::createUuid();
        condition.field = filter.value(QStringLiteral("field"));
        condition.filterOperator = *filterOperator;
        condition.value = filter.value(QStringLiteral("value"));
        conditions.append(condition);
    }
    return conditions;
}

// A single value's filters are taken only when every member of every object is text.
QList<ChartFilterCondition> filtersFrom(const QVariantMap &input)
{
    const QVariant filters = input.value(QStringLiteral("filters"));
    if (filters.typeId() != QMetaType::QVariantList)
        return {};
    // One bad member discards the whole list: if the first filter's value is the text "5" and the
    // second's is the number 5, the result is no conditions at all. The caller cannot tell this
    // from a call without filters and goes on.
    for (const QVariant &item : filters.toList()) {
        if (item.typeId() != QMetaType::QVariantMap)
            return {};
        const QVariantMap members = item.toMap();
        for (auto member = members.cbegin(); member != members.cend(); ++member)
            if (member->typeId() != QMetaType::QString)
                return {};
    }
    return conditionsFrom(agent_chart::parseFilterList(filters));
}

// Whether every key holds text.
bool hasTextKeys(const QVariantMap &input, std::initializer_list<const char *> keys)
{
    // The tools rely on this result: they dereference textValue without a check for the keys they
    // passed here, so a key dropped from a tool's required list needs its own check where it is
    // read.
    return std::all_of(keys.begin(), keys.end(), [&](const char *key) { return textValue(input, QLatin1String(key)).has_value(); });
}

// The opening checks of every block tool, in order: the block an update names, then the keys the
// tool requires. Either failure is set, or target holds the update's block (none for a creation).
struct BlockToolCheck {
    // Stays empty for a creation even if the input names a block. The editor decides by this value
    // alone whether to update a block or make a new one.
    std::optional<QUuid> target;
    std::optional<QString> failure;
};

BlockToolCheck checkBlockTool(const QVariantMap &input, bool update, std::initializer_list<const char *> required,
                              const QString &missing)
{
    BlockToolCheck check;
    if (update) {
        check.target = blockIdValue(input);
        if (!check.target)
            return {std::nullopt, badBlockIdText};
    }
    // The target stays set when a key is missing, so callers must look at the failure first.
    if (!hasTextKeys(input, required))
        check.failure = missing;
    return check;
}

// The selected connection a block tool's "connection_keychain_id" names; the failure text when it
// names none of them.
ConnectionChoice blockConnection(const Call &call)
{
    ConnectionChoice choice = chooseConnection(call.input, call.connections, QString());
    // Neither a connection nor a failure text means that the id matched nothing, and the text is
    // filled in so that callers can return it as their answer. The dereference needs
    // connection_keychain_id to hold text, which each caller has checked beforehand.
    if (!choice.connection && choice.failure.isEmpty())
        choice.failure = unknownConnectionText(*textValue(call.input, QStringLiteral("connection_keychain_id")));
    return choice;
}

} // namespace

AgentNotebookTools::AgentNotebookTools(QueryFormatters *formatters, const AgentDatabaseTools &database)
    : m_formatters(formatters), m_database(database)
{
}

// Drops all three kinds of pending change together, so that nothing queued before the call is left
// to be applied after it.
void AgentNotebookTools::clearPendingChanges()
{
    m_pendingBlockCreations.clear();
    m_pendingNotebookInfo.reset();
    m_pendingArrangement.reset();
}

QString AgentNotebookTools::listNotebookBlocks(const agent_tool::Call &call) const
{
    // Reads the blocks that came with the call, not the pending list, so a block that is queued
    // but not yet applied does not appear in the answer.
    return agent_text::listNotebookBlocksText(call.blocks);
}

QString AgentNotebookTools::createTextBlock(const agent_tool::Call &call, bool update)
{
    const QVariantMap &input = call.input;
    const BlockToolCheck check = checkBlockTool(input, update, {"content"},
                                                update ? QStringLiteral("Error: content is required for update_text_block")
                                                       : QStringLiteral("Error: content is required for create_text_block"));
    if (check.failure)
        return *check.failure;
    const std::optional<QUuid> target = check.target;
    const QString content = *textValue(input, QStringLiteral("content"));
    BlockCreationRequest request;
    request.kind = NotebookBlockKind::text;
    // An update ignores a title in the input. A creation without one is queued with an empty
    // title.
    request.title = update ? QString() : textValue(input, QStringLiteral("title")).value_or(QString());
    request.textContent = content;
    request.targetBlockId = target;
    // Only the form of the target id has been checked so far. Whether that block exists and is a
    // text block is settled when the editor applies the request.
    m_pendingBlockCreations.append(request);
    return update ? QStringLiteral("Text block updated.")
                  : QStringLiteral("Text block '") + request.title + QStringLiteral("' created.");
}

// The call is taken by value because the coroutine can suspend: its own copy lives in the
// coroutine's frame, and input below refers into that copy. A reference parameter could dangle by
// the time the coroutine resumes.
QCoro::Task<QString> AgentNotebookTools::createQueryBlock(agent_tool::Call call, bool update)
{
    const QVariantMap &input = call.input;
    const QString tool = update ? QStringLiteral("update_query_block") : QStringLiteral("create_query_block");
    const BlockToolCheck check =
        checkBlockTool(input, update, {"connection_keychain_id", "connection_name", "database_type", "database_name", "query", "title"},
                       QStringLiteral("Error: Missing required parameters for ") + tool);
    if (check.failure)
        co_return *check.failure;
    const std::optional<QUuid> target = check.target;
    const ConnectionChoice choice = blockConnection(call);
    if (!choice.connection)
        co_return choice.failure;
    const std::shared_ptr<Connection> connection = choice.connection;
    const QString query = *textValue(input, QStringLiteral("query"));
    // Judged on the query as the agent wrote it, before tidying, and by the type of the chosen
    // connection, not the database_type in the input.
    if (const std::optional<QString> refusal = readRefusal(tool, connection->databaseType(), query))
        co_return *refusal;

    QueryBlockConfig config;
    // The input must carry a connection name and database type, but the block stores those of the
    // connection itself, so a wrong name sent by the agent is not kept. The database, schema and
    // output names do come from the input.
    config.connectionKeychainId = connection->keychainId();
    config.connectionName = connection->name();
    config.databaseType = rawValue(connection->databaseType());
    config.databaseName = *textValue(input, QStringLiteral("database_name"));
    config.schemaName = textValue(input, QStringLiteral("schema_name"));
    // Tidying depends on the database type set above. With no formatters the statement is only
    // trimmed.
    config.queryText = m_formatters ? agent_text::tidyQueryForBlock(query, config.databaseType, *m_formatters) : query.trimmed();
    config.outputName = textValue(input, QStringLiteral("output_name")).value_or(QString());

    // Once shown, the block runs its statement by itself as a person's read, so the text it keeps
    // is first read as the agent's reads are, on the block's database and schema. One row is
    // enough: the block reads its own.
    QCoro::Task<ToolOutcome<QList<QueryResult>>> checking =
        m_database.agentRead(connection, config.databaseName, config.queryText, config.schemaName, 1, call.stop,
                             QStringLiteral("Error: The query block was not saved: its query failed as a read: "));
    const ToolOutcome<QList<QueryResult>> checked = co_await std::move(checking);
    // A failed read ends the call with the answer agentRead prepared. The request is built and
    // queued below this point, so a failed statement leaves no pending block.
    if (!checked.value)
        co_return checked.answer;

    BlockCreationRequest request;
    request.kind = NotebookBlockKind::query;
    request.title = *textValue(input, QStringLiteral("title"));
    request.queryBlockConfig = config;
    request.targetBlockId = target;
    m_pendingBlockCreations.append(request);

    QString text = QStringLiteral("Query block '") + request.title + (update ? QStringLiteral("' updated.") : QStringLiteral("' created."));
    // Only a creation adds the hint on how to chart the output; an update just repeats the name.
    // With no output name there is nothing to refer to, so both are left out.
    if (!config.outputName.isEmpty())
        text += update ? QStringLiteral(" (output_name: '") + config.outputName + QStringLiteral("')")
                       : QStringLiteral(" (output_name: '") + config.outputName
                + QStringLiteral("' \u2014 use this as source_query_output in create_chart_block to chart this data)");
    co_return text;
}

// Works from the input and the chosen connection alone, with no call that waits for the database,
// which is why it returns plain text where the query and chart tools return a task.
QString AgentNotebookTools::createSingleValueBlock(const agent_tool::Call &call, bool update)
{
    const QVariantMap &input = call.input;
    const BlockToolCheck check =
        checkBlockTool(input, update,
                       {"connection_keychain_id", "connection_name", "database_type", "database_name", "table_name", "column",
                        "aggregation", "title"},
                       update ? QStringLiteral("Error: Missing required parameters for update_single_value_block")
                              : QStringLiteral("Error: Missing required parameters for create_single_value_block."));
    if (check.failure)
        return *check.failure;
    const std::optional<QUuid> target = check.target;
    const ConnectionChoice choice = blockConnection(call);
    if (!choice.connection)
        return choice.failure;
    const Connection &connection = *choice.connection;

    SingleValueBlockConfig config;
    config.connectionKeychainId = connection.keychainId();
    config.connectionName = connection.name();
    config.databaseType = rawValue(connection.databaseType());
    // Worked out from the input and the connection together, as for a chart on a table; a query
    // block takes database_name exactly as sent.
    config.databaseName = blockDatabaseNameFor(input, connection);
    config.schemaName = textValue(input, QStringLiteral("schema_name"));
    config.tableName = *textValue(input, QStringLiteral("table_name"));
    config.column = *textValue(input, QStringLiteral("column"));
    // An unknown aggregation name becomes a count instead of an error. The answer below names the
    // function really used, which is how the agent can notice the change.
    config.aggregation = fromRawValue<AggregationFunction>(*textValue(input, QStringLiteral("aggregation")))
                             .value_or(AggregationFunction::count);
    config.filters = filtersFrom(input);
    config.label = textValue(input, QStringLiteral("label"));

    BlockCreationRequest request;
    request.kind = NotebookBlockKind::singleValue;
    request.title = *textValue(input, QStringLiteral("title"));
    request.singleValueConfig = config;
    request.targetBlockId = target;
    m_pendingBlockCreations.append(request);
    return QStringLiteral("Single value block '") + request.title + (update ? QStringLiteral("' updated: ") : QStringLiteral("' created: "))
        + displayName(config.aggregation) + QStringLiteral(" of ") + *config.column + QStringLiteral(" from ") + config.tableName;
}

QString AgentNotebookTools::setNotebookInfo(const agent_tool::Call &call)
{
    const QVariantMap &input = call.input;
    const std::optional<QString> title = textValue(input, QStringLiteral("title"));
    if (!title)
        return QStringLiteral("Error: title is required for set_notebook_info");
    // Replaces any earlier pending info as a whole. A second call with only a title therefore also
    // drops the description queued by the first, because a missing description is stored as an
    // empty string.
    m_pendingNotebookInfo = NotebookInfoUpdate{*title, textValue(input, QStringLiteral("description")).value_or(QString())};
    return QStringLiteral("Notebook info updated: title='") + *title + QLatin1Char('\'');
}

QString AgentNotebookTools::arrangeDashboard(const agent_tool::Call &call)
{
    const QVariantMap &input = call.input;
    const QString required = QStringLiteral("Error: blocks array is required for arrange_dashboard");
    const auto found = input.constFind(QStringLiteral("blocks"));
    if (found == input.cend() || found->typeId() != QMetaType::QVariantList)
        return required;
    const QVariantList items = found->toList();
    if (items.isEmpty())
        return required;
    // One item that is not an object fails the whole call before anything is stored, whereas an
    // object without a text block_id is merely skipped in the next loop.
    for (const QVariant &item : items)
        if (item.typeId() != QMetaType::QVariantMap)
            return required;
    DashboardArrangementRequest request;
    for (const QVariant &item : items) {
        const QVariantMap members = item.toMap();
        const std::optional<QString> blockId = textValue(members, QStringLiteral("block_id"));
        if (!blockId)
            continue;
        // Sizes pass through as sent, since the editor applies the limits. An option left out
        // stays empty, which the editor takes as no change, except that a missing hidden lets a
        // hidden block appear.
        request.layouts.append({*blockId, numberValue(members, QStringLiteral("width_fraction")),
                                numberValue(members, QStringLiteral("height")), boolValue(members, QStringLiteral("inline")),
                                boolValue(members, QStringLiteral("hidden"))});
    }
    request.switchToDashboard = boolValue(input, QStringLiteral("switch_to_dashboard")).value_or(true);
    // The latest arrangement wins outright: its layouts are not merged with those of an earlier
    // call that is still pending.
    m_pendingArrangement = request;
    // Counts the entries kept, not those sent: three items of which one has no block_id give "2
    // blocks".
    QString text = QStringLiteral("Dashboard arranged with %1 blocks.").arg(request.layouts.size());
    if (request.switchToDashboard)
        text += QStringLiteral(" Switched to dashboard view.");
    return text;
}

// Serves two kinds of chart. One that names a query output is queued after a check of the plan's
// shape, without touching the database. One on a table needs a connection, and its columns are
// checked against the fetched schema before it is queued.
QCoro::Task<QString> AgentNotebookTools::createChartBlock(agent_tool::Call call, bool update)
{
    const QVariantMap &input = call.input;
    const BlockToolCheck check = checkBlockTool(
        input, update, {"title", "chart_type", "x_axis_column"},
        update ? QStringLiteral("Error: Missing required parameters (title, chart_type, x_axis_column)")
               : QStringLiteral("Error: Missing required parameters for create_chart_block (title, chart_type, x_axis_column)"));
    if (check.failure)
        co_return *check.failure;
    const std::optional<QUuid> target = check.target;
    const std::optional<QString> title = textValue(input, QStringLiteral("title"));
    const std::optional<QString> chartTypeName = textValue(input, QStringLiteral("chart_type"));
    const std::optional<QString> xColumn = textValue(input, QStringLiteral("x_axis_column"));
    const QVariant yValue = input.value(QStringLiteral("y_axis_columns"));
    if (yValue.typeId() != QMetaType::QVariantList)
        co_return QStringLiteral("Error: y_axis_columns must be an array of strings");
    QStringList yColumns;
    // Entries that are not text are dropped without an error, and the checks further down see only
    // the remaining names.
    for (const QVariant &column : yValue.toList())
        if (column.typeId() == QMetaType::QString)
            yColumns.append(column.toString());
    // An unknown chart type falls back to grouped columns instead of failing the call.
    const ChartType chartType = fromRawValue<ChartType>(*chartTypeName).value_or(ChartType::groupedColumn);
    const agent_chart::StringMap aggregations = agent_chart::parseStringMap(input.value(QStringLiteral("aggregations")));
    const QList<agent_chart::StringMap> filters = agent_chart::parseFilterList(input.value(QStringLiteral("filters")));

    ChartBlockConfig config;
    config.chartType = chartType;
    config.fields.insert(QStringLiteral("xAxis"), {*xColumn});
    config.fields.insert(QStringLiteral("yAxis"), yColumns);
    QMap<QString, AggregationFunction> functions;
    // Only recognised functions reach the block's configuration. The checks below still get the
    // full map as sent, including names that were not recognised here.
    for (auto aggregation = aggregations.cbegin(); aggregation != aggregations.cend(); ++aggregation)
        if (const auto function = fromRawValue<AggregationFunction>(aggregation.value()))
            functions.insert(aggregation.key(), *function);
    const QString joinedY = yColumns.join(QStringLiteral(", "));

    BlockCreationRequest request;
    request.kind = NotebookBlockKind::chart;
    request.title = *title;
    request.targetBlockId = target;

    if (const std::optional<QString> output = textValue(input, QStringLiteral("source_query_output"))) {
        // The columns of a query's output are not looked up here, so only the shape of the plan is
        // checked on this path.
        if (const std::optional<QString> malformed = agent_chart::validateChartPlanShape(*xColumn, yColumns, aggregations, filters))
            co_return *malformed;
        // The output's name stands in for both connection and table. The real link is
        // sourceQueryOutputName, which the editor turns into a block id when it applies the
        // request, so the query block may still be pending now if it was queued earlier.
        config.connectionName = *output;
        config.tableName = *output;
        if (!functions.isEmpty())
            config.fieldAggregations.insert(QStringLiteral("yAxis"), functions);
        request.config = config;
        request.sourceQueryOutputName = *output;
        m_pendingBlockCreations.append(request);
        if (update)
            co_return QStringLiteral("Chart block '") + *title + QStringLiteral("' updated from query output '") + *output
                + QLatin1Char('\'');
        co_return QStringLiteral("Chart block '") + *title + QStringLiteral("' created from query output '") + *output
            + QStringLiteral("': ") + displayName(chartType) + QStringLiteral(" (x: ") + *xColumn + QStringLiteral(", y: ")
            + joinedY + QLatin1Char(')');
    }

    // Checked only at this point, because a chart on a query output needs none of these keys.
    if (!hasTextKeys(input, {"connection_keychain_id", "connection_name", "database_type", "database_name", "table_name"}))
        co_return update ? QStringLiteral("Error: When not using source_query_output, connection details and table_name are required")
                             : QStringLiteral("Error: When not using source_query_output, connection_keychain_id, connection_name, "
                                              "database_type, database_name, and table_name are required");
    const QVariant rowLimit = input.value(QStringLiteral("row_limit"));
    // A whole number may arrive as an integer or as a double, so 50.0 counts as 50. The limit is
    // then held between 1 and the default, so 0 becomes 1 and anything above the default becomes
    // the default. A fraction such as 2.5, a text or a missing value also gives the default.
    const bool wholeNumber = (rowLimit.typeId() == QMetaType::Int || rowLimit.typeId() == QMetaType::LongLong
                              || rowLimit.typeId() == QMetaType::Double)
        && rowLimit.toDouble() == double(rowLimit.toLongLong());
    config.rowLimit = wholeNumber ? std::clamp<qint64>(rowLimit.toLongLong(), 1, ChartBlockConfig::defaultRowLimit)
                                  : ChartBlockConfig::defaultRowLimit;
    const std::optional<QString> schema = textValue(input, QStringLiteral("schema_name"));
    const ConnectionChoice choice = blockConnection(call);
    if (!choice.connection)
        co_return choice.failure;
    const std::shared_ptr<Connection> connection = choice.connection;
    const QString databaseName = blockDatabaseNameFor(input, *connection);
    const QString table = *textValue(input, QStringLiteral("table_name"));

    // Comes before the fetch, so that a malformed plan is answered without a round trip to the
    // database.
    if (const std::optional<QString> malformed = agent_chart::validateChartPlanShape(*xColumn, yColumns, aggregations, filters))
        co_return *malformed;
    const QString qualified = agent_chart::qualifiedTableName(schema, table);
    // Turns an exception from the fetch or the checks into an answer, so that it does not leave
    // the coroutine. The handler may only co_return, as C++ does not allow co_await inside a catch
    // block.
    try {
        QCoro::Task<DatabaseSchemaResult> fetching = tableSchema(m_database.drivers(), connection, databaseName, table, schema);
        const DatabaseSchemaResult fetched = co_await std::move(fetching);
        // An empty column list counts as a failed lookup, since no column of the plan could be
        // confirmed against it.
        if (fetched.columns.isEmpty())
            co_return QStringLiteral("Error: Could not load schema for ") + qualified
                + QStringLiteral(". Call get_table_schema first and only use confirmed columns.");
        if (const std::optional<QString> wrong =
                agent_chart::validateAgainstSchema(qualified, fetched.columns, *xColumn, yColumns, aggregations, filters))
            co_return *wrong;
    } catch (...) {
        // The exception's description is passed through scrubbed with the connection and the
        // keychain, and is not returned raw.
        co_return scrubbed(QStringLiteral("Error validating chart fields for ") + qualified + QStringLiteral(": ")
                               + describeException(std::current_exception()),
                           *connection, m_database.keychain());
    }

    config.connectionKeychainId = connection->keychainId();
    config.connectionName = connection->name();
    config.databaseType = rawValue(connection->databaseType());
    config.databaseName = databaseName;
    config.schemaName = schema;
    config.tableName = table;
    // A pie chart on a table with no recognised aggregation counts each of its y columns: y
    // columns of just "region" give region the count function. This runs after the checks, so they
    // see only what the agent sent, and it does not apply to charts on a query output.
    if (functions.isEmpty() && chartType == ChartType::pie)
        for (const QString &column : yColumns)
            functions.insert(column, AggregationFunction::count);
    if (!functions.isEmpty())
        config.fieldAggregations.insert(QStringLiteral("yAxis"), functions);
    // Filters are converted only now, after the checks have seen them in the form the agent sent.
    config.filters = conditionsFrom(filters);
    request.config = config;
    m_pendingBlockCreations.append(request);
    // Names the chart type in use, so a fallback from an unknown chart_type shows here, and gives
    // the table without its schema.
    co_return QStringLiteral("Chart block '") + *title + (update ? QStringLiteral("' updated: ") : QStringLiteral("' created: "))
        + displayName(chartType) + (update ? QStringLiteral(" on ") : QStringLiteral(" chart on ")) + table
        + QStringLiteral(" (x: ") + *xColumn + QStringLiteral(", y: ") + joinedY + QLatin1Char(')');
}
