/*
 * Runs one data grid: it holds the page data, pending edits and column layout, and answers the
 * view through the delegate interface and posted notifications. updateData is the entry for a new
 * page; it swaps the data first, then tells the model which rows and columns came or went, then
 * repaints. Edits from the cell editor, enum popup and Quick Look end in GridPendingEdits, where a
 * value equal to the loaded one removes the pending edit. Quick Look and foreign-key navigation
 * wait for a later event-loop turn, guarded by a QPointer. setupScrollView and setupTableView have
 * to run before the grid can show data.
 */
#include "ui/grid/DataGridController.h"

#include "model/AppNotification.h"
#include "platform/CoalescedCall.h"
#include "platform/NotificationCenter.h"
#include "ui/grid/CustomTableHeaderView.h"
#include "ui/grid/DataGridMenu.h"
#include "ui/grid/DataGridPaging.h"
#include "ui/grid/EnumCellView.h"
#include "ui/grid/GridCellPresentation.h"
#include "ui/grid/GridColumnLayout.h"
#include "ui/grid/GridColumnState.h"
#include "ui/grid/GridDrawnCells.h"
#include "ui/grid/GridPendingEdits.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/grid/QuickLookViewController.h"
#include "ui/grid/TableCellDelegate.h"
#include "ui/grid/TableDisplayCellView.h"
#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QVariant objectValue(QObject *object)
{
    return QVariant::fromValue(object);
}

// The text typed into a cell still open when a new page comes lands on its row there, or is
// dropped with a word to the user.
void commitOpenEditBeforePageChange(DataGridController &grid, const DataGridPaging::EditedRow &edited)
{
    // Call this while the editor is open, since context() is dereferenced, and after the grid
    // holds the new page, since relocate searches that one. Context and text are copied out before
    // cancel() closes the editor; the text is then committed under its new row. If the row moved
    // from 3 to 7, the edit is recorded for row 7.
    TableCellEditor *editor = grid.cellEditor();
    const TableCellEditor::Context context = *editor->context();
    const std::optional<int> row = DataGridPaging::relocate(grid.queryResult(), edited, context.row);
    if (!row) {
        editor->cancel();
        DataGridPaging::tellRowGone(grid.tableView());
        return;
    }
    // The commit reports to the grid with the context's row: move it first.
    TableCellEditor::Context moved = context;
    moved.row = *row;
    const QString text = editor->textField()->text();
    editor->cancel();
    grid.cellEditorDidCommit(moved, text);
}

} // namespace

// Members are initialised in the order they are declared, and several read earlier ones:
// ownQuickLook and quickLook read options, cells takes edits, and columnLayout may take
// ownColumnState. Keep that order when adding or moving a field.
struct DataGridController::State {
    State(DataGridController &grid, const std::optional<QueryResult> &result,
          const std::optional<DatabaseSchemaResult> &schema, const QString &tableName, const QString &cacheNamespace,
          Callbacks givenCallbacks, Options givenOptions, NotificationCenter &givenNotifications)
        : notifications(givenNotifications), tableName(tableName), callbacks(std::move(givenCallbacks)),
          options(std::move(givenOptions)),
          ownQuickLook(options.quickLook ? nullptr : std::make_unique<QuickLookPopoverController>()),
          quickLook(options.quickLook ? *options.quickLook : *ownQuickLook), edits(options.modificationTracker),
          cells(edits, options.isReadOnly, result, schema),
          columnLayout(options.columnState ? *options.columnState : ownColumnState, options.userDefaults,
                       cacheNamespace, tableName),
          highlightedFields(options.highlightedFields), highlightedRows(options.highlightedRows),
          reloadPass([&grid] { grid.reloadData(); })
    {
    }

    NotificationCenter &notifications;
    QString tableName;
    Callbacks callbacks;
    Options options;
    // Used where the options give none.
    GridColumnState ownColumnState;
    std::unique_ptr<QuickLookPopoverController> ownQuickLook;
    QuickLookPopoverController &quickLook;
    GridPendingEdits edits;
    GridCellPresentation cells;
    GridColumnLayout columnLayout;
    // Guarded because the widget that takes the container in may delete it before the controller
    // goes; tableView and headerView live inside it and go with it.
    QPointer<QWidget> container;
    CustomTableView *tableView = nullptr;
    CustomTableHeaderView *headerView = nullptr;
    QueryResultTableModel *model = nullptr;
    DataGridMenu *menu = nullptr;
    // Created by the first beginCellEditing that needs a text field; null until then, so users
    // test it before isEditing().
    TableCellEditor *cellEditor = nullptr;
    QPointer<QComboBox> enumPopup;
    // Rows that hold data. With padding rows shown the model can report more, so editing and
    // drawing are bounded by this count.
    int totalCount = 0;
    // Indexed by logical column, in step with columnTypes and the header's cells; the display
    // order lives in the header view.
    QStringList columnIdentifiers;
    QStringList columnTypes;
    std::optional<QString> sortColumn;
    bool sortAscending = true;
    QSet<QString> highlightedFields;
    QSet<int> highlightedRows;
    bool isSidebarAnimating = false;
    // Set when a reload is asked for during the animation; one reload follows at its end, however
    // many were asked for.
    bool reloadAfterAnimation = false;
    bool tableViewConfigured = false;
    // True while the grid itself resizes or resets sections, so columnDidResize and columnDidMove
    // do not record that as the user's choice.
    bool applyingColumnState = false;
    GridDrawnCells drawnCells;
    // A reload asked for by a post runs after it, once per main-loop turn.
    CoalescedCall reloadPass;
};

// Builds the widgets and starts listening, but leaves them unconnected: the view gets its header,
// model and delegate in setupTableView. The container has no parent yet, so the destructor deletes
// it if nobody takes it in, while the model is a child of the controller.
DataGridController::DataGridController(const std::optional<QueryResult> &result,
                                       const std::optional<DatabaseSchemaResult> &schema, const QString &tableName,
                                       const QString &cacheNamespace, Callbacks callbacks, DatabaseTab *tab,
                                       Options options, NotificationCenter &notifications, QObject *parent)
    : QObject(parent), currentTab(tab),
      d(std::make_unique<State>(*this, result, schema, tableName, cacheNamespace, std::move(callbacks),
                                std::move(options), notifications))
{
    d->container = new QWidget;
    d->container->setObjectName(QStringLiteral("DataGridContainer"));
    d->tableView = new CustomTableView(d->notifications, d->container);
    d->headerView = new CustomTableHeaderView(d->tableView);
    d->model = new QueryResultTableModel(this);
    d->menu = new DataGridMenu(*this);
    d->totalCount = result ? int(result->totalCount) : 0;
    if (d->options.modificationTracker) {
        d->options.modificationTracker->setUndoDelegate(this);
        d->options.modificationTracker->setRowUndoDelegate(this);
    }
    registerNotifications();
}

DataGridController::DataGridController(const std::optional<QueryResult> &result,
                                       const std::optional<DatabaseSchemaResult> &schema, const QString &tableName,
                                       const QString &cacheNamespace, Callbacks callbacks, DatabaseTab *tab,
                                       NotificationCenter &notifications)
    : DataGridController(result, schema, tableName, cacheNamespace, std::move(callbacks), tab, Options(), notifications)
{
}

DataGridController::~DataGridController()
{
    // Commit while the pending edits and cells still exist, so text typed into an open cell is
    // recorded and not lost. The editor goes before the container, which holds the view it was
    // opened on.
    if (d->cellEditor && d->cellEditor->isEditing())
        d->cellEditor->commit();
    delete d->cellEditor;
    delete d->menu;
    // The container belongs to the owner once placed; a grid not yet placed goes with us.
    if (d->container && !d->container->parent())
        delete d->container;
}

QWidget *DataGridController::containerView() const { return d->container; }
CustomTableView *DataGridController::tableView() const { return d->tableView; }
CustomTableHeaderView *DataGridController::headerView() const { return d->headerView; }
QueryResultTableModel *DataGridController::model() const { return d->model; }
QMenu *DataGridController::contextMenu() const { return d->menu->menu(); }
TableCellEditor *DataGridController::cellEditor() const { return d->cellEditor; }
NotificationCenter &DataGridController::notifications() const { return d->notifications; }
const DataGridController::Callbacks &DataGridController::callbacks() const { return d->callbacks; }
const std::optional<QueryResult> &DataGridController::queryResult() const { return d->cells.result(); }
const std::optional<DatabaseSchemaResult> &DataGridController::schema() const { return d->cells.schema(); }
int DataGridController::totalCount() const { return d->totalCount; }
bool DataGridController::showPaddingRows() const { return d->options.showPaddingRows; }
bool DataGridController::isReadOnly() const { return d->cells.isReadOnly(); }
std::optional<DatabaseType> DataGridController::databaseType() const { return d->options.databaseType; }
const QString &DataGridController::tableName() const { return d->tableName; }
QString DataGridController::autosaveKey() const { return d->columnLayout.key(); }
TableModificationTracker *DataGridController::modificationTracker() const { return d->edits.tracker(); }
const GridPendingEdits &DataGridController::pendingEdits() const { return d->edits; }
std::optional<QString> DataGridController::sortColumn() const { return d->sortColumn; }
bool DataGridController::sortAscending() const { return d->sortAscending; }
QStringList DataGridController::columnIdentifiers() const { return d->columnIdentifiers; }
QHash<QString, qreal> DataGridController::columnWidthCache() const { return d->columnLayout.widths(); }
bool DataGridController::isSidebarAnimating() const { return d->isSidebarAnimating; }
const GridCellPresentation &DataGridController::cells() const { return d->cells; }
int DataGridController::displayPreviewCacheSize() const { return d->cells.previewCacheSize(); }
QString DataGridController::displayPreview(int row, const QString &column) const
{
    return d->cells.displayPreview(row, column);
}
bool DataGridController::isColumnReadOnly(const QString &column) const { return d->cells.isColumnReadOnly(column); }
bool DataGridController::isEnumColumn(const QString &column) const { return d->cells.isEnumColumn(column); }

void DataGridController::updateMenuItems()
{
    d->menu->updateItems();
}

void DataGridController::setTableName(const QString &name)
{
    d->tableName = name;
    d->columnLayout.setTableName(name);
}

// Requests carry the table view they came from, and ownTable drops those of other grids on the
// same notification center. Reload posts are matched by table name instead, and the sidebar posts
// concern every grid. Payload types are checked before use, because a QVariantMap promises nothing
// about them.
void DataGridController::registerNotifications()
{
    NotificationCenter &center = d->notifications;
    const auto ownTable = [this](const QVariantMap &info) {
        return info.value(AppNotification::Key::tableView).value<QObject *>() == d->tableView;
    };
    center.observe(this, AppNotification::didRequestDelete, [this, ownTable](const QVariantMap &info) {
        const QVariant rows = info.value(AppNotification::Key::rows);
        if (!ownTable(info) || rows.typeId() != QMetaType::QVariantList)
            return;
        QList<int> indexes;
        for (const QVariant &row : rows.toList())
            indexes.append(row.toInt());
        handleDeleteRows(indexes);
    });
    center.observe(this, AppNotification::foreignKeyNavigationRequested, [this, ownTable](const QVariantMap &info) {
        if (!ownTable(info))
            return;
        const QVariant constraint = info.value(AppNotification::Key::constraintInfo);
        const QVariant value = info.value(AppNotification::Key::currentValue);
        const QVariant table = info.value(AppNotification::Key::referencedTable);
        if (!constraint.canConvert<ConstraintInfo>() || value.typeId() != QMetaType::QString
            || table.typeId() != QMetaType::QString)
            return;
        const ConstraintInfo info2 = constraint.value<ConstraintInfo>();
        if (!info2.referencedColumns || info2.referencedColumns->isEmpty())
            return;
        QPointer<DataGridController> self(this);
        // Only the first referenced column is passed on, so a key over (region, id) navigates by
        // region. Waiting for a later event-loop turn lets the code that posted this, such as a
        // mouse press, finish before the callback runs.
        const QString column = info2.referencedColumns->first();
        QTimer::singleShot(0, this, [self, table, column, value] {
            if (self && self->d->callbacks.onForeignKeyNavigation)
                self->d->callbacks.onForeignKeyNavigation(table.toString(), column, value.toString());
        });
    });
    center.observe(this, AppNotification::tableReloadData, [this](const QVariantMap &info) {
        const QVariant name = info.value(AppNotification::Key::tableName);
        // A post without a name, or with an empty one, reloads whatever table is shown; a grid on
        // orders ignores a post for users.
        if (name.typeId() == QMetaType::QString && !name.toString().isEmpty() && name.toString() != d->tableName)
            return;
        if (d->isSidebarAnimating) {
            // Runs when the animation ends.
            d->reloadAfterAnimation = true;
            return;
        }
        d->reloadPass.schedule();
    });
    center.observe(this, AppNotification::cellQuickLookRequested, [this, ownTable](const QVariantMap &info) {
        const QVariant row = info.value(AppNotification::Key::row);
        const QVariant column = info.value(AppNotification::Key::column);
        if (!ownTable(info) || row.typeId() != QMetaType::Int || column.typeId() != QMetaType::Int)
            return;
        showQuickLook(row.toInt(), column.toInt());
    });
    center.observe(this, AppNotification::didRequestCopy, [this, ownTable](const QVariantMap &info) {
        if (ownTable(info))
            d->menu->copyRowsAsPlainText();
    });
    center.observe(this, AppNotification::sidebarAnimationWillStart,
                   [this](const QVariantMap &) { d->isSidebarAnimating = true; });
    center.observe(this, AppNotification::sidebarAnimationDidEnd, [this](const QVariantMap &) {
        d->isSidebarAnimating = false;
        if (std::exchange(d->reloadAfterAnimation, false))
            d->reloadPass.schedule();
    });
}

// Call once: a widget accepts one layout, and a second call would try to add another.
void DataGridController::setupScrollView()
{
    auto *layout = new QVBoxLayout(d->container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->tableView);
    d->tableView->setAutoFillBackground(false);
    d->tableView->viewport()->setAutoFillBackground(true);
}

// Runs at first setup and again from rebuildTableColumns. The wiring happens once, behind
// tableViewConfigured; the columns are added each time, and addGridColumns appends, so a caller
// that repeats this must empty the column lists first, as rebuildTableColumns does. With neither a
// result nor a schema to name columns it stops before the undo handler and the menu are set.
void DataGridController::setupTableView()
{
    if (!d->tableViewConfigured) {
        d->tableViewConfigured = true;
        d->tableView->setHorizontalHeader(d->headerView);
        d->tableView->setModel(d->model);
        d->tableView->setItemDelegate(new TableCellDelegate(this, d->tableView));
        d->tableView->editingDelegate = this;
        d->headerView->setSectionResizeMode(QHeaderView::Interactive);
        QPointer<DataGridController> self(this);
        // setModel has to come first, because it creates the selection model connected here. The
        // row is read when the signal comes and applied on a later turn, so reselectRow's clear
        // and select queue -1 and then the row, and the row stands at the end.
        connect(d->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [self] {
            if (!self)
                return;
            const int row = self->d->tableView->selectedRow();
            QTimer::singleShot(0, self, [self, row] {
                if (self)
                    self->applySelection(row);
            });
        });
        connect(d->headerView, &QHeaderView::sectionResized, this,
                [this](int logical, int, int newSize) { columnDidResize(logical, newSize); });
        connect(d->headerView, &QHeaderView::sectionMoved, this, [this] { columnDidMove(); });
        connect(d->headerView, &QHeaderView::sectionClicked, this, [this](int logical) {
            if (logical >= 0 && logical < d->columnIdentifiers.size())
                handleSortClick(d->columnIdentifiers[logical]);
        });
        connect(d->headerView, &QHeaderView::sectionHandleDoubleClicked, this, [this](int logical) {
            d->headerView->resizeSection(logical, sizeToFitWidth(logical));
        });
        d->tableView->onDoubleClick = [self] {
            if (!self)
                return;
            const int row = self->d->tableView->selectedRow();
            int column = self->d->tableView->clickedColumn();
            if (column >= self->d->tableView->numberOfColumns())
                column = -1;
            if (row >= 0)
                self->d->tableView->enterEditMode(row, column);
        };
    }
    const QList<GridColumnLayout::Column> pairs = columnPairs();
    if (pairs.isEmpty())
        return;
    if (d->cells.result())
        d->columnLayout.estimateWidths(pairs, d->cells);
    addGridColumns(d->columnLayout.ordered(pairs));
    QPointer<DataGridController> self(this);
    d->tableView->undoHandler = [self] { return self && self->handleUndo(); };
    d->menu->rebuild();
    // The vertical grid lines are painted per cell (see TableCellDelegate): the table view's own
    // lines span the whole viewport, which Qt's raster engine hands to worker threads each frame.
    d->tableView->setShowGrid(false);
}

// The result decides the columns when it has some; the schema steps in when there is no result or
// it has no columns. An empty list means there is nothing to lay out yet, and setupTableView and
// updateWidthsForNewColumns stop on it.
QList<GridColumnLayout::Column> DataGridController::columnPairs() const
{
    QList<GridColumnLayout::Column> pairs;
    const std::optional<QueryResult> &result = d->cells.result();
    if (result && !result->columns().isEmpty()) {
        for (const QueryColumnInfo &column : result->columns())
            pairs.append({column.name, column.dataType});
    } else if (const std::optional<DatabaseSchemaResult> &schema = d->cells.schema()) {
        for (const DatabaseSchemaInfo &column : schema->columns)
            pairs.append({column.columnName, column.dataType});
    }
    return pairs;
}

// Appends columns after those present, with their header cells and remembered widths. With 3
// columns shown and 2 added, first is 3 and the model announces columns 3 to 4. Names, types and
// header cells grow between begin and end, where Qt allows a model's column count to change.
void DataGridController::addGridColumns(const QList<GridColumnLayout::Column> &pairs)
{
    if (pairs.isEmpty())
        return;
    const int first = int(d->columnIdentifiers.size());
    d->model->beginInsertColumns({}, first, first + int(pairs.size()) - 1);
    for (const auto &pair : pairs) {
        d->columnIdentifiers.append(pair.first);
        d->columnTypes.append(pair.second);
        CustomTableHeaderCell cell;
        cell.title = pair.first;
        const auto [tooltip, isForeignKey] = d->cells.foreignKeyTooltip(pair.first, pair.second);
        cell.dataType = pair.second.isEmpty() ? std::nullopt : std::optional<QString>(pair.second);
        cell.iconTooltip = tooltip;
        cell.isForeignKey = isForeignKey;
        d->headerView->cells.append(cell);
    }
    d->model->endInsertColumns();
    d->applyingColumnState = true;
    for (int i = first; i < d->columnIdentifiers.size(); ++i)
        if (const std::optional<qreal> width = d->columnLayout.rememberedWidth(d->columnIdentifiers[i]))
            resizeColumn(i, *width);
    d->applyingColumnState = false;
}

// Widths are rounded to whole pixels with a floor of 10: 120.6 gives 121 and 3.2 gives 10.
void DataGridController::resizeColumn(int logical, qreal width)
{
    d->headerView->resizeSection(logical, qMax(10, int(std::lround(width))));
}

// Drops the columns and builds them again from the current data. Widths on screen are handed to
// the layout first, because the reset removes the sections that hold them; a size of 0, as a
// hidden section has, is not kept. The reset also clears the selection, so a caller that wants it
// back restores it, as updateData does.
void DataGridController::rebuildTableColumns()
{
    for (int i = 0; i < d->columnIdentifiers.size(); ++i)
        if (d->headerView->sectionSize(i) > 0)
            d->columnLayout.keepWidth(d->columnIdentifiers[i], d->headerView->sectionSize(i));
    d->columnLayout.forgetShownColumns();
    d->applyingColumnState = true;
    d->model->beginResetModel();
    d->columnIdentifiers.clear();
    d->columnTypes.clear();
    d->headerView->cells.clear();
    d->model->endResetModel();
    d->applyingColumnState = false;
    setupTableView();
    reloadData();
}

void DataGridController::updateWidthsForNewColumns()
{
    const QList<GridColumnLayout::Column> pairs = columnPairs();
    if (pairs.isEmpty())
        return;
    const QList<GridColumnLayout::Column> toEstimate = d->columnLayout.unmeasured(pairs);
    if (!toEstimate.isEmpty()) {
        d->columnLayout.estimateWidths(toEstimate, d->cells);
        d->applyingColumnState = true;
        for (const auto &pair : toEstimate) {
            const int logical = int(d->columnIdentifiers.indexOf(pair.first));
            if (const std::optional<qreal> width = d->columnLayout.estimatedWidth(pair.first); logical >= 0 && width)
                resizeColumn(logical, *width);
        }
        d->applyingColumnState = false;
    }
    d->columnLayout.setShownColumns(pairs);
}

// A schema or result can change a column's type or foreign key while its name stays, so type,
// tooltip and key flag are read again. Title and sort state are left as they are.
void DataGridController::refreshHeaderCells()
{
    for (int i = 0; i < d->columnIdentifiers.size() && i < d->headerView->cells.size(); ++i) {
        const QString &name = d->columnIdentifiers[i];
        const std::optional<QString> type = d->cells.dataType(name);
        const auto [tooltip, isForeignKey] = d->cells.foreignKeyTooltip(name, type);
        CustomTableHeaderCell &cell = d->headerView->cells[i];
        cell.dataType = type;
        cell.iconTooltip = tooltip;
        cell.isForeignKey = isForeignKey;
    }
    d->headerView->viewport()->update();
}

// Clicks on one column go from ascending to descending to unsorted; a click on another column
// starts over at ascending. Three clicks on name call onSort with (name, true), (name, false) and
// then an empty name with true. The grid does not reorder rows here, it draws the state and
// reports it.
void DataGridController::handleSortClick(const QString &column)
{
    if (d->sortColumn == column && d->sortAscending) {
        d->sortAscending = false;
    } else if (d->sortColumn == column) {
        d->sortColumn.reset();
        d->sortAscending = true;
    } else {
        d->sortColumn = column;
        d->sortAscending = true;
    }
    updateSortIndicators();
    if (d->callbacks.onSort)
        d->callbacks.onSort(d->sortColumn.value_or(QString()), d->sortAscending);
}

void DataGridController::updateSortIndicators()
{
    for (int i = 0; i < d->headerView->cells.size() && i < d->columnIdentifiers.size(); ++i) {
        d->headerView->cells[i].isSorted = d->sortColumn == d->columnIdentifiers[i];
        d->headerView->cells[i].isAscending = d->sortAscending;
    }
    d->headerView->viewport()->update();
}

int DataGridController::sizeToFitWidth(int column) const
{
    if (column < 0 || column >= d->columnIdentifiers.size())
        return 100;
    return d->columnLayout.sizeToFitWidth(d->columnIdentifiers[column]);
}

void DataGridController::columnDidResize(int logical, int newSize)
{
    if (d->applyingColumnState || logical < 0 || logical >= d->columnIdentifiers.size())
        return;
    d->columnLayout.columnResized(d->columnIdentifiers[logical], newSize);
}

void DataGridController::columnDidMove()
{
    if (d->applyingColumnState)
        return;
    // Names are saved in display order, since logical indexes can differ after a rebuild. Moving
    // age in front of id and name gives age, id, name although the logical order is still id,
    // name, age.
    QStringList order;
    for (int position = 0; position < d->headerView->count(); ++position) {
        const int logical = d->headerView->logicalIndex(position);
        if (logical >= 0 && logical < d->columnIdentifiers.size())
            order.append(d->columnIdentifiers[logical]);
    }
    d->columnLayout.columnsMoved(order);
}

// Takes a new page in a fixed order. What depends on the old page (selection, row count, the open
// edit's row) is read first, then the data is replaced, the open edit settled and the model told
// of the difference. Columns that stay the same are kept, new ones are appended, and a removed one
// forces a rebuild. Afterwards the selection is reported again and changed cells are repainted.
void DataGridController::updateData(const std::optional<QueryResult> &result,
                                  const std::optional<DatabaseSchemaResult> &schema)
{
    const int selected = d->tableView->selectedRow();
    const QSet<QString> current(d->columnIdentifiers.begin(), d->columnIdentifiers.end());
    // An edit open on a cell lands on its own row, wherever the new page puts it.
    std::optional<DataGridPaging::EditedRow> edited;
    // editedRow describes the row by the old page, so it has to run before setData; relocate later
    // uses it to find the row in the new one.
    if (d->cellEditor && d->cellEditor->isEditing())
        edited = DataGridPaging::editedRow(d->cells.result(), d->cellEditor->context()->row);
    if (d->enumPopup)
        d->enumPopup->deleteLater();

    const int oldRows = d->model->rowCount();
    d->cells.setData(result, schema);
    d->totalCount = result ? int(result->totalCount) : 0;

    if (edited)
        commitOpenEditBeforePageChange(*this, *edited);

    const QList<GridColumnLayout::Column> pairs = columnPairs();
    QSet<QString> names;
    for (const auto &pair : pairs)
        names.insert(pair.first);

    // A row past the new page's end cannot stay current: with row 40 selected and 25 rows coming,
    // both halves of the current cell are cleared. The model may still have padding rows at that
    // index, so Qt would not drop it by itself.
    if (selected >= 0 && selected >= d->totalCount) {
        d->tableView->selectionModel()->clearSelection();
        d->tableView->storedClickedColumn = -1;
    }

    const int newRows = d->model->rowCount();
    const auto syncRows = [&] {
        // The data is already in place, so the begin and end pairs enclose nothing and just
        // announce the change. Going from 50 to 20 rows announces the removal of rows 20 to 49;
        // going from 20 to 50 announces the insertion of 20 to 49.
        if (newRows > oldRows) {
            d->model->beginInsertRows({}, oldRows, newRows - 1);
            d->model->endInsertRows();
        } else if (newRows < oldRows) {
            d->model->beginRemoveRows({}, newRows, oldRows - 1);
            d->model->endRemoveRows();
        }
    };
    // Only the cells on screen that now draw otherwise, when the page keeps its rows and columns.
    const bool sameCells = names == current && !current.isEmpty() && newRows == oldRows && !edited;
    if (names == current && !current.isEmpty()) {
        syncRows();
        refreshHeaderCells();
        if (!sameCells)
            reloadData();
    } else if (current.isEmpty()) {
        syncRows();
        rebuildTableColumns();
    } else {
        QList<GridColumnLayout::Column> added;
        for (const auto &pair : pairs)
            if (!current.contains(pair.first))
                added.append(pair);
        // From a, b to a, b, c only c is appended and the selection stays. From a, b to a, c the
        // loss of b forces a rebuild, as addGridColumns can only append.
        const bool removed = std::any_of(current.begin(), current.end(), [&](const QString &n) { return !names.contains(n); });
        syncRows();
        if (!removed && !added.isEmpty()) {
            addGridColumns(added);
            refreshHeaderCells();
            reloadData();
        } else {
            const int keep = d->tableView->selectedRow();
            rebuildTableColumns();
            if (keep >= 0 && keep < d->totalCount)
                d->tableView->selectRowAlone(keep);
        }
    }
    // The tab's selected row is read again with the page: whoever shows it gets the cells as the
    // server now holds them (a save, a trigger's change of it). A selection the tab let go of (its
    // row deleted from the row detail) stays gone.
    if (const int kept = d->tableView->selectedRow(); kept >= 0 && currentTab && currentTab->selectedRowIndex() == kept)
        applySelection(kept);
    if (needsToSelectLastRow) {
        QPointer<DataGridController> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->selectLastRow();
        });
    }
    if (d->cells.result())
        updateWidthsForNewColumns();
    // Called for pages with other rows or columns too, where its record for the next comparison is
    // what matters. Without a list to go by, the whole viewport is repainted. In the list each
    // QPoint holds the column in x and the row in y, hence the order of the arguments to
    // repaintCell.
    const std::optional<QList<QPoint>> changed = d->drawnCells.take(visibleArea(), drawnCellReader());
    if (sameCells) {
        if (!changed)
            d->tableView->viewport()->update();
        else
            for (const QPoint &cell : *changed)
                repaintCell(cell.y(), cell.x());
    }
}

std::function<GridDrawnCells::Cell(int, int)> DataGridController::drawnCellReader() const
{
    return [this](int row, int column) { return drawnCell(row, column); };
}

// Describes the data cells in the viewport: a row span and logical column indexes in display
// order. Padding rows are cut off by taking the smaller of totalCount and the model's rows. With
// no data rows, no columns or an empty viewport it fills in just the row count.
GridDrawnCells::Area DataGridController::visibleArea() const
{
    GridDrawnCells::Area area;
    area.rowCount = d->totalCount;
    const QRect port = d->tableView->viewport()->rect();
    const int rows = qMin(d->totalCount, d->tableView->numberOfRows());
    if (rows <= 0 || port.isEmpty() || d->columnIdentifiers.isEmpty())
        return area;
    area.firstRow = qMax(0, d->tableView->rowAt(port.top()));
    // rowAt gives -1 below the last row and may give a padding row; both become the last data row.
    // With 10 data rows in a viewport tall enough for 20, lastRow is 9.
    const int last = d->tableView->rowAt(port.bottom());
    area.lastRow = last < 0 || last >= rows ? rows - 1 : last;
    const int firstPosition = qMax(0, d->headerView->visualIndexAt(port.left()));
    const int right = d->headerView->visualIndexAt(port.right());
    const int lastPosition = right < 0 ? d->headerView->count() - 1 : right;
    for (int position = firstPosition; position <= lastPosition; ++position)
        if (const int logical = d->headerView->logicalIndex(position);
            logical >= 0 && logical < d->columnIdentifiers.size() && !d->headerView->isSectionHidden(logical))
            area.columns.append(logical);
    return area;
}

GridDrawnCells::Cell DataGridController::drawnCell(int row, int column) const
{
    GridDrawnCells::Cell cell;
    const QString &name = d->columnIdentifiers[column];
    if (isEnumColumn(name))
        cell.enumCell = d->cells.enumCell(row, name);
    else
        cell.display = d->cells.displayCell(row, name);
    return cell;
}

void DataGridController::showFirstRow()
{
    d->tableView->scrollToTop();
}

void DataGridController::updateHighlights(const QSet<QString> &fields, const QSet<int> &rows)
{
    if (fields == d->highlightedFields && rows == d->highlightedRows)
        return;
    const bool fieldsChanged = fields != d->highlightedFields;
    d->highlightedFields = fields;
    d->highlightedRows = rows;
    QPointer<DataGridController> self(this);
    const QList<int> list(rows.begin(), rows.end());
    QTimer::singleShot(0, this, [self, list, fieldsChanged] {
        if (!self)
            return;
        if (!list.isEmpty())
            self->reloadRows(list);
        else if (fieldsChanged)
            self->reloadData();
    });
}

// Repaints only; no data is fetched. The record of drawn cells is forgotten, so the next
// updateData does not compare against cells that may have changed in the meantime.
void DataGridController::reloadData()
{
    d->drawnCells.forget();
    d->tableView->viewport()->update();
}

void DataGridController::reloadRows(const QList<int> &rows)
{
    const int columns = d->tableView->numberOfColumns();
    if (columns == 0)
        return;
    for (int row : rows)
        if (row >= 0 && row < d->tableView->numberOfRows())
            d->tableView->viewport()->update(d->tableView->visualRect(d->model->index(row, 0))
                                                .united(d->tableView->visualRect(d->model->index(row, columns - 1))));
    d->drawnCells.forget();
    d->tableView->viewport()->update();
}

// Unlike reloadRows this keeps the record of drawn cells and renews one entry in it, so the next
// page can still be compared cell by cell.
void DataGridController::reloadCell(int row, int column)
{
    if (row < 0 || row >= d->tableView->numberOfRows() || column < 0 || column >= d->tableView->numberOfColumns())
        return;
    d->drawnCells.redrawn(row, column, drawnCellReader());
    repaintCell(row, column);
}

void DataGridController::repaintCell(int row, int column)
{
    d->tableView->viewport()->update(d->tableView->visualRect(d->model->index(row, column)));
}

void DataGridController::selectLastRow()
{
    needsToSelectLastRow = false;
    if (d->totalCount < 1)
        return;
    const int column = firstEditableColumnIndex();
    const int row = d->totalCount - 1;
    d->tableView->scrollTo(d->model->index(d->tableView->numberOfRows() - 1, 0));
    if (d->tableView->numberOfColumns() == 0)
        return;
    d->tableView->setFocus(Qt::OtherFocusReason);
    d->tableView->editColumn(column, row, true);
    d->tableView->selectCell(row, column);
}

// Searches in display order, so the result is the leftmost editable column even after columns were
// moved. It falls back to 0 for a read-only grid or when no column can be edited.
int DataGridController::firstEditableColumnIndex() const
{
    if (isReadOnly())
        return 0;
    for (int position = 0; position < d->headerView->count(); ++position) {
        const int logical = d->headerView->logicalIndex(position);
        if (logical >= 0 && logical < d->columnIdentifiers.size() && !isColumnReadOnly(d->columnIdentifiers[logical]))
            return logical;
    }
    return 0;
}

bool DataGridController::showsGridLines() const
{
    return AlternatingRowColors::enabledFor(d->tableView);
}

// Fills a cell for drawing and for the icon hit test. False means there is nothing to draw, as for
// padding rows, and leaves the cell in the state prepareForReuse gave it. The highlight needs both
// the field and the row: with price and row 3 highlighted, price in row 4 is drawn plainly.
bool DataGridController::configureDisplayCell(int row, int column, TableDisplayCellView &cell) const
{
    cell.prepareForReuse();
    if (row >= d->totalCount || column < 0 || column >= d->columnIdentifiers.size())
        return false;
    const QString &name = d->columnIdentifiers[column];
    const std::optional<GridCellPresentation::DisplayCell> shown = d->cells.displayCell(row, name);
    if (!shown)
        return false;
    const bool highlight = d->highlightedFields.contains(name) && d->highlightedRows.contains(row);
    cell.configure(row, name, d->tableName, shown->foreignKey, shown->isModified, shown->isMarkedForDeletion, highlight,
                   shown->text, shown->placeholder);
    if (d->cellEditor && d->cellEditor->isEditing() && d->cellEditor->context()->row == row
        && d->cellEditor->context()->column == column)
        cell.isEditing = true;
    return true;
}

bool DataGridController::configureEnumCell(int row, int column, EnumCellView &cell) const
{
    if (row >= d->totalCount || column < 0 || column >= d->columnIdentifiers.size())
        return false;
    const QString &name = d->columnIdentifiers[column];
    const std::optional<GridCellPresentation::EnumCell> shown = d->cells.enumCell(row, name);
    if (!shown)
        return false;
    cell = EnumCellView();
    cell.rowIndex = row;
    cell.columnName = name;
    cell.dataType = shown->dataType;
    cell.isFieldEditable = shown->isFieldEditable;
    cell.enumValues = shown->enumValues;
    cell.isNullable = shown->isNullable;
    cell.showsBorders = !showsGridLines();
    cell.isMarkedForDeletion = shown->isMarkedForDeletion;
    cell.originalValue = shown->originalValue;
    cell.selectValue(shown->selectedValue);
    // Set after selectValue, so the pending-edit state stands whatever selecting the value did to
    // the cell.
    cell.isModified = shown->isModified;
    return true;
}

// Cells are not widgets, so the cell is configured as it would be painted and asked whether the
// point is on its icon. pointInCell counts from the cell's top left corner. Enum columns answer
// false.
bool DataGridController::isPointInForeignKeyIcon(int row, int column, const QPointF &pointInCell) const
{
    TableDisplayCellView cell;
    if (isEnumColumn(d->columnIdentifiers.value(column)) || !configureDisplayCell(row, column, cell))
        return false;
    const QRect rect = d->tableView->visualRect(d->model->index(row, column));
    return cell.isPointInForeignKeyIcon(pointInCell, rect.size());
}

// Opens the right editor for a cell or does nothing: padding rows, read-only columns and columns
// the result lacks are refused. Enum columns get a popup, others the shared text editor, which is
// made on first use. Binary cells open as read-only, and cellEditorDidCommit then records nothing
// for them.
void DataGridController::beginCellEditing(int row, int column)
{
    if (row < 0 || row >= d->totalCount || column < 0 || column >= d->tableView->numberOfColumns())
        return;
    const QString name = d->columnIdentifiers.value(column);
    const QueryColumnInfo *queryColumn = d->cells.queryColumn(name);
    if (isColumnReadOnly(name) || !queryColumn)
        return;
    if (isEnumColumn(name)) {
        d->tableView->selectCell(row, column);
        openEnumPopup(row, column);
        return;
    }
    const QString text = d->cells.displayValue(row, name);
    const std::optional<PendingCell> pending = d->edits.cell(row, name);
    const std::optional<DatabaseValue> loaded = d->cells.result()->value(row, d->cells.storedColumn(name));
    Context context;
    context.row = row;
    context.column = column;
    context.columnName = name;
    context.dataType = queryColumn->dataType;
    // The original is the loaded value even when an edit is pending, so going back to it can be
    // recognised. With 5 loaded and 7 pending, originalValue is 5.
    context.originalValue = pending ? pending->originalValue : TableModificationTracker::cellText(loaded);
    context.isReadOnly = d->cells.isBinaryCell(row, name);
    context.openedText = text;
    // Selecting scrolls the cell into view, so it must come before visualRect is asked where to
    // put the editor.
    d->tableView->selectCell(row, column);
    if (!d->cellEditor)
        d->cellEditor = new TableCellEditor(this);
    d->cellEditor->open(d->tableView, context, d->tableView->visualRect(d->model->index(row, column)), text);
    reloadCell(row, column);
}

// Compares the text with what the editor opened with, then with the loaded value. If it opened
// showing 7 with 5 as the original, leaving 7 records nothing, typing 5 removes the pending edit
// and typing 9 tracks 9 with 5 still as the original. The cell is redrawn in each case.
void DataGridController::cellEditorDidCommit(const Context &context, const QString &text)
{
    // An edit that changed nothing records nothing: a pending NULL stays NULL, bytes stay bytes.
    if (!context.isReadOnly && text != context.openedText) {
        if (CellText(text) == context.originalValue)
            d->edits.resetCell(context.row, context.columnName);
        else
            d->edits.trackCellModification(context.row, context.columnName, text, context.originalValue, context.dataType);
    }
    d->cells.dropPreview(context.row, context.columnName);
    reloadCell(context.row, context.column);
}

void DataGridController::cellEditorDidCancel(const Context &context)
{
    reloadCell(context.row, context.column);
}

// Columns move by display position, rows by data row. A move off any edge leaves column at -1 and
// ends there, with no wrap to the next row: from the last of 5 columns, position 4, nextColumn
// does nothing, and nextRow stops before the padding rows.
void DataGridController::cellEditorDidRequestMove(const Context &context, CellEditorMoveDirection direction)
{
    const int position = d->headerView->visualIndex(context.column);
    int row = context.row;
    int column = -1;
    switch (direction) {
    case CellEditorMoveDirection::nextColumn:
        if (position + 1 < d->tableView->numberOfColumns())
            column = d->tableView->columnAtDisplayPosition(position + 1);
        break;
    case CellEditorMoveDirection::previousColumn:
        if (position - 1 >= 0)
            column = d->tableView->columnAtDisplayPosition(position - 1);
        break;
    case CellEditorMoveDirection::nextRow:
        if (row + 1 < d->totalCount) {
            ++row;
            column = context.column;
        }
        break;
    case CellEditorMoveDirection::previousRow:
        if (row - 1 >= 0) {
            --row;
            column = context.column;
        }
        break;
    }
    if (column < 0)
        return;
    // selectCell stores the target column first, because enterEditMode takes the current index's
    // column from storedClickedColumn.
    d->tableView->selectCell(row, column);
    d->tableView->enterEditMode(row, column);
}

// Shows a combo box over the cell for one choice; an earlier one is removed first. The lambda
// keeps copies of the cell and of the row's identity, because a new page may arrive while the list
// is open.
void DataGridController::openEnumPopup(int row, int column)
{
    EnumCellView cell;
    if (!configureEnumCell(row, column, cell) || !cell.isFieldEditable)
        return;
    if (d->enumPopup)
        d->enumPopup->deleteLater();
    QComboBox *combo = cell.makePopup(d->tableView->viewport(), d->tableView->visualRect(d->model->index(row, column)));
    d->enumPopup = combo;
    const DataGridPaging::EditedRow edited = DataGridPaging::editedRow(d->cells.result(), row);
    QPointer<DataGridController> self(this);
    connect(combo, &QComboBox::activated, this, [self, combo, cell, row, column, edited](int index) {
        if (!self)
            return;
        const std::optional<QString> value = EnumCellView::valueForTitle(combo->itemText(index));
        combo->deleteLater();
        // The row is looked up in the page now shown. A row that moved gets the choice at its new
        // index; for one that is gone nothing is recorded, and the user is told.
        const std::optional<int> target = DataGridPaging::relocate(self->d->cells.result(), edited, row);
        if (!target) {
            DataGridPaging::tellRowGone(self->d->tableView);
            return;
        }
        if (value == cell.originalValue)
            self->d->edits.resetCell(*target, cell.columnName);
        else
            self->d->edits.trackCellModification(*target, cell.columnName, value, cell.originalValue, cell.dataType);
        self->reloadCell(*target, column);
    });
    combo->show();
    combo->setFocus();
    combo->showPopup();
}

// Uses the first foreign key of the column and stops when the column has none or no referenced
// table. The post comes back through the observer in registerNotifications, which starts the
// navigation.
void DataGridController::handleForeignKeyClick(int row, int column)
{
    if (row < 0 || row >= d->totalCount || column < 0 || column >= d->tableView->numberOfColumns())
        return;
    const QString name = d->columnIdentifiers.value(column);
    const DatabaseSchemaInfo *schemaColumn = d->cells.schemaColumn(name);
    if (!schemaColumn)
        return;
    const QList<ConstraintInfo> keys = schemaColumn->foreignKeyConstraints();
    if (keys.isEmpty() || !keys.first().referencedTable)
        return;
    d->notifications.post(AppNotification::foreignKeyNavigationRequested,
                         {{AppNotification::Key::object, objectValue(d->tableView)},
                          {AppNotification::Key::tableView, objectValue(d->tableView)},
                          {AppNotification::Key::constraintInfo, QVariant::fromValue(keys.first())},
                          {AppNotification::Key::currentValue, d->cells.displayValue(row, name)},
                          {AppNotification::Key::sourceTable, d->tableName},
                          {AppNotification::Key::sourceColumn, name},
                          {AppNotification::Key::referencedTable, *keys.first().referencedTable}});
}

// Nothing is deleted on the server here: rows added in the grid go to onDeleteNewRow, others are
// marked in the tracker. Rows 2, 5, 5 are handled as 5 and then 2, the duplicate removed because
// sorting put it next to its twin. A read-only grid ignores the request, and without a tracker
// nothing is marked.
void DataGridController::handleDeleteRows(const QList<int> &rows)
{
    if (isReadOnly())
        return;
    QList<int> sorted = rows;
    // New rows go from the highest index down, so removing one never shifts another.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (d->edits.isAttached())
        for (int row : sorted) {
            if (d->edits.rowType(row) == RowModificationType::insert) {
                if (d->callbacks.onDeleteNewRow)
                    d->callbacks.onDeleteNewRow(row);
            } else {
                d->edits.trackRowDeletion(row);
            }
        }
    reloadRows(sorted);
}

bool DataGridController::handleUndo()
{
    return d->edits.isAttached() && d->edits.undo();
}

// Runs on a later turn, once the undo that called it has returned. The row is tested then, as the
// page may have shrunk in between.
void DataGridController::didUndoCellModification(int row, const QString &column, const CellText &)
{
    QPointer<DataGridController> self(this);
    QTimer::singleShot(0, this, [self, row, column] {
        if (!self)
            return;
        self->d->cells.dropPreview(row, column);
        if (row < self->d->tableView->numberOfRows())
            self->reloadRows({row});
    });
}

void DataGridController::didUndoRowInsert(int row)
{
    if (d->callbacks.onUndoRowInsert)
        d->callbacks.onUndoRowInsert(row);
}

void DataGridController::didUndoRowDelete(int row)
{
    reloadRows({row});
}

// Hands the selected row to the callback and the tab, or clears both when row is -1, a padding row
// or past the result. updateData calls it again for an unchanged row, so the new page's values
// reach them. The column order is written only when it differs, and on clearing only what is set
// is reset.
void DataGridController::applySelection(int row)
{
    DatabaseTab *tab = currentTab;
    const std::optional<QueryResult> &result = d->cells.result();
    if (row >= 0 && result && row < result->rowCount()) {
        if (d->callbacks.onRowSelected)
            d->callbacks.onRowSelected(result->rows().at(row));
        if (tab) {
            tab->setSelectedRowIndex(row);
            const QStringList order = result->columnNames();
            if (tab->selectedColumnOrder() != order)
                tab->setSelectedColumnOrder(order);
            tab->setSelectedRawRowData(result->rawRows().at(row));
        }
        return;
    }
    if (d->callbacks.onRowSelected)
        d->callbacks.onRowSelected(std::nullopt);
    if (tab) {
        if (tab->selectedRowIndex())
            tab->setSelectedRowIndex(std::nullopt);
        if (tab->selectedColumnOrder())
            tab->setSelectedColumnOrder(std::nullopt);
        if (tab->selectedRawRowData())
            tab->setSelectedRawRowData(std::nullopt);
    }
}

void DataGridController::refreshCurrentTable()
{
    d->notifications.post(AppNotification::tableRefresh, {{AppNotification::Key::tableName, d->tableName}});
}

void DataGridController::addRow()
{
    d->notifications.post(AppNotification::addNewRecord,
                         {{AppNotification::Key::object, QVariant::fromValue<QObject *>(this)},
                          {AppNotification::Key::tableName, d->tableName}});
}

// Answers whether the grid takes the key; false leaves it to a window shortcut. Adding needs a
// writable grid and saving needs an onSaveChanges callback, while refresh is accepted in any
// state.
bool DataGridController::handlesKeyCommand(KeyCommand command) const
{
    switch (command) {
    case KeyCommand::refresh:
        return true;
    case KeyCommand::addRow:
        return !isReadOnly();
    case KeyCommand::saveChanges:
        return bool(d->callbacks.onSaveChanges);
    }
    return false;
}

void DataGridController::performKeyCommand(KeyCommand command)
{
    switch (command) {
    case KeyCommand::refresh:
        refreshCurrentTable();
        break;
    case KeyCommand::addRow:
        addRow();
        break;
    case KeyCommand::saveChanges:
        saveChanges();
        break;
    }
}

// The open edit is committed first, so the text still being typed is part of the save. Whether the
// grid had the focus is read before that, since closing the editor can move it; focus in a child
// of the view counts too.
void DataGridController::saveChanges()
{
    if (!d->callbacks.onSaveChanges)
        return;
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == d->tableView || d->tableView->isAncestorOf(focus));
    if (d->cellEditor && d->cellEditor->isEditing())
        d->cellEditor->commit();
    d->callbacks.onSaveChanges();
    if (hadFocus)
        d->tableView->setFocus(Qt::OtherFocusReason);
}

// Opens a popover with the full value of a cell in the result. A pending edit replaces the shown
// text, with NULL written out, while loadedText becomes its original value, so the two later tell
// an unchanged text from a return to the loaded one. Saving is offered when the column is
// editable, the cell is not binary and a tracker is attached.
void DataGridController::showQuickLook(int row, int column)
{
    const std::optional<QueryResult> &result = d->cells.result();
    if (!result || row < 0 || row >= result->rowCount() || column < 0 || column >= d->columnIdentifiers.size())
        return;
    const QString name = d->columnIdentifiers[column];
    const std::optional<QueryRowInfo> cell = result->cell(row, name);
    if (!cell)
        return;
    const QueryColumnInfo *queryColumn = d->cells.queryColumn(name);
    const QString dataType = queryColumn ? queryColumn->dataType : QStringLiteral("unknown");
    QString currentText = GridCellPresentation::quickLookText(cell->value());
    CellText loadedText = TableModificationTracker::cellText(cell->value());
    if (const std::optional<PendingCell> pending = d->edits.cell(row, name)) {
        currentText = pending->newValue.value_or(QStringLiteral("NULL"));
        loadedText = pending->originalValue;
    }
    // Only a cell on screen anchors a Quick Look.
    const QRect cellRect = d->tableView->visualRect(d->model->index(row, column));
    if (!cellRect.isValid() || !d->tableView->viewport()->rect().intersects(cellRect))
        return;
    const bool canSave = !isColumnReadOnly(name) && !d->cells.isBinaryCell(row, name) && d->edits.isAttached();
    // The popover opens on a later turn, after the key event that asked for it. The values are
    // captured now, and the row by its identity too, because the page can change before the user
    // saves.
    const DataGridPaging::EditedRow edited = DataGridPaging::editedRow(d->cells.result(), row);
    QPointer<DataGridController> self(this);
    QTimer::singleShot(0, this, [self, row, name, dataType, currentText, loadedText, cellRect, canSave, edited] {
        if (!self)
            return;
        QPointer<QuickLookPopoverController> quickLook(&self->d->quickLook);
        quickLook->close();
        QuickLookViewController::Callbacks callbacks;
        callbacks.onDismiss = [quickLook] {
            if (quickLook)
                quickLook->close();
        };
        callbacks.onSave = [self, quickLook, row, name, dataType, currentText, loadedText,
                            edited](const QString &text) {
            if (!self)
                return true;
            // Looked up at the moment of saving, not when the popover opened. A missing row
            // returns false with a message in the popover and records nothing.
            const std::optional<int> target = DataGridPaging::relocate(self->d->cells.result(), edited, row);
            if (!target) {
                if (quickLook && quickLook->popover)
                    quickLook->popover->showMessage(
                        QObject::tr("This row is no longer on the page; nothing was saved."));
                return false;
            }
            self->applyQuickLookEdit(*target, name, dataType, currentText, loadedText, text);
            return true;
        };
        auto *popover = new QuickLookViewController(name, currentText, callbacks, canSave,
                                                    self->d->options.userDefaults, *quickLook,
                                                    self->d->tableView->window());
        popover->positioningView = self->d->tableView->viewport();
        popover->positioningRect = QRect(cellRect.left(), cellRect.top(), cellRect.width(), cellRect.height());
        popover->present();
        popover->lockResizeHandlePlacementIfNeeded();
        quickLook->popover = popover;
    });
}

// Three outcomes, shown with 10 loaded and 12 pending: saving 12 returns early, saving 10 removes
// the pending edit and saving 15 tracks 15 with 10 as its original. The early return also keeps a
// pending NULL, shown as the word NULL, from being turned into that text.
void DataGridController::applyQuickLookEdit(int row, const QString &column, const QString &dataType,
                                          const QString &currentText, const CellText &loadedText, const QString &savedText)
{
    if (!d->edits.isAttached() || savedText == currentText)
        return;
    if (CellText(savedText) == loadedText)
        d->edits.resetCell(row, column);
    else
        d->edits.trackCellModification(row, column, savedText, loadedText, dataType);
    d->cells.dropPreview(row, column);
    reloadRows({row});
}
