/*
 * Drives cell editing through a real table widget and checks what reaches the modification
 * tracker. The fixture puts a DataGridController in a shown, active window; the tests then send
 * keys, move focus, open cells or replace the page, and read the result from the pending edits,
 * the open editor or the posted notifications. Events are processed after each simulated key, so
 * the checks see the grid at rest. Counting the tracker's change signals tells one commit from two
 * that leave the same text.
 */
#include "GridTestSupport.h"
#include "support/QStringPrinting.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/EnumCellView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/GridPendingEdits.h"
#include "ui/grid/QueryResultTableModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace grid_test;

namespace {

// A focused editable grid over three rows (id, name, note) with the tab's tracker.
class GridEditingTest : public testing::Test {
protected:
    // The order matters: the views must exist before they are placed in the window, and the window
    // must be shown and active before the table can take keyboard focus. Events are processed in
    // between so that activation has happened by the time setFocus is called.
    void SetUp() override
    {
        DataGridController::Options options;
        options.modificationTracker = &tracker;
        // Adds rows below the three real ones, so the tests can check that neither arrows nor
        // Return go into them.
        options.showPaddingRows = true;
        page = numbered(3, {"note"});
        coordinator = std::make_unique<DataGridController>(
            page, std::nullopt, "users", QString(), DataGridController::Callbacks{}, nullptr, options, notifications);
        coordinator->setupScrollView();
        coordinator->setupTableView();
        window.resize(700, 300);
        coordinator->containerView()->setParent(&window);
        coordinator->containerView()->resize(700, 300);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        settleGrid();
        table()->setFocus();
    }
    // Releases the controller while the window, tracker and notification center it was given still
    // exist.
    void TearDown() override
    {
        coordinator.reset();
    }

    CustomTableView *table() const { return coordinator->tableView(); }
    // Look the field up again after each step that may close or open an editor, since the pointer
    // belongs to the editor of that moment. It is null while there is no editor.
    QLineEdit *field() const { return coordinator->cellEditor() ? coordinator->cellEditor()->textField() : nullptr; }
    bool editing() const { return coordinator->cellEditor() && coordinator->cellEditor()->isEditing(); }
    std::optional<QString> pending(int row, const QString &column) const
    {
        const auto cell = coordinator->pendingEdits().cell(row, column);
        return cell ? cell->newValue : std::optional<QString>(QStringLiteral("<none>"));
    }
    // Sends the events straight to the target, so the key arrives there whichever widget has the
    // focus.
    void key(QWidget *target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        QApplication::sendEvent(target, &release);
        settleGrid();
    }
    // Collects the notifications of one name that are posted while the action runs. The slot
    // writes to a local list by reference, so it must be disconnected before the function returns.
    QList<QString> posted(const QString &name, const std::function<void()> &action)
    {
        QList<QString> names;
        auto connection =
            QObject::connect(&notifications, &NotificationCenter::notified, [&](const QString &n, const QVariantMap &) {
                if (n == name)
                    names.append(n);
            });
        action();
        QObject::disconnect(connection);
        return names;
    }

    NotificationCenter notifications;
    QWidget window;
    TableModificationTracker tracker;
    QueryResult page;
    std::unique_ptr<DataGridController> coordinator;
};

TEST_F(GridEditingTest, KeysBecomeRequestsOrMovesOfTheCurrentCell)
{
    EXPECT_TRUE(posted(AppNotification::didRequestCopy, [&] { key(table(), Qt::Key_C, Qt::ControlModifier); }).isEmpty())
        << "Ctrl+C with nothing selected posts nothing";
    EXPECT_EQ(posted(AppNotification::didRequestPaste, [&] { key(table(), Qt::Key_V, Qt::ControlModifier); }).size(), 1);
    EXPECT_EQ(posted(AppNotification::didRequestDelete, [&] { key(table(), Qt::Key_Delete); }).size(), 1)
        << "Delete with nothing selected still asks, with no rows";

    key(table(), Qt::Key_Down);
    EXPECT_EQ(table()->selectedRow(), 0) << "the first arrow selects row 0";
    EXPECT_EQ(table()->storedClickedColumn, 0);
    key(table(), Qt::Key_Up);
    EXPECT_EQ(table()->selectedRow(), 0);
    key(table(), Qt::Key_Down);
    // Three more presses from row 0 give rows 1, 2 and again 2, the last row with data.
    key(table(), Qt::Key_Down);
    key(table(), Qt::Key_Down);
    EXPECT_EQ(table()->selectedRow(), 2) << "padding rows are never entered";
    key(table(), Qt::Key_Left);
    EXPECT_EQ(table()->storedClickedColumn, 0);
    // From column 0 three presses give 1, 2 and again 2, since the page has the columns id, name
    // and note.
    key(table(), Qt::Key_Right);
    key(table(), Qt::Key_Right);
    key(table(), Qt::Key_Right);
    EXPECT_EQ(table()->storedClickedColumn, 2);
    EXPECT_EQ(posted(AppNotification::didRequestCopy, [&] { key(table(), Qt::Key_C, Qt::ControlModifier); }).size(), 1);
    EXPECT_EQ(posted(AppNotification::cellQuickLookRequested,
                     [&] { key(table(), Qt::Key_Return, Qt::ControlModifier); }).size(),
              1);
    key(table(), Qt::Key_Escape);
    EXPECT_EQ(table()->selectedRow(), -1);
    EXPECT_EQ(table()->storedClickedColumn, 2) << "Escape keeps the current column";

    table()->selectCell(1, 1);
    key(table(), Qt::Key_Return);
    ASSERT_TRUE(editing());
    EXPECT_EQ(coordinator->cellEditor()->context()->row, 1);
    EXPECT_EQ(field()->text(), "Row 2");
    EXPECT_EQ(field()->cursorPosition(), 5) << "the caret starts at the end";
}

TEST_F(GridEditingTest, AnEditEndsOnceWhicheverWayItEnds)
{
    // A second commit of the same text would leave the pending value as it is, so the signals are
    // counted as well.
    int commits = 0;
    QObject::connect(&tracker, &TableModificationTracker::changed, [&] { ++commits; });

    // Return commits and moves down; on the last row it commits and opens nothing.
    table()->enterEditMode(1, 1);
    field()->setText("changed");
    key(field(), Qt::Key_Return);
    EXPECT_EQ(pending(1, "name"), "changed");
    ASSERT_TRUE(editing());
    // Return has opened the same column one row down, so field() now gives the field of row 2.
    EXPECT_EQ(coordinator->cellEditor()->context()->row, 2);
    field()->setText("last");
    key(field(), Qt::Key_Return);
    EXPECT_EQ(pending(2, "name"), "last");
    EXPECT_FALSE(editing()) << "Return on the last row does not reach the padding rows";

    // Tab at the last column commits and ends editing.
    table()->enterEditMode(0, 2);
    field()->setText("tabbed");
    key(field(), Qt::Key_Tab);
    EXPECT_EQ(pending(0, "note"), "tabbed");
    EXPECT_FALSE(editing());

    // Escape leaves the tracker untouched.
    const int before = commits;
    table()->enterEditMode(0, 1);
    field()->setText("dropped");
    key(field(), Qt::Key_Escape);
    EXPECT_EQ(commits, before);
    EXPECT_EQ(pending(0, "name"), "<none>");

    // Focus moving elsewhere commits once, though the field's own removal also moves focus.
    table()->enterEditMode(0, 1);
    field()->setText("clicked away");
    // A local child of the window: it is destroyed at the end of the test body and leaves its
    // parent then, before the fixture destroys the window.
    QLineEdit elsewhere(&window);
    elsewhere.show();
    const int beforeClick = commits;
    elsewhere.setFocus();
    settleGrid();
    EXPECT_EQ(pending(0, "name"), "clicked away");
    EXPECT_EQ(commits, beforeClick + 1);

    // Opening a second cell commits the first once, then opens the second.
    table()->enterEditMode(0, 2);
    field()->setText("first");
    // Taken after the typing, so the difference counts just what opening the second cell causes.
    const int beforeSecond = commits;
    table()->enterEditMode(1, 2);
    EXPECT_EQ(pending(0, "note"), "first");
    EXPECT_EQ(commits, beforeSecond + 1);
    EXPECT_EQ(coordinator->cellEditor()->context()->row, 1);
    // The edit on row 1 is still open here and is closed without recording anything.
    coordinator->cellEditor()->cancel();
}

TEST_F(GridEditingTest, CommitsRecordOnlyWhatTheUserTyped)
{
    // Unchanged text records nothing; back to the original resets; emptied records "" not NULL.
    table()->enterEditMode(0, 1);
    key(field(), Qt::Key_Escape);
    table()->enterEditMode(0, 1);
    // Tab commits, unlike the Escape above, so this is the case that shows unchanged text being
    // left out of the tracker.
    key(field(), Qt::Key_Tab);
    EXPECT_EQ(pending(0, "name"), "<none>");
    coordinator->cellEditor()->cancel();

    table()->enterEditMode(0, 1);
    field()->clear();
    key(field(), Qt::Key_Return);
    // The comparison is with an optional holding an empty text; a pending NULL would be nullopt
    // and fail it.
    EXPECT_EQ(pending(0, "name"), QString(""));
    coordinator->cellEditor()->cancel();

    table()->enterEditMode(0, 1);
    field()->setText("Row 1");
    // Escape drops the typed "Row 1", so the pending empty text from before must survive it.
    key(field(), Qt::Key_Escape);
    table()->enterEditMode(0, 1);
    // An editor opens on the pending value, here the empty text, and not on the page's "Row 1".
    EXPECT_EQ(field()->text(), QString(""));
    field()->setText("Row 1");
    key(field(), Qt::Key_Return);
    EXPECT_EQ(pending(0, "name"), "<none>") << "typing the original value back drops the change";
    coordinator->cellEditor()->cancel();
}

TEST_F(GridEditingTest, AnOpenEditLandsOnItsRowWhenANewPageArrives)
{
    // Row 1 holds id 2 in the page the fixture loaded.
    table()->enterEditMode(1, 1);
    field()->setText("typed");
    // A live update puts the rows in another order: row id 2 moves to index 0.
    QueryResult reordered = result({{"id", "integer"}, {"name", "text"}, {"note", "text"}},
                                   {{integer(2), text("Row 2"), text("note2")},
                                    {integer(1), text("Row 1"), text("note1")},
                                    {integer(3), text("Row 3"), text("note3")}});
    coordinator->updateData(reordered, std::nullopt);
    // The new page closed the editor and committed it by the row's identity: the text typed at
    // index 1 is now pending at index 0, where id 2 went, and index 1 has nothing.
    EXPECT_FALSE(editing());
    EXPECT_EQ(pending(0, "name"), "typed");
    EXPECT_EQ(pending(1, "name"), "<none>");

    // The row left the page: nothing is recorded anywhere.
    table()->enterEditMode(2, 1);
    field()->setText("lost");
    // This page has ids 1 and 2, so the row being edited, id 3, has nowhere to take its text.
    coordinator->updateData(numbered(2, {"note"}), std::nullopt);
    EXPECT_FALSE(editing());
    for (int row = 0; row < 2; ++row)
        EXPECT_NE(pending(row, "name"), "lost");
}

TEST_F(GridEditingTest, BinaryCellsAndEnumChoices)
{
    DatabaseSchemaResult schema;
    DatabaseSchemaInfo mood = schemaColumn("mood", "mood");
    // These values are the choices the enum cell offers for the column.
    mood.enumValues = QStringList{"happy", "sad"};
    schema.columns = {schemaColumn("id", "integer"), schemaColumn("blob", "bytea"), mood};
    // The "mood" column holds a listed value, a NULL and an empty text, one for each of the spoken
    // texts below.
    coordinator->updateData(result({{"id", "integer"}, {"blob", "bytea"}, {"mood", "mood"}},
                                   {{integer(1), DatabaseValue::makeData("\x00\xff"), text("happy")},
                                    {integer(2), DatabaseValue::makeData("ab"), std::nullopt},
                                    {integer(3), DatabaseValue::makeData("cd"), text("")}}),
                            schema);
    table()->enterEditMode(0, 1);
    ASSERT_TRUE(editing());
    EXPECT_TRUE(field()->isReadOnly()) << "bytes are looked at, never replaced by their Base64";
    key(field(), Qt::Key_Return);
    EXPECT_EQ(pending(0, "blob"), "<none>");
    coordinator->cellEditor()->cancel();

    EnumCellView cell;
    // Row 1 has a NULL mood, so "(NULL)" stands before the two schema values and is the selected
    // entry.
    ASSERT_TRUE(coordinator->configureEnumCell(1, 2, cell));
    EXPECT_EQ(cell.entries(), (QStringList{"(NULL)", "happy", "sad"}));
    EXPECT_EQ(cell.selectedTitle(), "(NULL)");
    const struct {
        int row;
        const char *spoken;
    } spokenCells[] = {{0, "happy"}, {1, "NULL, no value"}, {2, "empty value"}};
    for (const auto &c : spokenCells)
        EXPECT_EQ(coordinator->model()->index(c.row, 2).data(Qt::AccessibleTextRole).toString(), c.spoken)
            << "row " << c.row << ": a screen reader hears the value, or what a NULL or empty value is";
    EXPECT_EQ(EnumCellView::valueForTitle("(NULL)"), std::nullopt) << "(NULL) is SQL NULL, not the empty text";
    // Without nullability the "(NULL)" entry goes away, and the unlisted "angry" takes the first
    // place.
    cell.isNullable = false;
    cell.selectValue(QStringLiteral("angry"));
    EXPECT_EQ(cell.entries(), (QStringList{"angry", "happy", "sad"})) << "a stored value outside the list is kept";
}

} // namespace
