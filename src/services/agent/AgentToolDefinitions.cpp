/*
 * Builds the tool descriptions the agent offers its model and picks which of them a given chat
 * gets. Each tool's name, guidance text and JSON schema come from a builder that runs once, on the
 * first call of its accessor, and the accessor then hands out that same object. The two selection
 * functions at the end walk the agent tool roster and keep the rows whose offer value suits the
 * surface, the connections and the abilities passed in. Nothing here runs a tool; the wording and
 * the schema are what the model goes by when it fills in a call.
 */
#include "services/agent/AgentToolDefinitions.h"

#include "model/Connection.h"
#include "services/agent/AgentToolRoster.h"

namespace agent_tools {

namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;

// One property of a JSON schema. The type is written as given, so it has to be a JSON schema type
// name such as "number" or "boolean"; a range or default can be told to the model only through the
// description.
JSONValue parameter(const char *type, const QString &description)
{
    return Object{{"type", type}, {"description", description}};
}

JSONValue text(const QString &description)
{
    return parameter("string", description);
}

// An object schema, used for a tool's whole argument list and also for the items of an array
// argument. The required names are not compared with the properties, so each must be spelled
// exactly like a property key. For example, title and description with {"title"} give type
// "object", both properties, and required ["title"], which leaves description optional.
Object schema(Object properties, std::initializer_list<const char *> required = {})
{
    Object result{{"type", "object"}, {"properties", std::move(properties)}};
    // The key is left out altogether when nothing is required: schema({}) yields just the type and
    // an empty properties object, the form used by the tools without arguments.
    if (required.size() > 0) {
        Array names;
        for (const char *name : required)
            names.emplace_back(name);
        result.emplace("required", std::move(names));
    }
    return result;
}

// These three texts are shared by several tools, so a change of wording here reaches every schema
// that uses them. Some tools spell out their own variant instead and have to be edited separately.
const QString keychainIdToQuery = QStringLiteral("The keychainId of the connection to query");
// Names another tool by its literal name, so a rename of list_databases has to be repeated here.
const QString databaseToConnect = QStringLiteral(
    "Database name to connect to. If omitted, uses the connection's default database. Use list_databases to discover "
    "available databases.");
const QString schemaOptional = QStringLiteral("Schema name (optional, e.g. 'public' for PostgreSQL)");

// The property keys in this and the following schemas are the argument names the model sends back
// in its calls, so renaming one also affects the code that reads those arguments. Only the
// connection is required here; schema and database narrow the listing.
BedrockGLMToolDefinition makeListTables()
{
    return {QStringLiteral("list_tables"),
            QStringLiteral("Lists all tables and collections in a database connection. Call this first to discover "
                           "available data."),
            schema({{"connection_keychain_id", text(keychainIdToQuery)},
                    {"schema_name",
                     text(QStringLiteral("Schema name to list tables from (optional, e.g. 'public' for PostgreSQL)"))},
                    {"database_name", text(databaseToConnect)}},
                   {"connection_keychain_id"})};
}

BedrockGLMToolDefinition makeRunQuery()
{
    return {QStringLiteral("run_query"),
            QStringLiteral("Execute a read-only query to explore data. Use SQL for SQL databases and JavaScript for "
                           "Convex. Results are returned to you for analysis but are NOT added to the notebook."),
            schema({{"connection_keychain_id", text(keychainIdToQuery)},
                    {"query", text(QStringLiteral("A read-only query. Use SQL for SQL databases. Use JavaScript for "
                                                  "Convex. Results are returned to you but NOT added to the notebook."))},
                    {"schema_name", text(schemaOptional)},
                    {"database_name", text(databaseToConnect)}},
                   {"connection_keychain_id", "query"})};
}

// Unlike run_query, this schema has no connection argument: the tab uses the connection's current
// database. That is why the text insists on repeating the database and schema of the preceding
// run_query calls, although only the query is required.
BedrockGLMToolDefinition makeOpenQueryTab()
{
    return {QStringLiteral("open_query_tab"),
            QStringLiteral(
                "Open a new query editor tab in Tavo with a read-only SQL query preloaded and running, so the user can "
                "browse, sort, and explore the full result set in the real table view. Use when a result set is too "
                "large to show meaningfully in chat, or when the user asks to see or explore the full results. The "
                "tab runs against the connection's current database \u2014 always pass the database_name and "
                "schema_name you used in the preceding run_query calls, and qualify table names with schema when "
                "outside the default."),
            schema({{"query", text(QStringLiteral("The read-only SQL query to load and run in the new tab."))},
                    {"database_name",
                     text(QStringLiteral("Database the query targets. Must match the database used in preceding "
                                         "run_query calls; omit for the connection's default database."))},
                    {"schema_name",
                     text(QStringLiteral("Schema the query targets (optional, e.g. 'public' for PostgreSQL)."))}},
                   {"query"})};
}

// The database text is written out here rather than taken from databaseToConnect, so it lacks the
// hint to call list_databases, and edits to the shared text don't reach it. The one-statement rule
// and the WHERE advice are words to the model; the schema itself only asks for a connection and a
// query.
BedrockGLMToolDefinition makeRunWriteQuery()
{
    return {QStringLiteral("run_write_query"),
            QStringLiteral(
                "Execute a data-modifying SQL statement (INSERT, UPDATE, DELETE, etc.). Use ONLY when the user "
                "explicitly asks to change data. The user is shown the exact statement and may need to approve it "
                "before it runs. Always include a WHERE clause on UPDATE/DELETE unless the user explicitly asked for a "
                "full-table change."),
            schema({{"connection_keychain_id",
                     text(QStringLiteral("The keychainId of the connection to run the statement on"))},
                    {"query",
                     text(QStringLiteral("The exact data-modifying SQL statement to run. One statement only."))},
                    {"schema_name", text(schemaOptional)},
                    {"database_name", text(QStringLiteral("Database name to connect to. If omitted, uses the "
                                                          "connection's default database."))}},
                   {"connection_keychain_id", "query"})};
}

BedrockGLMToolDefinition makeSetNotebookInfo()
{
    return {QStringLiteral("set_notebook_info"),
            QStringLiteral("Sets the notebook title and description. Call this early in the workflow to give the "
                           "notebook a meaningful name based on the data being analyzed."),
            schema({{"title", text(QStringLiteral("A concise, descriptive title for the notebook (e.g. 'Sales "
                                                  "Performance Report', 'User Growth Analysis')"))},
                    {"description",
                     text(QStringLiteral("A 1-2 sentence description summarizing what this notebook analyzes"))}},
                   {"title"})};
}

BedrockGLMToolDefinition makeListNotebookBlocks()
{
    return {QStringLiteral("list_notebook_blocks"),
            QStringLiteral("Returns all existing blocks in the notebook with their IDs, types, titles, and "
                           "configuration summaries. Call this to get block_id values needed for update_* tools."),
            schema({})};
}

BedrockGLMToolDefinition makeGetTableSchema()
{
    return {QStringLiteral("get_table_schema"),
            QStringLiteral("Gets detailed column information for a table: names, data types, primary keys, foreign "
                           "keys, and constraints."),
            schema({{"connection_keychain_id", text(QStringLiteral("The keychainId of the connection"))},
                    {"table_name", text(QStringLiteral("The table name to get schema for"))},
                    {"schema_name", text(schemaOptional)},
                    {"database_name", text(databaseToConnect)}},
                   {"connection_keychain_id", "table_name"})};
}

// The layout travels as an ordered array: a block's place in it is its sort order, and inline
// decides whether it joins the row before it. For example, two blocks of width_fraction 0.5, the
// first with inline false and the second with inline true, share one row half and half.
BedrockGLMToolDefinition makeArrangeDashboard()
{
    // The schema of one array element, nested below as the array's "items". Its required list
    // applies to each element, so a block may be given by block_id alone, while the outer list
    // requires only the blocks array.
    const Object item = schema(
        {{"block_id", text(QStringLiteral("The UUID of the block to position"))},
         {"width_fraction",
          parameter("number", QStringLiteral("Width as a fraction of available space (0.0 to 1.0). E.g. 0.5 = half "
                                             "width, 0.25 = quarter width, 1.0 = full width"))},
         {"height", parameter("number", QStringLiteral("Content height in points. Defaults: chart=280, query=380, "
                                                       "single_value=120, text=140"))},
         {"inline", parameter("boolean", QStringLiteral("If true, this block sits next to the previous block in the "
                                                        "same row. If false, starts a new row. The first block should "
                                                        "always be false."))},
         {"hidden", parameter("boolean", QStringLiteral("If true, the block is hidden from the dashboard view"))}},
        {"block_id"});
    return {QStringLiteral("arrange_dashboard"),
            QStringLiteral(
                "Arranges notebook blocks into a dashboard grid layout. Each block can be sized and positioned in rows. "
                "Blocks with inline=true sit next to the previous block in the same row. Blocks with inline=false "
                "start a new row. The order of the blocks array determines their dashboard sort order. Call this after "
                "creating all blocks to produce a polished dashboard layout."),
            schema({{"blocks",
                     Object{{"type", "array"},
                            {"description", "Array of block layout configurations, in the order they should appear "
                                            "in the dashboard."},
                            {"items", item}}},
                    {"switch_to_dashboard",
                     parameter("boolean", QStringLiteral("If true, switches the notebook view to dashboard mode after "
                                                         "arranging. Defaults to true."))}},
                   {"blocks"})};
}

BedrockGLMToolDefinition makeListDatabases()
{
    return {QStringLiteral("list_databases"),
            QStringLiteral("Lists all databases available on a connection. Use this when the user references a table "
                           "that may be in a different database."),
            schema({{"connection_keychain_id", text(keychainIdToQuery)}}, {"connection_keychain_id"})};
}

BedrockGLMToolDefinition makeConvexQueryGuide()
{
    return {QStringLiteral("get_convex_query_guide"),
            QStringLiteral("Returns the Convex query guide. Call this before constructing any raw query for a Convex "
                           "connection. The guide includes the JavaScript query template plus additional raw query "
                           "details."),
            schema({})};
}

} // namespace

// The definition is a function-local static, built on the first call and not while the program
// loads, because the builder reads the namespace-level strings above, which must be initialized by
// then. A call from another file's static initializer could come too early for them. The returned
// reference stays valid until the program's static objects are destroyed, and C++ guarantees a
// single initialization even when threads make the first call together. The accessors below follow
// the same pattern.
const BedrockGLMToolDefinition &listTablesTool()
{
    static const BedrockGLMToolDefinition tool = makeListTables();
    return tool;
}

const BedrockGLMToolDefinition &runQueryTool()
{
    static const BedrockGLMToolDefinition tool = makeRunQuery();
    return tool;
}

const BedrockGLMToolDefinition &openQueryTabTool()
{
    static const BedrockGLMToolDefinition tool = makeOpenQueryTab();
    return tool;
}

const BedrockGLMToolDefinition &runWriteQueryTool()
{
    static const BedrockGLMToolDefinition tool = makeRunWriteQuery();
    return tool;
}

const BedrockGLMToolDefinition &setNotebookInfoTool()
{
    static const BedrockGLMToolDefinition tool = makeSetNotebookInfo();
    return tool;
}

const BedrockGLMToolDefinition &listNotebookBlocksTool()
{
    static const BedrockGLMToolDefinition tool = makeListNotebookBlocks();
    return tool;
}

const BedrockGLMToolDefinition &getTableSchemaTool()
{
    static const BedrockGLMToolDefinition tool = makeGetTableSchema();
    return tool;
}

const BedrockGLMToolDefinition &arrangeDashboardTool()
{
    static const BedrockGLMToolDefinition tool = makeArrangeDashboard();
    return tool;
}

const BedrockGLMToolDefinition &listDatabasesTool()
{
    static const BedrockGLMToolDefinition tool = makeListDatabases();
    return tool;
}

const BedrockGLMToolDefinition &convexQueryGuideTool()
{
    static const BedrockGLMToolDefinition tool = makeConvexQueryGuide();
    return tool;
}

// One Convex connection among several is enough. Null entries are skipped, and an empty list gives
// false.
bool anyConvexConnection(const QList<std::shared_ptr<Connection>> &connections)
{
    return std::any_of(connections.begin(), connections.end(),
                       [](const std::shared_ptr<Connection> &c) { return c && c->databaseType() == DatabaseType::convex; });
}

namespace {

// The roster's tools offered where the predicate holds, in roster order.
template <typename Offered>
QList<BedrockGLMToolDefinition> offeredTools(Offered offered)
{
    // The predicate sees only a row's offer value, and definition() is called just for the rows it
    // accepts. The result holds its own list, in the order the roster gives.
    QList<BedrockGLMToolDefinition> tools;
    for (const AgentToolRow &tool : agent_tool_roster::rows())
        if (offered(tool.offer))
            tools.append(tool.definition());
    return tools;
}

} // namespace

// Takes no approval or query-tab flags because the two table offers never pass this test. An offer
// value added to the enum later is likewise left out here until it is named in the condition.
QList<BedrockGLMToolDefinition> notebookToolDefinitions(const QList<std::shared_ptr<Connection>> &connections)
{
    const bool convex = anyConvexConnection(connections);
    return offeredTools([convex](AgentToolOffer offer) {
        return offer == AgentToolOffer::everywhere || offer == AgentToolOffer::notebook
            || (convex && offer == AgentToolOffer::withConvexConnection);
    });
}

// The flags are read when the list is built, so a list made earlier doesn't follow a later change
// in them. With no Convex connection, writes approvable and query tabs unavailable, the result is
// the everywhere rows plus those offered while writes can be approved.
QList<BedrockGLMToolDefinition> tableToolDefinitions(const QList<std::shared_ptr<Connection>> &connections,
                                                     bool writesCanBeApproved, bool queryTabsCanOpen)
{
    const bool convex = anyConvexConnection(connections);
    return offeredTools([=](AgentToolOffer offer) {
        // There is no default case, so a compiler that warns about unhandled enum values can point
        // here when an offer is added.
        switch (offer) {
        case AgentToolOffer::everywhere: return true;
        case AgentToolOffer::notebook: return false;
        case AgentToolOffer::tableWhileWritesApprovable: return writesCanBeApproved;
        case AgentToolOffer::tableWhileQueryTabsOpen: return queryTabsCanOpen;
        case AgentToolOffer::withConvexConnection: return convex;
        }
        // Reached only by a value none of the cases name; such a tool is withheld.
        return false;
    });
}

} // namespace agent_tools
