/*
 * Builds the tool definitions through which a language model creates and updates notebook blocks:
 * a name, a description and a JSON schema of the arguments for each block kind. Small helpers
 * assemble the schema pieces, and one builder per kind puts them together for the create tool. The
 * update tool is derived from the create tool's schema by adding a required block_id, so a field
 * is described in one place. createToolDefinition and updateToolDefinition build each definition
 * on first use and keep it; the two list functions gather them over the block kinds.
 */
#include "model/notebook/NotebookBlockTools.h"

#include "model/notebook/AggregationFunction.h"
#include "model/notebook/ChartFilterCondition.h"
#include "model/notebook/ChartType.h"

namespace notebook_block_tools {

namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;

// Turns the cases of an enum into the JSON list used under "enum" in a schema. The values come
// from allCases and rawValue, so a case listed there is offered to the model without an edit here.
template <typename Enum>
JSONValue rawValueList()
{
    Array values;
    for (Enum value : allCases<Enum>())
        values.emplace_back(rawValue(value));
    return values;
}

// Schema of a plain text argument. The description is what tells the model how to fill it in, as
// the type alone accepts any string.
JSONValue stringParameter(const QString &description)
{
    return Object{{"type", "string"}, {"description", description}};
}

// The same with sample values. Examples guide the model but do not restrict it, unlike an "enum"
// list, so column names, which differ per table, use this form.
JSONValue stringParameter(const QString &description, Array examples)
{
    return Object{{"type", "string"}, {"examples", std::move(examples)}, {"description", description}};
}

// Schema of a list of conditions, shared by chart and single-value blocks so that both take
// filters in one shape.
JSONValue filterListParameter(const QString &description)
{
    // One condition, such as field "status", an operator from the enum, and value "paid". The
    // value is declared as a string even where the column holds numbers. The item has no
    // "required" list, so this schema accepts a condition with a part left out, and whoever reads
    // the arguments has to expect that.
    const Object item{{"type", "object"},
                      {"properties", Object{{"field", Object{{"type", "string"}}},
                                            {"operator", Object{{"type", "string"},
                                                                {"enum", rawValueList<ChartFilterOperator>()}}},
                                            {"value", Object{{"type", "string"}}}}}};
    return Object{{"type", "array"}, {"items", item}, {"description", description}};
}

// Makes the "required" array from names. Nothing compares them with the keys under "properties",
// so a renamed argument must be changed in both places; otherwise the schema would demand an
// argument it does not describe.
JSONValue requiredList(std::initializer_list<const char *> names)
{
    Array list;
    for (const char *name : names)
        list.emplace_back(name);
    return list;
}

// Wraps properties and required names into the object schema that both the create and the update
// tools use. Both arguments are taken by value and moved on, which saves copying these nested
// trees when the caller hands them over.
Object inputSchema(Object properties, JSONValue required)
{
    return Object{{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

// Descriptions shared by the single-value and query builders. These are namespace-scope objects,
// while the definitions are built on first call, so a call from another unit's static initialiser
// is not guaranteed to find them set.
const QString connectionKeychainIdText = QStringLiteral("The keychainId of the connection to use");
const QString connectionNameText = QStringLiteral(
    "Human-readable connection name for display. Copy the exact value from <available_connections>.");
// The type names are typed out by hand and not taken from an enum. Another database type has to be
// added here and also in createChartBlock, which has its own wording of the sentence.
const QString databaseTypeText = QStringLiteral(
    "Database type raw value: postgres, mysql, sqlite, MongoDB, supabase, convex. Copy the exact value from "
    "<available_connections>.");
const QString databaseNameText =
    QStringLiteral("The database name. Copy the exact database_name value from <available_connections>.");
// Goes with schema_name, which none of the builders lists as required because some databases have
// no such level.
const QString schemaNameText =
    QStringLiteral("Schema name (e.g. 'public' for PostgreSQL). Omit for MySQL/SQLite/MongoDB.");

// A chart takes its data either from a table or from the output of an earlier query block. The
// schema does not express this choice: the connection and table arguments are optional in it, and
// their descriptions tell the model when to leave them out.
BedrockGLMToolDefinition createChartBlock()
{
    // The keys of "aggregations" are column names unknown in advance, so its allowed functions
    // appear only in the description, as in {"revenue":"sum"}, with no enum behind them. A new
    // aggregation function must be added to that sentence by hand. The row limit of 500 is
    // likewise only stated in words, with no "maximum" in the schema.
    Object properties{
        {"title", stringParameter(QStringLiteral("A short descriptive title for the chart block"))},
        {"source_query_output",
         stringParameter(QStringLiteral("The output_name of a previously created query block to use as the chart's "
                                        "data source. When provided, omit connection and table fields."))},
        {"connection_keychain_id",
         stringParameter(
             QStringLiteral("The keychainId of the connection to use (omit when using source_query_output)"))},
        {"connection_name",
         stringParameter(QStringLiteral("Human-readable connection name for display (omit when using "
                                        "source_query_output). Copy the exact value from <available_connections>."))},
        {"database_type",
         stringParameter(QStringLiteral("Database type raw value: postgres, mysql, sqlite, MongoDB, supabase, convex "
                                        "(omit when using source_query_output). Copy the exact value from "
                                        "<available_connections>."))},
        {"database_name",
         stringParameter(QStringLiteral("The database name (omit when using source_query_output). Copy the exact "
                                        "database_name value from <available_connections>."))},
        {"schema_name", stringParameter(schemaNameText)},
        {"table_name",
         stringParameter(QStringLiteral("The table or collection to query (omit when using source_query_output). "
                                        "Use the exact table name returned by list_tables or get_table_schema."))},
        // Only valid chart types as examples, so the model is never shown a value the enum refuses.
        {"chart_type",
         Object{{"type", "string"},
                {"enum", rawValueList<ChartType>()},
                {"examples", Array{rawValue(ChartType::groupedColumn), rawValue(ChartType::line),
                                   rawValue(ChartType::pie)}},
                {"description", "The chart visualization type"}}},
        {"x_axis_column",
         stringParameter(QStringLiteral("Exact column name for the X axis (categories, labels, or dates). Must come "
                                        "from get_table_schema or query output. Never rename or paraphrase the "
                                        "field."),
                         Array{"status", "order_date", "category"})},
        {"y_axis_columns",
         Object{{"type", "array"},
                {"items", Object{{"type", "string"}}},
                {"examples", Array{Array{"id"}, Array{"revenue"}}},
                {"description", "Array of exact column names for the Y axis (numeric values/measures). Always send "
                                "an array, even for one column, for example [\"revenue\"] or [\"id\"]."}}},
        {"aggregations",
         Object{{"type", "object"},
                {"examples", Array{Object{{"id", "count"}}, Object{{"revenue", "sum"}}}},
                {"description", "Optional aggregation per Y axis column. Keys must exactly match the values in "
                                "y_axis_columns. Values are one of: sum, average, count, countDistinct, min, max, "
                                "none. Example: {\"id\":\"count\"} or {\"revenue\":\"sum\"}."}}},
        {"filters", filterListParameter(QStringLiteral("Optional filters to apply to the chart data"))},
        {"row_limit",
         Object{{"type", "integer"}, {"description", "Maximum rows to fetch (default 500, max 500)"}}},
    };
    // Only the four arguments needed in both modes are required. Requiring table_name, for
    // instance, would rule out a chart built on source_query_output. The description also warns
    // against invented names such as x_axis, since the argument is called x_axis_column.
    return {QStringLiteral("create_chart_block"),
            QStringLiteral(
                "Creates a chart visualization block in the notebook. Two modes: (1) Direct connection — provide "
                "connection details and table_name to query the database directly. (2) Query source — provide "
                "source_query_output with the output_name of a previously created query block to chart its results. "
                "When using source_query_output, omit connection_keychain_id, connection_name, database_type, "
                "database_name, and table_name. Always call get_table_schema first to understand available columns "
                "before creating a chart. Use the schema field names exactly as defined here. Never invent aliases "
                "such as x_axis, y_axis, yAxis, metric, or metrics. If any required field is unknown, gather more "
                "information with tools instead of guessing."),
            inputSchema(std::move(properties), requiredList({"title", "chart_type", "x_axis_column", "y_axis_columns"}))};
}

// The simplest of the four: no connection and no query, just a title and markdown. The ban on
// tables is stated in words in both the tool's and the argument's description, as a string schema
// cannot express it.
BedrockGLMToolDefinition createTextBlock()
{
    Object properties{
        {"title", stringParameter(QStringLiteral(
                      "A short descriptive title for the text block (e.g. 'Revenue Analysis', 'Dataset Overview')"))},
        {"content", stringParameter(QStringLiteral("Markdown prose content (headings, paragraphs, bold/italic). Must "
                                                   "NOT contain markdown tables — use charts or single value blocks "
                                                   "for data."))},
    };
    return {QStringLiteral("create_text_block"),
            QStringLiteral("Creates a markdown text block in the notebook for written analysis, commentary, or section "
                           "headers. Content must be prose only — NEVER include markdown tables (| col | col |). Use "
                           "create_chart_block or create_single_value_block to present data."),
            inputSchema(std::move(properties), requiredList({"title", "content"}))};
}

// Unlike a chart, a single value has no query-output mode in its arguments: it reads one column of
// one table through a named connection. That is why the connection arguments are required here and
// optional in createChartBlock.
BedrockGLMToolDefinition createSingleValueBlock()
{
    // The aggregation names appear twice, once generated in "enum" and once written in the
    // description; only the first follows a change of AggregationFunction. The column has examples
    // and no enum, because it may be any column of the table or '*' for counting rows.
    Object properties{
        {"title", stringParameter(QStringLiteral("A short title for the single value block (e.g. 'Total Orders')"))},
        {"connection_keychain_id", stringParameter(connectionKeychainIdText)},
        {"connection_name", stringParameter(connectionNameText)},
        {"database_type", stringParameter(databaseTypeText)},
        {"database_name", stringParameter(databaseNameText)},
        {"schema_name", stringParameter(schemaNameText)},
        {"table_name", stringParameter(QStringLiteral("The table or collection to aggregate. Use the exact table name "
                                                      "returned by list_tables or get_table_schema."))},
        {"column", stringParameter(QStringLiteral("Exact column name to aggregate. Use '*' for COUNT(*). Must come "
                                                  "from get_table_schema or query output."),
                                   Array{"*", "revenue", "user_id"})},
        {"aggregation",
         Object{{"type", "string"},
                {"enum", rawValueList<AggregationFunction>()},
                {"examples", Array{"count", "sum", "average"}},
                {"description", "Aggregation function: sum, average, count, countDistinct, min, max, none"}}},
        {"label", stringParameter(QStringLiteral(
                      "Short subtitle label displayed below the number (1-3 words, e.g. 'Total Orders', 'Avg "
                      "Revenue', 'Active Users'). Keep it concise — this is a KPI label, not a sentence."))},
        {"filters", filterListParameter(QStringLiteral("Optional filters to apply before aggregation"))},
    };
    // Eight arguments are required. The schema name, label and filters stay optional, so code
    // reading a call must cope without them.
    return {QStringLiteral("create_single_value_block"),
            QStringLiteral("Creates a single value block showing a single aggregated number (e.g. total count, sum, "
                           "average). Use for KPI displays like total orders, average revenue, user count, etc. Always "
                           "call get_table_schema first to understand available columns. Use exact schema field names "
                           "and exact connection values from <available_connections>. If the aggregation column is "
                           "unknown, gather more information instead of guessing."),
            inputSchema(std::move(properties),
                        requiredList({"title", "connection_keychain_id", "connection_name", "database_type",
                                      "database_name", "table_name", "column", "aggregation"}))};
}

// The query text itself names the tables, so there is no table argument. The output_name given
// here is what a chart refers to in its source_query_output.
BedrockGLMToolDefinition createQueryBlock()
{
    Object properties{
        {"title", stringParameter(QStringLiteral("A short descriptive title for the query block"))},
        {"connection_keychain_id", stringParameter(connectionKeychainIdText)},
        {"connection_name", stringParameter(connectionNameText)},
        {"database_type", stringParameter(databaseTypeText)},
        {"database_name", stringParameter(databaseNameText)},
        {"schema_name", stringParameter(schemaNameText)},
        {"query", stringParameter(QStringLiteral("The query to execute and display results for. Use SQL for SQL "
                                                 "databases and JavaScript for Convex."))},
        {"output_name",
         stringParameter(QStringLiteral("A short identifier for this query's output (e.g. 'revenue_data', "
                                        "'order_status'). Other blocks can reference this output as a data source."))},
    };
    // output_name is not required, so a query block can be created without a name for others to
    // refer to. The description sets this tool apart from run_query, whose results go to the model
    // and leave no block behind.
    return {QStringLiteral("create_query_block"),
            QStringLiteral("Creates a query block in the notebook that displays results as an inline table. Use SQL "
                           "for SQL databases and JavaScript for Convex connections. Use this when you want query "
                           "results visible in the notebook for the user to see. Unlike `run_query` (which returns "
                           "results only to you), this adds a persistent query cell that the user can re-run and whose "
                           "output can feed into chart or single value blocks. Use exact connection values from "
                           "<available_connections>."),
            inputSchema(std::move(properties), requiredList({"title", "connection_keychain_id", "connection_name",
                                                             "database_type", "database_name", "query"}))};
}

} // namespace

// Derives an update schema from a create schema: the same properties plus block_id, and the same
// required names with block_id in front. For text blocks, required ["title", "content"] becomes
// ["block_id", "title", "content"]. Keeping the create tool's required names fits the update
// texts, which say the whole configuration is replaced.
BedrockGLMToolDefinition makeUpdateToolDefinition(const JSONValue::Object &createSchema, const QString &name,
                                                  const QString &description)
{
    // Filled by copying, because createSchema belongs to a cached create definition that must stay
    // unchanged. If "properties" is missing or not an object, the map stays empty and block_id
    // becomes its sole entry.
    Object properties;
    if (const auto found = createSchema.find(QStringLiteral("properties")); found != createSchema.end())
        if (const Object *object = found->second.objectValue())
            properties = *object;
    // Assigning through the key replaces a block_id that the create schema might already describe,
    // so the property appears once.
    properties[QStringLiteral("block_id")] = stringParameter(QStringLiteral(
        "The UUID of the existing block to modify. Get this from list_notebook_blocks or <existing_notebook_blocks>."));
    // A missing or non-array "required" leaves this list empty, and the update tool then requires
    // block_id alone.
    Array required;
    if (const auto found = createSchema.find(QStringLiteral("required")); found != createSchema.end())
        if (const Array *array = found->second.arrayValue())
            required = *array;
    // Added without looking for an existing entry, so a create schema that already required
    // block_id would get it twice.
    required.insert(required.begin(), JSONValue("block_id"));
    // inputSchema sets "type" again; any other top-level key of the create schema would not be
    // carried over.
    return {name, description, inputSchema(std::move(properties), std::move(required))};
}

// Gives the create tool for a kind. Each definition is a function-local static: built on the first
// request for its kind, once even with several threads, and returned by reference from then on.
const BedrockGLMToolDefinition &createToolDefinition(NotebookBlockKind kind)
{
    switch (kind) {
    case NotebookBlockKind::chart: {
        static const BedrockGLMToolDefinition definition = createChartBlock();
        return definition;
    }
    case NotebookBlockKind::text: {
        static const BedrockGLMToolDefinition definition = createTextBlock();
        return definition;
    }
    case NotebookBlockKind::singleValue: {
        static const BedrockGLMToolDefinition definition = createSingleValueBlock();
        return definition;
    }
    // Leaves the switch for the return at the end, so the function returns a definition on every
    // path.
    case NotebookBlockKind::query:
        break;
    }
    // Also what a kind without its own case would get, so a new block kind needs a case above or
    // it would be offered under the query tool's name.
    static const BedrockGLMToolDefinition definition = createQueryBlock();
    return definition;
}

// Gives the update tool for a kind, cached in the same way as the create tools. The first request
// also builds the matching create definition if it does not exist yet.
const BedrockGLMToolDefinition &updateToolDefinition(NotebookBlockKind kind)
{
    // Runs only while one of the statics below is being initialised. Each static sits in the
    // branch for its own kind, so the captured kind is the right one for the definition it fills.
    const auto update = [kind](const char *name, const char *description) {
        // The chart description contains a dash outside ASCII, so the text has to be decoded as
        // UTF-8.
        return makeUpdateToolDefinition(createToolDefinition(kind).inputSchema, QString::fromUtf8(name),
                                        QString::fromUtf8(description));
    };
    switch (kind) {
    case NotebookBlockKind::chart: {
        static const BedrockGLMToolDefinition definition = update(
            "update_chart_block",
            "Modifies an existing chart block. Provide the block_id from list_notebook_blocks plus the complete new "
            "chart configuration. The entire config is replaced — provide all fields, not just the ones you want to "
            "change. Always call get_table_schema first to understand available columns before updating a chart. Use "
            "exact schema keys such as x_axis_column, y_axis_columns, and aggregations. Never send x_axis or y_axis.");
        return definition;
    }
    case NotebookBlockKind::text: {
        static const BedrockGLMToolDefinition definition =
            update("update_text_block",
                   "Replaces the content of an existing text block. Provide the block_id plus the new markdown content.");
        return definition;
    }
    case NotebookBlockKind::singleValue: {
        // Resending the whole configuration means nine required arguments here: the eight of the
        // create tool and block_id.
        static const BedrockGLMToolDefinition definition =
            update("update_single_value_block", "Modifies an existing single value block. Provide the block_id plus "
                                                "the complete new configuration. The entire config is replaced.");
        return definition;
    }
    case NotebookBlockKind::query:
        break;
    }
    // Placed after the switch for the same reason as in createToolDefinition, with the same
    // fallback to the query tool.
    static const BedrockGLMToolDefinition definition =
        update("update_query_block", "Modifies an existing query block's query text, connection, or output name. "
                                     "Provide the block_id plus the complete new configuration. The entire config is "
                                     "replaced.");
    return definition;
}

// Copies of the create definitions in the order of allCases. A kind added to that list shows up
// here by itself, but with the query definition until createToolDefinition has a case for it.
QList<BedrockGLMToolDefinition> createToolDefinitions()
{
    QList<BedrockGLMToolDefinition> definitions;
    for (NotebookBlockKind kind : allCases<NotebookBlockKind>())
        definitions.append(createToolDefinition(kind));
    return definitions;
}

// Walks the kinds in the same order as createToolDefinitions, so entries at the same position in
// the two lists belong to the same kind.
QList<BedrockGLMToolDefinition> updateToolDefinitions()
{
    QList<BedrockGLMToolDefinition> definitions;
    for (NotebookBlockKind kind : allCases<NotebookBlockKind>())
        definitions.append(updateToolDefinition(kind));
    return definitions;
}

} // namespace notebook_block_tools
