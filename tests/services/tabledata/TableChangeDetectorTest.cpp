/*
 * Checks how a freshly read page is compared with the one on show. The detector keeps the hash of
 * the last result: an equal hash means a repeat that need not be applied, and otherwise the rows
 * are matched by key and the differing fields listed per row. The tests build small results by
 * hand and check the decision, the marked fields and the stored hash.
 */
#include "services/tabledata/TableChangeDetector.h"

#include <gtest/gtest.h>

namespace {

// Rows from "id:name" texts; an id of "-" leaves "_id" out, a name of "~" has the field without a value.
QueryResult rows(const QStringList &texts)
{
    // Both columns are declared even if a row leaves out _id, so the results differ in their cells
    // and not in their columns.
    QueryResult result({{"_id", "text", std::nullopt, 0}, {"name", "text", std::nullopt, 1}});
    for (const QString &text : texts) {
        const QStringList parts = text.split(':');
        QueryRowCells row;
        if (parts[0] != "-")
            row.insert("_id", QueryRowInfo(DatabaseValue::makeString(parts[0]), "text"));
        row.insert("name", parts[1] == "~" ? QueryRowInfo(std::nullopt, "text") : QueryRowInfo(DatabaseValue::makeString(parts[1]), "text"));
        result.appendRow(row);
    }
    // The total equals the rows given, so adding a row changes the total as well as the cells.
    result.totalCount = result.rowCount();
    return result;
}

TEST(TableChangeDetector, FindsTheChangedRowsAndFieldsOrDropsARepeat)
{
    // The key decides what counts as a change. With ids, swapping 1:a and 2:b still finds the same
    // names under each id, so the page is applied but nothing is marked. Without ids, row 0 goes
    // from a to b and row 1 from b to a, so both are marked. The row numbers in changed start at
    // 0.
    const struct {
        const char *what;
        QStringList before;
        QStringList after;
        bool apply;
        QHash<int, QSet<QString>> changed;
    } cases[] = {
        {"same rows", {"1:a", "2:b"}, {"1:a", "2:b"}, false, {}},
        {"one cell", {"1:a", "2:b"}, {"1:a", "2:B"}, true, {{1, {"name"}}}},
        {"reordered with ids", {"1:a", "2:b"}, {"2:b", "1:a"}, true, {}},
        {"reordered by position", {"-:a", "-:b"}, {"-:b", "-:a"}, true, {{0, {"name"}}, {1, {"name"}}}},
        {"a value gone", {"1:a"}, {"1:~"}, true, {{0, {"name"}}}},
        {"a row added", {"1:a", "2:b"}, {"1:a", "2:b", "3:c"}, true, {}},
        {"kept row changed, new row not marked", {"1:a", "2:b"}, {"1:x", "2:b", "3:c"}, true, {{0, {"name"}}}},
    };
    for (const auto &c : cases) {
        TableChangeDetector detector;
        const QueryResult before = rows(c.before);
        const QueryResult after = rows(c.after);
        // Stands for the earlier load. Without it the detector would have no hash to recognise the
        // unchanged rows by.
        detector.setLastHash(TableChangeDetector::hashRows(before.totalCount, before));
        // There are two entry points: one for pages of equal length and one for a row count that
        // changed, where a new row has no counterpart and stays unmarked.
        const TableChangeDetector::Changes changes = before.rowCount() == after.rowCount()
            ? detector.detectChanges(before, after.totalCount, after)
            : detector.detectChangesAcrossRowCounts(before, after.totalCount, after);
        EXPECT_EQ(changes.shouldApply, c.apply) << c.what;
        EXPECT_EQ(changes.changedFields, c.changed) << c.what;
        // The stored hash must match the new rows after either call, so that the next comparison
        // starts from what was read last.
        EXPECT_EQ(detector.lastHash(), TableChangeDetector::hashRows(after.totalCount, after)) << c.what;
    }
}

TEST(TableChangeDetector, KeysRowsAndDelimitsThemInTheHash)
{
    QueryResult keyed({{"_id", "int", std::nullopt, 0}});
    QueryRowCells row;
    row.insert("_id", QueryRowInfo(DatabaseValue::makeInt(7), "int"));
    keyed.appendRow(row);
    row.insert("_id", QueryRowInfo(DatabaseValue::makeDouble(7.5), "double"));
    keyed.appendRow(row);
    // An integer _id becomes the key as text. The double 7.5 is not used as a key, and row 1 falls
    // back to its position.
    EXPECT_EQ(TableChangeDetector::rowKey(keyed, 0), "7");
    EXPECT_EQ(TableChangeDetector::rowKey(keyed, 1), "index_1");

    // The same cells in one row or in two are different results.
    QueryResult one({{"a", "text", std::nullopt, 0}, {"b", "text", std::nullopt, 1}});
    QueryRowCells both;
    both.insert("a", QueryRowInfo(DatabaseValue::makeString("x"), "text"));
    both.insert("b", QueryRowInfo(DatabaseValue::makeString("y"), "text"));
    one.appendRow(both);
    QueryResult two({{"a", "text", std::nullopt, 0}, {"b", "text", std::nullopt, 1}});
    QueryRowCells first, second;
    first.insert("a", QueryRowInfo(DatabaseValue::makeString("x"), "text"));
    second.insert("b", QueryRowInfo(DatabaseValue::makeString("y"), "text"));
    two.appendRow(first);
    two.appendRow(second);
    // The total is 1 in both calls, so the difference can come only from where one row ends and
    // the next begins.
    EXPECT_NE(TableChangeDetector::hashRows(1, one), TableChangeDetector::hashRows(1, two));
    // The same rows with another total also differ: a table that grew beyond the page shown is a
    // change too.
    EXPECT_NE(TableChangeDetector::hashRows(1, one), TableChangeDetector::hashRows(2, one));

    // Without a previous result every row counts as changed, or none across row counts.
    TableChangeDetector detector;
    EXPECT_EQ(detector.detectChanges(std::nullopt, 1, one).changedFields.value(0), (QSet<QString>{"a", "b"}));
    TableChangeDetector other;
    EXPECT_TRUE(other.detectChangesAcrossRowCounts(std::nullopt, 2, two).changedFields.isEmpty());
}

} // namespace
