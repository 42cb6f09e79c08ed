/*
 * Checks the plain text built from query results, table schemas and table listings against exact
 * expected strings. Two helpers build the input: resultOf turns columns and optional cells into a
 * QueryResult, and numbered uses it to make one-column results of a chosen length. The tests pass
 * these to the formatter and compare whole texts, footers, line counts or single cells. Spacing
 * and line ends are therefore part of what is checked.
 */
#include "services/agent/AgentResultText.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

using namespace agent_text;

namespace {

// A result with these columns and rows; an absent cell is written as no cell at all.
QueryResult resultOf(const QStringList &columns, const QList<QList<std::optional<QString>>> &rows)
{
    QList<QueryColumnInfo> infos;
    // Each column records its own index as its position, next to a fixed type of text and no value
    // for the third field.
    for (qsizetype i = 0; i < columns.size(); ++i)
        infos.append(QueryColumnInfo{columns.at(i), QStringLiteral("text"), std::nullopt, i});
    QueryResult result(infos);
    for (const auto &row : rows) {
        QueryRowCells cells;
        // Cells are stored under their column's name, found with the same index, so a row may be
        // shorter than the column list but not longer.
        for (qsizetype i = 0; i < row.size(); ++i)
            if (row.at(i))
                cells.insert(columns.at(i), QueryRowInfo(DatabaseValue::makeString(*row.at(i)), QStringLiteral("text")));
        result.appendRow(cells);
    }
    // The total matches the rows added here; a test that needs a cut result sets rowLimitReached
    // itself.
    result.totalCount = result.rowCount();
    return result;
}

// The single column n holds 1 up to rows as text, so numbered(3) has the rows "1", "2" and "3".
QueryResult numbered(int rows)
{
    QList<QList<std::optional<QString>>> values;
    for (int i = 1; i <= rows; ++i)
        values.append({QString::number(i)});
    return resultOf({QStringLiteral("n")}, values);
}

TEST(AgentResultText, FormatsTheFirstResultAsATable)
{
    EXPECT_EQ(formatQueryResultForAgent({}), "Query executed successfully. No results returned.");
    EXPECT_EQ(formatQueryResultForAgent({QueryResult()}), "Query executed successfully. No columns returned.");
    const QueryResult adaAndNull = resultOf({"id", "name"}, {{"1", "Ada"}, {"2", std::nullopt}});
    // Only the first result is printed. Each column is as wide as its widest entry: "name" and
    // NULL take 4 characters, so "Ada" gets one trailing space.
    EXPECT_EQ(formatQueryResultForAgent({adaAndNull, numbered(3)}),
              "id | name\n"
              "-- | ----\n"
              "1  | Ada \n"
              "2  | NULL\n"
              "2 row(s) returned.\n");
    EXPECT_EQ(formatQueryResultForAgent({resultOf({"a"}, {})}), "a\n-\n0 row(s) returned.\n");
}

TEST(AgentResultText, ShowsAtMostFiftyRowsAndSaysWhatWasLeftOut)
{
    struct Case {
        int rows;
        bool cut;
        int shownLines;
        const char *footer;
    };
    // Exactly 50 rows still get the plain footer and 51 is the first count that is shortened. With
    // the limit flag set, even 3 rows get the "more than" footer, because the real total is then
    // unknown.
    const Case cases[] = {
        {50, false, 50, "50 row(s) returned.\n"},
        {51, false, 50, "... (51 total rows, showing first 50)\n"},
        {10000, true, 50, "... (more than 10000 rows, showing first 50)\n"},
        {3, true, 3, "... (more than 3 rows, showing first 50)\n"},
    };
    for (const Case &c : cases) {
        QueryResult result = numbered(c.rows);
        result.rowLimitReached = c.cut;
        const QString text = formatQueryResultForAgent({result});
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.footer))) << text.right(80).toStdString();
        // Header, rule and footer add three line ends to the shown rows, so 50 shown rows give 53.
        EXPECT_EQ(text.count(QLatin1Char('\n')), 2 + c.shownLines + 1) << c.rows;
    }
}

TEST(AgentResultText, CutsCellsAndCapsWidthsInCharacters)
{
    const QString hundred(100, QLatin1Char('x'));
    const QString longer = hundred + QLatin1Char('y');
    const QString longName(120, QLatin1Char('c'));
    // Each flag is one character of two code points and more bytes.
    const QString flags = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA").repeated(101);
    const QString text = formatQueryResultForAgent({resultOf({"whole", "cut", longName, "flags"},
                                                             {{hundred, longer, "v", flags}})});
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QStringList cells = lines.at(2).split(QStringLiteral(" | "));
    ASSERT_EQ(cells.size(), 4);
    EXPECT_EQ(cells.at(0), hundred);
    // 101 characters are over the limit of 100, so 97 are kept and three dots fill the rest.
    EXPECT_EQ(cells.at(1), QString(97, QLatin1Char('x')) + QStringLiteral("..."));
    // A long column name is cut at 100 without dots, and the short cell below it is padded to that
    // same width.
    EXPECT_EQ(lines.at(0).split(QStringLiteral(" | ")).at(2), QString(100, QLatin1Char('c')));
    EXPECT_EQ(cells.at(2), QStringLiteral("v") + QString(99, QLatin1Char(' ')));
    EXPECT_EQ(characterCount(cells.at(3)), 100);
    EXPECT_TRUE(cells.at(3).endsWith(QStringLiteral("...")));
    // One flag is four UTF-16 units, so left(4) takes a whole flag and shows that the cut did not
    // split it.
    EXPECT_EQ(cells.at(3).left(4), flags.left(4));
    EXPECT_EQ(characterCount(flags), 101);
    // Width 3 pads "a" with two spaces, while width 1 cuts "bb" to "b".
    EXPECT_EQ(formatResultLine({"a", "bb"}, {3, 1}), "a   | b");
}

TEST(AgentResultText, SchemaTextMarksKeysNullabilityAndDefaults)
{
    DatabaseSchemaInfo id;
    id.columnName = QStringLiteral("id");
    id.dataType = QStringLiteral("integer");
    id.isNullable = QStringLiteral("NO");
    ConstraintInfo primary;
    primary.type = ConstraintType::primaryKey;
    ConstraintInfo toUsers;
    toUsers.type = ConstraintType::foreignKey;
    toUsers.referencedTable = QStringLiteral("users");
    ConstraintInfo toNowhere;
    toNowhere.type = ConstraintType::foreignKey;
    // The repeated primary key must give one [PK] mark, and the foreign key without a referenced
    // table must give no mark.
    id.constraints = {primary, toUsers, primary, toNowhere};
    DatabaseSchemaInfo count;
    count.columnName = QStringLiteral("count");
    count.dataType = QStringLiteral("int");
    count.isNullable = QStringLiteral("YES");
    count.columnDefault = QStringLiteral("0");
    DatabaseSchemaInfo note;
    note.columnName = QStringLiteral("note");
    note.dataType = QStringLiteral("text");
    note.isNullable = QString();
    EXPECT_EQ(formatTableSchemaForAgent("orders", "public", {id, count, note}),
              "Table: orders\n"
              "Schema: public\n"
              "Columns (3):\n"
              "- id: integer [PK] [FK -> users] NOT NULL\n"
              "- count: int DEFAULT 0\n"
              "- note: text\n");
    EXPECT_EQ(formatTableSchemaForAgent("t", "", {}), "Table: t\nColumns (0):\n");
}

TEST(AgentResultText, TableListing)
{
    const QList<CollectionWrapper> tables{{.name = "orders", .type = "table"}, {.name = "recent", .type = "view"}};
    EXPECT_EQ(tableListingText("Shop", QStringList{"public", "sales"}, false, tables),
              "Tables in Shop:\nAvailable schemas: public, sales\n\n- orders (table)\n- recent (view)");
    EXPECT_EQ(tableListingText("Files", std::nullopt, false, tables), "Tables in Files:\n- orders (table)\n- recent (view)");
    // The flag turns "schemas" into "components". The blank line after the names stays even when
    // no tables follow, whereas an empty name list drops the whole line.
    EXPECT_EQ(tableListingText("Dep", QStringList{"app"}, true, {}), "Tables in Dep:\nAvailable components: app\n\n");
    EXPECT_EQ(tableListingText("Empty", QStringList{}, false, {}), "Tables in Empty:\n");
}

} // namespace
