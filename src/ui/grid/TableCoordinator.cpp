/*
 * Drives an editable database grid: it owns the table view, header and model, and joins query
 * results, pending edits and column layout. Data enters through updateData, which swaps the page
 * and then either keeps, extends or rebuilds the columns. User actions arrive as header signals,
 * menu actions, editor callbacks and notifications, and leave through the callbacks, the
 * modification tracker or the selected tab. Column names, types and header cells are parallel
 * lists indexed by logical column, so they have to change together. Work that could re-enter the
 * view, such as selection callbacks, is put off to the event loop.
 */
#include "ui/grid/TableCoordinator.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/grid/CustomTableHeaderView.h"
#include "ui/grid/EnumCellView.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/grid/QuickLookViewController.h"
#include "ui/grid/TableCellDelegate.h"
#include "ui/grid/TableDisplayCellView.h"
#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TooltipCoordinator.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The observers read table views back with value<QObject *>(), so the pointer is stored under that
// exact type and not as a derived class.
QVariant objectValue(QObject *object)
{
    return QVariant::fromValue(object);
}

} // namespace

// The initialisers after m_options read from it, because the options argument has been moved from
// by then. A QuickLook controller is created here just when the options bring none, and
// m_quickLook then refers to whichever of the two exists. The column state follows the same
// pattern, falling back to the coordinator's own.
TableCoordinator::TableCoordinator(const std::optional<QueryResult> &result,
                                   const std::optional<DatabaseSchemaResult> &schema, const QString &tableName,
                                   const QString &cacheNamespace, Callbacks callbacks, DatabaseTab *tab,
                                   Options options, NotificationCenter &notifications, QObject *parent)
    : QObject(parent), currentTab(tab), m_notifications(notifications), m_tableName(tableName),
      m_callbacks(std::move(callbacks)), m_options(std::move(options)),
      m_ownQuickLook(m_options.quickLook ? nullptr : std::make_unique<QuickLookPopoverController>()),
      m_quickLook(m_options.quickLook ? *m_options.quickLook : *m_ownQuickLook), m_edits(m_options.modificationTracker),
      m_cells(m_edits, m_options.isReadOnly, result, schema),
      m_columnLayout(m_options.columnState ? *m_options.columnState : m_ownColumnState, m_options.userDefaults,
                     cacheNamespace, tableName),
      m_highlightedFields(m_options.highlightedFields), m_highlightedRows(m_options.highlightedRows)
{
    // Created without a parent, so ownership stays here until someone places the container in a
    // widget tree; the destructor tests for that.
    m_container = new QWidget;
    m_container->setObjectName(QStringLiteral("TableCoordinatorContainer"));
    m_tableView = new CustomTableView(m_notifications, m_container);
    m_headerView = new CustomTableHeaderView(m_tableView);
    m_model = new QueryResultTableModel(this);
    m_totalCount = result ? int(result->totalCount) : 0;
    // Registering as both delegates is what brings undone edits back to the grid: undo on the
    // tracker ends in the didUndo methods below, which repaint or tell the owner.
    if (m_options.modificationTracker) {
        m_options.modificationTracker->setUndoDelegate(this);
        m_options.modificationTracker->setRowUndoDelegate(this);
    }
    registerNotifications();
}

// Convenience form for a grid with default options, which means no tracker, shared column state or
// shared QuickLook controller unless Options itself supplies one.
TableCoordinator::TableCoordinator(const std::optional<QueryResult> &result,
                                   const std::optional<DatabaseSchemaResult> &schema, const QString &tableName,
                                   const QString &cacheNamespace, Callbacks callbacks, DatabaseTab *tab,
                                   NotificationCenter &notifications)
    : TableCoordinator(result, schema, tableName, cacheNamespace, std::move(callbacks), tab, Options(), notifications)
{
}

// An edit still open is committed first, while the editor, the tracker and the table view it
// reports through all exist. Deleting the editor before that would lose the typed text.
TableCoordinator::~TableCoordinator()
{
    if (m_cellEditor && m_cellEditor->isEditing())
        m_cellEditor->commit();
    delete m_cellEditor;
    if (m_menu)
        delete m_menu;
    // The container belongs to the owner once placed; a grid not yet placed goes with us.
    if (m_container && !m_container->parent())
        delete m_container;
}

// The name is held twice: here for notifications and display cells, and in the column layout.
// Changing one without the other would leave the layout working under the former table.
void TableCoordinator::setTableName(const QString &name)
{
    m_tableName = name;
    m_columnLayout.setTableName(name);
}

// Subscribes to the notification centre, which can serve several grids at once. Requests aimed at
// one grid carry its table view and are dropped by the others; a missing view key reads as null
// and matches no grid. Payloads are type-checked before use, so a malformed notification is
// ignored.
void TableCoordinator::registerNotifications()
{
    NotificationCenter &center = m_notifications;
    const auto ownTable = [this](const QVariantMap &info) {
        return info.value(AppNotification::Key::tableView).value<QObject *>() == m_tableView;
    };
    center.observe(this, AppNotification::didRequestDelete, [this, ownTable](const QVariantMap &info) {
        // The list has to arrive as a QVariantList. A QList<int> wrapped in a QVariant has a
        // different type id and would be ignored here.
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
        // Navigation uses one column, so for a key over several columns the first referenced
        // column is taken. A constraint with no referenced columns leads nowhere and is dropped.
        if (!info2.referencedColumns || info2.referencedColumns->isEmpty())
            return;
        QPointer<TableCoordinator> self(this);
        const QString column = info2.referencedColumns->first();
        // The owner's callback runs from the event loop, after this handler has returned, because
        // navigating may replace the grid's contents. The values are captured by copy, since the
        // info map does not last that long.
        QTimer::singleShot(0, this, [self, table, column, value] {
            if (self && self->m_callbacks.onForeignKeyNavigation)
                self->m_callbacks.onForeignKeyNavigation(table.toString(), column, value.toString());
        });
    });
    // A missing or empty name addresses every grid, while a name addresses the grids showing that
    // table. With m_tableName "orders", a reload for "users" is skipped, and one without a name
    // goes through.
    center.observe(this, AppNotification::tableReloadData, [this](const QVariantMap &info) {
        const QVariant name = info.value(AppNotification::Key::tableName);
        if (name.typeId() == QMetaType::QString && !name.toString().isEmpty() && name.toString() != m_tableName)
            return;
        if (m_isSidebarAnimating) {
            // Runs when the animation ends.
            m_reloadAfterAnimation = true;
            return;
        }
        m_reloadPass.schedule();
    });
    // Both indexes must be stored as int; a qint64 or a string fails the type check and opens
    // nothing.
    center.observe(this, AppNotification::cellQuickLookRequested, [this, ownTable](const QVariantMap &info) {
        const QVariant row = info.value(AppNotification::Key::row);
        const QVariant column = info.value(AppNotification::Key::column);
        if (!ownTable(info) || row.typeId() != QMetaType::Int || column.typeId() != QMetaType::Int)
            return;
        showQuickLook(row.toInt(), column.toInt());
    });
    center.observe(this, AppNotification::didRequestCopy, [this, ownTable](const QVariantMap &info) {
        if (ownTable(info))
            copyRowsAsPlainText();
    });
    center.observe(this, AppNotification::sidebarAnimationWillStart,
                   [this](const QVariantMap &) { m_isSidebarAnimating = true; });
    // The exchange reads and clears the flag in one step, so a reload held back during this
    // animation runs once and does not repeat at the end of the next one.
    center.observe(this, AppNotification::sidebarAnimationDidEnd, [this](const QVariantMap &) {
        m_isSidebarAnimating = false;
        if (std::exchange(m_reloadAfterAnimation, false))
            m_reloadPass.schedule();
    });
}

// Call this once per coordinator, since a widget accepts a single layout. The layout also makes
// the table view fill the container without margins, and the background is painted by the viewport
// instead of the view around it.
void TableCoordinator::setupScrollView()
{
    auto *layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    m_tableView->setAutoFillBackground(false);
    m_tableView->viewport()->setAutoFillBackground(true);
}

// Runs once at first setup and again from every rebuildTableColumns. The guarded block holds what
// must happen a single time: a second pass would double the connections, and one header click
// would then sort twice. The rest adds columns and renews the menu, and expects the column lists
// to be empty on entry, because addGridColumns appends.
void TableCoordinator::setupTableView()
{
    if (!m_tableViewConfigured) {
        m_tableViewConfigured = true;
        m_tableView->setHorizontalHeader(m_headerView);
        m_tableView->setModel(m_model);
        m_tableView->setItemDelegate(new TableCellDelegate(this, m_tableView));
        m_tableView->editingDelegate = this;
        m_headerView->setSectionResizeMode(QHeaderView::Interactive);
        QPointer<TableCoordinator> self(this);
        // This has to follow setModel, which gives the view a new selection model; a connection
        // made earlier would stay on the old one.
        connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [self] {
            if (!self)
                return;
            const int row = self->m_tableView->selectedRow();
            // The row is read now but applied from the event loop, so the owner's callback does
            // not run in the middle of the view's selection change.
            QTimer::singleShot(0, self, [self, row] {
                if (self)
                    self->applySelection(row);
            });
        });
        connect(m_headerView, &QHeaderView::sectionResized, this,
                [this](int logical, int, int newSize) { columnDidResize(logical, newSize); });
        connect(m_headerView, &QHeaderView::sectionMoved, this, [this] { columnDidMove(); });
        // The logical index can be used directly on m_columnIdentifiers, because dragging a header
        // changes the visual order and leaves the logical one alone.
        connect(m_headerView, &QHeaderView::sectionClicked, this, [this](int logical) {
            if (logical >= 0 && logical < m_columnIdentifiers.size())
                handleSortClick(m_columnIdentifiers[logical]);
        });
        // This resize is made without m_applyingColumnState, so columnDidResize passes it to the
        // layout just like a width dragged by hand.
        connect(m_headerView, &QHeaderView::sectionHandleDoubleClicked, this, [this](int logical) {
            m_headerView->resizeSection(logical, sizeToFitWidth(logical));
        });
        m_tableView->onDoubleClick = [self] {
            if (!self)
                return;
            const int row = self->m_tableView->selectedRow();
            // A clicked column at or past the current count is passed on as -1; with four columns,
            // a stored 5 becomes -1. The selected row alone decides whether edit mode is
            // requested.
            int column = self->m_tableView->clickedColumn();
            if (column >= self->m_tableView->numberOfColumns())
                column = -1;
            if (row >= 0)
                self->m_tableView->enterEditMode(row, column);
        };
    }
    // Without columns from a result or a schema, setup stops here, and the undo handler and
    // context menu are not installed. The first updateData that brings columns finds the list
    // empty and comes back through rebuildTableColumns.
    const QList<GridColumnLayout::Column> pairs = columnPairs();
    if (pairs.isEmpty())
        return;
    // Estimating comes before addGridColumns, which asks the layout for a width for each new
    // column. It needs cell contents, so a grid with just a schema skips it.
    if (m_cells.result())
        m_columnLayout.estimateWidths(pairs, m_cells);
    addGridColumns(m_columnLayout.ordered(pairs));
    QPointer<TableCoordinator> self(this);
    m_tableView->undoHandler = [self] { return self && self->handleUndo(); };
    buildContextMenu();
    // The vertical grid lines are painted per cell (see TableCellDelegate): the table view's own
    // lines span the whole viewport, which Qt's raster engine hands to worker threads each frame.
    m_tableView->setShowGrid(false);
}

// Columns come from the result when it has any, and otherwise from the schema, so an empty or not
// yet queried table can still show its headers. The order is that of the source; the layout's
// ordering is applied by the caller.
QList<GridColumnLayout::Column> TableCoordinator::columnPairs() const
{
    QList<GridColumnLayout::Column> pairs;
    const std::optional<QueryResult> &result = m_cells.result();
    if (result && !result->columns().isEmpty()) {
        for (const QueryColumnInfo &column : result->columns())
            pairs.append({column.name, column.dataType});
    } else if (const std::optional<DatabaseSchemaResult> &schema = m_cells.schema()) {
        for (const DatabaseSchemaInfo &column : schema->columns)
            pairs.append({column.columnName, column.dataType});
    }
    return pairs;
}

// Appends columns after the existing ones, leaving their logical indexes unchanged. Names, types
// and header cells grow in the same loop, which keeps them parallel.
void TableCoordinator::addGridColumns(const QList<GridColumnLayout::Column> &pairs)
{
    if (pairs.isEmpty())
        return;
    const int first = int(m_columnIdentifiers.size());
    // The last index is inclusive: with three columns present and two added, the range is 3 to 4.
    // An empty list would give an inverted range, hence the early return above.
    m_model->beginInsertColumns({}, first, first + int(pairs.size()) - 1);
    for (const auto &pair : pairs) {
        m_columnIdentifiers.append(pair.first);
        m_columnTypes.append(pair.second);
        CustomTableHeaderCell cell;
        cell.title = pair.first;
        const auto [tooltip, isForeignKey] = m_cells.foreignKeyTooltip(pair.first, pair.second);
        cell.dataType = pair.second.isEmpty() ? std::nullopt : std::optional<QString>(pair.second);
        cell.iconTooltip = tooltip;
        cell.isForeignKey = isForeignKey;
        m_headerView->cells.append(cell);
    }
    m_model->endInsertColumns();
    // Widths can be set once endInsertColumns has given the header its new sections. The flag
    // makes columnDidResize ignore the resulting signals, so restoring a width is not recorded as
    // a resize by the user.
    m_applyingColumnState = true;
    for (int i = first; i < m_columnIdentifiers.size(); ++i)
        if (const std::optional<qreal> width = m_columnLayout.rememberedWidth(m_columnIdentifiers[i]))
            resizeColumn(i, *width);
    m_applyingColumnState = false;
}

// Rounds to whole pixels and keeps a column at least 10 wide so that it can still be grabbed:
// 120.6 becomes 121, and 7.4 becomes 10.
void TableCoordinator::resizeColumn(int logical, qreal width)
{
    m_headerView->resizeSection(logical, qMax(10, int(std::lround(width))));
}

// Throws away all columns and builds them again from the current data. The steps depend on their
// order: the sizes are read while the header still has its sections, the lists are cleared inside
// the model reset, and setupTableView then appends to empty lists.
void TableCoordinator::rebuildTableColumns()
{
    // Sections of size zero, such as hidden ones, are passed over so that no zero width is kept
    // for them.
    for (int i = 0; i < m_columnIdentifiers.size(); ++i)
        if (m_headerView->sectionSize(i) > 0)
            m_columnLayout.keepWidth(m_columnIdentifiers[i], m_headerView->sectionSize(i));
    m_columnLayout.forgetShownColumns();
    // Clearing the columns can make the header report size changes; the flag keeps those out of
    // the layout.
    m_applyingColumnState = true;
    m_model->beginResetModel();
    m_columnIdentifiers.clear();
    m_columnTypes.clear();
    m_headerView->cells.clear();
    m_model->endResetModel();
    m_applyingColumnState = false;
    setupTableView();
    reloadData();
}

// Sizes just the columns the layout has no measurement for, so widths already known stay as they
// are when a new page arrives. A name not in the grid gives index -1 and is skipped.
void TableCoordinator::updateWidthsForNewColumns()
{
    const QList<GridColumnLayout::Column> pairs = columnPairs();
    if (pairs.isEmpty())
        return;
    const QList<GridColumnLayout::Column> toEstimate = m_columnLayout.unmeasured(pairs);
    if (!toEstimate.isEmpty()) {
        m_columnLayout.estimateWidths(toEstimate, m_cells);
        m_applyingColumnState = true;
        for (const auto &pair : toEstimate) {
            const int logical = int(m_columnIdentifiers.indexOf(pair.first));
            if (const std::optional<qreal> width = m_columnLayout.estimatedWidth(pair.first); logical >= 0 && width)
                resizeColumn(logical, *width);
        }
        m_applyingColumnState = false;
    }
    m_columnLayout.setShownColumns(pairs);
}

// The names can stay the same while their types or foreign keys differ in the new data, so the
// header's details are read again. Titles and sort state are left alone. The loop stops at the
// shorter list.
void TableCoordinator::refreshHeaderCells()
{
    for (int i = 0; i < m_columnIdentifiers.size() && i < m_headerView->cells.size(); ++i) {
        const QString &name = m_columnIdentifiers[i];
        const std::optional<QString> type = m_cells.dataType(name);
        const auto [tooltip, isForeignKey] = m_cells.foreignKeyTooltip(name, type);
        CustomTableHeaderCell &cell = m_headerView->cells[i];
        cell.dataType = type;
        cell.iconTooltip = tooltip;
        cell.isForeignKey = isForeignKey;
    }
    m_headerView->viewport()->update();
}

// Repeated clicks on one header step through ascending, descending and unsorted, and another
// column starts at ascending. Three clicks on "name" call onSort with ("name", true), ("name",
// false) and ("", true), so the owner has to read an empty name as no sorting.
void TableCoordinator::handleSortClick(const QString &column)
{
    if (m_sortColumn == column && m_sortAscending) {
        m_sortAscending = false;
    } else if (m_sortColumn == column) {
        m_sortColumn.reset();
        m_sortAscending = true;
    } else {
        m_sortColumn = column;
        m_sortAscending = true;
    }
    updateSortIndicators();
    if (m_callbacks.onSort)
        m_callbacks.onSort(m_sortColumn.value_or(QString()), m_sortAscending);
}

// With no sort column the optional is empty and equals no name, which clears the mark on every
// header cell.
void TableCoordinator::updateSortIndicators()
{
    for (int i = 0; i < m_headerView->cells.size() && i < m_columnIdentifiers.size(); ++i) {
        m_headerView->cells[i].isSorted = m_sortColumn == m_columnIdentifiers[i];
        m_headerView->cells[i].isAscending = m_sortAscending;
    }
    m_headerView->viewport()->update();
}

int TableCoordinator::sizeToFitWidth(int column) const
{
    if (column < 0 || column >= m_columnIdentifiers.size())
        return 100;
    return m_columnLayout.sizeToFitWidth(m_columnIdentifiers[column]);
}

// Receives every width change of the header, including those made by the coordinator. The flag
// separates the two, and the size is stored by column name because logical indexes change when
// columns are rebuilt.
void TableCoordinator::columnDidResize(int logical, int newSize)
{
    if (m_applyingColumnState || logical < 0 || logical >= m_columnIdentifiers.size())
        return;
    m_columnLayout.columnResized(m_columnIdentifiers[logical], newSize);
}

// Hands the layout the full list of names from left to right. If the header shows logical columns
// 2, 0, 1 of "id", "name", "age", the order is "age", "id", "name".
void TableCoordinator::columnDidMove()
{
    if (m_applyingColumnState)
        return;
    QStringList order;
    for (int position = 0; position < m_headerView->count(); ++position) {
        const int logical = m_headerView->logicalIndex(position);
        if (logical >= 0 && logical < m_columnIdentifiers.size())
            order.append(m_columnIdentifiers[logical]);
    }
    m_columnLayout.columnsMoved(order);
}

// Replaces the page and carries over the open edit, the selection and the columns as far as the
// new data allows. What belongs to the old page, meaning the edited row and the row count, has to
// be read before setData; relocating the edit, comparing columns and measuring widths come after
// it.
void TableCoordinator::updateData(const std::optional<QueryResult> &result,
                                  const std::optional<DatabaseSchemaResult> &schema)
{
    const int selected = m_tableView->selectedRow();
    const QSet<QString> current(m_columnIdentifiers.begin(), m_columnIdentifiers.end());
    // An edit open on a cell lands on its own row, wherever the new page puts it.
    std::optional<EditedRow> edited;
    // editedRow looks the row up in the result held at this moment, so it has to run while that is
    // still the old page.
    if (m_cellEditor && m_cellEditor->isEditing())
        edited = editedRow(m_cellEditor->context()->row);
    if (m_enumPopup)
        m_enumPopup->deleteLater();

    // Taken before the swap and compared with the count after it, to tell the view how many rows
    // came or went.
    const int oldRows = m_model->rowCount();
    m_cells.setData(result, schema);
    m_totalCount = result ? int(result->totalCount) : 0;

    if (edited)
        commitOpenEditsBeforePageChange(*edited);

    const QList<GridColumnLayout::Column> pairs = columnPairs();
    QSet<QString> names;
    for (const auto &pair : pairs)
        names.insert(pair.first);

    // A selection past the new end is dropped together with its remembered column: with row 12
    // selected and a total of 10, nothing stays selected.
    if (selected >= 0 && selected >= m_totalCount) {
        m_tableView->selectionModel()->clearSelection();
        m_tableView->storedClickedColumn = -1;
    }

    const int newRows = m_model->rowCount();
    // Reports the change in row count as rows added or removed at the end: going from 100 to 80
    // rows removes 80 to 99. Equal counts send no signal, and the callers' repaint shows the new
    // contents.
    const auto syncRows = [&] {
        if (newRows > oldRows) {
            m_model->beginInsertRows({}, oldRows, newRows - 1);
            m_model->endInsertRows();
        } else if (newRows < oldRows) {
            m_model->beginRemoveRows({}, newRows, oldRows - 1);
            m_model->endRemoveRows();
        }
    };
    // The names are compared as sets, so a mere change in column order keeps the existing columns
    // with their widths and positions.
    if (names == current && !current.isEmpty()) {
        syncRows();
        refreshHeaderCells();
        reloadData();
    } else if (current.isEmpty()) {
        syncRows();
        rebuildTableColumns();
    } else {
        // If columns were added and none removed, they are appended and the others stay untouched.
        // Once a name has gone, the lists are rebuilt: from {a, b} to {a, b, c} appends c, while
        // from {a, b} to {a, c} rebuilds.
        QList<GridColumnLayout::Column> added;
        for (const auto &pair : pairs)
            if (!current.contains(pair.first))
                added.append(pair);
        const bool removed = std::any_of(current.begin(), current.end(), [&](const QString &n) { return !names.contains(n); });
        syncRows();
        if (!removed && !added.isEmpty()) {
            addGridColumns(added);
            refreshHeaderCells();
            reloadData();
        } else {
            // The model reset in the rebuild clears the selection, so the row is noted first and
            // selected again if it still exists.
            const int keep = m_tableView->selectedRow();
            rebuildTableColumns();
            if (keep >= 0 && keep < m_totalCount)
                m_tableView->selectRowAlone(keep);
        }
    }
    // Waits for the event loop, so the row is selected and opened for editing after this update
    // has settled its columns and widths.
    if (needsToSelectLastRow) {
        QPointer<TableCoordinator> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->selectLastRow();
        });
    }
    if (m_cells.result())
        updateWidthsForNewColumns();
}

void TableCoordinator::showFirstRow()
{
    m_tableView->scrollToTop();
}

// Takes a snapshot that can identify a row after its page has been replaced: the raw values and
// the record's ID. With no result, or an index outside it, both stay empty and relocate then
// reports the row as not found.
TableCoordinator::EditedRow TableCoordinator::editedRow(int row) const
{
    EditedRow edited;
    const std::optional<QueryResult> &result = m_cells.result();
    if (result && row >= 0 && row < result->rowCount()) {
        edited.rawRow = result->rawRows().at(row).detached();
        edited.id = DatabaseRecordID::forRow(row, *result);
    }
    return edited;
}

// Finds a remembered row in the current result, or returns nothing. The former position is tried
// first by comparing raw values, which spares the scan when the page is unchanged. Otherwise the
// first row with the same ID wins: if a row inserted above pushes row 3 down, position 3 no longer
// matches and the search returns 4. Without an ID there is no search, because equal values
// elsewhere would not prove it is the same record.
std::optional<int> TableCoordinator::relocate(const EditedRow &edited, int formerRow) const
{
    const std::optional<QueryResult> &result = m_cells.result();
    if (!result || !edited.rawRow)
        return std::nullopt;
    const qint64 rows = result->rowCount();
    if (formerRow >= 0 && formerRow < rows && result->rawRows().at(formerRow) == *edited.rawRow)
        return formerRow;
    if (!edited.id)
        return std::nullopt;
    for (qint64 row = 0; row < rows; ++row)
        if (DatabaseRecordID::forRow(row, *result) == edited.id)
            return int(row);
    return std::nullopt;
}

// Needs an editor that is open, and m_cells already holding the new page. If the row cannot be
// found, the edit is dropped and the user is told, so the text does not land on a stranger's row.
void TableCoordinator::commitOpenEditsBeforePageChange(EditedRow edited)
{
    const TableCellEditor::Context context = *m_cellEditor->context();
    const std::optional<int> row = relocate(edited, context.row);
    if (!row) {
        m_cellEditor->cancel();
        tellRowGone(context.row);
        return;
    }
    // The commit reports to us with the context's row: move it first.
    TableCellEditor::Context moved = context;
    moved.row = *row;
    // The text is read before cancel closes the editor. Cancelling and then calling the commit
    // handler directly replaces the editor's own commit, which would report the old row. Just the
    // row changes in the context; the opened text and original value stay those from when editing
    // began.
    const QString text = m_cellEditor->textField()->text();
    m_cellEditor->cancel();
    cellEditorDidCommit(moved, text);
}

// Shows the message at the top centre of the viewport, and does nothing if the view has no tooltip
// coordinator.
void TableCoordinator::tellRowGone(int row)
{
    Q_UNUSED(row);
    if (TooltipCoordinator *tooltips = TooltipCoordinator::of(m_tableView))
        tooltips->showTooltip(tr("The edited row is no longer on this page; the edit was not recorded."),
                              QPoint(m_tableView->viewport()->width() / 2, 0), m_tableView->viewport());
}

// The new sets are stored at once and the repaint follows from the event loop, so cells painted in
// between already use them. The row list is copied for the timer because the caller's set may be
// gone by then.
void TableCoordinator::updateHighlights(const QSet<QString> &fields, const QSet<int> &rows)
{
    if (fields == m_highlightedFields && rows == m_highlightedRows)
        return;
    const bool fieldsChanged = fields != m_highlightedFields;
    m_highlightedFields = fields;
    m_highlightedRows = rows;
    QPointer<TableCoordinator> self(this);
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

// Schedules a repaint and sends no model signal, so the selection and scroll position stay. A
// change in the number of rows or columns has to be reported separately, as updateData does.
void TableCoordinator::reloadData()
{
    m_tableView->viewport()->update();
}

// Rows out of range are skipped, so callers may pass indexes that no longer exist. The last update
// covers the whole viewport, so a grid with columns repaints even when the list is empty.
void TableCoordinator::reloadRows(const QList<int> &rows)
{
    const int columns = m_tableView->numberOfColumns();
    if (columns == 0)
        return;
    for (int row : rows)
        if (row >= 0 && row < m_tableView->numberOfRows())
            m_tableView->viewport()->update(m_tableView->visualRect(m_model->index(row, 0))
                                                .united(m_tableView->visualRect(m_model->index(row, columns - 1))));
    m_tableView->viewport()->update();
}

// An index outside the grid is ignored, which lets editor callbacks repaint a cell that may have
// vanished since the editor opened.
void TableCoordinator::reloadCell(int row, int column)
{
    if (row < 0 || row >= m_tableView->numberOfRows() || column < 0 || column >= m_tableView->numberOfColumns())
        return;
    m_tableView->viewport()->update(m_tableView->visualRect(m_model->index(row, column)));
}

// Scrolls to the last row, opens its first editable column and selects that cell. The request flag
// is cleared before the empty check, so a request made on an empty table is used up and does not
// fire on a later page.
void TableCoordinator::selectLastRow()
{
    needsToSelectLastRow = false;
    if (m_totalCount < 1)
        return;
    const int column = firstEditableColumnIndex();
    const int row = m_totalCount - 1;
    m_tableView->scrollTo(m_model->index(m_tableView->numberOfRows() - 1, 0));
    if (m_tableView->numberOfColumns() == 0)
        return;
    m_tableView->setFocus(Qt::OtherFocusReason);
    m_tableView->editColumn(column, row, true);
    m_tableView->selectCell(row, column);
}

// Searches from left to right as displayed but returns a logical index. If logical column 2 was
// dragged to the front and is editable, the result is 2. A read-only grid, or one without an
// editable column, gives 0.
int TableCoordinator::firstEditableColumnIndex() const
{
    if (m_options.isReadOnly)
        return 0;
    for (int position = 0; position < m_headerView->count(); ++position) {
        const int logical = m_headerView->logicalIndex(position);
        if (logical >= 0 && logical < m_columnIdentifiers.size() && !isColumnReadOnly(m_columnIdentifiers[logical]))
            return logical;
    }
    return 0;
}

bool TableCoordinator::showsGridLines() const
{
    return AlternatingRowColors::enabledFor(m_tableView);
}

// Fills a reusable cell view for one grid cell. The view is reset before any check, so on false it
// holds nothing from the cell it showed before.
bool TableCoordinator::configureDisplayCell(int row, int column, TableDisplayCellView &cell) const
{
    cell.prepareForReuse();
    if (row >= m_totalCount || column < 0 || column >= m_columnIdentifiers.size())
        return false;
    const QString &name = m_columnIdentifiers[column];
    const std::optional<GridCellPresentation::DisplayCell> shown = m_cells.displayCell(row, name);
    if (!shown)
        return false;
    // A cell is highlighted when both its column and its row are listed: fields {"name"} with rows
    // {2, 5} mark two cells, not a whole column or row.
    const bool highlight = m_highlightedFields.contains(name) && m_highlightedRows.contains(row);
    cell.configure(row, name, m_tableName, shown->foreignKey, shown->isModified, shown->isMarkedForDeletion, highlight,
                   shown->text, shown->placeholder);
    // Marks the cell under the open editor. The context's column is a logical index like the one
    // passed in, so the match still holds after columns are dragged.
    if (m_cellEditor && m_cellEditor->isEditing() && m_cellEditor->context()->row == row
        && m_cellEditor->context()->column == column)
        cell.isEditing = true;
    return true;
}

// Unlike configureDisplayCell, this leaves the given cell untouched when it returns false, since
// the checks come before the reset.
bool TableCoordinator::configureEnumCell(int row, int column, EnumCellView &cell) const
{
    if (row >= m_totalCount || column < 0 || column >= m_columnIdentifiers.size())
        return false;
    const QString &name = m_columnIdentifiers[column];
    const std::optional<GridCellPresentation::EnumCell> shown = m_cells.enumCell(row, name);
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
    // Set after selectValue, so the flag from the presentation is the one that remains.
    cell.isModified = shown->isModified;
    return true;
}

// Builds the same display cell as for painting and asks it, so the hit area follows the icon for
// that value and cell size. The point is relative to the cell's own corner. Enum columns have a
// different cell view and give false.
bool TableCoordinator::isPointInForeignKeyIcon(int row, int column, const QPointF &pointInCell) const
{
    TableDisplayCellView cell;
    if (isEnumColumn(m_columnIdentifiers.value(column)) || !configureDisplayCell(row, column, cell))
        return false;
    const QRect rect = m_tableView->visualRect(m_model->index(row, column));
    return cell.isPointInForeignKeyIcon(pointInCell, rect.size());
}

// Opens the editor suited to the cell: a popup for enum columns, a text editor for the others.
// Columns are logical. The column must come from the query result, so a grid showing just a schema
// cannot be edited.
void TableCoordinator::beginCellEditing(int row, int column)
{
    if (row < 0 || row >= m_totalCount || column < 0 || column >= m_tableView->numberOfColumns())
        return;
    const QString name = m_columnIdentifiers.value(column);
    const QueryColumnInfo *queryColumn = m_cells.queryColumn(name);
    if (isColumnReadOnly(name) || !queryColumn)
        return;
    if (isEnumColumn(name)) {
        m_tableView->selectCell(row, column);
        openEnumPopup(row, column);
        return;
    }
    const QString text = m_cells.displayValue(row, name);
    const std::optional<PendingCell> pending = m_edits.cell(row, name);
    const std::optional<DatabaseValue> loaded = m_cells.result()->value(row, m_cells.storedColumn(name));
    Context context;
    context.row = row;
    context.column = column;
    context.columnName = name;
    context.dataType = queryColumn->dataType;
    // For a cell already edited, the original is the value before the first edit, not the one on
    // display. With "5" loaded and "7" pending, the editor opens on "7" but keeps "5" as the
    // original, so typing "5" again removes the change instead of recording another.
    context.originalValue = pending ? pending->originalValue : TableModificationTracker::cellText(loaded);
    // Binary cells open for viewing: the commit handler records nothing for a read-only context,
    // so their display text cannot replace the bytes.
    context.isReadOnly = m_cells.isBinaryCell(row, name);
    context.openedText = text;
    m_tableView->selectCell(row, column);
    // One editor is created on first use and reused for later cells.
    if (!m_cellEditor)
        m_cellEditor = new TableCellEditor(this);
    m_cellEditor->open(m_tableView, context, m_tableView->visualRect(m_model->index(row, column)), text);
    reloadCell(row, column);
}

// Records the outcome of a text edit in the tracker. Text equal to the original withdraws the
// pending change, and other text is tracked with the original beside it. With an original of "5"
// opened as "7", leaving "7" does nothing, "5" resets the cell and "8" is tracked.
void TableCoordinator::cellEditorDidCommit(const Context &context, const QString &text)
{
    // An edit that changed nothing records nothing: a pending NULL stays NULL, bytes stay bytes.
    if (!context.isReadOnly && text != context.openedText) {
        if (CellText(text) == context.originalValue)
            m_edits.resetCell(context.row, context.columnName);
        else
            m_edits.trackCellModification(context.row, context.columnName, text, context.originalValue, context.dataType);
    }
    // The cached preview is dropped before the repaint, which would otherwise be able to show the
    // former text.
    m_cells.dropPreview(context.row, context.columnName);
    reloadCell(context.row, context.column);
}

// Nothing is recorded, but the cell needs a repaint because it was last drawn as being edited.
void TableCoordinator::cellEditorDidCancel(const Context &context)
{
    reloadCell(context.row, context.column);
}

// Sideways moves follow the displayed order and vertical ones keep the column. With logical
// columns shown as 2, 0, 1, the next column after 0 is 1 and the previous is 2. Nothing wraps: at
// an edge the column stays -1 and the move is dropped.
void TableCoordinator::cellEditorDidRequestMove(const Context &context, CellEditorMoveDirection direction)
{
    const int position = m_headerView->visualIndex(context.column);
    int row = context.row;
    int column = -1;
    switch (direction) {
    case CellEditorMoveDirection::nextColumn:
        if (position + 1 < m_tableView->numberOfColumns())
            column = m_tableView->columnAtDisplayPosition(position + 1);
        break;
    case CellEditorMoveDirection::previousColumn:
        if (position - 1 >= 0)
            column = m_tableView->columnAtDisplayPosition(position - 1);
        break;
    case CellEditorMoveDirection::nextRow:
        if (row + 1 < m_totalCount) {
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
    m_tableView->selectCell(row, column);
    m_tableView->enterEditMode(row, column);
}

void TableCoordinator::openEnumPopup(int row, int column)
{
    EnumCellView cell;
    if (!configureEnumCell(row, column, cell) || !cell.isFieldEditable)
        return;
    if (m_enumPopup)
        m_enumPopup->deleteLater();
    QComboBox *combo = cell.makePopup(m_tableView->viewport(), m_tableView->visualRect(m_model->index(row, column)));
    m_enumPopup = combo;
    // The page can change while the popup is open, so the row is remembered by content and ID, and
    // the row number alone is not trusted when a choice arrives.
    const EditedRow edited = editedRow(row);
    QPointer<TableCoordinator> self(this);
    connect(combo, &QComboBox::activated, this, [self, combo, cell, row, column, edited](int index) {
        if (!self)
            return;
        // The chosen title is read before the popup is discarded. deleteLater is needed because
        // this code runs inside the popup's own signal, where deleting it directly would destroy
        // the sender.
        const std::optional<QString> value = EnumCellView::valueForTitle(combo->itemText(index));
        combo->deleteLater();
        const std::optional<int> target = self->relocate(edited, row);
        if (!target) {
            self->tellRowGone(row);
            return;
        }
        // The same rule as for text edits: choosing the original value withdraws the pending
        // change, so the row does not count as modified for it.
        if (value == cell.originalValue)
            self->m_edits.resetCell(*target, cell.columnName);
        else
            self->m_edits.trackCellModification(*target, cell.columnName, value, cell.originalValue, cell.dataType);
        self->reloadCell(*target, column);
    });
    combo->show();
    combo->setFocus();
    combo->showPopup();
}

// Starts foreign key navigation by posting a notification with this grid's table view. The
// observer in registerNotifications accepts it as its own and calls onForeignKeyNavigation from
// there, so a click and a request posted elsewhere take the same path. The first constraint is
// used, and without a referenced table nothing is posted.
void TableCoordinator::handleForeignKeyClick(int row, int column)
{
    if (row < 0 || row >= m_totalCount || column < 0 || column >= m_tableView->numberOfColumns())
        return;
    const QString name = m_columnIdentifiers.value(column);
    const DatabaseSchemaInfo *schemaColumn = m_cells.schemaColumn(name);
    if (!schemaColumn)
        return;
    const QList<ConstraintInfo> keys = schemaColumn->foreignKeyConstraints();
    if (keys.isEmpty() || !keys.first().referencedTable)
        return;
    m_notifications.post(AppNotification::foreignKeyNavigationRequested,
                         {{AppNotification::Key::object, objectValue(m_tableView)},
                          {AppNotification::Key::tableView, objectValue(m_tableView)},
                          {AppNotification::Key::constraintInfo, QVariant::fromValue(keys.first())},
                          {AppNotification::Key::currentValue, m_cells.displayValue(row, name)},
                          {AppNotification::Key::sourceTable, m_tableName},
                          {AppNotification::Key::sourceColumn, name},
                          {AppNotification::Key::referencedTable, *keys.first().referencedTable}});
}

// Rows not yet saved are removed through the owner's callback, while loaded rows are marked as
// deleted in the tracker. Without a tracker neither happens.
void TableCoordinator::handleDeleteRows(const QList<int> &rows)
{
    QList<int> sorted = rows;
    // New rows go from the highest index down, so removing one never shifts another.
    std::sort(sorted.begin(), sorted.end(), std::greater<int>());
    // std::unique drops neighbouring duplicates, which is why it follows the sort: 5, 2, 7, 5
    // becomes 7, 5, 2. A new row listed twice would otherwise be removed along with whatever moved
    // into its place.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (m_edits.isAttached())
        for (int row : sorted) {
            if (m_edits.rowType(row) == RowModificationType::insert) {
                if (m_callbacks.onDeleteNewRow)
                    m_callbacks.onDeleteNewRow(row);
            } else {
                m_edits.trackRowDeletion(row);
            }
        }
    reloadRows(sorted);
}

// Returns false when no tracker is attached or it has nothing to undo. The visible effects come
// back through the didUndo methods.
bool TableCoordinator::handleUndo()
{
    return m_edits.isAttached() && m_edits.undo();
}

// The preview is dropped and the row repainted from the event loop, after the tracker has finished
// its undo step. The row is checked at that point, since the page may have shrunk meanwhile.
void TableCoordinator::didUndoCellModification(int row, const QString &column, const CellText &)
{
    QPointer<TableCoordinator> self(this);
    QTimer::singleShot(0, this, [self, row, column] {
        if (!self)
            return;
        self->m_cells.dropPreview(row, column);
        if (row < self->m_tableView->numberOfRows())
            self->reloadRows({row});
    });
}

// The grid does not remove the row itself: the owner does so through the callback and supplies the
// new data.
void TableCoordinator::didUndoRowInsert(int row)
{
    if (m_callbacks.onUndoRowInsert)
        m_callbacks.onUndoRowInsert(row);
}

void TableCoordinator::didUndoRowDelete(int row)
{
    reloadRows({row});
}

// Passes the selection to the owner and the tab. A row outside the result counts as no selection,
// which covers -1 and also a row that is below the total but not in the loaded page.
void TableCoordinator::applySelection(int row)
{
    DatabaseTab *tab = currentTab;
    const std::optional<QueryResult> &result = m_cells.result();
    if (row >= 0 && result && row < result->rowCount()) {
        if (m_callbacks.onRowSelected)
            m_callbacks.onRowSelected(result->rows().at(row));
        if (tab) {
            tab->setSelectedRowIndex(row);
            const QStringList order = result->columnNames();
            // The column order is written just when it differs, so moving between rows of one
            // result does not set the same list again.
            if (tab->selectedColumnOrder() != order)
                tab->setSelectedColumnOrder(order);
            tab->setSelectedRawRowData(result->rawRows().at(row).detached());
        }
        return;
    }
    if (m_callbacks.onRowSelected)
        m_callbacks.onRowSelected(std::nullopt);
    if (tab) {
        // Fields already empty are left alone, so clearing an empty selection causes no further
        // updates in the tab.
        if (tab->selectedRowIndex())
            tab->setSelectedRowIndex(std::nullopt);
        if (tab->selectedColumnOrder())
            tab->setSelectedColumnOrder(std::nullopt);
        if (tab->selectedRawRowData())
            tab->setSelectedRawRowData(std::nullopt);
    }
}

// Builds a new menu on every column setup, and the item pointers are replaced with it. The old
// menu is released with deleteLater because it may still be handling an event.
void TableCoordinator::buildContextMenu()
{
    if (m_menu)
        m_menu->deleteLater();
    m_menu = new QMenu(m_tableView);
    m_menu->setObjectName(QStringLiteral("TableCoordinatorMenu"));
    const auto item = [this](QMenu *menu, const QString &title, void (TableCoordinator::*action)(),
                             const QKeySequence &keys = {}) {
        QAction *added = menu->addAction(title);
        added->setShortcut(keys);
        added->setShortcutVisibleInContextMenu(true);
        // The table view handles the keys itself; the menu only shows them.
        added->setShortcutContext(Qt::WidgetShortcut);
        connect(added, &QAction::triggered, this, action);
        return added;
    };
    m_refreshMenuItem = item(m_menu, tr("Refresh"), &TableCoordinator::refreshCurrentTable, QKeySequence(Qt::CTRL | Qt::Key_R));
    m_menu->addSeparator();
    m_addRowMenuItem = item(m_menu, tr("Add Row"), &TableCoordinator::addRow, QKeySequence(Qt::CTRL | Qt::Key_I));
    m_editMenuItem = item(m_menu, tr("Edit"), &TableCoordinator::editItem, QKeySequence(Qt::Key_Return));
    m_quickLookMenuItem = item(m_menu, tr("Quick Look"), &TableCoordinator::quickLookItem, QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_menu->addSeparator();
    m_deleteMenuItem = item(m_menu, tr("Delete"), &TableCoordinator::deleteItem, QKeySequence(Qt::Key_Backspace));
    m_menu->addSeparator();
    m_copyMenuItem = item(m_menu, tr("Copy"), &TableCoordinator::copyRowsAsPlainText, QKeySequence(Qt::CTRL | Qt::Key_C));
    QMenu *copyAs = m_menu->addMenu(tr("Copy Rows As"));
    // The submenu's own action is kept so that updateMenuItems can disable all the copy formats at
    // once.
    m_copyRowsAsMenuItem = copyAs->menuAction();
    item(copyAs, tr("Plain Text"), &TableCoordinator::copyRowsAsPlainText);
    item(copyAs, tr("JSON"), &TableCoordinator::copyRowsAsJSON);
    item(copyAs, tr("HTML"), &TableCoordinator::copyRowsAsHTML);
    item(copyAs, tr("Markdown Table"), &TableCoordinator::copyRowsAsMarkdown);
    copyAs->addSeparator();
    item(copyAs, tr("CSV"), &TableCoordinator::copyRowsAsCSV);
    item(copyAs, tr("CSV with Header"), &TableCoordinator::copyRowsAsCSVWithHeader);
    copyAs->addSeparator();
    item(copyAs, tr("INSERT Statement"), &TableCoordinator::copyRowsAsInsertStatement);
    // Item states depend on the clicked cell and the selection, so they are worked out each time
    // the menu opens.
    connect(m_menu, &QMenu::aboutToShow, this, &TableCoordinator::updateMenuItems);
    m_tableView->contextMenu = m_menu;
}

// Edit and Quick Look need a right-clicked cell, and Delete needs just a right-clicked row in a
// writable, non-empty grid. The copy items go by the selection instead, so they can be enabled
// when the click was outside any cell.
void TableCoordinator::updateMenuItems()
{
    const int r = m_tableView->rightClickedRow;
    const int c = m_tableView->rightClickedColumn;
    const bool cell = r >= 0 && c >= 0;
    const bool anySelected = !m_tableView->selectedRowIndexes().isEmpty();
    if (m_editMenuItem)
        m_editMenuItem->setEnabled(cell && c < m_columnIdentifiers.size() && !isColumnReadOnly(m_columnIdentifiers[c]));
    if (m_deleteMenuItem)
        m_deleteMenuItem->setEnabled(r >= 0 && m_totalCount > 0 && !m_options.isReadOnly);
    if (m_addRowMenuItem)
        m_addRowMenuItem->setEnabled(!m_options.isReadOnly);
    if (m_refreshMenuItem)
        m_refreshMenuItem->setEnabled(true);
    if (m_quickLookMenuItem)
        m_quickLookMenuItem->setEnabled(cell);
    if (m_copyMenuItem)
        m_copyMenuItem->setEnabled(m_totalCount > 0 && anySelected);
    if (m_copyRowsAsMenuItem)
        m_copyRowsAsMenuItem->setEnabled(m_totalCount > 0 && anySelected);
}
