/*
 * Sends key strokes and clicks to the in-place cell editors of a schema grid and checks which
 * edits reach the modification tracker. Grid puts a table view, a test model and the delegates of
 * its text, check box and type cells over one tracker, from which pendingEdit reads a committed
 * edit back. The text cells keep the current editor in a slot shared by separate grids, so the
 * tests wait on that slot to learn that an edit ended. Closings and hand-overs can take effect
 * later, which is why the event loop has to run between steps.
 */
#include "SchemaCellTestModel.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "platform/NotificationCenter.h"
#include "ui/schema/SchemaCheckboxCellDelegate.h"
#include "ui/schema/SchemaDropdownCellDelegate.h"
#include "ui/schema/SchemaEditableCellDelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keys as the keyboard sends them: the shortcut check first, then press and release.
void keyStroke(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {})
{
    // Events go straight to the target, so the application's shortcut map plays no part. The press
    // may end an edit and the release still goes to the same object, so an editor that closes on a
    // key has to stay alive until later.
    QKeyEvent shortcut(QEvent::ShortcutOverride, key, modifiers, text);
    QApplication::sendEvent(target, &shortcut);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void keyStrokes(QWidget *target, const QString &text)
{
    // With key code 0, the character reaches the field through the event's text alone.
    for (const QChar c : text)
        keyStroke(target, 0, Qt::NoModifier, QString(c));
}

void leftClick(QWidget *target, const QPoint &at)
{
    // The buttons argument gives the state after the event: left is down after the press, nothing
    // after the release. The position is in the target's coordinates, so for a cell the target is
    // the viewport, which visualRect refers to.
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// A neighbour cell takes the edit over on a short timer; this long, it would have.
void runNeighbourHandOver()
{
    runTimersStartedWithin(30);
}

// A columns grid over the test model with the cells' delegates, shown and focused.
struct Grid {
    // In the default set row 0 is the column id and row 1 is email; the tests address them by
    // these numbers.
    explicit Grid(QList<DatabaseSchemaInfo> rows = {testColumn(1, "id", "int4"), testColumn(2, "email", "varchar")})
        : model(std::move(rows), &tracker)
    {
        view.setModel(&model);
        // A view does not take ownership of its delegates, so they get the view as their parent
        // and are deleted with it.
        view.setItemDelegateForColumn(SchemaCellTestModel::name,
                                      new SchemaEditableCellDelegate(&tracker, notifications, &view));
        view.setItemDelegateForColumn(SchemaCellTestModel::defaultValue,
                                      new SchemaEditableCellDelegate(&tracker, notifications, &view));
        view.setItemDelegateForColumn(SchemaCellTestModel::type, new SchemaDropdownCellDelegate(&tracker, &view));
        view.setItemDelegateForColumn(SchemaCellTestModel::nullable, new SchemaCheckboxCellDelegate(&tracker, &view));
        view.resize(520, 160);
        view.show();
        // A widget gets the focus only in an active window, and the Escape test checks that the
        // grid has it back.
        QApplication::setActiveWindow(&view);
        view.setFocus();
    }

    QModelIndex cell(int row, int column) const { return model.index(row, column); }

    // Null when no text cell is being edited afterwards, for instance because the row refuses
    // edits. The result is the shared current editor, so one still open in another grid would be
    // returned if this edit did not start.
    SchemaEditableTextField *startEditing(int row, int column)
    {
        view.setCurrentIndex(cell(row, column));
        view.edit(cell(row, column));
        return SchemaEditableCellDelegate::currentEditingCell();
    }

    // Looked up under the original name: after email is renamed to mail, the entry is still found
    // as email. The result is empty both when there is no modification and when the entry carries
    // no column.
    std::optional<DatabaseSchemaInfo> pendingEdit(const QString &name) const
    {
        const auto entry = tracker.columnModification(name);
        return entry ? entry->column : std::nullopt;
    }

    // The order matters: the model and the delegates are given pointers to the tracker, and
    // members are destroyed from the last up, so the view goes first and the tracker after the
    // model.
    NotificationCenter notifications;
    SchemaModificationTracker tracker;
    SchemaCellTestModel model;
    QTableView view;
};

// The completion notifications of schema text cells, in order.
struct CompletionLog {
    explicit CompletionLog(NotificationCenter &notifications,
                           const QString &name = SchemaEditableCellDelegate::editingCompletedNotification)
    {
        // The callback writes through this, so the log must stay where it was built, and it has to
        // exist before the key stroke whose notification it should count.
        notifications.observe(&receiver, name, [this](const QVariantMap &info) { posts.append(info); });
    }
    QObject receiver;
    QList<QVariantMap> posts;
};

bool editorClosed()
{
    // False if the shared slot is still taken when the wait gives up. Index cells have a slot of
    // their own, which this does not look at.
    return waitUntil([] { return SchemaEditableCellDelegate::currentEditingCell() == nullptr; });
}

TEST(SchemaTextCell, ReturnCommitsTheTextEndsEditingAndPostsTheCompletion)
{
    Grid grid;
    CompletionLog log(grid.notifications);
    SchemaEditableTextField *editor = grid.startEditing(1, SchemaCellTestModel::name);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "email");
    editor->selectAll();
    keyStrokes(editor, "mail");
    keyStroke(editor, Qt::Key_Return);
    ASSERT_TRUE(editorClosed());
    ASSERT_TRUE(grid.pendingEdit("email"));
    EXPECT_EQ(grid.pendingEdit("email")->columnName, "mail");
    ASSERT_EQ(log.posts.size(), 1);
    EXPECT_EQ(log.posts[0]["newValue"].toString(), "mail");
    EXPECT_TRUE(log.posts[0]["wasModified"].toBool());
    EXPECT_EQ(grid.cell(1, 0).data().toString(), "mail");
}

TEST(SchemaTextCell, EscapeRestoresTheTextNeverCommitsAndFocusesTheGrid)
{
    Grid grid;
    CompletionLog log(grid.notifications);
    SchemaEditableTextField *editor = grid.startEditing(0, SchemaCellTestModel::defaultValue);
    ASSERT_TRUE(editor);
    keyStrokes(editor, "42");
    keyStroke(editor, Qt::Key_Escape);
    ASSERT_TRUE(editorClosed());
    EXPECT_FALSE(grid.tracker.hasModifications());
    // A cancelled edit posts a completion as well, with the restored text, here empty, so
    // wasModified is what tells it from a commit.
    ASSERT_EQ(log.posts.size(), 1);
    EXPECT_EQ(log.posts[0]["newValue"].toString(), "");
    EXPECT_FALSE(log.posts[0]["wasModified"].toBool());
    EXPECT_TRUE(grid.view.hasFocus());
}

TEST(SchemaTextCell, TabMovesToTheNextTextCellOfTheRowAndEndsBesideATypeCell)
{
    Grid grid;
    SchemaEditableTextField *name = grid.startEditing(1, SchemaCellTestModel::name);
    ASSERT_TRUE(name);
    name->selectAll();
    keyStrokes(name, "mail");
    keyStroke(name, Qt::Key_Tab);
    // Read without waiting, so the commit has to happen within the Tab key stroke itself, before
    // the neighbour opens.
    EXPECT_EQ(grid.pendingEdit("email")->columnName, "mail");
    // The default cell of the same row takes the edit over shortly after.
    ASSERT_TRUE(waitUntil([&] {
        auto *editor = SchemaEditableCellDelegate::currentEditingCell();
        return editor && editor->cellIndex() == grid.cell(1, SchemaCellTestModel::defaultValue);
    }));
    SchemaEditableTextField *defaultValue = SchemaEditableCellDelegate::currentEditingCell();
    keyStrokes(defaultValue, "'x'");
    keyStroke(defaultValue, Qt::Key_Tab);
    // Beside the type cell the edit ends; both edits accumulate in one modification.
    ASSERT_TRUE(editorClosed());
    // An empty slot could also be the gap between two cells, so the hand-over time must pass
    // before it means that no neighbour followed.
    runNeighbourHandOver();
    EXPECT_EQ(SchemaEditableCellDelegate::currentEditingCell(), nullptr);
    // The second commit is made on a column already shown as mail. It must join the entry kept
    // under email, without opening another or losing the new name.
    ASSERT_EQ(grid.tracker.columnModifications().size(), 1);
    EXPECT_EQ(grid.pendingEdit("email")->columnName, "mail");
    EXPECT_EQ(grid.pendingEdit("email")->columnDefault, "'x'");
}

TEST(SchemaTextCell, ShiftTabInTheFirstColumnCommitsAndKeepsEditing)
{
    Grid grid;
    SchemaEditableTextField *editor = grid.startEditing(0, SchemaCellTestModel::name);
    ASSERT_TRUE(editor);
    editor->selectAll();
    keyStrokes(editor, "key");
    keyStroke(editor, Qt::Key_Backtab, Qt::ShiftModifier);
    // With no text cell to the left, the text is committed but the edit stays: the same editor
    // object is still current once a hand-over would have taken place.
    runNeighbourHandOver();
    EXPECT_EQ(grid.pendingEdit("id")->columnName, "key");
    EXPECT_EQ(SchemaEditableCellDelegate::currentEditingCell(), editor);
    keyStroke(editor, Qt::Key_Escape);
    EXPECT_TRUE(editorClosed());
}

TEST(SchemaTextCell, CtrlZUndoesTheTypedTextFirstThenTheTrackersNewestModification)
{
    Grid grid;
    // This modification is on another row than the one edited below, so undoing it can be told
    // apart from undoing typed text.
    commitSchemaNullable(testColumn(1, "id", "int4"), false, &grid.tracker);
    ASSERT_TRUE(grid.tracker.hasModifications());
    SchemaEditableTextField *editor = grid.startEditing(1, SchemaCellTestModel::name);
    ASSERT_TRUE(editor);
    keyStroke(editor, Qt::Key_End);
    keyStrokes(editor, "2");
    EXPECT_EQ(editor->text(), "email2");
    keyStroke(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), "email");
    EXPECT_TRUE(grid.tracker.hasModifications());
    // The typed text is already undone, so the same key now goes on to the tracker, which drops
    // the change on id.
    keyStroke(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(grid.tracker.hasModifications());
    keyStroke(editor, Qt::Key_Escape);
    ASSERT_TRUE(editorClosed());

    // With the grid focused and no editor open, Ctrl+Z reaches the tracker too.
    commitSchemaNullable(testColumn(1, "id", "int4"), false, &grid.tracker);
    grid.view.setFocus();
    keyStroke(&grid.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(grid.tracker.hasModifications());
}

TEST(SchemaTextCell, OneSchemaTextCellEditsAtATimeAcrossGridsAndIndexCellsKeepTheirOwn)
{
    Grid first, second;
    QTableView indexes;
    SchemaModificationTracker indexTracker;
    NotificationCenter indexNotifications;
    SchemaCellTestModel indexModel({testColumn(1, "idx", "text")}, &indexTracker);
    indexes.setModel(&indexModel);
    indexes.setItemDelegateForColumn(0, new IndexEditableCellDelegate(&indexTracker, indexNotifications, &indexes));
    indexes.show();

    // The index cell is opened first and left open, to show that the edits in the two grids do not
    // end it.
    indexes.edit(indexModel.index(0, 0));
    SchemaEditableTextField *indexEditor = IndexEditableCellDelegate::currentEditingCell();
    ASSERT_TRUE(indexEditor);
    SchemaEditableTextField *a = first.startEditing(0, SchemaCellTestModel::name);
    ASSERT_TRUE(a);
    a->selectAll();
    keyStrokes(a, "typed");
    // Starting here ends the edit in the first grid without a commit: the typed text is dropped,
    // as that grid's empty tracker shows.
    SchemaEditableTextField *b = second.startEditing(0, SchemaCellTestModel::name);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    // Runs pending deletions after the second editor has taken the slot. The end of the first
    // editor must not clear a slot that already belongs to another.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SchemaEditableCellDelegate::currentEditingCell(), b);
    EXPECT_FALSE(first.tracker.hasModifications());
    EXPECT_EQ(IndexEditableCellDelegate::currentEditingCell(), indexEditor);
    keyStroke(b, Qt::Key_Escape);
    CompletionLog indexLog(indexNotifications, IndexEditableCellDelegate::editingCompletedNotification);
    keyStroke(indexEditor, Qt::Key_Escape);
    EXPECT_TRUE(editorClosed());
    EXPECT_TRUE(waitUntil([] { return IndexEditableCellDelegate::currentEditingCell() == nullptr; }));
    EXPECT_EQ(indexLog.posts.size(), 1);
}

TEST(SchemaCheckboxCell, AClickOrSpaceFlipsTheValueAtOnce)
{
    Grid grid;
    const QModelIndex cell = grid.cell(1, SchemaCellTestModel::nullable);
    EXPECT_TRUE(cell.data(SchemaGridRole::Checked).toBool());
    leftClick(grid.view.viewport(), grid.view.visualRect(cell).topLeft() + QPoint(3, 3));
    ASSERT_TRUE(grid.pendingEdit("email"));
    EXPECT_EQ(grid.pendingEdit("email")->isNullable, "NO");
    EXPECT_TRUE(cell.data(SchemaGridRole::IsModified).toBool());
    // Space flips the value back to where it began. The tracker then drops the entry rather than
    // keep one that changes nothing.
    grid.view.setCurrentIndex(cell);
    keyStroke(&grid.view, Qt::Key_Space);
    EXPECT_FALSE(grid.tracker.hasModifications());
}

// Null when the view opened no menu. An older menu has to be deleted first, since findChild could
// return it instead of the new one.
SchemaTypeComboBox *openTypeMenu(Grid &grid, int row)
{
    grid.view.setCurrentIndex(grid.cell(row, SchemaCellTestModel::type));
    grid.view.edit(grid.cell(row, SchemaCellTestModel::type));
    return grid.view.findChild<SchemaTypeComboBox *>();
}

QStringList itemTitles(const QComboBox &combo)
{
    QStringList titles;
    for (int i = 0; i < combo.count(); ++i)
        titles.append(combo.itemText(i));
    return titles;
}

TEST(SchemaTypeCell, TheMenuListsTheEngineTypesAnUnofferedTypeAndManualInput)
{
    Grid grid({testColumn(1, "id", "TEXT"), testColumn(2, "name", "character varying(100)")});
    SchemaTypeComboBox *offered = openTypeMenu(grid, 0);
    ASSERT_TRUE(offered);
    QStringList expected = schemaTypeOptions(DatabaseType::postgres);
    // An entry without text, such as a separator, counts as an empty title.
    expected << QString() << "Manual input...";
    EXPECT_EQ(itemTitles(*offered), expected);
    EXPECT_EQ(offered->currentText(), "text");
    offered->hidePopup();
    ASSERT_TRUE(waitUntil([&] { return grid.view.findChild<SchemaTypeComboBox *>() == nullptr; }));
    EXPECT_FALSE(grid.tracker.hasModifications()); // the case-insensitive selection is no choice

    SchemaTypeComboBox *unoffered = openTypeMenu(grid, 1);
    ASSERT_TRUE(unoffered);
    expected = schemaTypeOptions(DatabaseType::postgres);
    expected << QString() << "character varying(100)" << QString() << "Manual input...";
    EXPECT_EQ(itemTitles(*unoffered), expected);
    EXPECT_EQ(unoffered->currentText(), "character varying(100)");
    const int uuid = unoffered->findText("uuid");
    // Setting the index does not emit activated(), which Qt keeps for a choice by the user, so the
    // test emits it itself.
    unoffered->setCurrentIndex(uuid);
    emit unoffered->activated(uuid);
    ASSERT_TRUE(grid.pendingEdit("name"));
    EXPECT_EQ(grid.pendingEdit("name")->dataType, "uuid");
    EXPECT_EQ(grid.pendingEdit("name")->formatType, "uuid");
}

QWidget *manualInputPopover()
{
    QWidget *popover = nullptr;
    // The popover is a window of its own, so it is searched among the top-level widgets and not
    // under the grid. Null after the wait means that it did not open.
    waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "manualTypeInput" && widget->isVisible())
                popover = widget;
        return popover != nullptr;
    });
    return popover;
}

TEST(SchemaTypeCell, TheIndexTypePopupAsksForAnIndexType)
{
    Grid grid;
    grid.view.setItemDelegateForColumn(SchemaCellTestModel::type, new IndexDropdownCellDelegate(&grid.tracker, &grid.view));
    SchemaTypeComboBox *menu = openTypeMenu(grid, 0);
    ASSERT_TRUE(menu);
    emit menu->activated(menu->findText(SchemaTypeComboBox::manualInputTitle));
    QWidget *popover = manualInputPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->findChild<QLabel *>()->text(), "Index Type:");
    EXPECT_EQ(popover->findChild<QLineEdit *>()->placeholderText(), "e.g., BTREE");
    popover->close();
}

TEST(SchemaTypeCell, ManualInputRecordsTheTrimmedTypeAndBlankInputNothing)
{
    Grid grid;
    for (const QString &typed : {QStringLiteral("  \t"), QStringLiteral(" numeric(10,2) ")}) {
        SchemaTypeComboBox *menu = openTypeMenu(grid, 1);
        ASSERT_TRUE(menu);
        const int manual = menu->findText(SchemaTypeComboBox::manualInputTitle);
        emit menu->activated(manual);
        QWidget *popover = manualInputPopover();
        ASSERT_TRUE(popover);
        EXPECT_EQ(popover->findChild<QLabel *>()->text(), "Data Type:");
        auto *field = popover->findChild<QLineEdit *>();
        EXPECT_EQ(field->text(), grid.cell(1, SchemaCellTestModel::type).data().toString());
        EXPECT_EQ(field->placeholderText(), "e.g., varchar(255)");
        field->setText(typed);
        keyStroke(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !popover->isVisible(); }));
        // Flushing the deferred deletions clears away the closed menu, so that openTypeMenu finds
        // the new one in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(grid.pendingEdit("email"));
    EXPECT_EQ(grid.pendingEdit("email")->dataType, "numeric(10,2)");
    EXPECT_EQ(grid.tracker.columnModifications().size(), 1);
}

} // namespace

namespace {

TEST(SchemaCells, ARowPendingADropTakesNoEdits)
{
    Grid grid;
    grid.tracker.trackColumnDeletion(testColumn(2, "email", "varchar"));
    EXPECT_EQ(grid.startEditing(1, SchemaCellTestModel::name), nullptr);
    EXPECT_EQ(openTypeMenu(grid, 1), nullptr);
    const QModelIndex box = grid.cell(1, SchemaCellTestModel::nullable);
    leftClick(grid.view.viewport(), grid.view.visualRect(box).center());
    // The one entry is the drop itself. The check after it matters because an edit of email could
    // take the drop's place under the same name and leave the count at 1.
    ASSERT_EQ(grid.tracker.columnModifications().size(), 1);
    EXPECT_TRUE(grid.tracker.isColumnDropped("email"));
}

} // namespace
