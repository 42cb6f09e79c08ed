/*
 * Puts the same demands on three SQL engines: a test builds a small table, calls the driver's
 * paging, counting, writing or read-only methods, and compares the ids it gets with lists worked
 * out by hand. EngineUnderTest supplies what differs between engines, such as the driver, the
 * schema, qualified names and the statement that begins a transaction. Filter conditions become
 * text through filterText, and that text goes back in as the rawQuery entry of both findDocuments
 * and countDocuments, so that rows and count have to agree. Refusals are caught with
 * databaseErrorOf, and the table is often read again to show it unchanged.
 */
#include "support/QStringPrinting.h"
#include "support/Failure.h"
#include "support/SQLEnginesUnderTest.h"

#include "model/notebook/ChartFilterCondition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

// What every SQL engine's driver promises, run against the real PostgreSQL, MariaDB and SQLite.

namespace {

using namespace SQLEngines;

// The value of a cell; none for a missing cell or one without a value.
std::optional<DatabaseValue> cellValue(const QueryResult &result, qint64 row, const QString &column)
{
    const std::optional<QueryRowInfo> cell = result.cell(row, column);
    return cell ? cell->value() : std::nullopt;
}

// The id column of every row, in the order read.
QList<qint64> ids(const QueryResult &result)
{
    QList<qint64> out;
    // In these tests totalCount is the number of rows in the page read, not in the table: a page
    // past the end has 0.
    for (qint64 row = 0; row < result.totalCount; ++row) {
        const std::optional<DatabaseValue> id = cellValue(result, row, QStringLiteral("id"));
        // A missing or NULL id becomes -1, so it spoils the comparison instead of making the list
        // shorter. Going through the text form lets integers of different value kinds compare
        // alike.
        out.append(id ? id->description().toLongLong() : -1);
    }
    return out;
}

// Sorts its own copy. Needed where a statement has no ORDER BY, since an engine may then give the
// rows in any order.
QList<qint64> sorted(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values;
}

class DriverContract : public ::testing::TestWithParam<Engine> {
protected:
    // Fills engine, which each test and helper below uses without a check.
    void SetUp() override { startEngine(GetParam(), engine); }

    // Ten rows: id 1 to 10, grp "even" or "odd", n = 100 - id, note NULL for id 3, the text "NULL"
    // for id 4 and "x" otherwise, name "O'Brien" for id 5 and "p<id>" otherwise.
    void createItems()
    {
        QStringList rows;
        for (int id = 1; id <= 10; ++id) {
            // For id 3 this is the bare word NULL and for id 4 the quoted text, two values that
            // look alike once displayed.
            const QString note = id == 3 ? QStringLiteral("NULL") : id == 4 ? QStringLiteral("'NULL'") : QStringLiteral("'x'");
            const QString name = id == 5 ? QStringLiteral("'O''Brien'") : QStringLiteral("'p%1'").arg(id);
            // Row 4 becomes (4, 'even', 96, 'NULL', 'p4') and row 5 becomes (5, 'odd', 95, 'x',
            // 'O''Brien'), where the doubled quote is SQL for one.
            rows.append(QStringLiteral("(%1, '%2', %3, %4, %5)").arg(id).arg(id % 2 ? "odd" : "even").arg(100 - id).arg(note, name));
        }
        run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, grp VARCHAR(10), n INT, note VARCHAR(10), name VARCHAR(20))")
                .arg(engine->qualified("items")));
        run(QStringLiteral("INSERT INTO %1 VALUES ").arg(engine->qualified("items")) + rows.join(QStringLiteral(", ")));
    }

    // Gives one result for each statement, so a single SELECT is read with front().
    QList<QueryResult> run(const QString &statement) { return engine->run(statement); }

    // The default limit of 100 exceeds the ten items, so a call without one gets each match.
    // Without sortBy the order is the engine's, unless the filter brings its own.
    QueryResult page(const DatabaseValueMap &filter, qint64 skip = 0, qint64 limit = 100,
                     const std::optional<QString> &sortBy = std::nullopt, bool ascending = true)
    {
        return engine->driver().findDocuments("items", engine->schema(), filter, skip, limit, sortBy, ascending);
    }

    // The labels of the loose table, in order, joined by commas.
    QString looseLabels()
    {
        const QList<QueryResult> results =
            run(QStringLiteral("SELECT label FROM %1 ORDER BY label").arg(engine->qualified("loose")));
        QStringList labels;
        // The value is used without a check, so the loose table must hold no NULL label.
        for (qint64 row = 0; row < results.front().totalCount; ++row)
            labels.append(cellValue(results.front(), row, QStringLiteral("label"))->description());
        return labels.join(QLatin1Char(','));
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's engine object.
    std::unique_ptr<EngineUnderTest> engine;
};

TEST_P(DriverContract, RowWritesChangeExactlyOneRowOrNothing)
{
    // The table has no primary key and holds id 1 twice, so that a key can match two rows, one or
    // none.
    run(QStringLiteral("CREATE TABLE %1 (id INT, label VARCHAR(10))").arg(engine->qualified("loose")));
    run(QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (1, 'b'), (2, 'c')").arg(engine->qualified("loose")));
    DatabaseDriver &driver = engine->driver();
    const std::optional<QString> schema = engine->schema();
    // No label starts as "z", so a refused update that still wrote would show in the labels.
    const DatabaseValueMap change{{"label", DatabaseValue::makeString("z")}};

    const struct {
        const char *what;
        std::function<void()> write;
        const char *message;
    } refused[] = {
        {"update of two rows", [&] { driver.updateDocument("loose", schema, {"id", DatabaseValue::makeInt(1)}, change); },
         "The change matched 2 rows; nothing was written."},
        {"update of no row", [&] { driver.updateDocument("loose", schema, {"id", DatabaseValue::makeInt(9)}, change); },
         "The row was not found: it may have been changed or deleted."},
        {"update by text", [&] { driver.updateDocument("loose", schema, {"label", DatabaseValue::makeString("q")}, change); },
         "The row was not found: it may have been changed or deleted."},
        {"delete of two rows", [&] { driver.deleteDocument("loose", schema, {"id", DatabaseValue::makeInt(1)}); },
         "The change matched 2 rows; nothing was written."},
        {"delete of no row", [&] { driver.deleteDocument("loose", schema, {"id", DatabaseValue::makeInt(9)}); },
         "The row was not found: it may have been changed or deleted."},
    };
    // The labels are read after each refusal, so a write that took effect before being refused is
    // pinned to its own case.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        const DatabaseError error = databaseErrorOf(c.write);
        EXPECT_EQ(error.code, DatabaseError::Code::operationFailed);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(looseLabels(), "a,b,c");
    }

    // Inside the user's own transaction the write is theirs to commit or roll back.
    run(engine->beginStatement());
    // The labels read "a,b,d" because the driver sees its own uncommitted change.
    driver.updateDocument("loose", schema, {"id", DatabaseValue::makeInt(2)}, {{"label", DatabaseValue::makeString("d")}});
    EXPECT_EQ(looseLabels(), "a,b,d");
    EXPECT_EQ(databaseErrorOf([&] { driver.deleteDocument("loose", schema, {"id", DatabaseValue::makeInt(1)}); }).message,
              "The change matched 2 rows; nothing was written.");
    // Had the refusal rolled back the whole transaction, "d" would be "c" again. Only the refused
    // delete's own work may be undone.
    EXPECT_EQ(looseLabels(), "a,b,d") << "a refused write keeps the transaction's earlier work";
    run("ROLLBACK");
    // "c" is back, which proves that the driver's update had not committed on its own inside the
    // user's transaction.
    EXPECT_EQ(looseLabels(), "a,b,c");

    driver.updateDocument("loose", schema, {"id", DatabaseValue::makeInt(2)}, {{"label", DatabaseValue::makeString("e")}});
    // The key is a column that happens to match one row, not a primary key: label "a" takes one of
    // the two rows with id 1 and leaves "b".
    driver.deleteDocument("loose", schema, {"label", DatabaseValue::makeString("a")});
    EXPECT_EQ(looseLabels(), "b,e");
}

TEST_P(DriverContract, ReadsPagesWithSortAndFilter)
{
    createItems();
    // Skips ids 1 and 2 and takes the next three.
    EXPECT_EQ(ids(page({}, 2, 3, QStringLiteral("id"))), (QList<qint64>{3, 4, 5}));
    // n is 100 - id, so rising n means falling id: 90, 91 and 92 belong to ids 10, 9 and 8.
    EXPECT_EQ(ids(page({}, 0, 3, QStringLiteral("n"), true)), (QList<qint64>{10, 9, 8}));
    EXPECT_EQ(ids(page({}, 0, 3, QStringLiteral("n"), false)), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(ids(page({}, 8, 5, QStringLiteral("id"))), (QList<qint64>{9, 10})) << "the last, short page";
    EXPECT_EQ(page({}, 20, 5, QStringLiteral("id")).totalCount, 0);
    // The filter and the order apply before the skip: 10, 8, 6, 4, 2 without its first is 8, 6, 4,
    // 2, and two of those are taken.
    EXPECT_EQ(ids(page({{"grp", DatabaseValue::makeString("even")}}, 1, 2, QStringLiteral("id"), false)), (QList<qint64>{8, 6}));
    // Two entries must both hold: n = 96 is id 4, which is also even.
    EXPECT_EQ(ids(page({{"grp", DatabaseValue::makeString("even")}, {"n", DatabaseValue::makeInt(96)}})), (QList<qint64>{4}));
    EXPECT_EQ(ids(page({{"name", DatabaseValue::makeString("O'Brien")}})), (QList<qint64>{5}));
    // The value holds a quote and an OR that would match the whole table if it were read as SQL;
    // taken as a plain value it matches no row.
    EXPECT_EQ(page({{"grp", DatabaseValue::makeString("odd' OR '1'='1")}}).totalCount, 0);

    DatabaseDriver &driver = engine->driver();
    EXPECT_EQ(driver.countDocuments("items", engine->schema(), {}), 10);
    EXPECT_EQ(driver.countDocuments("items", engine->schema(), {{"grp", DatabaseValue::makeString("even")}}), 5);

    // One filter statement is read a page at a time; the count covers every row the pages hold.
    const DatabaseValueMap statement{{"rawQuery", DatabaseValue::makeString(
                                          QStringLiteral("SELECT * FROM %1 WHERE id > 4 ORDER BY id").arg(engine->qualified("items")))}};
    // The statement gives ids 5 to 10. Skipping four leaves 9 and 10, while the count stays at 6
    // because it ignores the page.
    EXPECT_EQ(ids(page(statement, 4, 4)), (QList<qint64>{9, 10}));
    EXPECT_EQ(driver.countDocuments("items", engine->schema(), statement), 6);
    EXPECT_EQ(page({{"rawQuery", DatabaseValue::makeString("  ")}}, 0, 2, QStringLiteral("id")).totalCount, 2)
        << "a blank statement reads the table";
}

TEST_P(DriverContract, FilterTextFindsItsRows)
{
    createItems();
    using O = FilterOperator;
    using C = FilterConjunction;
    const auto make = FilterCondition::make;
    // Worked from createItems: n >= 98 is ids 1 and 2, and the OR adds id 10; n <= 91 with n > 90
    // leaves 91, which is id 9. The pattern "p_" wants exactly one character after the p, so "p10"
    // and "O'Brien" stay out. A list value is split at commas, with blanks trimmed and the empty
    // item skipped.
    const struct {
        QList<FilterCondition> conditions;
        QList<qint64> ids;
    } cases[] = {
        {{make(C::whereClause, "grp", O::equals, "even")}, {2, 4, 6, 8, 10}},
        {{make(C::whereClause, "grp", O::notEquals, "even"), make(C::and_, "id", O::lessThan, "4")}, {1, 3}},
        {{make(C::whereClause, "n", O::greaterThanOrEquals, "98"), make(C::or_, "id", O::equals, "10")}, {1, 2, 10}},
        {{make(C::whereClause, "n", O::lessThanOrEquals, "91"), make(C::and_, "n", O::greaterThan, "90")}, {9}},
        {{make(C::whereClause, "name", O::equals, "O'Brien")}, {5}},
        {{make(C::whereClause, "name", O::equals, "' OR '1'='1")}, {}},
        {{make(C::whereClause, "name", O::startsWith, "p1")}, {1, 10}},
        {{make(C::whereClause, "name", O::endsWith, "Brien")}, {5}},
        {{make(C::whereClause, "name", O::like, "p_")}, {1, 2, 3, 4, 6, 7, 8, 9}},
        {{make(C::whereClause, "name", O::notLike, "p%")}, {5}},
        {{make(C::whereClause, "id", O::isIn, "2, 7,,9")}, {2, 7, 9}},
        {{make(C::whereClause, "note", O::isNull, "")}, {3}},
        {{make(C::whereClause, "note", O::isNotNull, ""), make(C::and_, "grp", O::equals, "odd")}, {1, 5, 7, 9}},
        // Conditions without a field or value are left out.
        {{make(C::whereClause, "", O::equals, "x"), make(C::and_, "grp", O::equals, "  "), make(C::and_, "id", O::equals, "6")}, {6}},
    };
    for (const auto &c : cases) {
        const QString text = engine->filterText(c.conditions, "items");
        SCOPED_TRACE(text.toStdString());
        // The conditions ask for no order, so the ids are sorted before they are compared.
        EXPECT_EQ(sorted(ids(page({{"rawQuery", DatabaseValue::makeString(text)}}))), c.ids);
        // The same text has to count as many rows as it reads, or the pages and their total would
        // disagree.
        EXPECT_EQ(engine->driver().countDocuments("items", engine->schema(), {{"rawQuery", DatabaseValue::makeString(text)}}),
                  c.ids.size());
    }
    // When no usable condition is left, the text is empty rather than a statement with an empty
    // WHERE, and a blank rawQuery reads the table.
    EXPECT_EQ(engine->filterText({make(C::whereClause, "", O::equals, "x")}, "items"), "");
}

// A filter bar value on a column the engine reads as its boolean is read as that boolean, so that
// each engine gives the client's own WHERE flag and WHERE NOT flag: MariaDB would read 'true' as 0
// and SQLite match none of its 0 and 1 with it. A text column keeps its quoted value, and a value
// that names no boolean is refused with why.
TEST_P(DriverContract, FilterOnABooleanColumnGivesTheClientsFlaggedRows)
{
    // Each engine gets its own spelling of the type, because the driver has to recognise the
    // column as boolean from the type read back.
    const char *booleanType = GetParam() == Engine::postgres ? "boolean" : GetParam() == Engine::mariadb ? "BOOL" : "BOOLEAN";
    run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, flag %2, label VARCHAR(10))").arg(engine->qualified("flags"), booleanType));
    // Row 5 has a NULL flag, and several labels are the words "true", "false" or "1", so a boolean
    // rule wrongly applied to the text column would change the result.
    run(QStringLiteral("INSERT INTO %1 VALUES (1, TRUE, 'true'), (2, FALSE, 'false'), (3, TRUE, 'x'), (4, FALSE, 'true'), "
                       "(5, NULL, 'true'), (6, TRUE, '1')")
            .arg(engine->qualified("flags")));
    // Asks the engine itself with a bare condition, which gives the reference the filter's rows
    // are compared with.
    const auto clientIds = [&](const QString &where) {
        return sorted(ids(run(QStringLiteral("SELECT id FROM %1 WHERE %2").arg(engine->qualified("flags"), where)).front()));
    };
    // Row 5 is in neither list: NOT applied to NULL is NULL, and WHERE keeps only what is true.
    const QList<qint64> flagged = clientIds("flag"), unflagged = clientIds("NOT flag");
    // Pins the reference lists to known ids, so that the filter and the reference cannot agree on
    // a wrong answer.
    ASSERT_EQ(flagged, (QList<qint64>{1, 3, 6}));
    ASSERT_EQ(unflagged, (QList<qint64>{2, 4}));
    // The columns as the grid holds them for the tab.
    const QList<DatabaseSchemaInfo> columns = engine->driver().fetchTableSchema("flags", engine->schema()).columns;
    using O = FilterOperator;
    using C = FilterConjunction;
    const auto make = FilterCondition::make;
    // Comparisons follow false < true: greater than false is the flagged rows, and at most false
    // is the unflagged ones. Not equal to true leaves out row 5 as well, since a comparison with
    // NULL is not true. A list of "true, 0" gives both groups, again without row 5.
    const struct {
        QList<FilterCondition> conditions;
        QList<qint64> ids;
    } cases[] = {
        {{make(C::whereClause, "flag", O::equals, "true")}, flagged},
        {{make(C::whereClause, "flag", O::equals, " TRUE ")}, flagged},
        {{make(C::whereClause, "flag", O::equals, "1")}, flagged},
        {{make(C::whereClause, "flag", O::equals, "False")}, unflagged},
        {{make(C::whereClause, "flag", O::equals, "0")}, unflagged},
        {{make(C::whereClause, "flag", O::equals, "t")}, flagged},
        {{make(C::whereClause, "flag", O::equals, "Off")}, unflagged},
        {{make(C::whereClause, "flag", O::isIn, "yes, n")}, sorted(flagged + unflagged)},
        {{make(C::whereClause, "flag", O::notEquals, "true")}, unflagged},
        {{make(C::whereClause, "flag", O::notEquals, "0")}, flagged},
        {{make(C::whereClause, "flag", O::greaterThan, "false")}, flagged},
        {{make(C::whereClause, "flag", O::lessThanOrEquals, "FALSE")}, unflagged},
        {{make(C::whereClause, "flag", O::isIn, "true")}, flagged},
        {{make(C::whereClause, "flag", O::isIn, "true, 0")}, sorted(flagged + unflagged)},
        {{make(C::whereClause, "flag", O::isNull, "")}, {5}},
        {{make(C::whereClause, "label", O::equals, "true")}, clientIds("label = 'true'")},
        {{make(C::whereClause, "label", O::equals, "true"), make(C::and_, "flag", O::equals, "false")}, {4}},
    };
    for (const auto &c : cases) {
        // The columns are handed in so that filterText can learn that flag is boolean and label is
        // text; the values alone do not tell.
        const QString text = engine->filterText(c.conditions, "flags", columns);
        SCOPED_TRACE(text.toStdString());
        const DatabaseValueMap filter{{"rawQuery", DatabaseValue::makeString(text)}};
        EXPECT_EQ(sorted(ids(engine->driver().findDocuments("flags", engine->schema(), filter, 0, 100, std::nullopt, true))), c.ids);
        EXPECT_EQ(engine->driver().countDocuments("flags", engine->schema(), filter), c.ids.size());
    }

    const struct {
        FilterOperator filterOperator;
        // A quoted 'true' is refused because the quotes are not stripped, and one bad item refuses
        // the whole list.
        const char *value;
    } refused[] = {{O::equals, "maybe"}, {O::notEquals, "'true'"}, {O::isIn, "true, maybe"}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.value);
        // Only filterText is called here, so the refusal comes while the text is being built,
        // before a page is asked for.
        const DatabaseError error = databaseErrorOf(
            [&] { engine->filterText({make(C::whereClause, "flag", c.filterOperator, QString::fromUtf8(c.value))}, "flags", columns); });
        EXPECT_EQ(error.code, DatabaseError::Code::operationFailed);
        // Checks how the message starts: it names the column and lists the accepted spellings.
        EXPECT_TRUE(error.message.startsWith("The filter on flag cannot be applied: flag holds booleans, so its value must be true or "
                                             "false (t or f, yes or no, on or off, 1 or 0)"))
            << error.message.toStdString();
    }
}

// Starts-with and ends-with, and a chart's "contains", match the typed text itself: a backslash,
// % or _ stands for itself, with the engine's own case rule.
TEST_P(DriverContract, FilterMatchesTypedTextLiterally)
{
    // A row's id is its place here plus one: 1 is a\b, 5 is x\, 8 is \z, 9 is Ab!c and 10 is 50%.
    // Each doubled backslash is one character in the stored text.
    const QStringList bodies = {"a\\b", "a%b", "a_b", "aXb", "x\\", "%x", "_y", "\\z", "Ab!c", "50%"};
    run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, body VARCHAR(20))").arg(engine->qualified("marks")));
    // The bodies go in through insertDocument because engines differ on a backslash in quoted SQL
    // text: MariaDB by default takes it as an escape.
    for (qsizetype i = 0; i < bodies.size(); ++i)
        engine->driver().insertDocument("marks", engine->schema(), {{"id", DatabaseValue::makeInt(int(i + 1))},
                                                                     {"body", DatabaseValue::makeString(bodies.at(i))}});
    using O = FilterOperator;
    const struct {
        std::optional<O> filterOperator; // none: a chart's "contains"
        const char *value;
        QList<qint64> ids;
    } cases[] = {
        {O::startsWith, "a\\", {1}},
        {O::startsWith, "a%", {2}},
        {O::startsWith, "a_", {3}},
        {O::startsWith, "A_", {3}},
        {O::startsWith, "\\", {8}},
        {O::startsWith, "%", {6}},
        {O::startsWith, "_", {7}},
        {O::startsWith, "ab!", {9}},
        {O::startsWith, "5%", {}},
        {O::endsWith, "\\", {5}},
        {O::endsWith, "%b", {2}},
        {O::endsWith, "_B", {3}},
        {O::endsWith, "%", {10}},
        {O::endsWith, "!C", {9}},
        {O::endsWith, "_", {}},
        {O::endsWith, "0%", {10}}, // "%0" and "%1" stay as they are in the paged statement's text
        {O::like, "%1%", {}},
        {std::nullopt, "\\", {1, 5, 8}},
        {std::nullopt, "%", {2, 6, 10}},
        {std::nullopt, "_", {3, 7}},
        {std::nullopt, "!", {9}},
        {std::nullopt, "X", {4, 5, 6}},
        // The user's own pattern stays a pattern.
        {O::like, "a_b", {1, 2, 3, 4}},
        {O::notLike, "%_", {}},
    };
    // sqlClause writes the condition for a given engine, so the test parameter is turned into the
    // model's own type.
    const DatabaseType type = GetParam() == Engine::postgres ? DatabaseType::postgres
        : GetParam() == Engine::mariadb                      ? DatabaseType::mysql
                                                             : DatabaseType::sqlite;
    for (const auto &c : cases) {
        // Filled on each turn, but used only by the cases that have no filter operator.
        ChartFilterCondition contains;
        contains.field = QStringLiteral("body");
        contains.filterOperator = ChartFilterOperator::like;
        contains.value = QString::fromUtf8(c.value);
        // Both ways end as one SELECT. filterText builds the whole statement, while the chart
        // gives a bare condition that is put behind a WHERE here.
        const QString text = c.filterOperator
            ? engine->filterText({FilterCondition::make(FilterConjunction::whereClause, "body", *c.filterOperator, QString::fromUtf8(c.value))},
                                 "marks")
            : QStringLiteral("SELECT * FROM %1 WHERE %2").arg(engine->qualified("marks"), contains.sqlClause(type));
        SCOPED_TRACE(text.toStdString());
        QList<qint64> found;
        // An error is recorded against its own case and the loop goes on; uncaught, it would end
        // the test before the remaining cases ran.
        try {
            found = sorted(ids(engine->driver().findDocuments("marks", engine->schema(), {{"rawQuery", DatabaseValue::makeString(text)}},
                                                              0, 100, std::nullopt, true)));
        } catch (const DatabaseError &error) {
            ADD_FAILURE() << error.message.toStdString();
            // Skips the comparison, which a case expecting no rows would otherwise pass with its
            // empty list.
            continue;
        }
        EXPECT_EQ(found, c.ids);
    }
}

TEST_P(DriverContract, NullIsNotTheTextNull)
{
    createItems();
    // An empty DatabaseValue has to become an IS NULL test, as "= NULL" matches no row in SQL.
    EXPECT_EQ(ids(page({{"note", DatabaseValue()}})), (QList<qint64>{3}));
    EXPECT_EQ(ids(page({{"note", DatabaseValue::makeString("NULL")}})), (QList<qint64>{4}));
    EXPECT_EQ(engine->driver().countDocuments("items", engine->schema(), {{"note", DatabaseValue()}}), 1);
    // A user who types NULL after "equals" means the text; the NULL cell has an operator of its
    // own.
    const QString equalsText = engine->filterText({FilterCondition::make(FilterConjunction::whereClause, "note", FilterOperator::equals, "NULL")}, "items");
    EXPECT_EQ(ids(page({{"rawQuery", DatabaseValue::makeString(equalsText)}})), (QList<qint64>{4}));

    // Skipping two and taking two puts the NULL of id 3 in row 0 and the text of id 4 in row 1.
    const QueryResult read = page({}, 2, 2, QStringLiteral("id"));
    ASSERT_EQ(ids(read), (QList<qint64>{3, 4}));
    const std::optional<DatabaseValue> nullNote = cellValue(read, 0, QStringLiteral("note"));
    // A driver may give a NULL cell as no value or as a value of kind Null; both are accepted.
    EXPECT_TRUE(!nullNote || nullNote->kind() == DatabaseValue::Kind::Null);
    const std::optional<DatabaseValue> textNote = cellValue(read, 1, QStringLiteral("note"));
    // Asserted because the lines below read the value without a check.
    ASSERT_TRUE(textNote);
    EXPECT_EQ(textNote->kind(), DatabaseValue::Kind::String);
    EXPECT_EQ(textNote->text(), "NULL");

    // A write of NULL stores NULL, a write of the text stores the text.
    DatabaseDriver &driver = engine->driver();
    driver.updateDocument("items", engine->schema(), {"id", DatabaseValue::makeInt(1)}, {{"note", DatabaseValue()}});
    driver.updateDocument("items", engine->schema(), {"id", DatabaseValue::makeInt(2)}, {{"note", DatabaseValue::makeString("NULL")}});
    // The two writes add id 1 to the NULL rows and id 2 to the text rows, so neither was stored as
    // the other.
    EXPECT_EQ(sorted(ids(page({{"note", DatabaseValue()}}))), (QList<qint64>{1, 3}));
    EXPECT_EQ(sorted(ids(page({{"note", DatabaseValue::makeString("NULL")}}))), (QList<qint64>{2, 4}));
}

TEST_P(DriverContract, MapsFailuresToOperationErrors)
{
    createItems();
    const DatabaseError syntax = databaseErrorOf([&] { run("SELEC 1"); });
    EXPECT_EQ(syntax.code, DatabaseError::Code::operationFailed);
    // Engines word a syntax error differently, so either the bad word or "syntax" will do.
    EXPECT_TRUE(syntax.message.contains("SELEC") || syntax.message.contains("syntax")) << syntax.message.toStdString();
    const DatabaseError missingTable = databaseErrorOf([&] { run(QStringLiteral("SELECT * FROM %1").arg(engine->qualified("nope"))); });
    EXPECT_EQ(missingTable.code, DatabaseError::Code::operationFailed);
    EXPECT_TRUE(missingTable.message.contains("nope")) << missingTable.message.toStdString();
    const DatabaseError duplicate = databaseErrorOf([&] {
        // The other columns allow NULL, so leaving them out is no error and the repeated key is
        // what fails.
        engine->driver().insertDocument("items", engine->schema(), {{"id", DatabaseValue::makeInt(1)}});
    });
    EXPECT_EQ(duplicate.code, DatabaseError::Code::operationFailed);
    EXPECT_EQ(engine->driver().countDocuments("items", engine->schema(), {}), 10);
    // The row exists, so the refusal is about the empty change itself and not about a missing row.
    EXPECT_EQ(databaseErrorOf([&] { engine->driver().updateDocument("items", engine->schema(), {"id", DatabaseValue::makeInt(1)}, {}); }).message,
              "No changes detected to update");
}

// Filter text and read-only queries read, one statement, whoever wrote them.
TEST_P(DriverContract, ReadOnlyQueriesRunOneStatementThatOnlyReads)
{
    createItems();
    DatabaseDriver &driver = engine->driver();
    const QString items = engine->qualified("items");
    const QueryResult read = driver.executeReadOnlyQuery(QStringLiteral("SELECT id FROM %1 WHERE id < 3 ORDER BY id").arg(items),
                                                         engine->schema());
    // The text names its table with the qualified name, so it needs no help from the schema
    // argument; the next read does.
    EXPECT_EQ(ids(read), (QList<qint64>{1, 2}));
    // Unqualified names resolve in the schema given, for that read only.
    const QueryResult unqualified =
        driver.executeReadOnlyQuery(QStringLiteral("SELECT id FROM items WHERE id < 3 ORDER BY id"), engine->schema());
    EXPECT_EQ(ids(unqualified), (QList<qint64>{1, 2}));
    // An engine without a schema is left out, as its unqualified name resolves either way.
    if (engine->schema()) {
        // Has to come after the read that passed the schema: if that read had left its path on the
        // session, this one would succeed.
        EXPECT_EQ(databaseErrorOf([&] { driver.executeReadOnlyQuery(QStringLiteral("SELECT id FROM items"), std::nullopt); }).code,
                  DatabaseError::Code::operationFailed)
            << "the session's own path is back";
    }

    // The list holds writes, definitions, a write hidden behind a read, two plain reads and a
    // blank text. Two reads are refused too, since the rule is one statement and not merely no
    // writes.
    const QStringList refused = {
        QStringLiteral("DELETE FROM %1").arg(items),
        QStringLiteral("UPDATE %1 SET n = 0").arg(items),
        QStringLiteral("DROP TABLE %1").arg(items),
        QStringLiteral("CREATE TABLE %1 (id INT)").arg(engine->qualified("sneaky")),
        QStringLiteral("SELECT 1; DELETE FROM %1").arg(items),
        QStringLiteral("SELECT 1; SELECT 2"),
        QStringLiteral("  "),
    };
    // Each text is tried as a read-only query and then as a filter for the page and for the count,
    // so that none of the three ways lets it run.
    for (const QString &text : refused) {
        EXPECT_EQ(databaseErrorOf([&] { driver.executeReadOnlyQuery(text, engine->schema()); }).code,
                  DatabaseError::Code::operationFailed) << text.toStdString();
        // As a filter a blank text is no error but means the whole table, so it is checked only as
        // a query.
        if (text.trimmed().isEmpty())
            continue;
        const DatabaseValueMap filter{{"rawQuery", DatabaseValue::makeString(text)}};
        EXPECT_EQ(databaseErrorOf([&] { page(filter); }).code, DatabaseError::Code::operationFailed) << text.toStdString();
        EXPECT_EQ(databaseErrorOf([&] { driver.countDocuments("items", engine->schema(), filter); }).code,
                  DatabaseError::Code::operationFailed) << text.toStdString();
    }
    EXPECT_EQ(driver.countDocuments("items", engine->schema(), {}), 10) << "nothing was written";
    // n starts between 90 and 99, so a row with 0 could come only from the refused UPDATE; the
    // count above covers the DELETE.
    EXPECT_EQ(run(QStringLiteral("SELECT id FROM %1 WHERE n = 0").arg(items)).front().rowCount(), 0);
    // The connection is usable for writes again afterwards.
    driver.updateDocument("items", engine->schema(), {"id", DatabaseValue::makeInt(1)}, {{"n", DatabaseValue::makeInt(7)}});
    // No row had n = 7 before, so finding id 1 shows that the write went through after the
    // read-only calls.
    EXPECT_EQ(ids(page({{"n", DatabaseValue::makeInt(7)}})), (QList<qint64>{1}));
}

// Each test above runs once for each of the three engines.
INSTANTIATE_TEST_SUITE_P(SQLEngines, DriverContract, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
