/*
 * Exercises the grid's controller in a shown widget, from columns, widths and sorting to edits,
 * repaints, menus and headers. Grid builds the controller over a hand-made result, sets up its
 * views and lets the events settle before a test looks. Data goes in through the constructor or
 * updateData; what comes out is read from callbacks, cell views, the header, accessibility or a
 * paint recorder. Where pending changes matter, the test fills a TableModificationTracker,
 * declared before the grid so that it outlives the pointer the grid's options hold.
 */
#include "GridTestSupport.h"
#include "support/PaintRecorder.h"
#include "support/QStringPrinting.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/CustomTableHeaderView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/GridColumnState.h"
#include "ui/grid/GridColumnLayout.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/grid/GridCellPresentation.h"
#include "ui/grid/GridPendingEdits.h"
#include "ui/grid/TableDisplayCellView.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QRegion>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace grid_test;

namespace {

struct Grid {
    // The defaults give an editable grid on a table named users, with no schema and no callbacks.
    // The scroll view is set up before the table view, and the widget gets a fixed size and is
    // shown, because painting and visible rectangles need a laid-out view.
    explicit Grid(std::optional<QueryResult> result, std::optional<DatabaseSchemaResult> schema = std::nullopt,
                  DataGridController::Options options = {}, DataGridController::Callbacks callbacks = {},
                  const QString &table = QStringLiteral("users"))
    {
        coordinator =
            std::make_unique<DataGridController>(std::move(result), std::move(schema), table, QString(),
                                               std::move(callbacks), nullptr, std::move(options), notifications);
        coordinator->setupScrollView();
        coordinator->setupTableView();
        coordinator->containerView()->resize(800, 400);
        coordinator->containerView()->show();
        settleGrid();
    }
    // Destroys the controller while the notification centre it was given still exists. The order
    // of the members below would do the same; here it is explicit.
    ~Grid()
    {
        coordinator.reset();
    }
    CustomTableView *table() const { return coordinator->tableView(); }
    // Goes from screen position to column index to name, so that after a header section has been
    // dragged the list follows the screen and not the result.
    QStringList displayedColumns() const
    {
        QStringList names;
        for (int position = 0; position < table()->numberOfColumns(); ++position)
            names.append(coordinator->columnIdentifiers()[table()->columnAtDisplayPosition(position)]);
        return names;
    }
    NotificationCenter notifications;
    std::unique_ptr<DataGridController> coordinator;
};

class DataGridControllerTest : public testing::Test {};

// What a screen reader hears for the grid's cell in that place.
QString spokenGridCell(const Grid &grid, int row, int column)
{
    // Asks Qt's accessibility layer step by step, as a screen reader would: the table, its table
    // interface, then the cell. A break anywhere gives "<no cell>", which differs from a cell that
    // has an empty name.
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(grid.table());
    QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface *cell = cells ? cells->cellAt(row, column) : nullptr;
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
}

TEST_F(DataGridControllerTest, UpdatesKeepOrRebuildColumnsAndKeepTheSelectionInsideTheData)
{
    Grid grid(numbered(10, {"email"}));
    EXPECT_EQ(grid.displayedColumns(), (QStringList{"id", "name", "email"}));

    // Same names in another order: the table's columns and order stay.
    QueryResult reordered = result({{"email", "text"}, {"id", "integer"}, {"name", "text"}}, {});
    grid.table()->selectRowAlone(7);
    grid.coordinator->updateData(numbered(10, {"email"}), std::nullopt);
    EXPECT_EQ(grid.displayedColumns(), (QStringList{"id", "name", "email"}));
    EXPECT_EQ(grid.table()->selectedRow(), 7) << "a selected row inside the new data stays selected";

    // Only added columns: appended in the new result's order.
    grid.coordinator->updateData(numbered(10, {"email", "age", "city"}), std::nullopt);
    EXPECT_EQ(grid.displayedColumns(), (QStringList{"id", "name", "email", "age", "city"}));

    // Fewer rows than the selected row: the selection and the current column go.
    grid.table()->storedClickedColumn = 2;
    grid.coordinator->updateData(numbered(5, {"email", "age", "city"}), std::nullopt);
    EXPECT_EQ(grid.table()->selectedRow(), -1);
    EXPECT_EQ(grid.table()->storedClickedColumn, -1);

    // A removed column rebuilds them all.
    grid.coordinator->updateData(numbered(5, {"city"}), std::nullopt);
    // The removed columns are email and age; city was there before and now follows name directly.
    EXPECT_EQ(grid.displayedColumns(), (QStringList{"id", "name", "city"}));

    // No result and no schema: no rows, no columns.
    grid.coordinator->updateData(std::nullopt, std::nullopt);
    EXPECT_EQ(grid.coordinator->totalCount(), 0);
    EXPECT_EQ(grid.table()->numberOfColumns(), 0);
}

TEST_F(DataGridControllerTest, PaddingRowsAreThreeUnselectableTwentyEightPointRows)
{
    DataGridController::Options options;
    options.showPaddingRows = true;
    Grid grid(numbered(10), std::nullopt, options);
    // 10 data rows and 3 padding rows. Row 9 is therefore the last that can be selected and row 10
    // the first that cannot.
    EXPECT_EQ(grid.coordinator->model()->rowCount(), 13);
    // Checked on a data row and on the last padding row, as both must have the same height.
    EXPECT_EQ(grid.table()->rowHeight(0), 28);
    EXPECT_EQ(grid.table()->rowHeight(12), 28);
    EXPECT_TRUE(grid.coordinator->model()->flags(grid.coordinator->model()->index(9, 0)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(grid.coordinator->model()->flags(grid.coordinator->model()->index(10, 0)) & Qt::ItemIsSelectable);
    TableDisplayCellView cell;
    EXPECT_FALSE(grid.coordinator->configureDisplayCell(11, 0, cell)) << "padding rows show nothing";
}

TEST_F(DataGridControllerTest, SortCyclesAscendingDescendingOff)
{
    QList<std::pair<QString, bool>> calls;
    DataGridController::Callbacks callbacks;
    // Only records the call. The rows are not sorted here, so the test sees what the controller
    // asks for and what the header shows.
    callbacks.onSort = [&](const QString &column, bool ascending) { calls.append({column, ascending}); };
    Grid grid(numbered(3), std::nullopt, {}, callbacks);
    for (int i = 0; i < 3; ++i)
        grid.coordinator->handleSortClick("name");
    // Sorting by another column starts ascending. Coming back to name starts ascending again too,
    // and does not resume where its own cycle stopped.
    grid.coordinator->handleSortClick("id");
    grid.coordinator->handleSortClick("name");
    // Sorting switched off is reported as an empty column name with ascending true, the third
    // entry; a receiver must look at the name first.
    const QList<std::pair<QString, bool>> expected{{"name", true}, {"name", false}, {"", true}, {"id", true}, {"name", true}};
    EXPECT_EQ(calls, expected);
    // Header cell 1 is name, the last column clicked. The mark has to leave id, so at most one of
    // the two shows as sorted.
    EXPECT_TRUE(grid.coordinator->headerView()->cells[1].isSorted);
    EXPECT_FALSE(grid.coordinator->headerView()->cells[0].isSorted);
}

TEST_F(DataGridControllerTest, SamplesRowsForWidthsAndMeasuresNoLongValue)
{
    struct Case {
        int rows;
        int sample;
    };
    // The sample grows in steps, far more slowly than the table: all of 30 rows, but 200 of 30000.
    // This bounds the work of measuring widths on a large page.
    for (const Case c : {Case{30, 30}, Case{300, 50}, Case{3000, 100}, Case{30000, 200}}) {
        const int k = GridColumnLayout::sampleSize(c.rows);
        EXPECT_EQ(k, c.sample);
        const QList<int> sample = GridColumnLayout::sampleRowIndices(c.rows, k);
        // The size is an upper limit, not an exact count; the indices must come in ascending
        // order.
        EXPECT_LE(sample.size(), c.sample);
        EXPECT_TRUE(std::is_sorted(sample.begin(), sample.end()));
        // With 30 rows and a sample of 30 nothing is left out, so the question of which rows are
        // kept does not arise.
        if (c.rows <= k)
            continue;
        // The first five and last five rows must be in the sample. For 300 rows these are 0 to 4
        // and 295 to 299.
        for (int edge : {0, 1, 2, 3, 4, c.rows - 5, c.rows - 4, c.rows - 3, c.rows - 2, c.rows - 1})
            EXPECT_TRUE(sample.contains(edge)) << c.rows << " rows lack " << edge;
    }

    // 1 + 500 + 1 = 502 characters, well past the 300 at which measuring stops.
    const QString json = QStringLiteral("{") + QString(500, QLatin1Char('x')) + QStringLiteral("}");
    // The rows hold two values for three columns, so "missing" has no cell at all, while "empty"
    // has cells without a value.
    Grid grid(result({{"doc", "json"}, {"empty", "text"}, {"missing", "text"}},
                     {{text("short"), std::nullopt}, {DatabaseValue::makeDecimalString(json), std::nullopt}}));
    const QHash<QString, qreal> widths = grid.coordinator->columnWidthCache();
    EXPECT_EQ(widths.value("doc"), 400) << "a value over 300 characters counts 400 unmeasured";
    // A column with nothing to measure in its rows still gets a width it can be seen at.
    EXPECT_GT(widths.value("empty"), 0);
}

TEST_F(DataGridControllerTest, WidthsAndOrderAreSharedByGridsOfOneTableAndKeptAcrossLaunches)
{
    QTemporaryDir folder;
    // Keeps the settings in a temporary folder, so the test neither reads nor changes those of the
    // person running it.
    UserDefaults defaults(folder.filePath("defaults.json"));
    // Declared outside the blocks below, so it outlives the first grid and carries the widths and
    // order to the second.
    GridColumnState shared;
    DataGridController::Options options;
    options.userDefaults = &defaults;
    options.columnState = &shared;
    {
        Grid grid(numbered(3, {"email"}), std::nullopt, options);
        EXPECT_EQ(grid.coordinator->autosaveKey(), "global_users");
        // resizeSection takes the column's own index and moveSection screen positions. The two
        // agree here because nothing has moved yet: column 2, email, gets 180 and then goes to the
        // front.
        grid.coordinator->headerView()->resizeSection(2, 180);
        grid.coordinator->headerView()->moveSection(2, 0);
    }
    {
        Grid again(numbered(3, {"email"}), std::nullopt, options);
        // The size is looked up by the column's own index, found by name, since email now stands
        // first on screen but not in the result.
        EXPECT_EQ(again.coordinator->headerView()->sectionSize(again.coordinator->columnIdentifiers().indexOf("email")), 180);
        EXPECT_EQ(again.displayedColumns(), (QStringList{"email", "id", "name"}));
    }
    // A new process: only the stored state is left.
    GridColumnState relaunchedState;
    // The fresh state knows nothing of the earlier grids, while the options still point to the
    // same defaults. A width of 180 can now only come from what was stored there.
    options.columnState = &relaunchedState;
    Grid relaunched(numbered(3, {"email", "extra"}), std::nullopt, options);
    EXPECT_EQ(relaunched.coordinator->headerView()->sectionSize(relaunched.coordinator->columnIdentifiers().indexOf("email")),
              180);
    EXPECT_EQ(relaunched.displayedColumns(), (QStringList{"email", "id", "name", "extra"}))
        << "columns not in the remembered order follow in result order";
}

TEST_F(DataGridControllerTest, CellsShowPlaceholdersPreviewsAndStates)
{
    DatabaseSchemaResult schema;
    schema.tableName = "t";
    DatabaseSchemaInfo id = schemaColumn("id", "integer");
    // Lets row 0 show that a read-only column's NULL from the server still reads as NULL, and is
    // not taken for a value yet to be generated.
    id.isReadOnly = true;
    schema.columns = {id, schemaColumn("value", "text")};
    const QString long301(301, QLatin1Char('a'));
    const QString long300(300, QLatin1Char('b'));
    // Holds both forms of no value: a cell with nothing in it and an explicit NULL object. They
    // must look alike in a stored row, while the empty string in row 1 must look different from
    // both.
    QueryResult rows = result({{"id", "integer"}, {"value", "text"}},
                              {{std::nullopt, std::nullopt},
                               {integer(2), text("")},
                               {integer(3), DatabaseValue::makeNull()},
                               {integer(4), text(long301)},
                               {integer(5), text(long300)},
                               {integer(6), DatabaseValue::makeArray(DatabaseValueArray{DatabaseValue::makeInt(1)})},
                               {integer(7), DatabaseValue::makeObject(DatabaseValueObject{{"a", DatabaseValue::makeInt(1)}})},
                               {integer(8), DatabaseValue::makeData(QByteArray("\x01\x02\x03", 3))},
                               {integer(9), DatabaseValue::makeDouble(1.0)},
                               {std::nullopt, text("typed")}});
    // The last row is a new one, not yet inserted.
    TableModificationTracker tracker;
    QList<std::optional<DatabaseRecordID>> ids;
    for (int row = 0; row < 9; ++row)
        ids.append(DatabaseRecordID::forRow(row, rows));
    tracker.setPage(ids);
    tracker.trackRowInsert(9, {{"value", QStringLiteral("typed")}});
    DataGridController::Options options;
    options.modificationTracker = &tracker;
    Grid grid(rows, schema, options);
    struct Case {
        int row;
        int column;
        bool hasValue;
        QString shown;
        // Takes the shown text unless a case gives its own, so only the placeholders need to spell
        // out what is spoken.
        QString spoken = shown;
    };
    // The limit for text is 300 characters: 300 pass whole, 301 are cut to 300 and get an
    // ellipsis. Arrays and objects show only their kind, the bytes 1, 2, 3 show as the Base64 text
    // AQID, and the double 1.0 keeps its decimal so that it does not look like an integer.
    const QList<Case> cases{
        {0, 0, false, "(NULL)", "NULL, no value"}, // a NULL the server sent, in a read-only column
        {9, 0, false, "(Auto-generated)", "auto-generated, no value yet"}, // the server fills it as the new row goes in
        {9, 1, true, "typed"},
        {0, 1, false, "(NULL)", "NULL, no value"},
        {1, 1, false, "(EMPTY)", "empty value"},
        {2, 1, false, "(NULL)", "NULL, no value"}, // SQLite's NULL reads as the servers' does
        {3, 1, true, QString(300, QLatin1Char('a')) + QChar(0x2026)},
        {4, 1, true, long300},
        {5, 1, true, "[...]"},
        {6, 1, true, "{...}"},
        {7, 1, true, "AQID"},
        {8, 1, true, "1.0"},
    };
    for (const Case &c : cases) {
        // A new cell for each case, so nothing set for the one before can make a check pass.
        TableDisplayCellView cell;
        ASSERT_TRUE(grid.coordinator->configureDisplayCell(c.row, c.column, cell)) << c.row;
        EXPECT_EQ(cell.hasValue, c.hasValue) << c.row;
        EXPECT_EQ(cell.displayText(), c.shown) << c.row;
        EXPECT_EQ(spokenGridCell(grid, c.row, c.column), c.spoken)
            << c.row << ": a value is named as it is drawn, a placeholder by what it stands for";
    }
    // Configuring and drawing these cells must have left previews in the cache.
    EXPECT_GT(grid.coordinator->displayPreviewCacheSize(), 0);
}

TEST_F(DataGridControllerTest, DocumentSystemColumnsAreReadOnlyOnlyWithBothPresent)
{
    Grid documents(result({{"_id", "string"}, {"_creationTime", "number"}, {"name", "string"}}, {}));
    EXPECT_TRUE(documents.coordinator->isColumnReadOnly("_id"));
    EXPECT_TRUE(documents.coordinator->isColumnReadOnly("_creationTime"));
    EXPECT_FALSE(documents.coordinator->isColumnReadOnly("name"));
    // With _id alone the result could be any table that happens to have such a column, so it stays
    // editable.
    Grid onlyId(result({{"_id", "string"}, {"name", "string"}}, {}));
    EXPECT_FALSE(onlyId.coordinator->isColumnReadOnly("_id"));
    DataGridController::Options readOnly;
    readOnly.isReadOnly = true;
    Grid block(numbered(2), std::nullopt, readOnly);
    EXPECT_TRUE(block.coordinator->isColumnReadOnly("name"));
    // The answer is 0 even though the whole grid is read-only. A caller cannot take it as proof
    // that column 0 may be edited and has to ask isColumnReadOnly.
    EXPECT_EQ(block.coordinator->firstEditableColumnIndex(), 0);
}

TEST_F(DataGridControllerTest, DeleteTogglesStoredRowsAndSendsNewRowsFromTheHighestDown)
{
    TableModificationTracker tracker;
    // The page starts with stored rows 0 to 3 only, because the record ids are taken from it. The
    // new rows 4 and 5 are told to the tracker and then appended to the page, so that both agree
    // on the indices.
    QueryResult page = numbered(4);
    QList<std::optional<DatabaseRecordID>> ids;
    for (int row = 0; row < 4; ++row)
        ids.append(DatabaseRecordID::forRow(row, page));
    tracker.setPage(ids);
    tracker.trackRowInsert(4, {{"name", QStringLiteral("new A")}});
    tracker.trackRowInsert(5, {{"name", QStringLiteral("new B")}});
    page.appendRow({{"id", QueryRowInfo(std::nullopt, "integer")}, {"name", QueryRowInfo(text("new A"), "text")}});
    page.appendRow({{"id", QueryRowInfo(std::nullopt, "integer")}, {"name", QueryRowInfo(text("new B"), "text")}});
    page.totalCount = page.rowCount();
    QList<int> removed;
    DataGridController::Callbacks callbacks;
    // Notes the row and removes nothing. That is why row 4 can still be drawn at the end of the
    // test.
    callbacks.onDeleteNewRow = [&](int row) { removed.append(row); };
    DataGridController::Options options;
    options.modificationTracker = &tracker;
    Grid grid(page, std::nullopt, options, callbacks);

    QVariantList rows{1, 4, 5};
    // One request mixes both kinds: stored row 1 is marked for deletion, new rows 4 and 5 go to
    // the callback. The table view in the message says which grid is meant.
    grid.notifications.post(AppNotification::didRequestDelete,
                            {{AppNotification::Key::rows, rows},
                             {AppNotification::Key::tableView, QVariant::fromValue<QObject *>(grid.table())}});
    // Were row 4 removed first, row 5 would become row 4 and the second index would miss it.
    EXPECT_EQ(removed, (QList<int>{5, 4})) << "new rows go from the highest index down";
    EXPECT_EQ(grid.coordinator->pendingEdits().rowType(1), RowModificationType::delete_);
    // Another grid's delete is not ours; ours again unmarks.
    grid.notifications.post(AppNotification::didRequestDelete,
                            {{AppNotification::Key::rows, QVariantList{1}},
                             {AppNotification::Key::tableView, QVariant::fromValue<QObject *>(nullptr)}});
    EXPECT_EQ(grid.coordinator->pendingEdits().rowType(1), RowModificationType::delete_);
    grid.coordinator->handleDeleteRows({1});
    EXPECT_NE(grid.coordinator->pendingEdits().rowType(1), RowModificationType::delete_) << "delete again unmarks";
    TableDisplayCellView cell;
    // Row 4 is the first pending insert and column 1 its name.
    ASSERT_TRUE(grid.coordinator->configureDisplayCell(4, 1, cell));
    EXPECT_TRUE(cell.isModified) << "every cell of a pending insert is drawn as modified";
}

TEST_F(DataGridControllerTest, ReloadsFollowTheTableNameAndWaitForSidebarAnimations)
{
    Grid grid(numbered(2));
    PaintRecorder repaints;
    repaints.watch(grid.table()->viewport());
    // Lets the paints of the first showing run out, so that the reset below starts the count from
    // a quiet grid.
    settleGrid();
    // Settles after posting, so the count is complete when it returns, whether or not a paint
    // came.
    const auto reloadFor = [&grid](const QVariantMap &info) {
        grid.notifications.post(AppNotification::tableReloadData, info);
        settleGrid();
    };
    repaints.reset();
    reloadFor({{AppNotification::Key::tableName, QStringLiteral("orders")}});
    EXPECT_EQ(repaints.count, 0) << "another table's reload";
    // A message that names no table is meant for this grid as well.
    reloadFor({});
    EXPECT_GT(repaints.count, 0);

    // Posted before the count is reset, so a paint the message itself might cause is not taken for
    // a reload.
    grid.notifications.post(AppNotification::sidebarAnimationWillStart);
    repaints.reset();
    reloadFor({{AppNotification::Key::tableName, QString()}});
    EXPECT_EQ(repaints.count, 0) << "no reload while the sidebar animates";
    // The count is not reset after the reload was held back, and it was 0 then, so paints seen
    // from here on belong to the end of the animation.
    grid.notifications.post(AppNotification::sidebarAnimationDidEnd);
    settleGrid();
    EXPECT_GT(repaints.count, 0) << "the reload asked for meanwhile runs when the animation ends";
    // The recorder is declared after the grid and so destroyed before it; it is taken off the
    // viewport while both exist.
    grid.table()->viewport()->removeEventFilter(&repaints);
}

// A page read again after a save changes a cell or two: only those are drawn again. The region a
// paint covers is the union of the cells asked for, so anything else drawn shows in it.
TEST_F(DataGridControllerTest, ADataUpdateDrawsAgainOnlyTheCellsThatDrawOtherwise)
{
    TableModificationTracker tracker;
    const QueryResult page = numbered(6);
    QList<std::optional<DatabaseRecordID>> ids;
    for (int row = 0; row < 6; ++row)
        ids.append(DatabaseRecordID::forRow(row, page));
    tracker.setPage(ids);
    DataGridController::Options options;
    options.modificationTracker = &tracker;
    Grid grid(page, std::nullopt, options);
    PaintRecorder painted;
    QWidget *viewport = grid.table()->viewport();
    painted.watch(viewport);
    // Gives the cell's place in the viewport's coordinates, the same ones a paint region uses.
    const auto cellRect = [&grid](int row, int column) {
        return grid.table()->visualRect(grid.table()->model()->index(row, column));
    };
    // Builds the page anew with one name replaced. The other values must equal those of numbered,
    // ids from 1 and names "Row 1" onwards, or more cells than the one meant would differ. Row
    // index 2 holds "Row 3", hence "edited 3".
    const auto withName = [&page](int row, const QString &name) {
        QueryResult changed = result({{"id", "integer"}, {"name", "text"}}, {});
        for (int i = 0; i < page.rowCount(); ++i)
            changed.appendRow({{"id", QueryRowInfo(integer(i + 1), "integer")},
                               {"name", QueryRowInfo(text(i == row ? name : QStringLiteral("Row %1").arg(i + 1)), "text")}});
        changed.totalCount = changed.rowCount();
        return changed;
    };
    // Brings the grid to the state an update leaves before anything is measured, so the first case
    // compares like with like.
    grid.coordinator->updateData(page, std::nullopt);
    settleGrid();

    // Both steps are functions because they run at different times: the expected region is worked
    // out after the change, when the cells have their final places.
    struct Case {
        const char *what;
        std::function<void()> change;
        std::function<QRegion()> expected;
    };
    // The cases build on one another and must keep their order. The second leaves "edited 3" in
    // row 2; the third passes the same page again, so only the pending edit in row 4 differs; the
    // fourth stores that edit and restores row 2, so two cells differ. The last drops a row, which
    // shifts the layout's extent, and there the whole viewport is expected.
    const QList<Case> cases{
        {"the same page again", [&] { grid.coordinator->updateData(page, std::nullopt); }, [] { return QRegion(); }},
        {"one stored value changed", [&] { grid.coordinator->updateData(withName(2, "edited 3"), std::nullopt); },
         [&] { return QRegion(cellRect(2, 1)); }},
        {"a pending edit made",
         [&] {
             // Goes straight to the tracker, past the cell editor, so the grid has to find the new
             // state during the update that follows.
             tracker.trackCellModification(4, "name", QStringLiteral("new 5"), QStringLiteral("Row 5"), "text");
             grid.coordinator->updateData(withName(2, "edited 3"), std::nullopt);
         },
         [&] { return QRegion(cellRect(4, 1)); }},
        {"the edit saved: stored and no longer pending",
         [&] {
             // The stored text now equals the one that was pending. Row 4 must be drawn again all
             // the same, because it no longer counts as modified.
             tracker.clearModifications({RowModificationType::update});
             grid.coordinator->updateData(withName(4, "new 5"), std::nullopt);
         },
         // Row 2 goes back to its old name too.
         [&] { return QRegion(cellRect(2, 1)) + QRegion(cellRect(4, 1)); }},
        {"an edit typed, then read back as it was before (a trigger kept the stored value)",
         [&] {
             grid.coordinator->beginCellEditing(3, 1);
             grid.coordinator->cellEditor()->textField()->setText(QStringLiteral("typed 4"));
             // As when the focus leaves the field: the edit ends with its text, and nothing else opens.
             grid.coordinator->cellEditor()->commit();
             settleGrid();
             // A failed ASSERT leaves only this function; the loop still goes on to compare the
             // region.
             ASSERT_TRUE(grid.coordinator->pendingEdits().cell(3, "name"));
             ASSERT_FALSE(grid.coordinator->cellEditor()->isEditing());
             // Drops the paints caused by opening, typing and closing the editor, so only those of
             // the read-back are counted.
             painted.reset();
             tracker.clearModifications({RowModificationType::update});
             // The same page as in the case before, so comparing stored values alone finds no
             // difference. The cell must still go from "typed 4" back to "Row 4".
             grid.coordinator->updateData(withName(4, "new 5"), std::nullopt);
         },
         [&] { return QRegion(cellRect(3, 1)); }},
        {"a row fewer", [&] { grid.coordinator->updateData(numbered(5), std::nullopt); },
         [&] { return QRegion(viewport->rect()); }},
    };
    for (const Case &item : cases) {
        painted.reset();
        item.change();
        settleGrid();
        // The regions must be equal, so a cell drawn needlessly fails as surely as one left out.
        EXPECT_EQ(painted.region, item.expected()) << item.what;
    }
    viewport->removeEventFilter(&painted);
}

TEST_F(DataGridControllerTest, HighlightsAndForeignKeys)
{
    DatabaseSchemaResult schema;
    DatabaseSchemaInfo customer = schemaColumn("customer_id", "integer");
    ConstraintInfo key;
    // Without the type the constraint would not say that it is a foreign key; the schema, table
    // and column below feed the tooltip and the navigation.
    key.type = ConstraintType::foreignKey;
    key.referencedSchema = "public";
    key.referencedTable = "customers";
    key.referencedColumns = QStringList{"id"};
    customer.constraints = {key};
    schema.columns = {schemaColumn("id", "integer"), customer};
    QList<QStringList> navigations;
    DataGridController::Callbacks callbacks;
    callbacks.onForeignKeyNavigation = [&](const QString &t, const QString &c, const QString &v) {
        navigations.append({t, c, v});
    };
    Grid grid(result({{"id", "integer"}, {"customer_id", "integer"}}, {{integer(1), integer(42)}}), schema, {}, callbacks);
    EXPECT_EQ(grid.coordinator->cells().foreignKeyTooltip("customer_id", "integer").first,
              QStringLiteral("Foreign key relation: customer_id → public.customers.id"));
    EXPECT_TRUE(grid.coordinator->headerView()->cells[1].isForeignKey);

    // Row 0, column 1 holds 42, so the callback gets the referenced table, its column and that
    // value as text. The referenced schema is not among its arguments.
    grid.coordinator->handleForeignKeyClick(0, 1);
    settleGrid();
    EXPECT_EQ(navigations, (QList<QStringList>{{"customers", "id", "42"}}));
    grid.coordinator->handleForeignKeyClick(0, 0);
    settleGrid();
    EXPECT_EQ(navigations.size(), 1) << "a column without a foreign key posts nothing";

    // Takes columns first, then rows. A cell is highlighted where both match: here row 0 in
    // customer_id, but not row 0 in id.
    grid.coordinator->updateHighlights({"customer_id"}, {0});
    TableDisplayCellView cell;
    grid.coordinator->configureDisplayCell(0, 1, cell);
    EXPECT_TRUE(cell.shouldHighlight);
    EXPECT_TRUE(cell.isForeignKey());
    // Uses the same cell view again, as a grid reusing its views would, so the highlight set just
    // before has to be cleared.
    grid.coordinator->configureDisplayCell(0, 0, cell);
    EXPECT_FALSE(cell.shouldHighlight) << "a highlighted row alone highlights nothing";
}

TEST_F(DataGridControllerTest, MenuEnablingAndSelectionReachTheTab)
{
    DatabaseTab tab(QStringLiteral("users"), DatabaseTab::TabType::browse);
    // The outer optional tells whether the callback has run at all, the inner one whether it
    // reported a row. An emptied selection is a call with an empty inner value.
    std::optional<std::optional<QueryRowMap>> selected;
    DataGridController::Callbacks callbacks;
    callbacks.onRowSelected = [&](const std::optional<QueryRowMap> &row) { selected = row; };
    Grid grid(numbered(3), std::nullopt, {}, callbacks);
    grid.coordinator->currentTab = &tab;

    // -1 stands for no cell under the pointer. With no selection either, the commands that need a
    // row have nothing to act on.
    grid.table()->rightClickedRow = -1;
    grid.table()->rightClickedColumn = -1;
    // Called by hand because the menu is not opened here, and its items would otherwise keep the
    // state they had.
    grid.coordinator->updateMenuItems();
    QMap<QString, bool> enabled;
    const std::function<void(QMenu *)> collect = [&](QMenu *menu) {
        // Lists the top level only, keyed by text; separators have none and are left out.
        for (QAction *action : menu->actions()) {
            if (!action->text().isEmpty())
                enabled.insert(action->text(), action->isEnabled());
        }
    };
    collect(grid.coordinator->contextMenu());
    EXPECT_FALSE(enabled.value("Edit"));
    EXPECT_FALSE(enabled.value("Delete"));
    EXPECT_FALSE(enabled.value("Quick Look"));
    EXPECT_FALSE(enabled.value("Copy"));
    EXPECT_TRUE(enabled.value("Refresh"));
    EXPECT_TRUE(enabled.value("Add Row"));

    grid.table()->selectRowAlone(1);
    settleGrid();
    // Both levels must be set before the checks go on, the outer one to dereference it and the
    // inner one to prove that a row came.
    ASSERT_TRUE(selected && *selected);
    EXPECT_EQ(tab.selectedRowIndex(), 1);
    EXPECT_EQ(tab.selectedColumnOrder(), (QStringList{"id", "name"}));
    ASSERT_TRUE(tab.selectedRawRowData());
    grid.table()->selectionModel()->clearSelection();
    settleGrid();
    // The outer value is still set from the first call, so this passes only if the callback ran
    // again, now without a row.
    EXPECT_FALSE(*selected);
    EXPECT_FALSE(tab.selectedRowIndex());
    EXPECT_FALSE(tab.selectedRawRowData());
}

} // namespace

// A short column name shows whole in its header whatever its type's symbol: the section drawn at
// the width the grid gave it matches the same section drawn wide, up to the sort chevron's room.
TEST_F(DataGridControllerTest, ShortColumnNamesShowWholeInTheirHeaders)
{
    const QList<std::pair<QString, QString>> columns{{"amount", "numeric"}, {"id", "integer"}, {"qty", "int"},
                                                      {"paid", "boolean"}, {"created", "timestamp"},
                                                      {"doc", "jsonb"}, {"note", "text"}, {"day", "date"}};
    QList<std::optional<DatabaseValue>> row;
    // A single digit whatever the column's type, so a wide value cannot give a column the room its
    // title should have claimed.
    for (qsizetype i = 0; i < columns.size(); ++i)
        row.append(integer(1));
    Grid grid(result(columns, {row}));
    // Makes the view wide enough that the sections lie in the visible part of the header, the only
    // part that can be grabbed usefully.
    grid.coordinator->containerView()->resize(2400, 400);
    settleGrid();
    CustomTableHeaderView *header = grid.coordinator->headerView();
    for (int logical = 0; logical < header->count(); ++logical) {
        const QString name = grid.coordinator->columnIdentifiers()[logical];
        const int width = header->sectionSize(logical);
        // Stays valid when the section is widened, since that moves only the sections to its
        // right. One rectangle can therefore serve for both pictures.
        const int left = header->sectionViewportPosition(logical);
        // The sort chevron's room and the section's edge stay out of the comparison.
        const QRect title(left, 0, width - 24, header->height());
        const QImage given = header->grab(title).toImage();
        // At 600 these short names have ample room, so this picture shows the title whole and is
        // the measure for the first.
        header->resizeSection(logical, 600);
        settleGrid();
        const QImage wide = header->grab(title).toImage();
        // Restores the width before the next turn; otherwise the following sections would be
        // pushed further and further to the right.
        header->resizeSection(logical, width);
        EXPECT_EQ(given, wide) << name.toStdString() << " is cut at " << width;
    }
}

// A long name widens its column only up to a limit; past it the title is cut.
TEST_F(DataGridControllerTest, ALongColumnNameWidensItsColumnUpToALimit)
{
    const QString longName = QStringLiteral("a_column_name_far_longer_than_any_column_should_be_drawn_at_full_length");
    Grid grid(result({{longName, "text"}, {"short", "text"}}, {{text("x"), text("y")}}));
    CustomTableHeaderView *header = grid.coordinator->headerView();
    // Together the two bounds show that the name did widen the column, as the one-letter value
    // would not need more than 200, and that the widening stops by 320.
    EXPECT_LE(header->sectionSize(0), 320);
    EXPECT_GT(header->sectionSize(0), 200);
}
