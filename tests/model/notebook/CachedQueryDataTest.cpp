/*
 * Pins how a query result is reduced to a cache of cell texts, written as JSON and rebuilt. The
 * path in most tests is fromQueryResult, toJsonText, config_json::read and toQueryResult, with a
 * check after each stage. Three states of a cell must stay distinct throughout: no entry in the
 * row, a database null, and text, including the text NULL and the empty text. The tests also cover
 * the row limit, columns that do not match the row, damaged input, and a trip through the object
 * store.
 */
#include "model/notebook/CachedQueryData.h"
#include "model/notebook/ConfigJSON.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

using Cell = std::optional<std::optional<QString>>; // outer none: no entry; inner none: database null

// The column has index 3 although it stands alone, and a format, so both must be carried along and
// not derived from the position. Passing no value still appends a cell; it is a cell without a
// value, not a row without the cell.
QueryResult oneColumnResult(const std::optional<DatabaseValue> &value)
{
    QueryResult result({{"c", "varchar", "f", 3}});
    result.appendRow({{"c", QueryRowInfo(value, "varchar", "f")}});
    result.totalCount = 1;
    return result;
}

TEST(CachedQueryData, CellsKeepTheirTextAndNullsStayApart)
{
    // Each row gives a live value, the text expected in the cache and the JSON of the row. Numbers
    // are kept as text to lose nothing: 9007199254740993 is 2^53 + 1, which a double would round
    // to ...992. For the same reason NaN and infinity are allowed here, where a JSON number would
    // be refused. Dates count from the start of 2001 in UTC, so 0.0 gives that moment.
    const struct {
        const char *label;
        std::optional<DatabaseValue> value; // none: a cell without a value
        Cell cached;
        const char *rowJSON;
    } cases[] = {
        {"database null", DatabaseValue::makeNull(), std::optional<QString>(), R"({"c":null})"},
        // The SQL servers' NULL: the same null as SQLite's.
        {"no value", std::nullopt, std::optional<QString>(), R"({"c":null})"},
        {"the text NULL", DatabaseValue::makeString("NULL"), QString("NULL"), R"({"c":"NULL"})"},
        {"empty text", DatabaseValue::makeString(""), QString(""), R"({"c":""})"},
        {"integer", DatabaseValue::makeInt(-42), QString("-42"), R"({"c":"-42"})"},
        {"int64 past double precision", DatabaseValue::makeInt64(9007199254740993), QString("9007199254740993"),
         R"({"c":"9007199254740993"})"},
        {"double", DatabaseValue::makeDouble(1.5), QString("1.5"), R"({"c":"1.5"})"},
        {"NaN is text, not a JSON number", DatabaseValue::makeDouble(std::numeric_limits<double>::quiet_NaN()),
         QString("nan"), R"({"c":"nan"})"},
        {"infinity", DatabaseValue::makeDouble(-std::numeric_limits<double>::infinity()), QString("-inf"),
         R"({"c":"-inf"})"},
        {"bool", DatabaseValue::makeBool(false), QString("false"), R"({"c":"false"})"},
        {"bytes in Base64", DatabaseValue::makeData(QByteArray("\x00\xff\x10", 3)), QString("AP8Q"),
         R"({"c":"AP8Q"})"},
        {"uuid upper-case", DatabaseValue::makeUuid(QUuid("{0f8fad5b-d9cb-469f-a165-70867728950e}")),
         QString("0F8FAD5B-D9CB-469F-A165-70867728950E"), R"({"c":"0F8FAD5B-D9CB-469F-A165-70867728950E"})"},
        {"decimal unchanged", DatabaseValue::makeDecimalString("12.50"), QString("12.50"), R"({"c":"12.50"})"},
        {"date", DatabaseValue::makeDate(0.0), QString("2001-01-01 00:00:00 +0000"),
         R"({"c":"2001-01-01 00:00:00 +0000"})"},
        {"array with a null", DatabaseValue::makeArray({DatabaseValue::makeString("a"), DatabaseValue::makeNull()}),
         QString("[a, NULL]"), R"({"c":"[a, NULL]"})"},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        const CachedQueryData cached = CachedQueryData::fromQueryResult(oneColumnResult(test.value));
        ASSERT_EQ(cached.rows.size(), 1);
        // A null pointer means the row has no entry, while a pointer to an empty optional means a
        // database null. Wrapping it in Cell keeps the two apart in the comparison.
        const auto *entry = cached.rows[0].find("c");
        EXPECT_EQ(entry ? Cell(*entry) : Cell(), test.cached);

        const auto text = cached.toJsonText();
        ASSERT_TRUE(text);
        EXPECT_EQ(QString::fromStdString(cached.toJson()["rows"][0].dump()), QString(test.rowJSON));
        const auto readBack = config_json::read<CachedQueryData>(*text);
        ASSERT_TRUE(readBack);
        EXPECT_EQ(*readBack, cached);

        const QueryResult rebuilt = readBack->toQueryResult();
        const auto cell = rebuilt.cell(0, "c");
        const auto raw = rebuilt.rawRows().at(0).value("c");
        // Guards the dereference in the next line; a case that expected no entry would have no
        // cell to compare.
        ASSERT_TRUE(test.cached);
        // The original type is not restored. An integer -42 comes back as the string "-42", and
        // only the null stays a null.
        const DatabaseValue expected = *test.cached ? DatabaseValue::makeString(**test.cached) : DatabaseValue::makeNull();
        ASSERT_TRUE(cell && cell->value());
        EXPECT_EQ(*cell->value(), expected);
        // Type and format come from the cached column, since the cache holds no type per cell.
        EXPECT_EQ(cell->dataType(), "varchar");
        EXPECT_EQ(cell->format(), "f");
        // The raw row needs two levels: the outer says whether the name is in the row, the inner
        // whether the cell has a value.
        EXPECT_EQ(raw, std::optional<std::optional<DatabaseValue>>(expected));
    }

    // A row without the cell (a document without the field) keeps no entry and comes back without it.
    QueryResult sparse({{"a", "text", std::nullopt, 0}, {"c", "varchar", "f", 1}});
    sparse.appendRow({{"a", QueryRowInfo(DatabaseValue::makeString("x"), "text")}});
    const CachedQueryData cached = CachedQueryData::fromQueryResult(sparse);
    ASSERT_EQ(cached.rows.size(), 1);
    EXPECT_FALSE(cached.rows[0].find("c"));
    EXPECT_EQ(QString::fromStdString(cached.toJson()["rows"][0].dump()), QString(R"({"a":"x"})"));
    EXPECT_FALSE(cached.toQueryResult().cell(0, "c"));
}

TEST(CachedQueryData, RowsPastTheLimitAreCutAndTheTrueTotalKept)
{
    // The live result has the given rows and total; the rest is what the cache must hold. The flag
    // tells whether rows were cut while caching, not whether more exist: 1200 rows keep 500 and
    // set it, but 3 rows of a total of 10000 do not. The total is never below the number of rows,
    // so 3 rows with a total left at 0 give 3.
    const struct {
        const char *label;
        qint64 rows;
        qint64 liveTotal;
        qint64 kept;
        qint64 total;
        bool truncated;
    } cases[] = {
        {"no rows", 0, 0, 0, 0, false},
        {"exactly the limit", 500, 500, 500, 500, false},
        {"one past the limit", 501, 501, 500, 501, true},
        {"far past the limit", 1200, 1200, 500, 1200, true},
        {"a page of a larger total", 3, 10000, 3, 10000, false},
        {"a total never set", 3, 0, 3, 3, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.label);
        QueryResult live({{"n", "int4", std::nullopt, 0}});
        // Each row holds its own index, which lets the check at the end tell which rows were kept.
        for (qint64 r = 0; r < test.rows; ++r)
            live.appendRow({{"n", QueryRowInfo(DatabaseValue::makeInt(r), "int4")}});
        live.totalCount = test.liveTotal;

        const CachedQueryData cached = CachedQueryData::fromQueryResult(live);
        EXPECT_EQ(cached.rows.size(), test.kept);
        EXPECT_EQ(cached.totalCount, test.total);
        EXPECT_EQ(cached.isTruncated, test.truncated);
        const auto json = cached.toJson();
        EXPECT_EQ(json["totalCount"], test.total);
        EXPECT_EQ(json["isTruncated"], test.truncated);
        EXPECT_EQ(json["columns"].size(), 1u) << "columns are kept without rows";

        // The text is dereferenced at once, which holds because cells are stored as text and
        // cannot make writing fail.
        const auto readBack = config_json::read<CachedQueryData>(*cached.toJsonText());
        ASSERT_TRUE(readBack);
        const QueryResult rebuilt = readBack->toQueryResult();
        EXPECT_EQ(rebuilt.rowCount(), test.kept);
        EXPECT_EQ(rebuilt.totalCount, test.total);
        // With 500 rows kept, the last must be "499". Keeping the final rows of a longer result
        // instead would show a higher number.
        if (test.kept > 0) {
            EXPECT_EQ(rebuilt.value(test.kept - 1, 0), DatabaseValue::makeString(QString::number(test.kept - 1)))
                << "the first rows, in order";
        }
    }
}

TEST(CachedQueryData, ColumnsAndNamesOutsideThemRebuild)
{
    QueryResult live({{"id", "int8", std::nullopt, 0}, {"doc", "jsonb", "json", 1}});
    // The row departs from the columns in both directions: it lacks doc, which is declared, and
    // has extra, which is not.
    live.appendRow({{"id", QueryRowInfo(DatabaseValue::makeInt64(7), "int8")},
                    {"extra", QueryRowInfo(DatabaseValue::makeString("x"), "string", "mongo")}});
    live.totalCount = 1;
    const CachedQueryData cached = CachedQueryData::fromQueryResult(live);
    // The whole text is compared, so the order of the keys is fixed as well as their presence.
    EXPECT_EQ(cached.toJsonText(),
              QStringLiteral(R"({"columns":[{"name":"id","dataType":"int8","index":0},)"
                             R"({"name":"doc","dataType":"jsonb","format":"json","index":1}],)"
                             R"("rows":[{"id":"7","extra":"x"}],"totalCount":1,"isTruncated":false})"))
        << "no format key without a format; a row without the doc cell has no doc entry";

    const QueryResult rebuilt = cached.toQueryResult();
    ASSERT_EQ(rebuilt.columns().size(), 2);
    EXPECT_EQ(rebuilt.columns()[1].format, "json");
    EXPECT_EQ(rebuilt.columns()[0].format, std::nullopt);
    // The names keep the order in which the cells were appended, not an alphabetical one.
    EXPECT_EQ(rebuilt.rows().at(0).keys(), (QStringList{"id", "extra"}));
    // The live cell had the type string and the format mongo. Both are lost, because types are
    // cached per column and no column has this name.
    const auto extra = rebuilt.cell(0, "extra");
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->dataType(), "text") << "a name no column has";
    EXPECT_EQ(extra->format(), std::nullopt);
    EXPECT_EQ(rebuilt.cell(0, "id")->dataType(), "int8");
}

TEST(CachedQueryData, DecodingFailsAsAWhole)
{
    // A fragment without outer braces that replaces %1 in the texts below, so that each can have
    // good columns and a single fault elsewhere.
    const char *columns = R"("columns":[{"name":"a","dataType":"text","index":0}])";
    // One bad part rejects the cache as a whole; no rows are returned without the rest. A total of
    // 0 beside one row is refused too, since a total cannot be smaller than the rows present.
    const struct {
        const char *label;
        QString text;
    } broken[] = {
        {"no columns", R"({"rows":[],"totalCount":0,"isTruncated":false})"},
        {"no rows", QStringLiteral("{%1,\"totalCount\":0}").arg(columns)},
        {"a column without index", R"({"columns":[{"name":"a","dataType":"text"}],"rows":[]})"},
        {"a number cell", QStringLiteral(R"({%1,"rows":[{"a":1}]})").arg(columns)},
        {"a row that is no object", QStringLiteral(R"({%1,"rows":[["a"]]})").arg(columns)},
        {"a total as text", QStringLiteral(R"({%1,"rows":[],"totalCount":"0"})").arg(columns)},
        {"a total below the rows", QStringLiteral(R"({%1,"rows":[{"a":"x"}],"totalCount":0})").arg(columns)},
        {"a flag as text", QStringLiteral(R"({%1,"rows":[],"isTruncated":"true"})").arg(columns)},
        {"no JSON", "{\"columns\":"},
    };
    for (const auto &test : broken)
        EXPECT_FALSE(config_json::read<CachedQueryData>(test.text)) << test.label;

    // Written without the total and the flag, or with keys of no meaning: all rows, not cut.
    const auto older = config_json::read<CachedQueryData>(
        QStringLiteral(R"({%1,"rows":[{"a":"x"},{"a":null}],"other":1})").arg(columns));
    ASSERT_TRUE(older);
    // Without a stored total the number of rows stands in for it, here 2.
    EXPECT_EQ(older->totalCount, 2);
    EXPECT_FALSE(older->isTruncated);
    EXPECT_EQ(older->rows[1].value("a"), Cell(std::optional<QString>())) << "a JSON null is a database null";
    // A null format reads like a missing one. The index 2 is kept as written, though it is the
    // first and only column.
    const auto nullFormat = config_json::read<CachedQueryData>(
        R"({"columns":[{"name":"a","dataType":"text","format":null,"index":2}],"rows":[]})");
    ASSERT_TRUE(nullFormat);
    EXPECT_EQ(nullFormat->columns[0], (CachedQueryData::Column{"a", "text", std::nullopt, 2}));
}

TEST(CachedQueryData, QueryBlockKeepsItsResultThroughTheStore)
{
    // Declared before the store, so it is destroyed after it: the database file is let go before
    // the folder is removed.
    QTemporaryDir folder;
    ObjectStore store(folder.filePath(QStringLiteral("default.store")), {NotebookBlock::storeModel()});
    QueryResult live({{"v", "text", std::nullopt, 0}});
    // The three values that are easiest to confuse, a null, the text NULL and an empty text, must
    // come back from the store as they went in.
    live.appendRow({{"v", QueryRowInfo(DatabaseValue::makeNull(), "text")}});
    live.appendRow({{"v", QueryRowInfo(DatabaseValue::makeString("NULL"), "text")}});
    live.appendRow({{"v", QueryRowInfo(DatabaseValue::makeString(""), "text")}});
    // Larger than the three rows, so a total recomputed from the rows on reading would be noticed.
    live.totalCount = 900;
    const CachedQueryData cached = CachedQueryData::fromQueryResult(live);

    const QUuid notebookId = QUuid::createUuid();
    NotebookBlock block(notebookId, NotebookBlockKind::query, 0);
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addDays(-1);
    block.setUpdatedAt(stamp);
    block.setCachedQueryData(cached);
    EXPECT_EQ(block.updatedAt(), stamp) << "a cache is no edit";
    NotebookStore(store).save(block);

    // Reads through a second NotebookStore on the same ObjectStore, so nothing can depend on state
    // in the one that saved.
    const auto blocks = NotebookStore(store).blocks(notebookId);
    // Stops the test here if the block was not found, because blocks[0] is used below.
    ASSERT_EQ(blocks.size(), 1);
    const auto readBack = blocks[0]->cachedQueryData();
    ASSERT_TRUE(readBack);
    EXPECT_EQ(*readBack, cached);
    const QueryResult rebuilt = readBack->toQueryResult();
    EXPECT_EQ(rebuilt.totalCount, 900);
    EXPECT_EQ(rebuilt.value(0, 0), DatabaseValue::makeNull());
    EXPECT_EQ(rebuilt.value(1, 0), DatabaseValue::makeString("NULL"));
    EXPECT_EQ(rebuilt.value(2, 0), DatabaseValue::makeString(""));

    NotebookBlock chart(notebookId, NotebookBlockKind::chart, 1);
    // Valid text for a query block, given to a chart block, so only the kind can explain the empty
    // result.
    chart.setCachedResultJSON(blocks[0]->cachedResultJSON());
    EXPECT_FALSE(chart.cachedQueryData()) << "only query blocks cache query results";
    // The reverse case: the right kind of block holding a figure, which is valid JSON but lacks
    // the columns and rows.
    blocks[0]->setCachedResultJSON(QStringLiteral("{\"value\":1}"));
    EXPECT_FALSE(blocks[0]->cachedQueryData());
}

} // namespace
