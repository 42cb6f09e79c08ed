/*
 * Runs the chart reads against started database engines and compares the rows, figures and cap
 * flags they return. The fixture starts the engine named by the test parameter, creates a table
 * with awkward names and seeds five rows; tests then set filters on the shared source, or copy it
 * and point the copy at a table of their own. Two plain tests at the end need no server: one
 * compares statement texts, the other shows with a fake driver that a refused filter value causes
 * no call.
 */
#include "services/notebook/ChartReads.h"

#include "model/DatabaseError.h"
#include "model/notebook/ChartSQL.h"

#include "support/CellText.h"
#include "support/FakeDriver.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

// Chart reads on the real PostgreSQL, MariaDB and SQLite: names that hold every quote character,
// values that try to close their literal or pass for a date, grouping, aggregates and caps.

namespace {

using namespace SQLEngines;

// A double quote, a backtick and a single quote in one name: whichever quote a dialect puts around
// identifiers, the name holds it and it must be escaped.
const QString table = QStringLiteral("or\"de`r's");
const QString region = QStringLiteral("re\"gi`on");
// Stored as a status and used as a filter value. Put between single quotes without escaping, it
// would end its literal after the x and go on as a second statement.
const QString injection = QStringLiteral("x'); DROP TABLE t; --");

struct Row {
    const char *region; // nullptr for NULL
    QString status;
    int amount;
    const char *created;
};

// The expected figures come from these rows: amounts are 15 for north, 7 for south, 1 for east and
// 2 for the NULL region, 25 in all. The one date in 2999 lies after today, so a filter for earlier
// dates must drop it.
const Row seededRows[] = {
    {"north", "a'b", 10, "2020-01-01"}, {"north", "x", 5, "2020-01-02"}, {"south", "a'b", 7, "2999-01-01"},
    {"east", injection, 1, "2020-01-03"}, {nullptr, "x", 2, "2020-01-04"},
};

using Figures = QList<std::pair<QString, double>>;

// GoogleTest makes a new fixture object for each test and engine, so filters left in source by one
// test do not reach the next.
class ChartReadsTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        startEngine(GetParam(), engine);
        // Everything below uses the engine, for its schema and to run statements, so without one
        // the setup ends here.
        if (!engine)
            return;
        // MariaDB is read under the mysql type, which also selects the dialect used for quoting
        // below.
        source.databaseType = GetParam() == Engine::mariadb ? DatabaseType::mysql
            : GetParam() == Engine::sqlite                  ? DatabaseType::sqlite
                                                            : DatabaseType::postgres;
        source.table = table;
        source.schema = engine->schema();
        const SQLDialect dialect = chart_sql::dialectFor(source.databaseType);
        const auto name = [&](const QString &text) { return chart_sql::quoteIdentifier(text, dialect); };
        const QString reference = chart_reads::tableReference(source);
        // SQLite has no date type of its own; dates written year first as text still compare in
        // date order.
        engine->run(QStringLiteral("CREATE TABLE %1 (%2 TEXT, status TEXT, amount INTEGER, created %3)")
                        .arg(reference, name(region), GetParam() == Engine::sqlite ? "TEXT" : "DATE"));
        // All values go into one arg call, which replaces the markers in a single pass, so a
        // percent sign and digit within a value would not be taken for another marker.
        for (const Row &row : seededRows)
            engine->run(QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5)")
                            .arg(reference,
                                 row.region ? chart_sql::quoteLiteral(row.region, dialect) : QStringLiteral("NULL"),
                                 chart_sql::quoteLiteral(row.status, dialect), QString::number(row.amount),
                                 chart_sql::quoteLiteral(row.created, dialect)));
    }

    // The value may be left out for the null tests, which compare with nothing.
    static ChartFilterCondition filter(const QString &field, ChartFilterOperator op, const QString &value = {})
    {
        ChartFilterCondition condition;
        condition.field = field;
        condition.filterOperator = op;
        condition.value = value;
        return condition;
    }

    // Each row as its first column's text and its last column's number.
    static Figures figures(const QueryResult &result)
    {
        Figures list;
        // A grouped read puts its grouping columns before its values, so with one of each the key
        // is column 0 and the figure is the last.
        const qsizetype last = result.storedColumnCount() - 1;
        for (qint64 row = 0; row < result.rowCount(); ++row) {
            const std::optional<DatabaseValue> key = result.value(row, 0);
            const std::optional<DatabaseValue> value = result.value(row, last);
            // The number is tested for being there, not for being nonzero, so a figure of 0 stays
            // 0. A NULL or a text gives -1, which no expected list contains.
            list.append({key ? key->description() : QStringLiteral("(none)"),
                         value && value->doubleValue() ? *value->doubleValue() : -1});
        }
        return list;
    }

    // Counts through a copy without filters, because source may still carry those of the last
    // case. The limit of 100 is far above the five seeded rows.
    qint64 rowCount()
    {
        ChartReadSource all = source;
        all.filters.clear();
        return chart_reads::fetchRows(engine->driver(), all, 100).rows.rowCount();
    }

    // The date expression each engine writes for today.
    QString today() const
    {
        // The three spellings differ because each engine has its own; the filter value is this
        // expression's text, not a date worked out by the test.
        switch (GetParam()) {
        case Engine::postgres: return QStringLiteral("current_date");
        case Engine::mariadb: return QStringLiteral("curdate()");
        case Engine::sqlite: return QStringLiteral("date('now')");
        }
        return {};
    }

    std::unique_ptr<EngineUnderTest> engine;
    // Names the seeded table. Tests that need another table copy this and change the table name,
    // which keeps the database type and schema.
    ChartReadSource source;
};

TEST_P(ChartReadsTest, GroupedReadsFollowTheFilters)
{
    using Op = ChartFilterOperator;
    // The expected figures are compared as a list, so the order of the groups counts too: east,
    // north, south.
    struct Case {
        const char *name;
        QList<ChartFilterCondition> filters;
        QString group;
        AggregatedField field;
        Figures expected;
    };
    // Two cases traced: LIKE "A'B" finds the a'b rows of north (10) and south (7), and the second
    // filter drops south, so the average is 10. In the last case the equals filter with an empty
    // value and the filter without a field are ignored; region above "m" leaves north with two
    // different statuses and south with one.
    const QList<Case> cases = {
        {"sum per region", {filter(region, Op::isNotNull)}, region, {"amount", AggregationFunction::sum},
         {{"east", 1}, {"north", 15}, {"south", 7}}},
        {"count of a quoted value", {filter("status", Op::equals, "a'b")}, region, {"*", AggregationFunction::count},
         {{"north", 1}, {"south", 1}}},
        {"a value closing its literal matches itself", {filter("status", Op::equals, injection)}, region,
         {"amount", AggregationFunction::max}, {{"east", 1}}},
        {"like ignores case", {filter("status", Op::like, "A'B"), filter(region, Op::notEquals, "south")}, region,
         {"amount", AggregationFunction::average}, {{"north", 10}}},
        {"a value posing as a date stays a literal", {filter("status", Op::equals, "now()) OR (1=1")}, region,
         {"*", AggregationFunction::count}, {}},
        {"null test", {filter(region, Op::isNull)}, "status", {"amount", AggregationFunction::sum}, {{"x", 2}}},
        {"empty values are ignored", {filter("status", Op::equals, ""), filter("", Op::isNull), filter(region, Op::greaterThan, "m")},
         region, {"status", AggregationFunction::countDistinct}, {{"north", 2}, {"south", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        source.filters = c.filters;
        // The limit of 50 is above the number of groups in each case, so the cap flag has to stay
        // false.
        const ChartReadResult read = chart_reads::fetchAggregatedRows(engine->driver(), source, {c.group}, {c.field}, 50);
        EXPECT_EQ(figures(read.rows), c.expected);
        EXPECT_FALSE(read.rowCapReached);
        if (read.rows.rowCount() > 0) { // drivers name no columns for an empty read
            EXPECT_EQ(read.rows.columnNames().last(), aggregateColumnAlias(c.field.column, c.field.function));
        }
    }
    EXPECT_EQ(rowCount(), 5); // the table is still there, whole
}

TEST_P(ChartReadsTest, AGrammarDateStillFilters)
{
    // The south row of 2999 fails the date filter and the NULL region fails the other, leaving
    // east 1 and north 10 + 5. If SQLite compared with the quoted text of the expression instead,
    // 2999 would pass as well, since a digit sorts before the letter d.
    source.filters = {filter("created", ChartFilterOperator::lessThan, today()), filter(region, ChartFilterOperator::isNotNull)};
    const ChartReadResult read =
        chart_reads::fetchAggregatedRows(engine->driver(), source, {region}, {{"amount", AggregationFunction::sum}}, 50);
    EXPECT_EQ(figures(read.rows), (Figures{{"east", 1}, {"north", 15}}));
}

TEST_P(ChartReadsTest, CapsAreSeenByReadingOneRowMore)
{
    // The limit is what the caller asks for, rows what it gets back, and capped whether more were
    // there.
    struct Case {
        qint64 limit;
        qint64 rows;
        bool capped;
    };
    // With five rows in the table, a limit of 4 reads 5, hands back 4 and reports the cap. A limit
    // of 5 asks for 6 and finds 5, so an exactly full result is not taken for a cut one.
    for (const Case c : {Case{3, 3, true}, Case{4, 4, true}, Case{5, 5, false}, Case{9, 5, false}}) {
        const ChartReadResult read = chart_reads::fetchRows(engine->driver(), source, c.limit);
        EXPECT_EQ(read.rows.rowCount(), c.rows) << c.limit;
        EXPECT_EQ(read.rowCapReached, c.capped) << c.limit;
    }
    // Three statuses, two groups allowed.
    const ChartReadResult groups = chart_reads::fetchHistogramRows(engine->driver(), source, "status", 2);
    EXPECT_EQ(groups.rows.rowCount(), 2);
    EXPECT_TRUE(groups.rowCapReached);
}

TEST_P(ChartReadsTest, HistogramsAreCountedInTheDatabase)
{
    const ChartReadResult read = chart_reads::fetchHistogramRows(engine->driver(), source, "status", 10);
    EXPECT_EQ(read.rows.columnNames(), (QStringList{"status", "*_count"}));
    // The counts add up to the five seeded rows, the one with a NULL region included, as only the
    // status is grouped.
    EXPECT_EQ(figures(read.rows), (Figures{{"a'b", 2}, {"x", 2}, {injection, 1}}));
}

TEST_P(ChartReadsTest, SingleValuesCoverTheWholeTable)
{
    struct Case {
        QString column;
        AggregationFunction function;
        QList<ChartFilterCondition> filters;
        std::optional<double> expected;
    };
    // Worked from the seeded rows: the x amounts 5 and 2 average 3.5, and four of five rows have a
    // status other than the injection text. With no function the column's value is taken as it
    // stands, 7 for the single south row.
    const Case cases[] = {
        {"amount", AggregationFunction::sum, {}, 25},
        {"amount", AggregationFunction::average, {filter("status", ChartFilterOperator::equals, "x")}, 3.5},
        {"*", AggregationFunction::count, {filter("status", ChartFilterOperator::notEquals, injection)}, 4},
        {"amount", AggregationFunction::none, {filter(region, ChartFilterOperator::equals, "south")}, 7},
        {region, AggregationFunction::min, {}, std::nullopt}, // a text is no number
    };
    for (const Case &c : cases) {
        source.filters = c.filters;
        EXPECT_EQ(chart_reads::fetchSingleValue(engine->driver(), source, c.column, c.function).value, c.expected)
            << rawValue(c.function).toStdString();
    }
}

// Filter values that read one way with backslash escapes and another without: each stays one
// literal that every reading of the read rule and the server agree on, and matches itself alone.
TEST_P(ChartReadsTest, FilterValuesWithQuotesAndBackslashesStayData)
{
    // The position gives each value its number: the row of values.at(i) is stored with n = i + 1,
    // so a sum tells which rows a filter matched.
    const QStringList values = {
        QStringLiteral("it's"),
        QStringLiteral("C:\\temp\\"),
        QStringLiteral("\\'"),
        QStringLiteral("\\'; DROP TABLE x; --"),
        QStringLiteral("'; drop table x; --"),
        QStringLiteral("\\\\'"),
        QString::fromUtf8("Z\u00FCrich \u2014 \u6771\u4EAC \u2713"),
        QStringLiteral("50%_off!"),
    };
    ChartReadSource kept = source;
    kept.table = QStringLiteral("kept");
    engine->run(QStringLiteral("CREATE TABLE %1 (v TEXT, n INTEGER)").arg(chart_reads::tableReference(kept)));
    // Written as UTF-8 bytes, so the rows do not depend on the quoting under test.
    const auto fromBytes = [&](const QString &text) {
        // Hex digits hold no quote or backslash, so the statement around them reads the same under
        // any escaping rule.
        const QString hex = QString::fromLatin1(text.toUtf8().toHex());
        switch (GetParam()) {
        case Engine::postgres: return QStringLiteral("convert_from(decode('%1', 'hex'), 'UTF8')").arg(hex);
        case Engine::mariadb: return QStringLiteral("CONVERT(X'%1' USING utf8mb4)").arg(hex);
        case Engine::sqlite: return QStringLiteral("CAST(X'%1' AS TEXT)").arg(hex);
        }
        return QString();
    };
    for (qsizetype i = 0; i < values.size(); ++i)
        engine->run(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)")
                        .arg(chart_reads::tableReference(kept), fromBytes(values.at(i)), QString::number(i + 1)));
    // This is the table that the DROP TABLE texts among the values name. It is created empty and
    // must still be readable after all the filters have run.
    ChartReadSource x = source;
    x.table = QStringLiteral("x");
    engine->run(QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(chart_reads::tableReference(x)));

    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString &value = values.at(i);
        SCOPED_TRACE(value.toStdString());
        // Equality has to find the value's own row and no other, so the one group is the value
        // itself with its own number.
        kept.filters = {filter("v", ChartFilterOperator::equals, value)};
        EXPECT_EQ(figures(chart_reads::fetchAggregatedRows(engine->driver(), kept, {"v"}, {{"n", AggregationFunction::sum}}, 50)
                              .rows),
                  (Figures{{value, double(i + 1)}}));
        // LIKE is expected to find the value anywhere in a row's text without regard to case. For
        // the backslash and quote at index 2 the rows numbered 3, 4 and 6 hold it, so the sum is
        // 13.
        kept.filters = {filter("v", ChartFilterOperator::like, value)};
        double holding = 0;
        for (qsizetype j = 0; j < values.size(); ++j)
            if (values.at(j).contains(value, Qt::CaseInsensitive))
                holding += double(j + 1);
        EXPECT_EQ(chart_reads::fetchSingleValue(engine->driver(), kept, "n", AggregationFunction::sum).value, holding);
    }
    EXPECT_EQ(chart_reads::fetchRows(engine->driver(), x, 10).rows.rowCount(), 0) << "x is still there";
}

// A statement of PostgreSQL or SQLite cannot carry a NUL byte, so a value holding one is refused
// by its filter's name before any read. MariaDB holds the byte and matches it.
TEST_P(ChartReadsTest, AFilterValueHoldingANulByteIsRefusedWhereNoStatementCarriesIt)
{
    // The NUL is added as a QChar, so the string keeps all three characters and does not end at
    // it.
    const QString value = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    ChartReadSource held = source;
    held.table = QStringLiteral("held");
    const QString reference = chart_reads::tableReference(held);
    engine->run(QStringLiteral("CREATE TABLE %1 (v TEXT, n INTEGER)").arg(reference));
    // A filter value cut off at its NUL would match this row and give a sum of 1, which tells it
    // apart from the 7 of the whole value.
    engine->run(QStringLiteral("INSERT INTO %1 VALUES ('a', 1)").arg(reference));
    if (GetParam() == Engine::mariadb)
        engine->run(QStringLiteral("INSERT INTO %1 VALUES (CONCAT('a', CHAR(0), 'b'), 7)").arg(reference));
    const bool refused = GetParam() != Engine::mariadb;
    // Each read with what it gives on MariaDB: the one row, its one group, its sum.
    const std::pair<const char *, std::function<qint64()>> reads[] = {
        {"rows", [&] { return chart_reads::fetchRows(engine->driver(), held, 10).rows.rowCount(); }},
        {"groups",
         [&] {
             return chart_reads::fetchAggregatedRows(engine->driver(), held, {"v"}, {{"n", AggregationFunction::sum}}, 10)
                 .rows.rowCount();
         }},
        {"sum", [&] { return qint64(*chart_reads::fetchSingleValue(engine->driver(), held, "n", AggregationFunction::sum).value); }},
    };
    const std::map<std::string, qint64> onMariaDB{{"rows", 1}, {"groups", 1}, {"sum", 7}};
    // Both operators are tried, because each must refuse the value, or carry it whole to MariaDB.
    for (const ChartFilterOperator op : {ChartFilterOperator::equals, ChartFilterOperator::like}) {
        held.filters = {filter("v", op, value)};
        for (const auto &[name, read] : reads) {
            SCOPED_TRACE(rawValue(op).toStdString() + " " + name);
            if (!refused) {
                EXPECT_EQ(read(), onMariaDB.at(name));
                continue;
            }
            try {
                // A read that returns goes on to the failure below it; only a DatabaseError with
                // the expected text passes.
                read();
                ADD_FAILURE() << "the read ran";
            } catch (const DatabaseError &error) {
                EXPECT_EQ(error.description(), "The filter on v cannot be applied: a filter value cannot hold a NUL byte");
            }
        }
    }
    // A null test takes no value, so whatever its value holds reads.
    held.filters = {filter("v", ChartFilterOperator::isNotNull, value)};
    // The engines that refuse hold just the row 'a'; MariaDB also has the row with the NUL byte,
    // hence 2.
    EXPECT_EQ(chart_reads::fetchRows(engine->driver(), held, 10).rows.rowCount(), refused ? 1 : 2);
}

// A filter on a column the engine reads as its boolean compares with the engine's boolean, as the
// client's WHERE flag and WHERE NOT flag count: MariaDB would read 'true' as 0 and SQLite match no
// 0 or 1 with it. A text column keeps its quoted value, and a value that names no boolean fails.
TEST_P(ChartReadsTest, AFilterOnABooleanColumnReadsItsValueAsTheEnginesBoolean)
{
    ChartReadSource flags = source;
    flags.table = QStringLiteral("flags");
    const QString reference = chart_reads::tableReference(flags);
    // The declared type name matters, since the column's type decides whether a filter value is
    // read as a boolean. In MariaDB, BOOL is another name for TINYINT(1).
    const char *booleanType = GetParam() == Engine::postgres ? "boolean" : GetParam() == Engine::mariadb ? "BOOL" : "BOOLEAN";
    engine->run(QStringLiteral("CREATE TABLE %1 (flag %2, label TEXT, amount INTEGER)").arg(reference, booleanType));
    engine->run(QStringLiteral("INSERT INTO %1 VALUES (TRUE, 'true', 10), (FALSE, 'false', 5), (TRUE, 'x', 7), (FALSE, 'true', 1), "
                               "(NULL, 'true', 100)")
                    .arg(reference));
    // Gives the engine's own answer for a condition written in SQL, which the chart reads are then
    // measured against.
    const auto clientSum = [&](const QString &where) {
        return firstCell(engine->run(QStringLiteral("SELECT SUM(amount) AS v FROM %1 WHERE %2").arg(reference, where))).toDouble();
    };
    const double flagged = clientSum(QStringLiteral("flag"));
    const double unflagged = clientSum(QStringLiteral("NOT flag"));
    // Flagged rows give 10 + 7 and unflagged rows 5 + 1. The 100 of the NULL flag belongs to
    // neither sum, so a notEquals filter that let NULL through would show at once. The assertions
    // stop the test here because the cases below are built on these two numbers.
    ASSERT_EQ(flagged, 17);
    ASSERT_EQ(unflagged, 6);
    struct Case {
        ChartFilterOperator op;
        QString value;
        double expected;
    };
    // Case and surrounding blanks do not matter, and 1 and 0 stand for true and false. notEquals
    // "true" must equal the unflagged sum.
    const Case cases[] = {
        {ChartFilterOperator::equals, "true", flagged},   {ChartFilterOperator::equals, " TRUE ", flagged},
        {ChartFilterOperator::equals, "1", flagged},      {ChartFilterOperator::equals, "false", unflagged},
        {ChartFilterOperator::equals, "0", unflagged},    {ChartFilterOperator::notEquals, "true", unflagged},
        {ChartFilterOperator::notEquals, "False", flagged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.op).toStdString() + " " + c.value.toStdString());
        flags.filters = {filter("flag", c.op, c.value)};
        EXPECT_EQ(chart_reads::fetchSingleValue(engine->driver(), flags, "amount", AggregationFunction::sum).value, c.expected);
        // The same filter has to hold in a grouped read. The label "true" also occurs on an
        // unflagged row, so it gives 10 on one side and 1 on the other.
        EXPECT_EQ(figures(chart_reads::fetchAggregatedRows(engine->driver(), flags, {"label"}, {{"amount", AggregationFunction::sum}}, 50)
                              .rows),
                  c.expected == flagged ? (Figures{{"true", 10}, {"x", 7}}) : (Figures{{"false", 5}, {"true", 1}}));
    }
    // A text column's value stays the text it is.
    flags.filters = {filter("label", ChartFilterOperator::equals, "true")};
    // Compared as text, "true" matches three labels whatever their flag: 10 + 1 + 100 = 111.
    EXPECT_EQ(chart_reads::fetchSingleValue(engine->driver(), flags, "amount", AggregationFunction::sum).value, 111);
    // Each of these names no boolean, the number 2 and the function call included, so the read
    // must throw and quote the value in its message.
    for (const QString &value : {QStringLiteral("maybe"), QStringLiteral("2"), QStringLiteral("now()")}) {
        flags.filters = {filter("flag", ChartFilterOperator::equals, value)};
        try {
            chart_reads::fetchRows(engine->driver(), flags, 10);
            ADD_FAILURE() << "the read ran with " << value.toStdString();
        } catch (const DatabaseError &error) {
            EXPECT_EQ(error.description(),
                      QStringLiteral("The filter on flag cannot be applied: flag holds booleans, so its value must be true or false "
                                     "(t or f, yes or no, on or off, 1 or 0), not \"%1\"")
                          .arg(value));
        }
    }
}

// PostgreSQL plans a cursor's query without parallel workers: a chart's own read, which ends at its
// own LIMIT, runs as a plain statement, while a person's read with a row limit still goes through
// the cursor that stops it early. The cursors the read's session holds are read through a view (the
// extended protocol's unnamed portal aside).
TEST_P(ChartReadsTest, AChartsOwnReadIsNoCursorWhereAPersonsLimitedReadIsOne)
{
    if (GetParam() != Engine::postgres)
        return; // no other engine reads through a cursor
    ChartReadSource cursors = source;
    cursors.table = QStringLiteral("cursors");
    // The view lists the open cursors at the moment it is read, so a read made through a cursor
    // finds that cursor among its rows, and a plain statement finds none.
    engine->run(QStringLiteral("CREATE VIEW %1 AS SELECT name FROM pg_cursors WHERE name <> ''").arg(chart_reads::tableReference(cursors)));
    const ChartReadResult read = chart_reads::fetchRows(engine->driver(), cursors, 10);
    EXPECT_EQ(read.rows.rowCount(), 0) << "the chart's read was a cursor's";
    EXPECT_EQ(chart_reads::fetchHistogramRows(engine->driver(), cursors, "name", 10).rows.rowCount(), 0);
    ReadOnlyQueryLimits limits;
    limits.maxRows = 10;
    // The same view read with a row limit by way of the driver does return a row: its own cursor.
    // This shows that the zero counts above mean something.
    const QueryResult persons = engine->driver().executeReadOnlyQuery(
        QStringLiteral("SELECT name FROM %1").arg(chart_reads::tableReference(cursors)), cursors.schema, limits);
    EXPECT_EQ(columnText(persons, "name"), "tavo_read");
    // The chart's read is still cut at its cap.
    ChartReadSource many = source;
    many.table = QStringLiteral("many");
    // Thirty rows against a limit of 10, so the read has to cut the result and report the cap
    // without a cursor to stop it.
    engine->run(QStringLiteral("CREATE TABLE %1 AS SELECT g AS n FROM generate_series(1, 30) g").arg(chart_reads::tableReference(many)));
    const ChartReadResult capped = chart_reads::fetchRows(engine->driver(), many, 10);
    EXPECT_EQ(capped.rows.rowCount(), 10);
    EXPECT_TRUE(capped.rowCapReached);
}

// Runs each TEST_P of the fixture once per engine, with engineName supplying the ending of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ChartReadsTest, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

TEST(ChartReadStatements, ReadOneRowPastTheLimitAndQuoteEveryName)
{
    ChartReadSource source{DatabaseType::postgres, "t\"x", "pub", {}};
    // A limit of 500 becomes LIMIT 501, the extra row being what reveals a cap. The double quote
    // inside the table name is doubled, as it is PostgreSQL's identifier quote.
    EXPECT_EQ(chart_reads::rawRowsStatement(source, 500), "SELECT * FROM \"pub\".\"t\"\"x\" LIMIT 501");
    // Without a schema the table stands alone. In the mysql dialect backticks enclose names, so
    // the double quote in the table name needs no escaping.
    source.schema.reset();
    source.databaseType = DatabaseType::mysql;
    EXPECT_EQ(chart_reads::aggregatedRowsStatement(source, {}, {{"*", AggregationFunction::count}, {"a", AggregationFunction::none}}, 9),
              "SELECT COUNT(*) AS `*_count`, `a` AS `a` FROM `t\"x` LIMIT 10");
    // A single value asks for one row and not one more, because there is no cap to detect.
    EXPECT_EQ(chart_reads::singleValueStatement(source, "a", AggregationFunction::none),
              "SELECT `a` AS `metric_value` FROM `t\"x` LIMIT 1");
}

// The refusal comes before the driver is asked anything.
TEST(ChartReadStatements, AValueHoldingANulByteReachesNoDriver)
{
    // The control is shared with the driver, so the test can look at the log of calls after the
    // reads.
    const auto control = std::make_shared<FakeDriverControl>();
    FakeDriver driver(control);
    ChartFilterCondition nul;
    nul.field = QStringLiteral("v");
    nul.value = QStringLiteral("x") + QChar(0);
    // Just the two types that refuse a NUL byte; mysql would go on to the driver.
    for (const DatabaseType type : {DatabaseType::postgres, DatabaseType::sqlite}) {
        const ChartReadSource source{type, "t", std::nullopt, {nul}};
        EXPECT_THROW(chart_reads::fetchRows(driver, source, 10), DatabaseError);
        EXPECT_THROW(chart_reads::fetchHistogramRows(driver, source, "v", 10), DatabaseError);
        EXPECT_THROW(chart_reads::fetchSingleValue(driver, source, "v", AggregationFunction::count), DatabaseError);
    }
    // Checked once after both types and all three reads, so a call made by any of them would leave
    // an entry here.
    EXPECT_EQ(control->log(), QStringList());
}

} // namespace
