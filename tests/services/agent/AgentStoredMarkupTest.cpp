/*
 * Checks how an assistant's reply is stored as text with thinking and tool_call elements, and how
 * that text is read back for the user and the model. Streaming parts are serialized in order,
 * their bodies escaped so that a "<" inside cannot be taken for a tag. The stripping, plain text
 * and model text functions then rely on that escaping to find where each element ends. The
 * ToolCallDisplay tests cover the labels, symbols and groups shown for tool calls, and the label
 * is also what goes into the stored element.
 */
#include "support/QStringPrinting.h"

#include "services/agent/AgentStoredMarkup.h"
#include "services/agent/AgentToolCallDisplay.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace agent_markup;

namespace {

// A fixed instant in UTC, so every duration comes from added milliseconds and not from the clock
// of the machine.
const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());

TEST(AgentStoredMarkup, ReasoningDurationTruncatesToWholeSecondsAndIsAtLeastOne)
{
    // 7900 ms gives 7 because the remainder is dropped, and 400 ms would give 0 but is raised to
    // 1. Without a start there is nothing to measure, so even 90 seconds later the answer is 1.
    const struct {
        std::optional<QDateTime> start;
        qint64 elapsedMs;
        qint64 seconds;
    } cases[] = {
        {start, 400, 1}, {start, 7900, 7}, {start, 0, 1}, {start, 61'000, 61}, {std::nullopt, 90'000, 1},
        {start, -5000, 1}, // a clock that went back
    };
    for (const auto &c : cases)
        EXPECT_EQ(reasoningDuration(c.start, start.addMSecs(c.elapsedMs)), c.seconds) << c.elapsedMs;
}

TEST(AgentStoredMarkup, ElementsEscapeTheirBodiesAndNames)
{
    // In a body only "&" and "<" are replaced; ">" stays, as the closing tag case shows. Text that
    // already reads "&lt;" becomes "&amp;lt;", so decoding returns the same characters and not a
    // "<".
    const struct {
        QString reasoning;
        QString element;
    } thinkingCases[] = {
        {"plain", "<thinking duration=\"3\">\nplain\n</thinking>\n"},
        {"a < b && c", "<thinking duration=\"3\">\na &lt; b &amp;&amp; c\n</thinking>\n"},
        {"x </thinking> y", "<thinking duration=\"3\">\nx &lt;/thinking> y\n</thinking>\n"},
        {"&lt; stays text", "<thinking duration=\"3\">\n&amp;lt; stays text\n</thinking>\n"},
    };
    for (const auto &c : thinkingCases)
        EXPECT_EQ(thinkingElement(c.reasoning, 3), c.element);

    // A name sits inside a quoted attribute, so it also needs its quote and ">" replaced. Line
    // breaks of each kind become a space, and the pair "\r\n" becomes one space, not two. The
    // literal is split after \x0b because the next letter, f, is a hex digit and would otherwise
    // be read as part of the escape.
    const struct {
        QString name;
        QString label;
        QString element;
    } toolCases[] = {
        {"run_query", "SELECT 1", "<tool_call name=\"run_query\">SELECT 1</tool_call>\n"},
        {"run_query", "SELECT * FROM t WHERE a < 3 & b", "<tool_call name=\"run_query\">SELECT * FROM t WHERE a &lt; 3 &amp; b</tool_call>\n"},
        {"odd\"name>", "x", "<tool_call name=\"odd&quot;name&gt;\">x</tool_call>\n"},
        // Labels from the model's text are made one line, so the element stays one line.
        {"set_notebook_info", "Setting title: Line1\nLine2", "<tool_call name=\"set_notebook_info\">Setting title: Line1 Line2</tool_call>\n"},
        {"list_tables", "Listing tables in a\r\nb\rc\u2028d\u0085e\x0b" "f\x0c" "g",
         "<tool_call name=\"list_tables\">Listing tables in a b c d e f g</tool_call>\n"},
        {"odd\nname", "x", "<tool_call name=\"odd name\">x</tool_call>\n"},
    };
    for (const auto &c : toolCases)
        EXPECT_EQ(toolCallElement(c.name, c.label), c.element);
}

TEST(AgentStoredMarkup, DecodingGivesBackWhatWasEscaped)
{
    // The last two texts hold an "&" that starts no known entity, and "&amp; literally" holds one
    // that must not be decoded twice.
    for (const QString &text : {QString("a < b"), QString("&amp; literally"), QString("\"q\" > p"), QString("</thinking>"),
                                QString("& alone"), QString("&unknown;")}) {
        EXPECT_EQ(decoded(escaped(text)), text);
        // The second form, asked for with true, must decode with the same function.
        EXPECT_EQ(decoded(escaped(text, true)), text);
    }
}

TEST(AgentStoredMarkup, StrippingRemovesEveryElementWhateverItsBodyHeld)
{
    // The line end written after an element goes with it, so "Before\n" keeps only its own.
    // Further blank lines after the last element go too, which is why "\n\n\ntail" comes back as
    // "tail". An escaped closing tag inside a body must not end the match early, or " y" would be
    // left in the answer.
    const struct {
        QString stored;
        QString stripped;
    } cases[] = {
        {thinkingElement("why", 2) + "Answer", "Answer"},
        {"Before\n" + toolCallElement("run_query", "a < b") + "After", "Before\nAfter"},
        {thinkingElement("x </thinking> y", 1) + "Kept", "Kept"},
        // Lazy matching: text between two elements survives.
        {thinkingElement("one", 1) + "middle " + thinkingElement("two", 1) + "end", "middle end"},
        {toolCallElement("a", "x") + toolCallElement("b", "y") + "\n\n\ntail", "tail"},
        // Elements written without escaping are left alone when their body holds "<".
        {"<tool_call name=\"q\">a < b</tool_call>\n", "<tool_call name=\"q\">a < b</tool_call>\n"},
        {"no markup at all", "no markup at all"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stripStoredMarkup(c.stored), c.stripped) << c.stored.toStdString();
}

TEST(AgentStoredMarkup, PlainTextTrimsAndDropsElements)
{
    EXPECT_EQ(plainText(AgentMessageRole::user, "  hello \n"), "hello");
    // A user's text is only trimmed. Something that looks like an element was typed by the user
    // and has to stay.
    EXPECT_EQ(plainText(AgentMessageRole::user, "<thinking>x</thinking>"), "<thinking>x</thinking>");
    // A reply made only of elements leaves an empty string.
    EXPECT_EQ(plainText(AgentMessageRole::assistant, thinkingElement("r", 1) + toolCallElement("t", "l")), "");
    // Trimming has to come after the elements are removed, since the spaces before "Done." are not
    // at the edge of the stored text.
    EXPECT_EQ(plainText(AgentMessageRole::assistant, thinkingElement("r", 1) + "  Done.  \n"), "Done.");
}

// A stopped write keeps its answer in its element: the chat shows only the label, and the model
// reads the answer as it was, whatever it holds, where the call stood.
TEST(AgentStoredMarkup, AToolResultKeptInItsElementIsWhatTheModelReads)
{
    // Holds quotes, "<", "&", ">" and a line break, so every replacement is used on the way in and
    // undone on the way out.
    const QString result = "Error executing statement: \"a\" < 'b' & c > d\nsecond line";
    const QList<StreamingPart> parts{
        StreamingPart::text("Writing."),
        StreamingPart::toolCall({"w1", "run_write_query", "The query was stopped after 2 of 9 statements", std::nullopt, false, 1}),
        StreamingPart::toolCall({"l1", "list_tables", "Listing all tables", std::nullopt, true, 1}),
    };
    // Results are looked up by call id. Only "w1" has an entry, so the list_tables element is
    // written without a result. The text part gets a line end before the first element.
    const QString stored = serializeStreamingParts(parts, start, start, {{"w1", result}});
    EXPECT_EQ(stored, "Writing.\n" + toolCallElement("run_write_query", "The query was stopped after 2 of 9 statements", result)
                          + toolCallElement("list_tables", "Listing all tables"));
    // Quotes and signs come back as they were, but the line break was turned into a space when
    // stored, so "d" and "second line" are now on one line. The call without a result leaves
    // nothing behind.
    EXPECT_EQ(modelText(stored), "Writing.\nResult of run_write_query: Error executing statement: \"a\" < 'b' & c > d second line\n");
    EXPECT_EQ(stripStoredMarkup(stored), "Writing.\n");
    // Plain text keeps the stored result as the model text does and differs only by the trimmed
    // end, while stripping removes the result with its element.
    EXPECT_EQ(plainText(AgentMessageRole::assistant, stored),
              "Writing.\nResult of run_write_query: Error executing statement: \"a\" < 'b' & c > d second line");
    EXPECT_EQ(modelText("Done.\n" + toolCallElement("list_tables", "Listing all tables")), "Done.\n");
}

TEST(ToolCallDisplay, AStoppedWriteSaysHowManyOfItsStatementsRan)
{
    const QString label = "INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)";
    // The label changes only when the result itself reports a stop; the leading "Error executing
    // statement: " is then removed. In the case with a table, the same sentence is a value in a
    // returned row after a success line, so the statement's own label stays. Matching the sentence
    // anywhere in the result would get that case wrong.
    const struct {
        QString result;
        QString shown;
    } cases[] = {
        {"Error executing statement: The query was stopped after 1 of 2 statements", "The query was stopped after 1 of 2 statements"},
        {"Error executing statement: The query was stopped after 0 of 2 statements", "The query was stopped after 0 of 2 statements"},
        {"Error executing statement: The query was stopped after 2 of 3 statements; the transaction the script opened was rolled "
         "back, undoing statements 1 to 2: none of their changes were kept",
         "The query was stopped after 2 of 3 statements; the transaction the script opened was rolled back, undoing statements "
         "1 to 2: none of their changes were kept"},
        {"Error: The user stopped the response before this tool finished.", "The query was stopped before any of its statements ran"},
        // The user kept it from running, not the Stop.
        {"The user declined to run this statement. Do not retry it \u2014 ask the user how they'd like to proceed.", label},
        {"The query was stopped before any of its statements ran", "The query was stopped before any of its statements ran"},
        {"Error executing statement: The query was stopped", "The query was stopped"},
        {"Statement executed successfully.\n2 row(s) affected.", label},
        {"Statement executed successfully.\nnote\n-\nThe query was stopped after 1 of 2 statements\n1 row(s) returned.", label},
        {"Error executing statement: duplicate key value", label},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stoppedToolCallLabel(label, c.result), c.shown) << c.result.toStdString();
}

TEST(AgentStoredMarkup, StreamingPartsSerializeInTheirStoredForms)
{
    // 4500 ms after the start, so a thinking part is stored with 4 seconds; without a start it
    // falls back to 1.
    const QDateTime now = start.addMSecs(4500);
    EXPECT_EQ(serializeStreamingPart(StreamingPart::text("a < b"), start, now), "a < b");
    EXPECT_EQ(serializeStreamingPart(StreamingPart::thinking("r"), start, now), thinkingElement("r", 4));
    EXPECT_EQ(serializeStreamingPart(StreamingPart::thinking("r"), std::nullopt, now), thinkingElement("r", 1));
    // Only the tool's name and label reach the stored text; the id, the symbol and the remaining
    // values are left out.
    EXPECT_EQ(serializeStreamingPart(StreamingPart::toolCall({"id", "list_tables", "Listing all tables", "tablecells", true, 1}),
                                     start, now),
              toolCallElement("list_tables", "Listing all tables"));
}

TEST(ToolCallDisplay, LabelsComeFromTheArgumentsOrFallBack)
{
    // An argument counts only if the text parses as a JSON object and the value has the expected
    // type. A number for schema_name, broken JSON and an array at the top all give the fallback
    // label. Queries are put on one line and trimmed, and a blank one falls back, but a block
    // title keeps its spaces, as " Sales " shows. The block count is the array's length, or 0 if
    // the value is no array. An unknown tool's name is split at underscores and each word gets one
    // capital.
    const struct {
        QString tool;
        QString arguments;
        QString label;
    } cases[] = {
        {"list_databases", "{}", "Listing databases"},
        {"list_tables", R"({"schema_name":"sales"})", "Listing tables in sales"},
        {"list_tables", R"({"schema_name":3})", "Listing all tables"},
        {"list_tables", "not json", "Listing all tables"},
        {"list_tables", R"(["schema_name"])", "Listing all tables"},
        {"get_table_schema", R"({"table_name":"orders"})", "Reading orders schema"},
        {"get_table_schema", "{}", "Reading table schema"},
        {"run_query", R"({"query":"  SELECT *\n  FROM orders  "})", "SELECT * FROM orders"},
        {"run_query", R"({"query":"   "})", "Running query"},
        {"run_write_query", "{}", "Modifying data"},
        {"open_query_tab", R"({"query":"x"})", "Opening results in a query tab"},
        {"set_notebook_info", R"({"title":"Revenue"})", "Setting title: Revenue"},
        {"set_notebook_info", "{}", "Setting notebook info"},
        {"list_notebook_blocks", "{}", "Listing existing blocks"},
        {"create_chart_block", R"({"title":" Sales "})", " Sales "},
        {"create_single_value_block", "{}", "Single Value"},
        {"create_text_block", "{}", "Text block"},
        {"create_query_block", "{}", "Query block"},
        {"update_chart_block", R"({"title":"A"})", "Updating: A"},
        {"update_single_value_block", "{}", "Updating metric"},
        {"update_text_block", "{}", "Updating text block"},
        {"update_query_block", "{}", "Updating query"},
        {"arrange_dashboard", R"({"blocks":[1]})", "Arranging 1 blocks"},
        {"arrange_dashboard", R"({"blocks":[1,2,3]})", "Arranging 3 blocks"},
        {"arrange_dashboard", R"({"blocks":"x"})", "Arranging 0 blocks"},
        {"get_convex_query_guide", "{}", "Get Convex Query Guide"},
        {"SHOUT_loud", "{}", "Shout Loud"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toolCallDisplayInfo(c.tool, c.arguments).label, c.label) << c.tool.toStdString() << " " << c.arguments.toStdString();
}

TEST(ToolCallDisplay, SymbolsFollowTheToolOrItsGroup)
{
    // The keys create_block and update_block are accepted as well as tool names. A tool can differ
    // from its group: update_text_block has text.append while update_block has pencil. An unknown
    // tool gets the gearshape.
    const std::pair<QString, QString> cases[] = {
        {"list_databases", "cylinder.split.1x2"}, {"run_query", "rectangle.and.text.magnifyingglass"},
        {"create_block", "chart.bar"},            {"update_block", "pencil"},
        {"update_text_block", "text.append"},     {"get_convex_query_guide", "gearshape"},
    };
    for (const auto &[tool, symbol] : cases) {
        EXPECT_EQ(toolSymbolName(tool), symbol);
        EXPECT_EQ(toolCallDisplayInfo(tool, "{}").symbolName, symbol);
    }
}

TEST(ToolCallDisplay, BlockToolsShareTwoGroupsAndEveryOtherToolHasItsOwn)
{
    // Grouping goes by exact, case-sensitive names, not by the shape create_..._block:
    // create_map_block and Create_chart_block each stay their own key and get the general title
    // and symbol.
    const struct {
        const char *tool;
        const char *key;
        const char *title;
        const char *groupSymbol;
    } cases[] = {
        {"create_chart_block", "create_block", "Building visualizations", "chart.bar"},
        {"create_single_value_block", "create_block", "Building visualizations", "chart.bar"},
        {"create_query_block", "create_block", "Building visualizations", "chart.bar"},
        {"create_text_block", "create_block", "Building visualizations", "chart.bar"},
        {"update_text_block", "update_block", "Updating block", "pencil"},
        {"update_chart_block", "update_block", "Updating block", "pencil"},
        {"update_block", "update_block", "Updating block", "pencil"},
        {"create_block", "create_block", "Building visualizations", "chart.bar"},
        {"list_tables", "list_tables", "Exploring database", "tablecells"},
        {"run_query", "run_query", "Querying data", "rectangle.and.text.magnifyingglass"},
        {"run_write_query", "run_write_query", "Modifying data", "pencil.and.list.clipboard"},
        {"set_notebook_info", "set_notebook_info", "Setting up notebook", "text.document"},
        {"arrange_dashboard", "arrange_dashboard", "Arranging dashboard", "rectangle.3.group"},
        {"get_convex_query_guide", "get_convex_query_guide", "Processing", "gearshape"},
        {"create_map_block", "create_map_block", "Processing", "gearshape"},
        {"Create_chart_block", "Create_chart_block", "Processing", "gearshape"},
    };
    for (const auto &c : cases) {
        const QString key = toolGroupKey(QString::fromUtf8(c.tool));
        EXPECT_EQ(key, QString::fromUtf8(c.key)) << c.tool;
        EXPECT_EQ(toolGroupTitle(QString::fromUtf8(c.tool)), QString::fromUtf8(c.title)) << c.tool;
        // A key must give the same title as the tool it came from, so callers may pass either one.
        EXPECT_EQ(toolGroupTitle(key), QString::fromUtf8(c.title)) << c.tool;
        EXPECT_EQ(toolSymbolName(key), QString::fromUtf8(c.groupSymbol)) << c.tool;
    }
}

TEST(ToolCallDisplay, QueryPreviewIsOneLineOfAtMostSixtyCharacters)
{
    // Sixty characters pass unchanged and sixty-one are cut to 57 plus three dots, which is sixty
    // again.
    const QString sixty(60, u'a');
    // Several code points joined into one perceived character. 58 x's and three of these make 61,
    // so the cut keeps 57 x's; with 56 x's in front, the emoji is the 57th character and stays
    // whole.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    const struct {
        QString statement;
        QString preview;
    } cases[] = {
        {"", ""},
        {" \n\t ", ""},
        {"SELECT\t1\n\nFROM   t", "SELECT 1 FROM t"},
        {sixty, sixty},
        {sixty + "b", QString(57, u'a') + "..."},
        // Cut by perceived characters: a family emoji is one.
        {QString(58, u'x') + family + family + family, QString(57, u'x') + "..."},
        {QString(56, u'x') + family + "yyyy", QString(56, u'x') + family + "..."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(queryPreview(c.statement), c.preview) << c.statement.toStdString();
}

} // namespace
