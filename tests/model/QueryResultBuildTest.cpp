/*
 * Covers the ways of filling a QueryResult in bulk. Cells refer to a column's type by a small
 * index, which is registered on the result before a writer uses it. Rows then arrive either in
 * stretches, through a callback that may run on several threads, or one at a time through a
 * QueryRowAppender that hands them over in finish. Both must keep row order, leave earlier rows
 * alone and add nothing when the reading code throws.
 */
#include "model/QueryResult.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

namespace {

const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

} // namespace

TEST(QueryRowInfoSharedType, ReadsLikeTheTextConstructor)
{
    // One shared type can serve many cells in place of a pair of texts in each; a cell built from
    // it must read the same as one built from the texts.
    const QueryCellTypeRef type = QueryRowInfo::sharedType(QStringLiteral("int4"), QStringLiteral("binary"));
    const QueryRowInfo shared(DatabaseValue::makeInt64(7), type);
    const QueryRowInfo texts(DatabaseValue::makeInt64(7), QStringLiteral("int4"), QStringLiteral("binary"));
    EXPECT_EQ(shared.value(), texts.value());
    EXPECT_EQ(shared.dataType(), texts.dataType());
    EXPECT_EQ(shared.format(), texts.format());
    EXPECT_FALSE(shared.metadata());
    const QueryRowInfo none(std::nullopt, QueryRowInfo::sharedType(QStringLiteral("nil")));
    EXPECT_FALSE(none.value());
    EXPECT_EQ(none.dataType(), "nil");
    EXPECT_FALSE(none.format());
}

TEST(AppendRowsInStretches, KeepsRowOrderOnEveryPath)
{
    // 3 rows by 3 cells are built on the calling thread; 100,000 rows by 3 cells by a few
    // threads, after a row already there (so the first stretch starts inside a block).
    for (const qint64 rowCount : {qint64(0), qint64(3), qint64(100000)}) {
        QList<QueryColumnInfo> columns;
        for (int c = 0; c < 3; ++c)
            columns.append({names.at(c), QStringLiteral("x"), std::nullopt, c});
        QueryResult result(columns);
        // This earlier row has a cell for "a" only, so the checks below can tell a missing cell
        // from one that was filled by mistake.
        result.appendRow(QueryRowCells{{QStringLiteral("a"), QueryRowInfo(DatabaseValue::makeInt(-1), QStringLiteral("x"))}});
        std::array<quint8, 3> types{};
        // The indexes are taken before any stretch starts, so the callback only reads them.
        for (int c = 0; c < 3; ++c)
            types[size_t(c)] = result.cellTypeIndex(c, QueryRowInfo::sharedType(QStringLiteral("x")));
        // Each call fills the rows from first up to, but not including, last, counted from the
        // first new row and not from the start of the result. Calls may overlap in time, so the
        // callback writes only through the writer it is given. Cell c of row r holds 3r + c, which
        // makes a misplaced row visible: row 2, column 1 must hold 7.
        result.appendRowsInStretches(rowCount, [&](qint64 first, qint64 last, QueryCellWriter &writer) {
            for (qint64 r = first; r < last; ++r) {
                for (int c = 0; c < 3; ++c)
                    writer.writeInteger(r, c, DatabaseValue::Kind::Int, r * 3 + c, types[size_t(c)]);
            }
        });
        ASSERT_EQ(result.rows().size(), rowCount + 1);
        ASSERT_EQ(result.rawRows().size(), rowCount + 1);
        EXPECT_EQ(result.rows().first().value(QStringLiteral("a"))->value(), DatabaseValue::makeInt(-1));
        EXPECT_EQ(result.rows().first().size(), 1);
        for (qint64 r = 0; r < rowCount; ++r) {
            // New row r sits at r + 1, behind the row that was already there.
            const QueryRowMap row = result.rows().at(r + 1);
            ASSERT_EQ(row.size(), 3);
            EXPECT_EQ(row.find(QStringLiteral("c"))->value(), DatabaseValue::makeInt(r * 3 + 2)) << r;
            EXPECT_EQ(row.find(QStringLiteral("a"))->dataType(), "x");
            EXPECT_EQ(*result.rawRows().at(r + 1).find(QStringLiteral("b")), DatabaseValue::makeInt(r * 3 + 1)) << r;
        }
    }
}

TEST(AppendRowsInStretches, RethrowsAFailedStretchAndAppendsNothing)
{
    // 100,000 rows by 10 columns are built by a few threads; 100,000 by 1 on the calling thread.
    for (const int columnCount : {10, 1}) {
        QList<QueryColumnInfo> columns;
        for (int c = 0; c < columnCount; ++c)
            columns.append({QStringLiteral("c%1").arg(c), QStringLiteral("x"), std::nullopt, c});
        QueryResult result(columns);
        const auto failLate = [](qint64, qint64 last, QueryCellWriter &) {
            // Only the stretch that ends at the last row throws; the others return normally, so a
            // failure in one of several must still reach the caller.
            if (last == 100000)
                throw std::runtime_error("stretch failed");
        };
        EXPECT_THROW(result.appendRowsInStretches(100000, failLate), std::runtime_error);
        EXPECT_EQ(result.rowCount(), 0);
    }
}

namespace {

// A result with one row already in it and two columns, "a" numbers and "b" texts.
struct AppendTarget {
    QueryResult result{QList<QueryColumnInfo>{{QStringLiteral("a"), QStringLiteral("x"), std::nullopt, 0},
                                              {QStringLiteral("b"), QStringLiteral("x"), std::nullopt, 1}}};
    // Used by write for both columns, which relies on each having "x" as its one registered type.
    quint8 type = 0;
    AppendTarget()
    {
        result.appendRow(QueryRowCells{{QStringLiteral("a"), QueryRowInfo(DatabaseValue::makeInt(-1), QStringLiteral("x"))}});
        type = result.cellTypeIndex(0, QueryRowInfo::sharedType(QStringLiteral("x")));
        result.cellTypeIndex(1, QueryRowInfo::sharedType(QStringLiteral("x")));
    }
    void write(QueryRowAppender &appender, qint64 n)
    {
        // Opens the next row and gives the number under which the writer must fill its cells.
        const qint64 row = appender.startRow();
        appender.writer().writeInteger(row, 0, DatabaseValue::Kind::Int, n, type);
        // This buffer lives only until write returns, while the tests compare the texts after all
        // rows are in.
        const std::string text = "row " + std::to_string(n);
        appender.writer().writeText(row, 1, DatabaseValue::Kind::String, text.data(), text.size(), type);
    }
};

} // namespace

TEST(QueryRowAppender, KeepsEveryRowInOrderAcrossBlocks)
{
    // Row counts around a block's edge, under and over the rows expected (and none expected).
    const struct {
        // The expected count is an estimate and not a limit: 4097 rows arrive where 100 were
        // expected, and 9000 where none were. A block ends at 4096 rows, hence the cases one
        // below, at and one above it.
        qint64 rows;
        qint64 expected;
    } cases[] = {{0, 10}, {1, 0}, {4095, 4095}, {4096, 4096}, {4097, 100}, {9000, 20000}, {9000, 0}};
    for (const auto &c : cases) {
        AppendTarget target;
        QueryRowAppender appender(target.result, c.expected);
        for (qint64 n = 0; n < c.rows; ++n)
            target.write(appender, n);
        // Counts the rows started through this appender, without the one already in the result.
        EXPECT_EQ(appender.rowCount(), c.rows);
        // Until this call the result does not have the new rows.
        appender.finish();
        const QueryResult &result = target.result;
        ASSERT_EQ(result.rowCount(), c.rows + 1) << c.rows;
        EXPECT_EQ(result.value(0, 0), DatabaseValue::makeInt(-1));
        EXPECT_FALSE(result.cell(0, 1)) << "the row that was there gained a cell";
        for (qint64 n = 0; n < c.rows; ++n) {
            ASSERT_EQ(result.value(n + 1, 0), DatabaseValue::makeInt(n)) << c.rows << " row " << n;
            ASSERT_EQ(result.value(n + 1, 1), DatabaseValue::makeString(QStringLiteral("row %1").arg(n))) << n;
        }
    }
}

TEST(QueryRowAppender, AReadThatFailsHalfwayLeavesTheResultAsItWas)
{
    // Fails before any row, after one, just before and just after a block's worth of 4096, and
    // well into later blocks.
    for (const qint64 failingRow : {qint64(0), qint64(1), qint64(4095), qint64(4096), qint64(10000)}) {
        AppendTarget target;
        const auto read = [&] {
            // The appender lives inside the lambda, so the exception destroys it before finish is
            // ever called.
            QueryRowAppender appender(target.result, 20000);
            // No end condition: the throw is the only way out of the loop.
            for (qint64 n = 0;; ++n) {
                if (n == failingRow)
                    throw std::runtime_error("row does not decode");
                target.write(appender, n);
            }
        };
        EXPECT_THROW(read(), std::runtime_error);
        ASSERT_EQ(target.result.rowCount(), 1) << failingRow;
        EXPECT_EQ(target.result.value(0, 0), DatabaseValue::makeInt(-1));
        // The result takes further rows as before.
        target.result.appendRow(QueryRowCells{{QStringLiteral("b"), QueryRowInfo(DatabaseValue::makeString("z"), QStringLiteral("x"))}});
        EXPECT_EQ(target.result.rowCount(), 2);
        EXPECT_EQ(target.result.value(1, 1), DatabaseValue::makeString("z")) << failingRow;
    }
}
