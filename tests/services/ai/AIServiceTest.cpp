/*
 * Runs AIService against a fake model server and a fake database driver, then checks its text
 * helpers on their own. A fixture test queues the model's answers, runs the call to its end on the
 * event loop, and reads back the recorded requests or the driver's log. Answers are used up in the
 * order queued, so the queue has to match the rounds AIService makes. The driver is handed over to
 * the database service, so tests reach its log through the shared control object instead. The
 * AIServiceText tests need no server, driver or event loop.
 */
#include "AITestRig.h"
#include "platform/NotificationCenter.h"

#include "support/FakeDriver.h"
#include "support/ServicesTestSupport.h"

#include "services/AnalyticsService.h"
#include "services/DatabaseService.h"
#include "services/ai/AIService.h"
#include "services/ai/TextPieceStream.h"

#include <gtest/gtest.h>

namespace {

// A driver whose prompt, tables and schemas the test sets.
class SchemaDriver : public FakeDriver {
public:
    // Keeps its own reference to the control as well as passing it to the base, because the
    // overrides below write to the same log.
    explicit SchemaDriver(std::shared_ptr<FakeDriverControl> control) : FakeDriver(control), m_control(control) { }

    QString quickActionPrompt() override { return QStringLiteral("SYSTEM PROMPT"); }
    // Logs the schema asked for ("-" for none) and returns the same two tables whatever it is.
    // "log" carries no schema, so the caller has to fill in the one it searched; "users" always
    // says "public", so searching several schemas yields it repeatedly and shows whether
    // duplicates are dropped.
    QList<CollectionWrapper> listCollections(const std::optional<QString> &schema) override
    {
        m_control->record(QStringLiteral("listCollections ") + schema.value_or(QStringLiteral("-")));
        return {{QString(), QStringLiteral("log"), QStringLiteral("table"), std::nullopt},
                {QString(), QStringLiteral("users"), QStringLiteral("table"), QStringLiteral("public")}};
    }
    // Logs before it can throw, so a failed lookup also leaves an entry. The table name "missing"
    // is the one that fails; other names get a single "id" column.
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &schema) override
    {
        m_control->record(QStringLiteral("fetchTableSchema %1 %2").arg(table, schema.value_or(QStringLiteral("-"))));
        if (table == QLatin1String("missing"))
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("relation does not exist"));
        DatabaseSchemaInfo id;
        id.columnName = QStringLiteral("id");
        id.dataType = QStringLiteral("integer");
        id.isNullable = QStringLiteral("NO");
        id.constraints = {ConstraintInfo{.type = ConstraintType::primaryKey}};
        return {table, schema.value_or(QString()), {id}, 0};
    }

private:
    std::shared_ptr<FakeDriverControl> m_control;
};

class AIServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the factory reads `control` when it is called, and connecting needs
        // the factory, so the control comes first and connect() last.
        control = std::make_shared<FakeDriverControl>();
        database.setDriverFactory([this](DatabaseType) { return std::make_unique<SchemaDriver>(control); });
        awaitTask(database.connect(makeConnection(DatabaseType::postgres, "postgresql://u@h:5432/")));
    }

    // Drains the stream and returns its pieces. On an error it returns the pieces read so far and
    // writes the text to `failure`; on a normal end it leaves `failure` untouched, so a string
    // used for several calls keeps its earlier text.
    QStringList readAll(const std::shared_ptr<TextPieceStream> &stream, QString *failure)
    {
        QStringList pieces;
        while (true) {
            const auto next = run(stream->next());
            // Has to come before the value is read, because a failed Outcome holds no value.
            if (next.error) {
                *failure = next.errorText();
                return pieces;
            }
            // Two optionals are nested here: the outer one belongs to Outcome, and an empty inner
            // one marks the end of the stream.
            if (!next.value->has_value())
                return pieces;
            pieces.append(**next.value);
        }
    }

    // Members are built from top to bottom and destroyed in reverse, so the three that `database`
    // is constructed from must stay above it.
    KeychainHelper keychain{std::make_shared<InMemoryKeychainBackend>()};
    std::shared_ptr<FakeDriverControl> control;
    AnalyticsService analytics;
    NotificationCenter notifications;
    DatabaseService database{keychain, analytics, notifications};
    AITestRig rig;
};

TEST_F(AIServiceTest, GenerationRunsOneToolRoundThenStreams)
{
    // This text comes along with the tool call. It must not reach the reader, which the exact
    // comparison of the pieces below proves.
    rig.aws.enqueueModelAnswer(ai_fakes::glmToolCall("call_1", "get_table_schema", R"({"table_name":"users"})",
                                                     QStringLiteral("never shown")));
    rig.aws.enqueueModelAnswer(ai_fakes::glmStream({QStringLiteral("SELECT id "), QStringLiteral("FROM users;")}));
    QString failure;
    const QStringList pieces = readAll(AIService::generateQuery(rig.glm, QStringLiteral("all users"),
                                                                QStringLiteral("  \n "), &database),
                                       &failure);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(pieces, (QStringList{"SELECT id ", "FROM users;"}));

    const auto requests = rig.aws.modelRequests();
    ASSERT_EQ(requests.size(), 2);
    const auto first = AITestRig::bodyOf(requests[0]);
    EXPECT_EQ(first["messages"][0]["content"], "SYSTEM PROMPT");
    EXPECT_EQ(first["messages"][1]["content"], "all users"); // a blank selection sends the prompt alone
    EXPECT_EQ(first["tools"][0]["function"]["name"], "get_table_schema");
    const auto second = AITestRig::bodyOf(requests[1]);
    // The follow-up request offers no tools, so generation stops at one tool round and this answer
    // can be streamed straight to the reader.
    EXPECT_FALSE(second.contains("tools"));
    EXPECT_EQ(second["stream"], true);
    // Index 3 follows from the conversation: system prompt 0, user prompt 1, the assistant's tool
    // call 2, the tool's result 3.
    const auto &toolMessage = second["messages"][3];
    EXPECT_EQ(toolMessage["role"], "tool");
    EXPECT_EQ(toolMessage["tool_call_id"], "call_1");
    // The call named no schema and no default applies, so the text has no "Schema:" line.
    EXPECT_EQ(toolMessage["content"], "Table: users\nColumns (1):\n\n- id: integer NOT NULL [PRIMARY KEY]\n");
}

TEST_F(AIServiceTest, GenerationWithoutToolsAndWithoutSettings)
{
    // An answer without content is not an error: the stream ends with no pieces and `failure`
    // stays empty.
    rig.aws.enqueueModelAnswer(ai_fakes::glmEmpty());
    QString failure;
    EXPECT_TRUE(readAll(AIService::generateQuery(rig.glm, QStringLiteral("x"), std::nullopt, &database), &failure).isEmpty());
    EXPECT_TRUE(failure.isEmpty());

    // Forgets the requests of the first half, so that the empty list checked below shows the
    // unconfigured call sent nothing at all.
    rig.aws.server().clearRequests();
    // Takes effect on the clients already built, because they ask for the configuration through a
    // callback rather than holding a copy from construction.
    rig.configuration.bedrockEndpoint.clear();
    readAll(AIService::generateQuery(rig.glm, QStringLiteral("x"), std::nullopt, &database), &failure);
    // The settings' keys go to the log; a person reads one sentence.
    EXPECT_EQ(failure, "AI is not configured in this installation.");
    EXPECT_TRUE(rig.aws.server().requests().isEmpty());

    // The selection is inserted as it is, not trimmed: " sel \n" keeps its leading space, and its
    // own newline plus the template's leave a blank line before the closing tag.
    EXPECT_TRUE(AIService::generationUserText("p", QStringLiteral(" sel \n")).startsWith("User prompt: p\n\n<selected_text>\n sel \n\n</selected_text>\n\n"));
}

TEST_F(AIServiceTest, ErrorFixAnswersEveryToolCallAndTrims)
{
    // A tool AIService doesn't know does not abort the fix. Its call is answered with an error
    // text as the tool result, and the second request still goes out.
    rig.aws.enqueueModelAnswer(ai_fakes::glmToolCall("c1", "drop_everything", "{}"));
    // Whitespace is stripped at the outer ends only; the newline between the two statements
    // survives.
    rig.aws.enqueueModelAnswer(ai_fakes::glmText(QStringLiteral("\n  SELECT 1;\nSELECT 2;  \n\n")));
    const auto fixed = run(AIService::fixQueryError(rig.glm, QStringLiteral("SYS"),
                                                    AIService::errorFixUserMessage("SELEC 1", "syntax error"), &database,
                                                    QStringLiteral("audit")));
    ASSERT_FALSE(fixed.error) << fixed.errorText().toStdString();
    EXPECT_EQ(*fixed.value, "SELECT 1;\nSELECT 2;");
    const auto second = AITestRig::bodyOf(rig.aws.modelRequests().value(1));
    EXPECT_EQ(second["messages"][3]["content"], "Error: Unknown tool: drop_everything");
    EXPECT_EQ(second["thinking"]["type"], "disabled");
    EXPECT_EQ(AITestRig::bodyOf(rig.aws.modelRequests().value(0))["messages"][1]["content"],
              "<query>\nSELEC 1\n</query>\n\n<error>\nsyntax error\n</error>");
}

TEST_F(AIServiceTest, SchemaToolResults)
{
    // Runs one tool call and returns the text the model would be given. A result without content
    // reads as an empty string, which none of the expected texts equals.
    auto call = [this](const char *arguments, std::optional<QString> defaultSchema = std::nullopt) {
        const auto results = run(AIService::executeToolCalls({{"id", "get_table_schema", arguments}}, &database,
                                                             std::move(defaultSchema)));
        return results.value->value(0).content.value_or(QString());
    };
    // A wrong type and text that isn't JSON get the same answer, so the model sees one message for
    // unusable arguments.
    EXPECT_EQ(call(R"({"table_name": 5})"), "Error: Invalid arguments for get_table_schema");
    EXPECT_EQ(call("not json"), "Error: Invalid arguments for get_table_schema");
    // The driver's exception is turned into result text here, so a failed lookup doesn't fail the
    // task.
    EXPECT_EQ(call(R"({"table_name":"missing"})"), "Error retrieving schema for table 'missing': relation does not exist");
    // A schema name of blanks counts as not given, so the default "audit" is used, both in the
    // text and in the driver call.
    EXPECT_TRUE(call(R"({"table_name":"t","schema_name":"  "})", QStringLiteral("audit")).startsWith("Table: t\nSchema: audit\n"));
    EXPECT_EQ(control->log().filter("fetchTableSchema").last(), "fetchTableSchema t audit");
    // A schema named in the arguments wins over the default, and is trimmed first: " sales "
    // reaches the driver as "sales".
    call(R"({"table_name":"t","schema_name":" sales "})", QStringLiteral("audit"));
    EXPECT_EQ(control->log().filter("fetchTableSchema").last(), "fetchTableSchema t sales");
}

TEST_F(AIServiceTest, AvailableTablesSearchTheQuotedSchemas)
{
    // Spaces around the dot still make "audit" a schema. Of the three-part name only the first
    // part, "x", counts.
    const QString query = QStringLiteral(R"(SELECT * FROM "audit" . "log" JOIN "x"."y"."z" ON true)");
    const auto text = run(AIService::availableTablesContext(query, "postgres", &database, QStringLiteral(" sales ")));
    ASSERT_FALSE(text.error) << text.errorText().toStdString();
    // The search order is the selected schema (trimmed), then the schemas quoted in the query in
    // order of appearance, then "public".
    EXPECT_EQ(control->log().filter("listCollections"),
              (QStringList{"listCollections sales", "listCollections audit", "listCollections x", "listCollections public"}));
    // Four searches return two tables each, eight in all. "log" takes the schema searched and so
    // gives four lines, while "public"."users" is kept only the first time it turns up, which
    // leaves five.
    EXPECT_EQ(*text.value, "- \"sales\".\"log\" (table)\n- \"public\".\"users\" (table)\n- \"audit\".\"log\" (table)\n"
                           "- \"x\".\"log\" (table)\n- \"public\".\"log\" (table)");
    // For postgres a schema quoted in the query beats the selected one. For mysql the quoted names
    // are ignored and the trimmed selection is used.
    EXPECT_EQ(AIService::resolveSchema(query, "postgres", QStringLiteral("sales")), "audit");
    EXPECT_EQ(AIService::resolveSchema(query, "mysql", QStringLiteral(" app ")), "app");

    // With mysql the names are neither quoted nor qualified, even though the driver reports a
    // schema for "users".
    const auto plain = run(AIService::availableTablesContext(query, "mysql", &database, std::nullopt));
    EXPECT_EQ(*plain.value, "- log (table)\n- users (table)");
}

TEST(AIServiceText, QuotedSchemaNames)
{
    // A name counts as a schema only when it is quoted and followed by a dot and another quoted
    // name, with line breaks allowed around the dot. Hence unquoted audit.log, the lone column
    // "col" and an unclosed quote give nothing. A doubled quote inside a name stands for one, and
    // a schema used twice is listed once.
    const struct {
        QString query;
        QStringList schemas;
    } cases[] = {
        {"select * from audit.log", {}},
        {R"(select * from "a""b"."t", "a""b"."u")", {"a\"b"}},
        {R"(select * from "open.t)", {}},
        {R"(select "col" from "s"
             .
             "t")", {"s"}},
        {R"("one"."two"."three")", {"one"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AIService::quotedSchemaNames(c.query), c.schemas) << c.query.toStdString();
    // With nothing quoted and nothing selected, "public" alone is searched.
    EXPECT_EQ(AIService::schemasToSearch("", std::nullopt), QStringList{"public"});
    EXPECT_EQ(AIService::quoteIdentifier("we\"ird"), "\"we\"\"ird\"");
}

TEST(AIServiceText, SchemaText)
{
    // Covers precision with scale, a default, a constraint and a comment, which also fixes the
    // order in which they are printed after the type.
    DatabaseSchemaInfo price;
    price.columnName = "price";
    price.dataType = "numeric";
    price.numericPrecision = 10;
    price.numericScale = 2;
    price.columnDefault = "0";
    price.comment = "in cents";
    price.constraints = {ConstraintInfo{.type = ConstraintType::unique}};
    DatabaseSchemaInfo owner;
    owner.columnName = "owner";
    owner.dataType = "int";
    // Precision without a scale prints as one number, giving int(32) rather than a pair.
    owner.numericPrecision = 32;
    // Each foreign key gets its own bracket. The column list is left out, parentheses included,
    // when the referenced columns are unknown.
    owner.constraints = {ConstraintInfo{.type = ConstraintType::foreignKey, .referencedTable = "users",
                                        .referencedColumns = QStringList{"id", "org"}},
                         ConstraintInfo{.type = ConstraintType::foreignKey, .referencedTable = "teams"}};
    DatabaseSchemaInfo name;
    name.columnName = "name";
    name.dataType = "varchar";
    // The length is set but is not printed: the expected line is plain "varchar".
    name.dataLength = 40;
    EXPECT_EQ(AIService::formatTableSchema("items", "shop", {price, owner, name}),
              "Table: items\nSchema: shop\nColumns (3):\n\n"
              "- price: numeric(10,2) DEFAULT 0 [UNIQUE] -- in cents\n"
              "- owner: int(32) [FK -> users(id, org)] [FK -> teams]\n"
              "- name: varchar\n");
    // An empty schema name drops the "Schema:" line, and a table without columns keeps its header
    // and the blank line.
    EXPECT_EQ(AIService::formatTableSchema("empty", "", {}), "Table: empty\nColumns (0):\n\n");
}

TEST(AIServiceText, ErrorFixPrompts)
{
    // Missing parts still leave a well-formed prompt: no schema prints as "none", and an empty
    // table list keeps its tags around an empty line.
    const QString mysql = AIService::errorFixSystemPrompt("mysql", "", std::nullopt);
    EXPECT_TRUE(mysql.startsWith("You fix broken mysql queries for the Tavo SQL editor."));
    EXPECT_TRUE(mysql.contains("3. Return exactly one syntactically valid mysql statement."));
    EXPECT_TRUE(mysql.contains("Selected schema: none\n"));
    EXPECT_TRUE(mysql.contains("<available_tables>\n\n</available_tables>"));
    EXPECT_FALSE(mysql.endsWith('\n'));

    EXPECT_TRUE(AIService::errorFixSystemPrompt("postgres", "- t (table)", QStringLiteral(" sales "))
                    .contains("Selected schema: sales\n"));
    // The type name is matched regardless of case, as "MongoDB" shows. It switches the tags from
    // tables to collections and drops the schema section that the SQL types below must have.
    const QString mongo = AIService::errorFixSystemPrompt("MongoDB", "- c (collection)", std::nullopt);
    EXPECT_TRUE(mongo.contains("<available_collections>\n- c (collection)\n</available_collections>"));
    EXPECT_FALSE(mongo.contains("<schema_context>"));
    EXPECT_TRUE(AIService::errorFixSystemPrompt("convex", "", std::nullopt).contains("Convex JavaScript query"));
    for (const char *sql : {"sqlite", "mysql", "postgres", "supabase"})
        EXPECT_TRUE(AIService::errorFixSystemPrompt(sql, "", std::nullopt).contains("<schema_context>")) << sql;
}

} // namespace
