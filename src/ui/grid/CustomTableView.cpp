/*
 * Turns mouse and key input on a data grid into selection changes, delegate calls and posted
 * requests, and paints the stripes and closing line around Qt's own cells. The current cell is
 * kept in two halves: the selection model holds the row and storedClickedColumn the column, so
 * selectCell sets the column before it calls selectRowAlone. Keys arrive twice, first as a
 * shortcut override in event(), which claims them from window shortcuts, then as a key press that
 * handleKeyDown acts on. paintEvent publishes its appearance for the length of one pass.
 */
#include "ui/grid/CustomTableView.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/OpenSteps.h"
#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/BandedFill.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/RowBackground.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {

// Drops the keypad flag and the like, so Ctrl with the keypad's Enter still compares equal to
// plain ControlModifier.
Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

QVariant objectValue(QObject *object)
{
    return QVariant::fromValue(object);
}

// The Ctrl keys of the grid's own commands, as the Keymap pane lists them.
std::optional<CustomTableViewEditingDelegate::KeyCommand> keyCommandFor(int key)
{
    using Command = CustomTableViewEditingDelegate::KeyCommand;
    static constexpr std::pair<int, Command> commands[] = {
        {Qt::Key_R, Command::refresh}, {Qt::Key_I, Command::addRow}, {Qt::Key_S, Command::saveChanges}};
    for (const auto &[commandKey, command] : commands)
        if (commandKey == key)
            return command;
    return std::nullopt;
}

} // namespace

CustomTableView::CustomTableView(NotificationCenter &notifications, QWidget *parent)
    : QTableView(parent), m_notifications(notifications)
{
    setObjectName(QStringLiteral("CustomTableView"));
    setAccessibleName(tr("Rows"));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(standardRowHeight);
    verticalHeader()->setMinimumSectionSize(standardRowHeight);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(false);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setTabKeyNavigation(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    viewport()->setMouseTracking(false);
    // Rows draw their own flat selection (RowBackground); the style's highlight stays out.
    QPalette flat = palette();
    // All three groups need it, or the style's highlight would show again once the window loses
    // focus or the view is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        flat.setColor(group, QPalette::Highlight, Qt::transparent);
    setPalette(flat);
}

int CustomTableView::numberOfRows() const
{
    return model() ? model()->rowCount() : 0;
}

int CustomTableView::numberOfColumns() const
{
    return model() ? model()->columnCount() : 0;
}

// The current index counts only while its row is selected, since Qt keeps a current index after
// the selection is cleared. Otherwise the highest selected row is used: with rows 2, 5 and 7
// selected and the current index on an unselected row 4, the result is 7.
int CustomTableView::selectedRow() const
{
    if (!selectionModel())
        return -1;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const QList<int> rows = selectedRowIndexes();
    return rows.isEmpty() ? -1 : rows.last();
}

QList<int> CustomTableView::selectedRowIndexes() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    // Ranges come in no fixed order and can share rows, and unique removes only neighbouring
    // duplicates, so sorting comes first: ranges 4-6 and 1-4 end as rows 1 to 6.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int CustomTableView::columnAtDisplayPosition(int displayPosition) const
{
    return horizontalHeader()->logicalIndex(displayPosition);
}

// Makes the row the whole selection and moves the current index with it. The column comes from
// storedClickedColumn, which is read but not changed here; -1 or a column past the last falls back
// to 0, as when 6 is stored and a new result has 4 columns. An out-of-range row does nothing.
void CustomTableView::selectRowAlone(int row)
{
    if (!model() || !selectionModel() || row < 0 || row >= numberOfRows())
        return;
    const int column = qMax(0, storedClickedColumn < numberOfColumns() ? storedClickedColumn : 0);
    const QModelIndex index = model()->index(row, column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// An out-of-range cell is ignored as a whole, so a column of -1 changes neither selection nor
// editor. The delegate comes last because it places its editor by the cell's rectangle, which
// scrolling moves.
void CustomTableView::enterEditMode(int row, int column)
{
    if (row < 0 || row >= numberOfRows() || column < 0 || column >= numberOfColumns())
        return;
    selectRowAlone(row);
    // Return on a row scrolled out of sight still edits: the cell comes into view first.
    scrollTo(model()->index(row, column));
    if (editingDelegate)
        editingDelegate->beginCellEditing(row, column);
}

void CustomTableView::selectCell(int row, int column)
{
    if (row < 0 || row >= numberOfRows() || column < 0 || column >= numberOfColumns())
        return;
    storedClickedColumn = column;
    selectRowAlone(row);
    scrollTo(model()->index(row, column));
    refreshCellSelection();
    setFocus(Qt::OtherFocusReason);
}

void CustomTableView::editColumn(int column, int row, bool select)
{
    if (row < 0 || row >= numberOfRows() || column < 0 || column >= numberOfColumns())
        return;
    if (select)
        selectRowAlone(row);
    if (editingDelegate)
        editingDelegate->beginCellEditing(row, column);
    scrollTo(model()->index(row, column));
}

// Steps through columns as they are displayed, not by logical index, and stops at either end
// instead of wrapping. In the display order 2, 0, 1, with column 0 current, a delta of 1 goes from
// position 1 to position 2 and stores logical column 1. True means the key was consumed, even when
// the column stayed; false is for a table with no rows or no columns.
bool CustomTableView::moveColumnSelection(int delta)
{
    if (numberOfColumns() == 0 || numberOfRows() == 0)
        return false;
    // Moves follow the display order of the columns.
    const int current = qMax(storedClickedColumn, 0);
    const int position = horizontalHeader()->visualIndex(current);
    const int target = std::clamp(position + delta, 0, numberOfColumns() - 1);
    const int column = columnAtDisplayPosition(target);
    // With -1 stored, current is an assumed 0, so a move that ends on column 0 still has to go on
    // and store it.
    if (column == current && storedClickedColumn >= 0)
        return true;
    storedClickedColumn = column;
    scrollTo(model()->index(qMax(selectedRow(), 0), column));
    refreshCellSelection();
    return true;
}

void CustomTableView::refreshCellSelection()
{
    if (selectedRow() >= 0)
        viewport()->update();
}

// Clears and selects the same row again, so that selectionChanged fires for a click on a row that
// was already selected. The grid controller listens to that signal and passes the row on anew.
void CustomTableView::reselectRow()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const int column = storedClickedColumn;
    selectionModel()->clearSelection();
    selectRowAlone(row);
    if (column >= 0)
        storedClickedColumn = column;
    refreshCellSelection();
}

// Row indexes go out sorted and without duplicates, as a QVariantList, which is the type the
// controller's delete observer accepts. The list is empty when no row is selected.
void CustomTableView::postDelete()
{
    QVariantList rows;
    for (int row : selectedRowIndexes())
        rows.append(row);
    m_notifications.post(AppNotification::didRequestDelete, {{AppNotification::Key::object, objectValue(this)},
                                                             {AppNotification::Key::rows, rows},
                                                             {AppNotification::Key::tableView, objectValue(this)}});
}

bool CustomTableView::event(QEvent *event)
{
    // Ctrl+C, Ctrl+V, Quick Look on a current cell, the grid's commands and a successful Ctrl+Z
    // belong to the grid before any window shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (significant(key->modifiers()) == Qt::ControlModifier) {
            const auto command = keyCommandFor(key->key());
            const bool quickLook = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && selectedRow() >= 0
                                   && clickedColumn() >= 0 && clickedColumn() < numberOfColumns();
            if (key->key() == Qt::Key_C || key->key() == Qt::Key_V || quickLook
                || (command && editingDelegate && editingDelegate->handlesKeyCommand(*command))) {
                // An accepted override makes Qt deliver the key as a normal key press, so
                // keyPressEvent does the work; left unaccepted, a window shortcut on the same key
                // would win.
                event->accept();
                return true;
            }
            // The undo has to run here, since its result tells whether the grid takes the key; on
            // false Ctrl+Z stays with the window. On true the key press that follows must not undo
            // a second time, hence m_swallowNextKey.
            if (key->key() == Qt::Key_Z && undoHandler && undoHandler()) {
                m_swallowNextKey = true;
                event->accept();
                return true;
            }
        }
    }
    return QTableView::event(event);
}

void CustomTableView::keyPressEvent(QKeyEvent *event)
{
    if (m_swallowNextKey && event->key() == Qt::Key_Z) {
        m_swallowNextKey = false;
        return;
    }
    if (handleKeyDown(event))
        return;
    QTableView::keyPressEvent(event);
}

// Ctrl commands come first, then the switch, which takes its keys whatever the modifiers, apart
// from the arrows, which need none. So Ctrl+Return with a row selected but no column stored gets
// past the Quick Look branch and edits column 0. False passes the key on to QTableView, for
// example Shift+Down, which extends the selection.
bool CustomTableView::handleKeyDown(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = significant(event->modifiers());
    const int key = event->key();
    if (modifiers == Qt::ControlModifier) {
        if (key == Qt::Key_C) {
            if (selectedRow() >= 0)
                m_notifications.post(AppNotification::didRequestCopy,
                                     {{AppNotification::Key::object, objectValue(this)},
                                      {AppNotification::Key::tableView, objectValue(this)}});
            return true;
        }
        if (key == Qt::Key_V) {
            m_notifications.post(AppNotification::didRequestPaste,
                                 {{AppNotification::Key::object, objectValue(this)},
                                  {AppNotification::Key::tableView, objectValue(this)}});
            return true;
        }
        if (key == Qt::Key_Z)
            return undoHandler && undoHandler();
        if (const auto command = keyCommandFor(key);
            command && editingDelegate && editingDelegate->handlesKeyCommand(*command)) {
            editingDelegate->performKeyCommand(*command);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const int row = selectedRow();
            const int column = clickedColumn();
            if (row >= 0 && column >= 0 && column < numberOfColumns()) {
                m_notifications.post(AppNotification::cellQuickLookRequested,
                                     {{AppNotification::Key::object, objectValue(this)},
                                      {AppNotification::Key::row, row},
                                      {AppNotification::Key::column, column},
                                      {AppNotification::Key::tableView, objectValue(this)}});
                return true;
            }
        }
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab: {
        const int row = selectedRow();
        if (row < 0)
            return false;
        enterEditMode(row, qMax(storedClickedColumn, 0));
        return true;
    }
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        postDelete();
        return true;
    case Qt::Key_Escape:
        if (selectionModel())
            selectionModel()->clearSelection();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (modifiers != Qt::NoModifier)
            return false;
        const int selected = selectedRow();
        if (selected < 0) {
            if (numberOfRows() > 0 && model()->flags(model()->index(0, 0)) & Qt::ItemIsSelectable) {
                if (storedClickedColumn < 0)
                    storedClickedColumn = 0;
                selectRowAlone(0);
                refreshCellSelection();
                scrollTo(model()->index(0, qMax(storedClickedColumn, 0)));
            }
            return true;
        }
        if (key == Qt::Key_Left)
            return moveColumnSelection(-1);
        if (key == Qt::Key_Right)
            return moveColumnSelection(1);
        int target = key == Qt::Key_Up ? selected - 1 : selected + 1;
        target = std::clamp(target, 0, numberOfRows() - 1);
        // Padding rows cannot be selected.
        if (target != selected && model()->flags(model()->index(target, 0)) & Qt::ItemIsSelectable) {
            selectRowAlone(target);
            scrollTo(model()->index(target, qMax(storedClickedColumn, 0)));
        }
        return true;
    }
    default:
        return false;
    }
}

void CustomTableView::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    if (event->button() == Qt::RightButton) {
        rightClickedRow = index.isValid() ? index.row() : -1;
        rightClickedColumn = index.isValid() ? index.column() : -1;
        if (index.isValid() && (model()->flags(index) & Qt::ItemIsSelectable)) {
            const QList<int> rows = selectedRowIndexes();
            // A right click inside a selection of two or more rows keeps it, so a menu command can
            // act on all of them; a click outside it, or with one row selected, selects the
            // clicked row.
            if (rows.size() < 2 || !rows.contains(index.row())) {
                if (index.column() >= 0)
                    storedClickedColumn = index.column();
                selectRowAlone(index.row());
            }
        }
        event->accept();
        return;
    }
    if (index.isValid() && editingDelegate) {
        const QRect rect = visualRect(index);
        // The icon test works in cell coordinates, so the cell's top left is taken off first. A
        // hit does not end the press: the row is selected as for a click anywhere else in the
        // cell.
        if (editingDelegate->isPointInForeignKeyIcon(index.row(), index.column(), QPointF(point - rect.topLeft())))
            editingDelegate->handleForeignKeyClick(index.row(), index.column());
    }
    const int before = selectedRow();
    storedClickedColumn = index.isValid() ? index.column() : -1;
    if (index.isValid() && index.row() == before)
        reselectRow();
    QTableView::mousePressEvent(event);
    viewport()->update();
    if (event->button() == Qt::LeftButton && !qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        setFocus(Qt::MouseFocusReason);
}

void CustomTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        storedClickedColumn = index.column();
    if (onDoubleClick)
        onDoubleClick();
}

// A mouse request keeps the cell that mousePressEvent stored; a menu opened from the keyboard has
// no clicked cell, so the current one takes its place.
void CustomTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() != QContextMenuEvent::Mouse) {
        rightClickedRow = selectedRow();
        rightClickedColumn = clickedColumn();
    }
    if (contextMenu)
        contextMenu->popup(event->globalPos());
}

void CustomTableView::paintEvent(QPaintEvent *event)
{
    const bool stripes = AlternatingRowColors::enabledFor(this);
    const bool dark = AppearanceService::isDarkFor(this);
    m_paintAppearance = PaintAppearance{dark, stripes};
    const int rows = numberOfRows();
    if (stripes && rows > 0) {
        // The empty area under the last row continues the odd-row stripes.
        QPainter painter(viewport());
        const int h = verticalHeader()->defaultSectionSize() > 0 ? verticalHeader()->defaultSectionSize() : 24;
        const int bottom = rowViewportPosition(rows - 1) + rowHeight(rows - 1);
        const QRect clip = event->rect();
        if (bottom < clip.bottom()) {
            // Numbering goes on from the real rows so the stripes alternate without a break: with
            // 3 rows of 28 points and no scrolling, virtual row 3 starts at y 84 and virtual row 4
            // at 112.
            int virtualRow = rows;
            for (int y = bottom; y < clip.bottom(); y += h, ++virtualRow)
                RowBackground{virtualRow, false}.paintGridRow(painter, QRect(clip.left(), y, clip.width(), h), dark, true);
        }
    }
    QTableView::paintEvent(event);
    if (stripes && numberOfColumns() > 0) {
        // A closing grid line after the last column.
        const int last = columnAtDisplayPosition(numberOfColumns() - 1);
        // Drawn after the cells, one pixel wide, just right of the last displayed column: a column
        // at 200 that is 100 wide puts it at 300. Outside the repainted area it is skipped.
        const int x = columnViewportPosition(last) + columnWidth(last);
        if (x >= event->rect().left() && x <= event->rect().right()) {
            QPainter painter(viewport());
            fillRectInBands(painter, QRect(x, event->rect().top(), 1, event->rect().height()),
                            SystemColors::color(SystemColor::separator, dark));
        }
    }
    m_paintAppearance.reset();
    if (!m_rowsDrawn && rows > 0) {
        m_rowsDrawn = true;
        OpenSteps::mark("first rows drawn");
    }
}
