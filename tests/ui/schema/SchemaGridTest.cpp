/*
 * Drives the columns grid and the indexes grid as a user would, with synthetic mouse and key
 * events, menu actions and model writes, and checks the cells, the tracker and the emitted
 * signals. The first tests call the filter and text functions without a window. The others use a
 * fixture that shows both grids over one shared tracker, so an action in one can be checked for
 * effects on the other. Opening an editor may wait for the event loop, and the tests run it before
 * they look.
 */
#include "ui/kit/AppearanceService.h"
#include "support/RenderFolder.h"
#include "support/QStringPrinting.h"
#include "support/SignalCounter.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/schema/IndexTableModel.h"
#include "ui/schema/IndexTableView.h"
#include "ui/schema/SchemaEditableCellDelegate.h"
#include "ui/schema/SchemaGridRoles.h"
#include "ui/schema/SchemaGridTableView.h"
#include "ui/schema/SchemaTableModel.h"
#include "ui/schema/SchemaTableView.h"

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// The position is optional and left unset where a test filters by text alone.
DatabaseSchemaInfo column(const QString &name, const QString &type, std::optional<qint64> position = std::nullopt)
{
    DatabaseSchemaInfo info;
    info.columnName = name;
    info.dataType = type;
    info.formatType = type;
    info.ordinalPosition = position;
    return info;
}

// Each part can be missing on its own, which the foreign key text has to cope with.
ConstraintInfo foreignKey(std::optional<QString> schema, std::optional<QString> table, std::optional<QStringList> columns)
{
    ConstraintInfo constraint;
    constraint.type = ConstraintType::foreignKey;
    constraint.referencedSchema = std::move(schema);
    constraint.referencedTable = std::move(table);
    constraint.referencedColumns = std::move(columns);
    return constraint;
}

DatabaseIndexInfo index(const QString &name, const QStringList &columns, IndexType type = IndexType::btree)
{
    DatabaseIndexInfo info;
    info.name = name;
    info.tableName = QStringLiteral("users");
    info.columns = columns;
    info.indexType = type;
    return info;
}

QStringList names(const QList<DatabaseSchemaInfo> &columns)
{
    QStringList out;
    for (const DatabaseSchemaInfo &c : columns)
        out.append(c.columnName);
    return out;
}

QStringList names(const QList<DatabaseIndexInfo> &indexes)
{
    QStringList out;
    for (const DatabaseIndexInfo &i : indexes)
        out.append(i.name);
    return out;
}

// The cell's centre in viewport coordinates, which is what the mouse helpers expect.
QPoint cellCentre(SchemaGridTableView *table, int row, int column)
{
    return table->visualRect(table->model()->index(row, column)).center();
}

// Delivers the event synchronously, with the point in the target's own coordinates. Qt reports the
// buttons still held after the event, so a release carries NoButton while a press carries its
// button.
void sendMouse(QWidget *target, QEvent::Type type, Qt::MouseButton button, QPoint point)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(point), QPointF(target->mapToGlobal(point)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void click(SchemaGridTableView *table, QPoint point)
{
    sendMouse(table->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, point);
    sendMouse(table->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, point);
}

// Follows the order Qt uses: press, release, double click, release. The second press is replaced
// by the double click event, so the first click may already have changed the selection.
void doubleClick(SchemaGridTableView *table, QPoint point)
{
    click(table, point);
    sendMouse(table->viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton, point);
    sendMouse(table->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, point);
}

// No menu is popped up in the tests, so the items' enabled state is refreshed by hand after the
// click.
void rightClick(SchemaGridTableView *table, QPoint point)
{
    sendMouse(table->viewport(), QEvent::MouseButtonPress, Qt::RightButton, point);
    sendMouse(table->viewport(), QEvent::MouseButtonRelease, Qt::RightButton, point);
    table->updateMenuItems();
}

// The cell of the columns grids that is in edit mode; invalid while none is.
QModelIndex editedCell()
{
    // The current editor is asked of the delegate class and not of one grid, so an editor left
    // open by an earlier step would be reported here too.
    const SchemaEditableTextField *editor = SchemaEditableCellDelegate::currentEditingCell();
    return editor ? editor->cellIndex() : QModelIndex();
}

// Both events go straight to the target, whatever has the focus. The target must still exist after
// the press, as the release is sent to it next.
void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

} // namespace

// "ID" finds user_id by its name and note by its type UUID. "VARYING" finds Name through its type.
// An empty search keeps the whole list, and the matches stay in their original order.
TEST(SchemaGridFilterTest, ColumnsMatchNameOrTypeIgnoringCase)
{
    const QList<DatabaseSchemaInfo> columns{column("user_id", "integer"), column("note", "UUID"), column("email", "text"),
                                            column("Name", "character varying")};
    const struct {
        QString search;
        QStringList expected;
    } cases[] = {
        {"", {"user_id", "note", "email", "Name"}},
        {"ID", {"user_id", "note"}},
        {"name", {"Name"}},
        {"VARYING", {"Name"}},
        {"zzz", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(SchemaTableModel::filteredColumns(columns, c.search)), c.expected) << qPrintable(c.search);
}

// The key columns are searched as one text joined with a comma and a blank. {"id", "email"}
// becomes "id, email", so the search ", " finds the one index with two columns. "btr" and "gin"
// match the name of the index type.
TEST(SchemaGridFilterTest, IndexesMatchNameJoinedColumnsOrTypeName)
{
    const QList<DatabaseIndexInfo> indexes{index("users_pkey", {"id"}), index("by_email", {"id", "email"}, IndexType::hash),
                                           index("search", {"body"}, IndexType::gin)};
    const struct {
        QString search;
        QStringList expected;
    } cases[] = {
        {"", {"users_pkey", "by_email", "search"}},
        {"btr", {"users_pkey"}},
        {"EMAIL", {"by_email"}},
        {", ", {"by_email"}},
        {"gin", {"search"}},
        {"none", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(names(IndexTableModel::filteredIndexes(indexes, c.search)), c.expected) << qPrintable(c.search);
}

// The text is schema, table and the first referenced column, so {"id", "org"} gives
// "public.users(id)". An empty or missing schema drops the prefix, and a missing or empty first
// column drops the parentheses. Without a table there is no text at all, even if the schema and
// columns are known.
TEST(SchemaGridFilterTest, ForeignKeyTextShowsFirstReferencedColumn)
{
    const struct {
        ConstraintInfo constraint;
        QString expected;
    } cases[] = {
        {foreignKey("public", "users", QStringList{"id", "org"}), "public.users(id)"},
        {foreignKey("", "users", QStringList{"id"}), "users(id)"},
        {foreignKey(std::nullopt, "users", std::nullopt), "users"},
        {foreignKey("public", "users", QStringList{""}), "public.users"},
        {foreignKey("public", std::nullopt, QStringList{"id"}), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SchemaTableModel::foreignKeyText(c.constraint), c.expected);
}

namespace {

// The columns and indexes grids of one tab over a small table, shown offscreen.
class SchemaGridTest : public testing::Test {
protected:
    // Three columns, the second with a foreign key over two referenced columns, and two indexes.
    // Both grids are sized and shown because the tests read cell positions and pixels.
    void SetUp() override
    {
        DatabaseSchemaInfo userID = column("user_id", "integer", 2);
        userID.constraints = {foreignKey("public", "users", QStringList{"id", "org"})};
        loaded = {column("id", "integer", 1), userID, column("email", "text", 3)};
        columns.setColumns(loaded);
        columns.resize(900, 400);
        columns.show();
        indexes.setIndexes({index("users_pkey", {"id"}), index("by_email", {"id", "email"})});
        indexes.resize(900, 300);
        indexes.show();
        // Lets pending show and layout events run before a test asks where a cell lies.
        QApplication::processEvents();
    }

    SchemaGridTableView *table() const { return columns.tableView(); }
    QVariant cell(int row, int col, int role = Qt::DisplayRole) const
    {
        return columns.model()->index(row, col).data(role);
    }

    // The order of these members matters: the views take the address of the tracker and a
    // reference to the notifications, so both have to be built before them and destroyed after
    // them.
    NotificationCenter notifications;
    SchemaModificationTracker tracker;
    QList<DatabaseSchemaInfo> loaded;
    SchemaTableView columns{&tracker, DatabaseType::postgres, notifications};
    IndexTableView indexes{&tracker, DatabaseType::postgres, notifications};
};

} // namespace

// Number and constraints are worked out for display. The number is the row plus one, so row 2
// shows "3", and a column without constraints has empty text with the placeholder in a role of its
// own.
TEST_F(SchemaGridTest, ReadOnlyCellsNumberShownRowsAndShowForeignKeys)
{
    EXPECT_EQ(cell(2, SchemaTableModel::number).toString(), "3");
    EXPECT_EQ(cell(0, SchemaTableModel::constraints).toString(), "");
    EXPECT_EQ(cell(0, SchemaTableModel::constraints, SchemaGridRole::Placeholder).toString(), "(NULL)");
    EXPECT_EQ(cell(0, SchemaTableModel::constraints, Qt::AccessibleTextRole).toString(), "NULL, no value")
        << "a screen reader hears what the drawn placeholder stands for, unlike a text that reads \"(NULL)\"";
    EXPECT_EQ(cell(1, SchemaTableModel::constraints).toString(), "public.users(id)");
    EXPECT_EQ(cell(1, SchemaTableModel::constraints, Qt::AccessibleTextRole).toString(), "public.users(id)");
    EXPECT_TRUE(cell(0, SchemaTableModel::constraints, SchemaGridRole::IsLastColumn).toBool());
    EXPECT_FALSE(cell(0, SchemaTableModel::number, SchemaGridRole::IsLastColumn).toBool());
    // With a search the numbers count the shown rows.
    columns.setSearchText("email");
    EXPECT_EQ(cell(0, SchemaTableModel::number).toString(), "1");
    // One matching column plus the three filler rows. email is third in the full list but gets
    // number 1 here.
    EXPECT_EQ(columns.model()->rowCount(), 1 + 3);
}

// Filler rows are counted by the model like real ones, so code that goes through rowCount has to
// ask IsFillerRow. Here 0 matches give 3 rows, and the full list gives 3 + 3 = 6, with row 3 as
// the first filler.
TEST_F(SchemaGridTest, ThreeFillerRowsFollowAndCannotBeSelected)
{
    columns.setSearchText("nothing matches");
    ASSERT_EQ(columns.model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(cell(row, SchemaTableModel::name, SchemaGridRole::IsFillerRow).toBool());
        EXPECT_FALSE(columns.model()->flags(columns.model()->index(row, 0)) & Qt::ItemIsSelectable);
    }
    // A real click, not just the flag: the selection must stay empty as well.
    click(table(), cellCentre(table(), 1, SchemaTableModel::name));
    EXPECT_TRUE(table()->selectedRowIndexes().isEmpty());
    columns.setSearchText("");
    EXPECT_EQ(columns.model()->rowCount(), 6);
    EXPECT_FALSE(cell(2, SchemaTableModel::name, SchemaGridRole::IsFillerRow).toBool());
    EXPECT_TRUE(cell(3, SchemaTableModel::name, SchemaGridRole::IsFillerRow).toBool());
}

// Refresh and Add are enabled wherever the click lands. Edit and Delete need a row under the
// pointer, and a filler row is enough to enable them.
TEST_F(SchemaGridTest, MenuItemsFollowWhereTheUserRightClicked)
{
    // Row 5 is the last of the 3 real and 3 filler rows. Adding 40 to its top lands below it as
    // long as rows are at most 40 pixels high.
    const int belowRows = table()->rowViewportPosition(5) + 40;
    const struct {
        const char *what;
        QPoint point;
        bool edit;
        bool remove;
    } cases[] = {
        {"name cell", cellCentre(table(), 0, SchemaTableModel::name), true, true},
        {"number cell", cellCentre(table(), 1, SchemaTableModel::number), true, true},
        {"filler row", cellCentre(table(), 4, SchemaTableModel::type), true, true},
        {"below the rows", QPoint(50, belowRows), false, false},
    };
    for (const auto &c : cases) {
        rightClick(table(), c.point);
        EXPECT_TRUE(table()->refreshMenuItem()->isEnabled()) << c.what;
        EXPECT_TRUE(table()->addMenuItem()->isEnabled()) << c.what;
        EXPECT_EQ(table()->editMenuItem()->isEnabled(), c.edit) << c.what;
        EXPECT_EQ(table()->deleteMenuItem()->isEnabled(), c.remove) << c.what;
    }
    EXPECT_EQ(table()->refreshMenuItem()->shortcut(), QKeySequence(Qt::ControlModifier | Qt::Key_R));
    EXPECT_EQ(table()->addMenuItem()->text(), "Add Column");
    EXPECT_EQ(indexes.tableView()->addMenuItem()->text(), "Add Index");
}

// Rows 0 and 2 are selected with row 1 left out between them, so a delete that took the range from
// first to last would be caught by user_id.
TEST_F(SchemaGridTest, DeleteMarksTheSelectedRowsAndSkipsFillerRows)
{
    // Columns 0 to 5 span the full row. Select adds to the selection, so the second call keeps the
    // first row.
    table()->selectionModel()->select(QItemSelection(columns.model()->index(0, 0), columns.model()->index(0, 5)),
                                      QItemSelectionModel::Select);
    table()->selectionModel()->select(QItemSelection(columns.model()->index(2, 0), columns.model()->index(2, 5)),
                                      QItemSelectionModel::Select);
    table()->setFocus();
    pressKey(table(), Qt::Key_Delete);
    EXPECT_TRUE(tracker.isColumnDropped("id"));
    EXPECT_FALSE(tracker.isColumnDropped("user_id"));
    EXPECT_TRUE(tracker.isColumnDropped("email"));
    EXPECT_EQ(tracker.pendingColumnDeletions().size(), 2);
    EXPECT_TRUE(cell(0, SchemaTableModel::number, SchemaGridRole::IsMarkedForDeletion).toBool());
    EXPECT_TRUE(cell(2, SchemaTableModel::constraints, SchemaGridRole::IsMarkedForDeletion).toBool());
    EXPECT_FALSE(cell(1, SchemaTableModel::number, SchemaGridRole::IsMarkedForDeletion).toBool());

    // The menu's Delete after a right click on a filler row records nothing more.
    rightClick(table(), cellCentre(table(), 4, SchemaTableModel::name));
    // Delete is enabled on a filler row, so it is the action that has to skip it. The count of 2
    // shows that neither the filler nor the rows marked before were recorded again.
    table()->deleteMenuItem()->trigger();
    EXPECT_EQ(tracker.pendingColumnDeletions().size(), 2);
    // The indexes grid of the same tab heard none of it.
    EXPECT_TRUE(tracker.pendingIndexDeletions().isEmpty());
}

// The table doesn't have this column yet, so there is nothing to drop: deleting the row takes the
// addition back and records no deletion.
TEST_F(SchemaGridTest, DeletingAPendingAdditionWithdrawsIt)
{
    const DatabaseSchemaInfo added = column("new_column", "text", 4);
    tracker.trackColumnAddition(added);
    // The addition becomes a row by being handed over with the loaded columns; it lands in row 3,
    // ahead of the fillers.
    columns.setColumns(loaded + QList<DatabaseSchemaInfo>{added});
    table()->selectRowAlone(3);
    table()->deleteMenuItem()->trigger();
    EXPECT_TRUE(tracker.pendingColumnAdditions().isEmpty());
    EXPECT_FALSE(tracker.isColumnDropped("new_column"));
}

// The two outcomes of a deletion side by side: a loaded index is marked and stays in the grid, a
// pending creation is withdrawn without a drop entry.
TEST_F(SchemaGridTest, IndexDeletionMarksLoadedAndWithdrawsPendingCreations)
{
    const DatabaseIndexInfo created = index("by_name", {"name"});
    tracker.trackIndexAddition(created);
    indexes.setIndexes({index("users_pkey", {"id"}), index("by_email", {"id", "email"}), created});
    IndexTableModel *model = indexes.model();
    // In the indexes grid the number cell of a new row reports IsNew.
    EXPECT_TRUE(model->index(2, IndexTableModel::number).data(SchemaGridRole::IsNew).toBool());
    EXPECT_FALSE(model->index(0, IndexTableModel::number).data(SchemaGridRole::IsNew).toBool());

    indexes.tableView()->selectRowAlone(0);
    // Backspace deletes here just as the Delete key does in the columns grid.
    pressKey(indexes.tableView(), Qt::Key_Backspace);
    EXPECT_TRUE(tracker.isIndexDropped("users_pkey"));
    EXPECT_TRUE(model->index(0, IndexTableModel::number).data(SchemaGridRole::IsMarkedForDeletion).toBool());
    indexes.tableView()->selectRowAlone(2);
    indexes.tableView()->deleteMenuItem()->trigger();
    EXPECT_FALSE(tracker.isIndexAdded("by_name"));
    EXPECT_FALSE(tracker.isIndexDropped("by_name"));
    EXPECT_TRUE(tracker.pendingColumnDeletions().isEmpty());
}

// The menus of both grids have Refresh and Add items, so each trigger is counted on both views:
// the grid that was used emits once, the other stays silent.
TEST_F(SchemaGridTest, RequestsLeaveAsSignalsOfTheirOwnGrid)
{
    SignalCounter refresh(&columns, &SchemaTableView::refreshRequested);
    SignalCounter addColumn(&columns, &SchemaTableView::addColumnRequested);
    SignalCounter indexRefresh(&indexes, &IndexTableView::refreshRequested);
    SignalCounter addIndex(&indexes, &IndexTableView::addIndexRequested);
    table()->refreshMenuItem()->trigger();
    table()->addMenuItem()->trigger();
    EXPECT_EQ(refresh.count(), 1);
    EXPECT_EQ(addColumn.count(), 1);
    EXPECT_EQ(indexRefresh.count(), 0);
    EXPECT_EQ(addIndex.count(), 0);
    indexes.tableView()->addMenuItem()->trigger();
    EXPECT_EQ(addIndex.count(), 1);
    EXPECT_EQ(addColumn.count(), 1);
}

// The second view has its own tracker but shares the notification center, which is the one path by
// which the two could hear each other.
TEST_F(SchemaGridTest, TwoTabsDoNotHearEachOthersRequests)
{
    SchemaModificationTracker otherTracker;
    SchemaTableView other(&otherTracker, DatabaseType::postgres, notifications);
    other.setColumns(loaded);
    other.resize(900, 400);
    other.show();
    SignalCounter otherAdd(&other, &SchemaTableView::addColumnRequested);

    other.tableView()->selectRowAlone(0);
    other.tableView()->deleteMenuItem()->trigger();
    table()->addMenuItem()->trigger();
    EXPECT_TRUE(otherTracker.isColumnDropped("id"));
    EXPECT_FALSE(tracker.isColumnDropped("id"));
    EXPECT_EQ(otherAdd.count(), 0);
    // An application-wide reload, as the data grid posts after adding a row, starts no edit here.
    notifications.post(AppNotification::tableReloadData, {{AppNotification::Key::autoEditLastRow, true}});
    // Gives a queued edit the chance to start, without which the check below would pass too early.
    QApplication::processEvents();
    EXPECT_FALSE(editedCell().isValid());
}

// The selection is made at once, while the editor opens when the event loop next runs. The last
// row means the last real one, row 3, and not one of the three fillers below it.
TEST_F(SchemaGridTest, EditNameOfLastRowSelectsAndEditsOneTurnLater)
{
    columns.setColumns(loaded + QList<DatabaseSchemaInfo>{column("column_4", "text", 4)});
    columns.editNameOfLastRow();
    EXPECT_EQ(table()->selectedRowIndexes(), QList<int>{3});
    EXPECT_FALSE(editedCell().isValid());
    QApplication::processEvents();
    EXPECT_EQ(editedCell(), columns.model()->index(3, SchemaTableModel::name));

    // With no real rows nothing is selected and nothing edited.
    SchemaTableView empty(&tracker, DatabaseType::postgres, notifications);
    empty.show();
    empty.editNameOfLastRow();
    QApplication::processEvents();
    EXPECT_TRUE(empty.tableView()->selectedRowIndexes().isEmpty());
    // The earlier editor is still open in the first grid and still the current one, so the empty
    // grid neither opened one of its own nor closed it.
    EXPECT_EQ(editedCell(), columns.model()->index(3, SchemaTableModel::name));
}

// Double click and the Edit item follow the same rule: name and default open a text editor, the
// other four columns don't. The double click uses row 1 and the menu row 2, so a cell left over
// from the first step can't pass for the second.
TEST_F(SchemaGridTest, DoubleClickAndEditOpenOnlyTextCells)
{
    const struct {
        int column;
        bool edits;
    } cases[] = {
        {SchemaTableModel::number, false},      {SchemaTableModel::name, true},     {SchemaTableModel::type, false},
        {SchemaTableModel::defaultValue, true}, {SchemaTableModel::nullable, false}, {SchemaTableModel::constraints, false},
    };
    for (const auto &c : cases) {
        doubleClick(table(), cellCentre(table(), 1, c.column));
        EXPECT_EQ(editedCell(), c.edits ? columns.model()->index(1, c.column) : QModelIndex()) << c.column;
        // Closes the editor, if this column opened one, because the next step asks for the current
        // editor again. Running the event loop afterwards lets the closing finish.
        if (SchemaEditableTextField *editor = SchemaEditableCellDelegate::currentEditingCell())
            pressKey(editor, Qt::Key_Escape);
        QApplication::processEvents();

        rightClick(table(), cellCentre(table(), 2, c.column));
        table()->editMenuItem()->trigger();
        // The row ends up selected whether or not its cell can be edited.
        EXPECT_EQ(table()->selectedRowIndexes(), QList<int>{2}) << c.column;
        EXPECT_EQ(editedCell(), c.edits ? columns.model()->index(2, c.column) : QModelIndex()) << c.column;
        if (SchemaEditableTextField *editor = SchemaEditableCellDelegate::currentEditingCell())
            pressKey(editor, Qt::Key_Escape);
        QApplication::processEvents();
    }
}

// Indexes that are merely hidden by a search don't count as none: the grid stays, with its 3
// filler rows. The placeholder appears once the list itself is empty, even though the search text
// is still set.
TEST_F(SchemaGridTest, IndexesPlaceholderFollowsTheUnfilteredList)
{
    EXPECT_FALSE(indexes.showsPlaceholder());
    indexes.setSearchText("nothing");
    EXPECT_FALSE(indexes.showsPlaceholder());
    EXPECT_EQ(indexes.model()->rowCount(), 3);
    indexes.setIndexes({});
    EXPECT_TRUE(indexes.showsPlaceholder());
}

// The limits hold against resizing from code too: the number column is cut from 100 to its maximum
// of 60, and the name column is raised from 20 to its minimum of 100.
TEST_F(SchemaGridTest, ColumnsKeepTheirWidthLimitsAndOrder)
{
    QHeaderView *header = table()->horizontalHeader();
    EXPECT_FALSE(header->sectionsMovable());
    EXPECT_EQ(header->sectionSize(SchemaTableModel::number), 40);
    EXPECT_EQ(header->sectionSize(SchemaTableModel::constraints), 250);
    header->resizeSection(SchemaTableModel::number, 100);
    EXPECT_EQ(header->sectionSize(SchemaTableModel::number), 60);
    header->resizeSection(SchemaTableModel::name, 20);
    EXPECT_EQ(header->sectionSize(SchemaTableModel::name), 100);
    EXPECT_EQ(columns.model()->headerData(SchemaTableModel::nullable, Qt::Horizontal).toString(), "Null");
}

TEST_F(SchemaGridTest, RowsDrawStripesAndAFlatSelectionTint)
{
    AppearanceService light{AppearanceService::Scope::application, notifications};
    light.setMode(AppearanceMode::light);
    // Grabs the viewport anew on each call, since the search and the selection change between
    // samples. The sample lies 4 pixels below the row's top.
    const auto pixelAt = [&](int row, int x) {
        const QImage image = table()->viewport()->grab().toImage();
        return image.pixelColor(x, table()->rowViewportPosition(row) + 4);
    };
    // Filler rows only: odd rows carry the stripe, even rows are clear.
    columns.setSearchText("nothing matches");
    EXPECT_NE(pixelAt(0, 100), pixelAt(1, 100));
    EXPECT_EQ(pixelAt(0, 100), pixelAt(2, 100));
    // A vertical grid line closes each column while stripes are on.
    const int lineX = table()->columnViewportPosition(SchemaTableModel::name) - 1;
    // The name column starts at x = 40 here, so the line is expected in the last pixel of the
    // number column, x = 39, and compared with the plain cell at x = 34.
    EXPECT_NE(pixelAt(0, lineX), pixelAt(0, lineX - 5));

    columns.setSearchText("");
    // Taken before the selection and at the same point, so the difference is due to the tint. The
    // check of the row's bottom edge uses it again.
    const QColor unselected = pixelAt(0, 3);
    table()->selectRowAlone(0);
    const QColor selected = pixelAt(0, 3);
    EXPECT_NE(selected, unselected);
    // The tint is the accent colour at 8%: bluish over the light background.
    EXPECT_GT(selected.blue(), selected.red());
    // The row's bottom point stays unfilled.
    const QImage image = table()->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(3, table()->rowViewportPosition(1) - 1), unselected);
}

// Writes through the model's setData as a delegate would, adds and drops a row, then compares the
// flags of chosen cells with what the tracker holds.
TEST_F(SchemaGridTest, CellsFollowTheRecordsAndTheTracker)
{
    SchemaTableModel *model = columns.model();
    const DatabaseSchemaInfo added = column("added", "text", 4);
    tracker.trackColumnAddition(added);
    columns.setColumns(loaded + QList<DatabaseSchemaInfo>{added});
    ASSERT_TRUE(model->setData(model->index(0, SchemaTableModel::name), "key", Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(0, SchemaTableModel::nullable), false, Qt::EditRole));
    table()->selectRowAlone(2);
    table()->deleteMenuItem()->trigger();

    // A modified row marks just the cells that were edited, whereas a dropped row is marked in its
    // number and constraints cells too. In this grid the number cell of a new row doesn't report
    // IsNew. The nullable cell gives a bool, which is why the text is a QVariant.
    const struct {
        int row;
        int column;
        QVariant text;
        bool modified;
        bool isNew;
        bool marked;
    } cases[] = {
        {0, SchemaTableModel::name, "key", true, false, false},
        {0, SchemaTableModel::type, "integer", false, false, false},
        {0, SchemaTableModel::nullable, false, true, false, false},
        {1, SchemaTableModel::name, "user_id", false, false, false},
        {1, SchemaTableModel::nullable, true, false, false, false},
        {2, SchemaTableModel::number, "3", false, false, true},
        {2, SchemaTableModel::name, "email", false, false, true},
        {2, SchemaTableModel::constraints, "", false, false, true},
        {3, SchemaTableModel::number, "4", false, false, false},
        {3, SchemaTableModel::name, "added", false, true, false},
        {3, SchemaTableModel::defaultValue, "", false, true, false},
    };
    for (const auto &c : cases) {
        const QModelIndex cell = model->index(c.row, c.column);
        EXPECT_EQ(cell.data(Qt::DisplayRole), c.text) << c.row << "," << c.column;
        EXPECT_EQ(cell.data(SchemaGridRole::IsModified).toBool(), c.modified) << c.row << "," << c.column;
        EXPECT_EQ(cell.data(SchemaGridRole::IsNew).toBool(), c.isNew) << c.row << "," << c.column;
        EXPECT_EQ(cell.data(SchemaGridRole::IsMarkedForDeletion).toBool(), c.marked) << c.row << "," << c.column;
    }
    // Both edits of the first row build one pending modification; the drop is another.
    EXPECT_EQ(tracker.pendingColumnModifications().size(), 1);
    EXPECT_EQ(model->index(0, SchemaTableModel::type).data(SchemaGridRole::Options).toStringList().isEmpty(), false);

    // Undoing in the tracker repaints the cells from it: the drop goes, the edits stay.
    tracker.undoLastModification();
    // The drop was recorded last, so it is the one undone. The rename of row 0 came earlier and is
    // still shown.
    EXPECT_FALSE(model->index(2, SchemaTableModel::name).data(SchemaGridRole::IsMarkedForDeletion).toBool());
    EXPECT_EQ(model->index(0, SchemaTableModel::name).data().toString(), "key");
}

// The host may hand over a fresh list while the user is typing. A Qt view gives up its open
// editors on a model reset, so a list with changed contents but the same rows has to be taken over
// without one.
TEST_F(SchemaGridTest, AnOpenEditorSurvivesTheHostHandingOverChangedRows)
{
    table()->editCell(1, SchemaTableModel::defaultValue);
    ASSERT_EQ(editedCell(), columns.model()->index(1, SchemaTableModel::defaultValue));
    QList<DatabaseSchemaInfo> refreshed = loaded;
    // Changes a different row from the one being edited, so the new list isn't equal to the old
    // and can't be skipped as unchanged.
    refreshed[0].comment = QStringLiteral("reloaded");
    columns.setColumns(refreshed);
    EXPECT_EQ(editedCell(), columns.model()->index(1, SchemaTableModel::defaultValue));
    // Leaves no editor open for whatever runs next.
    pressKey(SchemaEditableCellDelegate::currentEditingCell(), Qt::Key_Escape);
}

// Both grids with an edited, a new and a dropped row, a selection and a pending new index.
TEST_F(SchemaGridTest, RendersInLightAndDark)
{
    const QString folder = renderFolder();
    const DatabaseSchemaInfo added = column("created_at", "timestamp", 4);
    tracker.trackColumnAddition(added);
    columns.setColumns(loaded + QList<DatabaseSchemaInfo>{added});
    columns.model()->setData(columns.model()->index(0, SchemaTableModel::name), "key", Qt::EditRole);
    // Marks email as dropped. The row stays in place, so row 2 can be sampled for its red tint
    // further down.
    columns.model()->deleteRows({2});
    const DatabaseIndexInfo created = index("by_created", {"created_at"});
    tracker.trackIndexAddition(created);
    indexes.setIndexes({index("users_pkey", {"id"}), index("by_email", {"id", "email"}), created});
    table()->selectRowAlone(1);
    for (bool dark : {false, true}) {
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // Lets the change of appearance reach the widgets before they are grabbed.
        QApplication::processEvents();
        const QImage columnsImage = columns.grab().toImage();
        const QImage indexesImage = indexes.grab().toImage();
        EXPECT_TRUE(columnsImage.save(folder + (dark ? "/schema-columns-dark.png" : "/schema-columns-light.png")));
        EXPECT_TRUE(indexesImage.save(folder + (dark ? "/schema-indexes-dark.png" : "/schema-indexes-light.png")));
        // The dropped row's "#" cell is tinted red, the new index's "#" cell green.
        const QPoint droppedNumber = table()->mapTo(&columns, table()->viewport()->mapTo(table(), QPoint(3, table()->rowViewportPosition(2) + 4)));
        const QColor red = columnsImage.pixelColor(droppedNumber);
        EXPECT_GT(red.red(), red.green() + 20);
        SchemaGridTableView *indexTable = indexes.tableView();
        const QPoint newNumber = indexTable->mapTo(&indexes, indexTable->viewport()->mapTo(indexTable, QPoint(3, indexTable->rowViewportPosition(2) + 4)));
        const QColor green = indexesImage.pixelColor(newNumber);
        // An exact colour, unlike the red check, so a change to the new row tint in either mode
        // has to be followed here.
        EXPECT_EQ(green, dark ? QColor(44, 89, 60) : QColor(200, 230, 200));
        // The header shows its titles: the "Name" section holds text-coloured pixels.
        const QRect nameTitle(table()->columnViewportPosition(SchemaTableModel::name) + 8, 4, 40, 20);
        // A patch of 40 by 20 pixels that starts 8 pixels into the section, where the title is
        // drawn. The grabbed image has its own origin, so the loops below start at 0.
        const QImage header = table()->horizontalHeader()->grab(nameTitle).toImage();
        // The patch's top right corner stands for the background. A pixel counts as ink when its
        // grey value is more than 40 away, and more than 10 of the 800 pixels have to, which works
        // for dark text on light and light text on dark.
        const QColor background = header.pixelColor(header.width() - 1, 0);
        int inked = 0;
        for (int y = 0; y < header.height(); ++y)
            for (int x = 0; x < header.width(); ++x)
                inked += qAbs(qGray(header.pixel(x, y)) - qGray(background.rgb())) > 40;
        EXPECT_GT(inked, 10);

        // A grid that was never given indexes, to record how the empty case looks. It shares the
        // tracker with its pending creation, but rows come from setIndexes, which isn't called
        // here.
        IndexTableView none(&tracker, DatabaseType::postgres, notifications);
        none.resize(400, 200);
        none.show();
        QApplication::processEvents();
        EXPECT_TRUE(none.grab().toImage().save(folder + (dark ? "/schema-no-indexes-dark.png" : "/schema-no-indexes-light.png")));
    }
}
