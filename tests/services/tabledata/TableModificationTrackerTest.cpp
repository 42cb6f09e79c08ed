/*
 * Checks how the modification tracker keeps pending cell edits, new rows and deletion marks, and
 * how its history undoes them. Pending state and history are separate: some calls change one and
 * leave the other as it was, and many expectations pin down exactly that. The fixture gives the
 * tracker a controlled clock, since undo picks the newest entry by time, and a delegate that
 * writes down what undo reports. Later tests add page identities, which let entries move with
 * their rows when the page changes, and the removal of rows that have been saved.
 */
#include "services/tabledata/TableModificationTracker.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Type = RowModificationType;

// A clock that moves one second per history entry unless frozen.
struct TestClock {
    // A fixed start gives the history the same timestamps on each run.
    QDateTime time = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    bool frozen = false;
    QDateTime operator()()
    {
        // The time before the step is returned, so the first call gets the start value itself and
        // the next one a second more.
        const QDateTime now = time;
        if (!frozen)
            time = time.addSecs(1);
        return now;
    }
};

// Implements both undo interfaces in one object, so cell and row undos land in a single list in
// the order they happen.
struct RecordingDelegate : QObject, TableModificationUndoDelegate, RowUndoDelegate {
    QStringList calls;
    void didUndoCellModification(int row, const QString &column, const CellText &value) override
    {
        // A null value is written as "<null>", which keeps it apart from empty text and from the
        // text "NULL".
        calls.append(QStringLiteral("cell %1 %2 %3").arg(row).arg(column, value ? *value : QStringLiteral("<null>")));
    }
    void didUndoRowInsert(int row) override { calls.append(QStringLiteral("insert %1").arg(row)); }
    void didUndoRowDelete(int row) override { calls.append(QStringLiteral("delete %1").arg(row)); }
};

class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Passed by reference: a copy inside the tracker would not notice when a test sets
        // clock.frozen later.
        tracker.setClock(std::ref(clock));
        tracker.setUndoDelegate(&delegate);
        tracker.setRowUndoDelegate(&delegate);
    }
    // The pending text of a cell, "-" when there is none.
    QString pending(int row, const QString &column) const
    {
        // Three outcomes stay distinct: "-" for no pending edit, "<null>" for a pending SQL NULL,
        // and the text itself, which may be empty.
        const CellModification *cell = tracker.cellModification(row, column);
        if (!cell)
            return QStringLiteral("-");
        return cell->newValue ? *cell->newValue : QStringLiteral("<null>");
    }
    // Builds the row identities of a page in display order; a negative number stands for a row
    // without one.
    static QList<std::optional<DatabaseRecordID>> ids(const QList<int> &values)
    {
        QList<std::optional<DatabaseRecordID>> list;
        for (int value : values)
            list.append(value < 0 ? std::nullopt
                                  : std::optional(DatabaseRecordID{QStringLiteral("id"), DatabaseValue::makeInt(value)}));
        return list;
    }

    TestClock clock;
    RecordingDelegate delegate;
    // Declared last and so destroyed first, while the clock and the delegate it refers to still
    // exist.
    TableModificationTracker tracker;
};

// Each step acts on the tracker; the expectation after it is the pending text of row 0's
// "name" and the tracker's counts.
struct UndoStep {
    // Printed when an expectation fails, to tell which step of the story broke.
    const char *what;
    std::function<void(TableModificationTracker &)> act;
    QString pendingName;
    int modifiedRowCount;
    int deletedRowCount;
};

TEST_F(TrackerTest, UndoStoriesWalkBackThroughTheHistory)
{
    // The steps share one tracker, so each starts from the state the one before left, and their
    // order matters. After the two text undos the history still holds the change from A to NULL.
    // Clearing updates removes the pending edit but not that entry, which is why the following
    // undo makes NULL pending again instead of bringing back A. A deletion mark leaves the row's
    // cell edit in place, so clearing the mark uncovers it.
    const std::vector<UndoStep> steps = {
        {"edit A to B", [](auto &t) { t.trackCellModification(0, "name", QString("B"), QString("A"), "text"); }, "B", 1, 0},
        {"edit B to C, A given as before", [](auto &t) { t.trackCellModification(0, "name", QString("C"), QString("A"), "text"); }, "C", 1, 0},
        {"undo: back to B", [](auto &t) { EXPECT_TRUE(t.undo()); }, "B", 1, 0},
        {"undo: back to A, entry gone", [](auto &t) { EXPECT_TRUE(t.undo()); }, "-", 0, 0},
        {"nothing left", [](auto &t) { EXPECT_FALSE(t.undo()); }, "-", 0, 0},
        {"edit to SQL NULL", [](auto &t) { t.trackCellModification(0, "name", std::nullopt, QString("A"), "text"); }, "<null>", 1, 0},
        {"edit to the text NULL", [](auto &t) { t.trackCellModification(0, "name", QString("NULL"), QString("A"), "text"); }, "NULL", 1, 0},
        {"edit to empty text", [](auto &t) { t.trackCellModification(0, "name", QString(""), QString("A"), "text"); }, "", 1, 0},
        {"undo: the text NULL", [](auto &t) { t.undo(); }, "NULL", 1, 0},
        {"undo: SQL NULL", [](auto &t) { t.undo(); }, "<null>", 1, 0},
        {"mark deleted", [](auto &t) { t.trackRowDeletion(0); }, "<null>", 1, 1},
        {"clear deletions: an update again", [](auto &t) { t.clearModifications({Type::delete_}); }, "<null>", 1, 0},
        {"clear updates", [](auto &t) { t.clearModifications({Type::update}); }, "-", 0, 0},
        {"undo the clear: NULL pending again", [](auto &t) { t.undo(); }, "<null>", 1, 0},
        {"clear with no kinds changes nothing", [](auto &t) { t.clearModifications({}); }, "<null>", 1, 0},
    };
    for (const UndoStep &step : steps) {
        step.act(tracker);
        EXPECT_EQ(pending(0, "name"), step.pendingName) << step.what;
        EXPECT_EQ(tracker.modifiedRowCount(), step.modifiedRowCount) << step.what;
        EXPECT_EQ(tracker.deletedRowCount(), step.deletedRowCount) << step.what;
    }
    // The delegate is told the value the cell returns to, not the one undone: the first undo takes
    // C back and reports B.
    EXPECT_EQ(delegate.calls.first(), "cell 0 name B");
    EXPECT_EQ(delegate.calls.last(), "cell 0 name <null>");
}

TEST_F(TrackerTest, EqualTimestampsUndoTheRowFirstAndTheEarlierEntryIsTheOriginal)
{
    // Both changes now carry the same timestamp, so time alone cannot decide which of them undo
    // takes first.
    clock.frozen = true;
    tracker.trackCellModification(0, "name", QString("B"), QString("A"), "text");
    tracker.trackRowInsert(5, {{"name", QString("new")}});
    EXPECT_TRUE(tracker.undo());
    EXPECT_EQ(delegate.calls, QStringList{"insert 5"});
    EXPECT_EQ(tracker.rowModification(5), nullptr);
    // The cell edit is untouched: one undo takes back one change, even when two share a time.
    EXPECT_EQ(pending(0, "name"), "B");

    // Two entries of one cell at the same time: the one earlier in the list gives the original.
    tracker.trackCellModification(0, "name", QString("C"), QString("B"), "text");
    // The history holds A to B, then B to C. Taking back C leaves B pending, because A from the
    // earlier entry still counts as the original.
    EXPECT_TRUE(tracker.undo());
    EXPECT_EQ(pending(0, "name"), "B");
    EXPECT_TRUE(tracker.undo());
    // B is taken back to A, the original, so nothing is left pending.
    EXPECT_EQ(pending(0, "name"), "-");
}

TEST_F(TrackerTest, EditsEqualToTheOriginalAndResetsRecordWhatTheyShould)
{
    // Equal to the value before editing: no entry, but one history entry that undo replays.
    tracker.trackCellModification(2, "name", QString("X"), QString("X"), "text");
    EXPECT_EQ(tracker.rowModification(2), nullptr);
    // The history grows although no row entry exists, so its size cannot be read as the number of
    // pending edits.
    EXPECT_EQ(tracker.modificationHistory().size(), 1);
    tracker.resetCell(3, "name"); // never edited
    EXPECT_EQ(tracker.modificationHistory().size(), 1);
    // With no pending edit to step back from, undo puts the recorded X in as a pending value.
    EXPECT_TRUE(tracker.undo());
    ASSERT_NE(tracker.cellModification(2, "name"), nullptr);
    // The entry made by that undo has empty text as its original, not the X given when the edit
    // was tracked.
    EXPECT_EQ(tracker.cellModification(2, "name")->originalValue, CellText(QString()));
    EXPECT_EQ(pending(2, "name"), "X");

    tracker.trackCellModification(1, "name", QString("B"), QString("A"), "text");
    tracker.trackCellModification(1, "name", QString("B"), QString("Z"), "varchar"); // already pending
    // The undo above emptied the history and the first B added one entry. Repeating B adds none,
    // but it does replace the stored original and data type, as the next two checks show.
    EXPECT_EQ(tracker.modificationHistory().size(), 1);
    EXPECT_EQ(tracker.cellModification(1, "name")->originalValue, CellText("Z"));
    EXPECT_EQ(tracker.cellModification(1, "name")->dataType, "varchar");
    tracker.resetCell(1, "name");
    // The row entry goes together with its last cell, so a row without changes is not left behind.
    EXPECT_EQ(tracker.rowModification(1), nullptr);
}

TEST_F(TrackerTest, DeletionMarksToggleAndCountAsTheGridShowsThem)
{
    tracker.trackRowDeletion(4);
    EXPECT_TRUE(tracker.isRowDeleted(4));
    // The same call sets and removes the mark; a row that had no other change then loses its entry
    // altogether.
    tracker.trackRowDeletion(4);
    EXPECT_FALSE(tracker.isRowDeleted(4));
    EXPECT_EQ(tracker.modifiedRowCount(), 0);
    EXPECT_TRUE(tracker.modifiedRows().isEmpty());
    EXPECT_FALSE(tracker.hasDeletedRows());

    tracker.trackRowInsert(7, {{"name", QString("n")}});
    tracker.trackRowDeletion(7);
    // A new row marked as deleted is no longer counted as modified, yet its entry stays in
    // modifiedRows() and it counts as deleted.
    EXPECT_EQ(tracker.modifiedRowCount(), 0);
    EXPECT_EQ(tracker.modifiedRows().size(), 1);
    EXPECT_EQ(tracker.deletedRowCount(), 1);
    // A new row unmarked is a new row again, never an update of a row that does not exist.
    tracker.trackRowDeletion(7);
    EXPECT_TRUE(tracker.isRowInserted(7));
}

TEST_F(TrackerTest, ReconcileDropsOnlyCellsTheLivePageNowHolds)
{
    // Four edits, one per outcome: a value the page now holds, a value that differs from it, NULL
    // against NULL, and a row outside the page.
    tracker.trackCellModification(0, "name", QString("same"), QString("old"), "text");
    tracker.trackCellModification(0, "note", QString("mine"), QString("old"), "text");
    tracker.trackCellModification(1, "name", std::nullopt, QString("old"), "text");
    tracker.trackCellModification(9, "name", QString(""), QString("old"), "text");
    // The page has rows 0 and 1 only, so row 9 is named in the changed set below but has no data
    // to compare with.
    QueryResult rows({{"name", "text", std::nullopt, 0}, {"note", "text", std::nullopt, 1}});
    QueryRowCells first;
    first.insert("name", QueryRowInfo(DatabaseValue::makeString("same"), "text"));
    first.insert("note", QueryRowInfo(DatabaseValue::makeString("theirs"), "text"));
    rows.appendRow(first);
    QueryRowCells second;
    second.insert("name", QueryRowInfo(DatabaseValue::makeNull(), "text"));
    rows.appendRow(second);
    // Maps a row index to the columns that changed in it.
    const QHash<int, QSet<QString>> changed{{0, {"name", "note"}}, {1, {"name"}}, {9, {"name"}}};
    tracker.reconcileWithUpdatedRows(changed, rows);
    EXPECT_EQ(pending(0, "name"), "-");
    // The page says "theirs" and the edit says "mine", so the user's text wins and stays pending.
    EXPECT_EQ(pending(0, "note"), "mine");
    EXPECT_EQ(tracker.rowModification(1), nullptr) << "NULL on both sides";
    EXPECT_EQ(pending(9, "name"), "") << "a row the page lacks says nothing";
    // Dropping a pending cell leaves the history alone: all four edits are still recorded.
    EXPECT_EQ(tracker.modificationHistory().size(), 4);
}

TEST_F(TrackerTest, EntriesFollowTheirRowsToANewPage)
{
    // Rows 0, 1 and 2 get the ids 10, 20 and 30. These identities let an entry find its row again
    // on another page.
    tracker.setPage(ids({10, 20, 30}));
    tracker.trackCellModification(0, "name", QString("ten"), QString("a"), "text");
    tracker.trackRowDeletion(2);
    tracker.trackCellModification(1, "name", QString("twenty"), QString("b"), "text");
    // The page ends at row 2, so the first new row takes index 3.
    tracker.trackRowInsert(3, {{"name", QString("new")}});
    EXPECT_TRUE(tracker.isRowInserted(3));

    // Re-sorted, with row 10 gone from the page and a new one in.
    tracker.setPage(ids({30, 40, 20, 50}));
    // Id 30 moved from row 2 to row 0 and took its mark along; id 20 moved from row 1 to row 2
    // with its edit.
    EXPECT_TRUE(tracker.isRowDeleted(0));
    EXPECT_EQ(pending(2, "name"), "twenty");
    EXPECT_TRUE(tracker.isRowInserted(4)) << "new rows stay after the page";
    EXPECT_EQ(tracker.offPageModifications().size(), 1);
    // Counted are the edits of rows 10 and 20 and the new row, which makes three. Row 30 has only
    // a deletion mark and is not part of this count.
    EXPECT_EQ(tracker.modifiedRowCount(), 3) << "the row off the page stays counted";
    // Undo follows the rows too: the newest cell change was row 20's.
    tracker.trackRowDeletion(4); // toggle, no history
    // Marking and unmarking the new row leaves no history, so its insert is still the newest
    // change for the undo that follows.
    tracker.trackRowDeletion(4);
    EXPECT_TRUE(tracker.undo()); // the insert, newest
    EXPECT_EQ(tracker.rowModification(4), nullptr);
    // Row 20 was edited after row 10, so its edit goes first, found at row 2 where the new page
    // put it.
    EXPECT_TRUE(tracker.undo());
    EXPECT_EQ(pending(2, "name"), "-");
    EXPECT_TRUE(tracker.undo()); // row 10's edit, off the page
    EXPECT_TRUE(tracker.offPageModifications().isEmpty());

    // Identities met twice name no row: their edits stay pending, unplaced.
    tracker.trackCellModification(1, "name", QString("x"), QString("y"), "text");
    tracker.setPage(ids({40, 40}));
    // Id 40 stands at both rows, so placing the edit on either would be a guess; neither row gets
    // it.
    EXPECT_EQ(tracker.rowModification(0), nullptr);
    EXPECT_EQ(tracker.rowModification(1), nullptr);
    EXPECT_EQ(tracker.offPageModifications().size(), 2) << "row 30's mark and the edit";
    // Only the edit counts here, as row 30 again has no more than its mark.
    EXPECT_EQ(tracker.modifiedRowCount(), 1);
}

TEST_F(TrackerTest, RemovingANewRowMovesLaterRowsAndTheirHistoryUp)
{
    tracker.setPage(ids({1, 2}));
    // Three new rows after a page of two: x, y and z sit at 2, 3 and 4.
    tracker.trackRowInserts(2, {{{"name", QString("x")}}, {{"name", QString("y")}}, {{"name", QString("z")}}});
    tracker.trackCellModification(4, "name", QString("z2"), QString("z"), "text");
    // Takes y out, which moves z from 4 to 3. The pending cells and the history have to shift
    // together, or a later undo would act on the wrong row.
    tracker.removeRowModification(3);
    ASSERT_EQ(tracker.newRows().size(), 2);
    EXPECT_EQ(pending(3, "name"), "z2");
    // The index is also kept inside the cell entry, and it must agree with that of its row.
    EXPECT_EQ(tracker.rowModification(3)->cell("name")->rowIndex, 3);
    EXPECT_TRUE(tracker.undo());
    EXPECT_EQ(delegate.calls, QStringList{"cell 3 name z"});
    EXPECT_EQ(pending(3, "name"), "z") << "a new row stays when its cell is undone";
    // Each row of the batch has its own history entry, so this undo removes z alone and x remains.
    EXPECT_TRUE(tracker.undo());
    EXPECT_EQ(delegate.calls.last(), "insert 3");
    EXPECT_EQ(tracker.newRows().size(), 1);

    // Discarding inserts takes the new rows and their history; stored edits stay.
    tracker.trackCellModification(0, "name", QString("k"), QString("a"), "text");
    tracker.clearModifications({Type::insert});
    EXPECT_TRUE(tracker.newRows().isEmpty());
    EXPECT_EQ(pending(0, "name"), "k");
}

TEST_F(TrackerTest, SavedRowsLeaveButLaterEditsStay)
{
    tracker.setPage(ids({1, 2}));
    tracker.trackCellModification(0, "name", QString("saved"), QString("a"), "text");
    tracker.trackCellModification(1, "name", QString("b2"), QString("b"), "text");
    tracker.trackRowInserts(2, {{{"name", QString("x")}}, {{"name", QString("y")}}});
    // A snapshot of what is pending at save time. This local hides the helper of the same name,
    // hence this->pending() below.
    const QList<RowModification> pending = tracker.modifiedRows();
    QList<RowModification> written;
    // Rows 0 and 2 play the part of those written; the edit of row 1 and the new row y at index 3
    // do not.
    for (const RowModification &row : pending)
        if (row.rowIndex == 0 || row.rowIndex == 2)
            written.append(row);
    // Made after the snapshot, so the saved copy of row 0 knows nothing of the "note" cell.
    tracker.trackCellModification(0, "note", QString("later"), QString(), "text");
    // Removal goes by the cells in the snapshot, not by whole stored rows: "name" of row 0 leaves
    // and "note" stays.
    tracker.removeSavedRows(written);
    EXPECT_EQ(this->pending(0, "name"), "-");
    EXPECT_EQ(this->pending(0, "note"), "later");
    EXPECT_EQ(this->pending(1, "name"), "b2");
    ASSERT_EQ(tracker.newRows().size(), 1);
    // The saved new row x has left index 2, so y moves up from 3 into its place.
    EXPECT_EQ(tracker.newRows().first().rowIndex, 2);
    EXPECT_EQ(this->pending(2, "name"), "y");
}

TEST_F(TrackerTest, LookupsStayConstantWithManyPendingEdits)
{
    // One edit for each of rows 0 to 9,999, which makes 9,999 the last hit and 10,000 the first
    // miss. No page is set, so tracking works on bare row numbers.
    for (int row = 0; row < 10'000; ++row)
        tracker.trackCellModification(row, "name", QString::number(row), QString(), "text");
    EXPECT_EQ(tracker.modifiedRowCount(), 10'000);
    EXPECT_EQ(pending(9'999, "name"), "9999");
    EXPECT_EQ(tracker.cellModification(10'000, "name"), nullptr);
}

} // namespace
