/*
 * Checks the texts the agent is given and shows: system prompts, connection and block lines, write
 * access notes, scrubbed errors and tidied queries. The fixture registers the application's
 * resources once and builds small connections and blocks for the tests. Single lines are checked
 * first and then the full prompts that are put together from them, so a change in one line's
 * wording can fail several tests. Most comparisons are exact, including blank lines between
 * sections.
 */
#include "services/agent/AgentTexts.h"

#include "model/Connection.h"
#include "model/UuidText.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/SingleValueBlockConfig.h"
#include "services/formatters/QueryFormatters.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

// Outside any namespace: the resource initialiser is declared where it is called.
static void loadAgentResources()
{
    // Resources linked in from a static library may not be registered unless this initialiser is
    // called.
    Q_INIT_RESOURCE(tavo_resources);
}

using namespace agent_text;

namespace {

class AgentTextsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the resources are registered before any
    // test builds a text.
    static void SetUpTestSuite() { loadAgentResources(); }

    // The keychain id is set after construction. Leaving out the default database is different
    // from passing an empty string, and the connection line test depends on that difference.
    static std::shared_ptr<Connection> connection(DatabaseType type, const QString &name, const QString &keychainId,
                                                  std::optional<QString> defaultDatabase = std::nullopt)
    {
        auto made = std::make_shared<Connection>(type, std::nullopt, name, ConnectionColor::blue, std::nullopt,
                                                 std::move(defaultDatabase));
        made->setKeychainId(keychainId);
        return made;
    }
    // Each block gets a random id, so expected lines have to read the id from the block and cannot
    // spell it out.
    std::shared_ptr<NotebookBlock> block(NotebookBlockKind kind, const QString &title)
    {
        auto made = std::make_shared<NotebookBlock>(QUuid::createUuid(), kind, 0);
        made->setTitle(title);
        return made;
    }
};

// Content may be absent or empty; both are used as separate cases.
BedrockGLMChatMessage message(BedrockGLMChatMessage::Role role, std::optional<QString> content)
{
    BedrockGLMChatMessage made;
    made.role = role;
    made.content = std::move(content);
    return made;
}

TEST_F(AgentTextsTest, SmallTalkIsAGreetingBeforeAnyTool)
{
    using Role = BedrockGLMChatMessage::Role;
    struct Case {
        QList<BedrockGLMChatMessage> messages;
        bool smallTalk;
    };
    // One message carries a real tool call and the other a list that is present but empty. Only
    // the first means a tool was used.
    BedrockGLMChatMessage withCall = message(Role::assistant, QString());
    withCall.toolCalls = QList<BedrockGLMToolCall>{BedrockGLMToolCall{}};
    BedrockGLMChatMessage emptyCalls = message(Role::assistant, QStringLiteral("ok"));
    emptyCalls.toolCalls = QList<BedrockGLMToolCall>{};
    // The last message must be a greeting as a whole after trimming and ignoring case, so " Hi "
    // counts but "hi there" and "thanks!" do not. An earlier tool call or tool message rules it
    // out, because "thanks" or "ok" may then be about the results. An earlier real question
    // without any tool does not.
    const Case cases[] = {
        {{message(Role::user, " Hi ")}, true},
        {{message(Role::user, "Thanks \n")}, true},
        {{message(Role::user, "thank you")}, true},
        {{message(Role::user, "hi there")}, false},
        {{message(Role::user, "thanks!")}, false},
        {{message(Role::user, "")}, false},
        {{message(Role::user, std::nullopt)}, false},
        {{}, false},
        {{message(Role::user, "hello"), withCall, message(Role::tool, "rows"), message(Role::user, "thanks")}, false},
        {{message(Role::user, "hello"), message(Role::tool, "rows"), message(Role::user, "ok")}, false},
        {{message(Role::user, "hello"), emptyCalls, message(Role::user, "okay")}, true},
        {{message(Role::user, "show orders"), message(Role::assistant, "Sure"), message(Role::user, "Hey")}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isSmallTalk(c.messages), c.smallTalk) << (c.messages.isEmpty() ? std::string("none")
                                                                              : c.messages.last().content.value_or("-").toStdString());
}

TEST_F(AgentTextsTest, ConvexGuidanceOnlyWithAConvexConnection)
{
    const auto pg = connection(DatabaseType::postgres, "A", "a");
    const auto my = connection(DatabaseType::mysql, "B", "b");
    const auto lite = connection(DatabaseType::sqlite, "C", "c");
    EXPECT_EQ(convexQueryGuidance({pg, my, lite}), QString());
    // One such connection among others is enough to add the guidance.
    const QString guidance = convexQueryGuidance({pg, connection(DatabaseType::convex, "D", "d")});
    EXPECT_TRUE(guidance.startsWith("\n<convex_query_guidance>\nOne or more connections use Convex."));
    EXPECT_TRUE(guidance.endsWith("raw queries.\n</convex_query_guidance>"));
    // The size is in UTF-8 bytes. An edit that changes the text's length needs a new number here.
    EXPECT_EQ(guidance.toUtf8().size(), 953);
    EXPECT_TRUE(guidance.contains("(e.g. \"Production\", \"Development (Cloud)\")"));
    EXPECT_TRUE(convexQueryGuide().startsWith("# Convex Query JSON Reference\n"));
    EXPECT_TRUE(convexQueryGuide().contains("import { query } from \"convex:/_system/repl/wrappers.js\""));
}

TEST_F(AgentTextsTest, BlockListingAndSummaryLines)
{
    EXPECT_EQ(listNotebookBlocksText({}), "No blocks in this notebook yet.");
    // The listing cuts contents at 80 characters: exactly 80 stay as they are, and the 81st is
    // replaced by three dots.
    const auto eighty = block(NotebookBlockKind::text, "Notes");
    eighty->setTextContent(QString(80, QLatin1Char('a')));
    const auto long81 = block(NotebookBlockKind::text, "More");
    long81->setTextContent(QString(81, QLatin1Char('b')));
    const auto chart = block(NotebookBlockKind::chart, "Orders");
    ChartBlockConfig chartConfig;
    chartConfig.tableName = QStringLiteral("orders");
    chartConfig.chartType = ChartType::stackedArea;
    // Only the first x field is printed but all y fields are, so the line reads "x: month, y:
    // revenue, cost". The stacked area type is written as plain "area".
    chartConfig.fields = {{"xAxis", {"month", "week"}}, {"yAxis", {"revenue", "cost"}}};
    chart->setChartConfig(chartConfig);
    const auto metric = block(NotebookBlockKind::singleValue, "Customers");
    // No column is set, which the line shows as "column: none".
    SingleValueBlockConfig metricConfig;
    metricConfig.tableName = QStringLiteral("customers");
    metricConfig.aggregation = AggregationFunction::countDistinct;
    metric->setSingleValueConfig(metricConfig);
    // A query block that gets no content or configuration, for the "unconfigured" ending.
    const auto unconfigured = block(NotebookBlockKind::query, "Raw");

    const QString text = listNotebookBlocksText({eighty, long81, chart, metric, unconfigured});
    const QStringList lines = text.split(QLatin1Char('\n'));
    // One heading and five blocks. A line end after the last block would make seven parts.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.at(0), "Notebook blocks (5):");
    EXPECT_EQ(lines.at(1), "  1. id: " + upperCaseUuidText(eighty->id()) + " | type: text | title: \"Notes\" | content: "
                               + QString(80, QLatin1Char('a')));
    EXPECT_TRUE(lines.at(2).endsWith("content: " + QString(80, QLatin1Char('b')) + "..."));
    EXPECT_TRUE(lines.at(3).endsWith("| type: chart | title: \"Orders\" | chart_type: area, table: orders, x: month, y: revenue, cost"));
    EXPECT_TRUE(lines.at(4).endsWith("| type: metric | title: \"Customers\" | column: none, aggregation: countDistinct, table: customers"));
    EXPECT_TRUE(lines.at(5).startsWith("  5. id: "));
    EXPECT_TRUE(lines.at(5).endsWith("| unconfigured"));

    // The system text's lines cut contents at 60 characters.
    const auto sixty = block(NotebookBlockKind::text, "S");
    sixty->setTextContent(QString(60, QLatin1Char('c')));
    EXPECT_EQ(formatBlockSummaryLine(*sixty),
              "  - id: " + upperCaseUuidText(sixty->id()) + " | type: text | title: \"S\" | content: " + QString(60, QLatin1Char('c')));
    sixty->setTextContent(QString(61, QLatin1Char('c')));
    EXPECT_TRUE(formatBlockSummaryLine(*sixty).endsWith(QString(60, QLatin1Char('c')) + "..."));
    // An x list that is empty and a y entry that is missing both print "none". The type was not
    // set here and prints as bar.
    ChartBlockConfig noY;
    noY.tableName = QStringLiteral("t");
    noY.fields = {{"xAxis", {}}};
    chart->setChartConfig(noY);
    EXPECT_TRUE(formatBlockSummaryLine(*chart).endsWith("chart_type: bar, table: t, x: none, y: none"));
    // Now the y entry exists but is empty, which prints nothing after "y: ", unlike the missing
    // entry above.
    noY.fields = {{"yAxis", {}}};
    chart->setChartConfig(noY);
    EXPECT_TRUE(formatBlockSummaryLine(*chart).endsWith("x: none, y: "));
}

TEST_F(AgentTextsTest, ConnectionLinesNameTheDatabaseToUse)
{
    // Keyed by keychain id. One entry has names, one is present but empty, and the connection with
    // the id "never" has none.
    const QMap<QString, QStringList> deployments{{"cx", {"Production", "Staging"}}, {"failed", {}}};
    struct Case {
        std::shared_ptr<Connection> connection;
        const char *line;
    };
    // For a convex connection the first known deployment wins over its default database, so
    // "Production" is printed and not "dev". If the list is empty the default database is used,
    // and without that the word "default". An empty default database is still a value and prints
    // as nothing, as the MongoDB case shows.
    const Case cases[] = {
        {connection(DatabaseType::postgres, "Prod", "k1", QStringLiteral("shop")),
         "- Prod: connection_keychain_id: k1, connection_name: Prod, database_type: postgres, database_name: shop"},
        {connection(DatabaseType::postgres, "Prod", "k1"),
         "- Prod: connection_keychain_id: k1, connection_name: Prod, database_type: postgres, database_name: default"},
        {connection(DatabaseType::mongodb, "M", "m", QString()),
         "- M: connection_keychain_id: m, connection_name: M, database_type: MongoDB, database_name: "},
        {connection(DatabaseType::convex, "C", "cx", QStringLiteral("dev")),
         "- C: connection_keychain_id: cx, connection_name: C, database_type: convex, database_name: Production"},
        {connection(DatabaseType::convex, "F", "failed", QStringLiteral("dev")),
         "- F: connection_keychain_id: failed, connection_name: F, database_type: convex, database_name: dev"},
        {connection(DatabaseType::convex, "N", "never"),
         "- N: connection_keychain_id: never, connection_name: N, database_type: convex, database_name: default"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatConnectionLine(*c.connection, deployments), QString::fromUtf8(c.line));
    EXPECT_EQ(formatAvailableConnections({}, deployments),
              "No connections selected. Ask the user to select a connection using the picker below the chat input.");
}

TEST_F(AgentTextsTest, NotebookSystemTextPutsTheSectionsAfterThePrompt)
{
    const QString prompt = notebookPrompt();
    // With an empty summary the section is left out but its place keeps an empty line, which is
    // why three line ends follow the prompt.
    const QString bare = buildAgentSystemPrompt({}, {}, QString(), {});
    EXPECT_EQ(bare, prompt + "\n\n\n<available_connections>\nNo connections selected. Ask the user to select a connection using "
                             "the picker below the chat input.\n</available_connections>\n\n<existing_notebook_blocks>\n"
                             "No blocks in this notebook yet.\n</existing_notebook_blocks>\n");
    const auto notes = block(NotebookBlockKind::text, "N");
    // The same block is passed twice to show that blocks are joined by a single line end. The
    // convex connection adds the guidance after the blocks.
    const QString full = buildAgentSystemPrompt({connection(DatabaseType::convex, "C", "cx")}, {notes, notes}, QStringLiteral("Earlier."), {});
    EXPECT_TRUE(full.startsWith(prompt + "\n\n<conversation_summary>\nEarlier.\n</conversation_summary>\n<available_connections>\n- C:"));
    EXPECT_TRUE(full.contains("<existing_notebook_blocks>\n" + formatBlockSummaryLine(*notes) + "\n" + formatBlockSummaryLine(*notes)
                              + "\n</existing_notebook_blocks>\n\n<convex_query_guidance>"));
}

TEST_F(AgentTextsTest, TableSystemTextShowsTheOpenTableAndWriteAccess)
{
    const QString prompt = tablePrompt();
    // The shared end of the text when nothing is selected; it starts right after the write access
    // sentence.
    const QString noConnections = "\n</write_access>\n\n<available_connections>\nNo connections selected. Ask the user to "
                                  "select a connection using the picker below the chat input.\n</available_connections>\n";
    // With no table open the section still appears and tells the model what to do instead. The
    // mode is autoApprove, but without a write handler the text still says that writing is
    // disabled.
    EXPECT_EQ(buildAgentContext({}, std::nullopt, QString(), false, AgentWriteApprovalMode::autoApprove, {}),
              prompt + "<current_table>\nNo table is currently open. Ask the user what they'd like to explore, or use "
                       "`list_tables` to discover the data.\n</current_table>\n\n<write_access>\nData modification is "
                       "disabled \u2014 you can only read data."
                  + noConnections);

    TableAgentContext context;
    context.tableName = QStringLiteral("orders");
    // An empty schema name must leave out its line, so database_name follows table_name directly
    // in the expected text.
    context.schemaName = QString();
    context.databaseName = QStringLiteral("shop");
    context.filterDescription = QStringLiteral("status = 'open'");
    context.columnLines = {QStringLiteral("id integer"), QStringLiteral("status text")};
    context.knownTables = {QStringLiteral("orders"), QStringLiteral("users")};
    context.knownDatabases = {QStringLiteral("shop")};
    // The order is summary, current table, known tables, known databases, write access and
    // connections. The sections for the summary and the known names appear only when there is
    // something to put in them.
    const QString full = buildAgentContext({connection(DatabaseType::postgres, "Prod", "k1", QStringLiteral("shop"))}, context,
                                           QStringLiteral("Earlier."), true, AgentWriteApprovalMode::askApproval, {});
    EXPECT_EQ(full, prompt + "<conversation_summary>\nEarlier.\n</conversation_summary>\n<current_table>\ntable_name: orders\n"
                             "database_name: shop\nactive_filter: status = 'open'\ncolumns:\n  id integer\n  status text\n"
                             "</current_table>\n\n<known_tables>\n- orders\n- users\n</known_tables>\n<known_databases>\n- shop\n"
                             "</known_databases>\n<write_access>\n`run_write_query` is available. Every statement you send "
                             "through it is shown to the user for approval before it runs.\n</write_access>\n\n"
                             "<available_connections>\n- Prod: connection_keychain_id: k1, connection_name: Prod, "
                             "database_type: postgres, database_name: shop\n</available_connections>\n");

    // Only the table name is given, so the current table section has a single line and the known
    // tables and databases are absent.
    const QString convex = buildAgentContext({connection(DatabaseType::convex, "C", "cx")}, TableAgentContext{"t", {}, {}, {}, {}, {}, {}},
                                             std::nullopt, true, AgentWriteApprovalMode::askApproval, {});
    EXPECT_TRUE(convex.contains("<current_table>\ntable_name: t\n</current_table>\n\n<write_access>\n"));
    // The guidance is the last section, after the connections.
    EXPECT_TRUE(convex.endsWith("</available_connections>\n" + convexQueryGuidance({connection(DatabaseType::convex, "C", "cx")})));
}

TEST_F(AgentTextsTest, WriteAccessFollowsTheHandlerAndMode)
{
    struct Case {
        bool handler;
        AgentWriteApprovalMode mode;
        const char *text;
    };
    // Without a handler the mode makes no difference, so both modes give the same sentence. With
    // one, the mode decides which statements are said to wait for approval.
    const Case cases[] = {
        {false, AgentWriteApprovalMode::askApproval, "Data modification is disabled \u2014 you can only read data."},
        {false, AgentWriteApprovalMode::autoApprove, "Data modification is disabled \u2014 you can only read data."},
        {true, AgentWriteApprovalMode::askApproval,
         "`run_write_query` is available. Every statement you send through it is shown to the user for approval before it runs."},
        {true, AgentWriteApprovalMode::autoApprove,
         "`run_write_query` is available. Only strictly routine single statements run automatically \u2014 an INSERT, or an "
         "UPDATE/DELETE with a WHERE clause, containing no other keywords. Everything else (schema changes, CTEs, unbounded "
         "mutations, multiple statements) is shown to the user for approval first."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(writeAccessText(c.handler, c.mode), QString::fromUtf8(c.text));
        // The same sentence must reach the full prompt unchanged, between its tags.
        EXPECT_TRUE(buildAgentContext({}, std::nullopt, std::nullopt, c.handler, c.mode, {})
                        .contains("<write_access>\n" + QString::fromUtf8(c.text) + "\n</write_access>"));
    }
}

TEST_F(AgentTextsTest, PromptsCarryTheGeneratedListsAndEndAsTheyShould)
{
    const QString notebook = notebookPrompt();
    EXPECT_TRUE(notebook.startsWith("You are Tavo AI"));
    EXPECT_TRUE(notebook.endsWith("</rules>"));
    // Order matters in these lists: each check pins neighbouring entries together with the tag
    // before or after them.
    EXPECT_TRUE(notebook.contains("<chart_types>\n  - bar: Grouped column\n  - stackedColumn: Stacked column\n"));
    EXPECT_TRUE(notebook.contains("  - pie: Pie\n  - pivotTable: Pivot table\n</chart_types>\n\n<aggregation_functions>\n  - sum: Sum\n"));
    EXPECT_TRUE(notebook.contains("  - none: No aggregation\n\nChoose aggregation based on what the chart answers:\n"));
    // Counts every line in the prompt that starts with two spaces and a dash, so adding such a
    // line elsewhere in the text fails this too.
    EXPECT_EQ(notebook.count("\n  - "), 13 + 7) << "13 chart types and 7 functions, each on its own line";
    // No placeholder in double braces may be left after the lists are filled in.
    EXPECT_FALSE(notebook.contains("{{"));
    const QString table = tablePrompt();
    EXPECT_TRUE(table.startsWith("You are Tavo AI"));
    // The table prompt ends with a blank line because its sections are added directly, while the
    // notebook prompt ends at its tag and gets the line ends when the text is built.
    EXPECT_TRUE(table.endsWith("</conversation_memory>\n\n"));
    for (const QString &prompt : {notebook, table}) {
        EXPECT_FALSE(prompt.contains("macOS"));
        EXPECT_FALSE(prompt.contains("assistant named"));
    }
}

TEST_F(AgentTextsTest, ErrorTextsLoseEverySecret)
{
    struct Case {
        const char *text;
        QStringList secrets;
        const char *scrubbed;
    };
    const Case cases[] = {
        {"connect postgres://ada:s3cret@db:5432/shop failed", {"postgres://ada:s3cret@db:5432/shop", "s3cret"},
         "connect *** failed"},
        {"password s3cret rejected for ada", {"s3cret"}, "password *** rejected for ada"},
        {"see mysql://root:other@h/x and s3cret", {"s3cret"}, "see mysql://***@h/x and ***"},
        {"no secret here", {"", "s3cret"}, "no secret here"},
        {"key -----BEGIN KEY----- and passphrase pp", {"-----BEGIN KEY-----", "pp"}, "key *** and passphrase ***"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scrubbedErrorText(QString::fromUtf8(c.text), c.secrets), QString::fromUtf8(c.scrubbed)) << c.text;
}

TEST_F(AgentTextsTest, QueryTextIsTidiedForItsDatabase)
{
    QueryFormatters formatters;
    // Outer blank space is removed, keywords become upper case and each clause gets its own line,
    // with its contents indented by two spaces.
    EXPECT_EQ(tidyQueryForBlock("\n\n  select id from t where a=1  \n", "postgres", formatters), "SELECT\n  id\nFROM\n  t\nWHERE\n  a = 1");
    // Blank text comes back exactly as it was, not trimmed to nothing.
    EXPECT_EQ(tidyQueryForBlock("   ", "convex", formatters), "   ");
    EXPECT_EQ(tidyQueryForBlock("select `a` from t", "mysql", formatters), "SELECT\n  `a`\nFROM\n  t");
    // For convex the query is laid out as JavaScript, with nesting shown by two spaces a level.
    EXPECT_EQ(tidyQueryForBlock("export default query({handler: async (ctx) => {return 1}})", "convex", formatters),
              "export default query({\n  handler: async (ctx) => {\n    return 1\n  }\n})");
    // For this type name the text is still laid out as SQL, and the name in square brackets is
    // kept whole.
    EXPECT_EQ(tidyQueryForBlock("select [a] from t", "MongoDB", formatters), "SELECT\n  [a]\nFROM\n  t");
}

} // namespace
