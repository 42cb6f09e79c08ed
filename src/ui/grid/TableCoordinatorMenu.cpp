// The grid's menu side: the context-menu actions, the row exports and Quick Look.
#include "ui/grid/TableCoordinator.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/grid/CustomTableHeaderView.h"
#include "ui/grid/QuickLookViewController.h"
#include "ui/grid/RowExportFormats.h"

#include <QApplication>
#include <QClipboard>
#include <QTimer>

namespace {

// Copies of this many rows or more show a busy cursor while the text is built.
constexpr int busyCursorRowCount = 1000;

} // namespace

// Posts a notification that carries just the table name, so a receiver can match the table but not
// this particular grid. Nothing is reloaded here.
void TableCoordinator::refreshCurrentTable()
{
    m_notifications.post(AppNotification::tableRefresh, {{AppNotification::Key::tableName, m_tableName}});
}

// Posts a request with this grid as its object and inserts no row itself. The pointer is stored as
// a plain QObject pointer, so a receiver has to read it from the variant as that type. Read-only
// state is not tested here; handlesKeyCommand does that.
void TableCoordinator::addRow()
{
    m_notifications.post(AppNotification::addNewRecord,
                         {{AppNotification::Key::object, QVariant::fromValue<QObject *>(this)},
                          {AppNotification::Key::tableName, m_tableName}});
}

bool TableCoordinator::handlesKeyCommand(KeyCommand command) const
{
    switch (command) {
    case KeyCommand::refresh:
        return true;
    case KeyCommand::addRow:
        return !m_options.isReadOnly;
    case KeyCommand::saveChanges:
        // std::function converts to bool only explicitly, so the return needs the cast.
        return bool(m_callbacks.onSaveChanges);
    }
    // Reached only by a command without a case above; it is reported as not handled.
    return false;
}

// Repeats none of the conditions of handlesKeyCommand, so the caller is expected to ask that
// method first.
void TableCoordinator::performKeyCommand(KeyCommand command)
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

void TableCoordinator::saveChanges()
{
    if (!m_callbacks.onSaveChanges)
        return;
    // The focus is read before the commit and the callback, since either may move it away from the
    // grid.
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, so the table view is compared separately.
    const bool hadFocus = focus && (focus == m_tableView || m_tableView->isAncestorOf(focus));
    // The open editor commits first, so the text still being typed is handed over before the owner
    // starts to save.
    if (m_cellEditor && m_cellEditor->isEditing())
        m_cellEditor->commit();
    m_callbacks.onSaveChanges();
    // Focus goes back only if the grid had it; a save started elsewhere must not pull the focus
    // here.
    if (hadFocus)
        m_tableView->setFocus(Qt::OtherFocusReason);
}

// The row comes from the selection but the column from the last click, so both are checked: either
// may be missing, and the column may no longer exist.
void TableCoordinator::editItem()
{
    const int row = m_tableView->selectedRow();
    const int column = m_tableView->clickedColumn();
    if (row >= 0 && column >= 0 && column < m_tableView->numberOfColumns())
        m_tableView->enterEditMode(row, column);
}

void TableCoordinator::quickLookItem()
{
    const int row = m_tableView->selectedRow();
    const int column = m_tableView->clickedColumn();
    if (row >= 0 && column >= 0 && column < m_tableView->numberOfColumns())
        showQuickLook(row, column);
}

// Asks for the deletion through a notification and changes no row itself. An empty selection posts
// nothing.
void TableCoordinator::deleteItem()
{
    const QList<int> rows = m_tableView->selectedRowIndexes();
    if (rows.isEmpty())
        return;
    // The row indexes travel as a list of variants, one integer each: rows 2 and 5 become a list
    // holding 2 and 5.
    QVariantList list;
    for (int row : rows)
        list.append(row);
    m_notifications.post(AppNotification::didRequestDelete,
                         {{AppNotification::Key::object, QVariant::fromValue<QObject *>(this)},
                          {AppNotification::Key::rows, list},
                          {AppNotification::Key::tableView, QVariant::fromValue<QObject *>(m_tableView)}});
}

QList<int> TableCoordinator::rowsForCopy() const
{
    QList<int> rows;
    const std::optional<QueryResult> &result = m_cells.result();
    if (!result)
        return rows;
    // The selection can reach past the loaded rows, and those indexes have no data to export. With
    // 10 rows loaded, a selection of 8, 9 and 10 gives 8 and 9.
    for (int row : m_tableView->selectedRowIndexes())
        if (row < result->rowCount())
            rows.append(row);
    return rows;
}

void TableCoordinator::copyText(const QString &text, int)
{
    QApplication::clipboard()->setText(text);
}

namespace {

// Runs one export over the copy selection; nothing to copy leaves the clipboard alone.
template <typename Build>
void copySelection(const std::optional<QueryResult> &result, const QList<int> &rows, Build build)
{
    if (!result || rows.isEmpty() || result->columns().isEmpty())
        return;
    // The limit itself counts: 999 rows keep the normal cursor, 1000 show the busy one.
    const bool busy = rows.size() >= busyCursorRowCount;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    // The selection points into the result instead of copying it, so it must not outlive this
    // call.
    const RowExportFormats::Selection selection{&*result, rows, result->columnNames()};
    const QString text = build(selection);
    QApplication::clipboard()->setText(text);
    // Override cursors stack, so the restore runs under the same condition as the override.
    if (busy)
        QApplication::restoreOverrideCursor();
}

} // namespace

void TableCoordinator::copyRowsAsPlainText()
{
    copySelection(m_cells.result(), rowsForCopy(), RowExportFormats::plainText);
}

void TableCoordinator::copyRowsAsJSON()
{
    copySelection(m_cells.result(), rowsForCopy(), RowExportFormats::json);
}

void TableCoordinator::copyRowsAsHTML()
{
    copySelection(m_cells.result(), rowsForCopy(), RowExportFormats::html);
}

void TableCoordinator::copyRowsAsMarkdown()
{
    copySelection(m_cells.result(), rowsForCopy(), RowExportFormats::markdown);
}

void TableCoordinator::copyRowsAsCSV()
{
    // The second argument of csv is the one difference between the two CSV copies: false here,
    // true for the copy with header.
    copySelection(m_cells.result(), rowsForCopy(), [](const auto &s) { return RowExportFormats::csv(s, false); });
}

void TableCoordinator::copyRowsAsCSVWithHeader()
{
    copySelection(m_cells.result(), rowsForCopy(), [](const auto &s) { return RowExportFormats::csv(s, true); });
}

void TableCoordinator::copyRowsAsInsertStatement()
{
    const QString table = m_tableName;
    const std::optional<DatabaseType> engine = m_options.databaseType;
    // Capturing by reference is enough, since copySelection runs the lambda before it returns.
    copySelection(m_cells.result(), rowsForCopy(),
                  [&](const auto &s) { return RowExportFormats::insertStatements(s, table, engine); });
}

// Works in two halves: the cell's text, type, place and row identity are read now, and the popover
// opens on a later event-loop turn from those captured values. Every early return leaves an open
// Quick Look as it is.
void TableCoordinator::showQuickLook(int row, int column)
{
    const std::optional<QueryResult> &result = m_cells.result();
    if (!result || row < 0 || row >= result->rowCount() || column < 0 || column >= m_columnIdentifiers.size())
        return;
    const QString name = m_columnIdentifiers[column];
    const std::optional<QueryRowInfo> cell = result->cell(row, name);
    if (!cell)
        return;
    const QueryColumnInfo *queryColumn = m_cells.queryColumn(name);
    const QString dataType = queryColumn ? queryColumn->dataType : QStringLiteral("unknown");
    QString currentText = GridCellPresentation::quickLookText(cell->value());
    CellText loadedText = TableModificationTracker::cellText(cell->value());
    // A pending edit replaces the shown text, while the comparison base stays the value before the
    // edit. With 5 loaded and 7 pending, the popover opens with 7 and keeps 5 as loadedText, so
    // saving 5 again resets the cell.
    if (const std::optional<PendingCell> pending = m_edits.cell(row, name)) {
        currentText = pending->newValue.value_or(QStringLiteral("NULL"));
        loadedText = pending->originalValue;
    }
    // Only a cell on screen anchors a Quick Look.
    const QRect cellRect = m_tableView->visualRect(m_model->index(row, column));
    // visualRect can also lie outside the viewport for a cell scrolled away, so a valid rectangle
    // alone is not enough.
    if (!cellRect.isValid() || !m_tableView->viewport()->rect().intersects(cellRect))
        return;
    // Saving needs a column that can be written, a cell that is not binary and an attached
    // tracker.
    const bool canSave = !isColumnReadOnly(name) && !m_cells.isBinaryCell(row, name) && m_edits.isAttached();
    // The row's identity is taken now, because by the time of the save its index may belong to
    // another row.
    const EditedRow edited = editedRow(row);
    QPointer<TableCoordinator> self(this);
    QTimer::singleShot(0, this, [self, row, name, dataType, currentText, loadedText, cellRect, canSave, edited] {
        if (!self)
            return;
        // The controller may belong to the grid and go away with it, so the callbacks hold a
        // guarded pointer and test it before use.
        QPointer<QuickLookPopoverController> quickLook(&self->m_quickLook);
        quickLook->close();
        QuickLookViewController::Callbacks callbacks;
        callbacks.onDismiss = [quickLook] {
            if (quickLook)
                quickLook->close();
        };
        // Returns false only when the row cannot be found again, after showing a message in the
        // popover if it is still there.
        callbacks.onSave = [self, quickLook, row, name, dataType, currentText, loadedText,
                            edited](const QString &text) {
            if (!self)
                return true;
            // The edit follows the row: opened at index 4 and now found at 6, it is tracked at 6.
            const std::optional<int> target = self->relocate(edited, row);
            if (!target) {
                if (quickLook && quickLook->popover)
                    quickLook->popover->showMessage(
                        QObject::tr("This row is no longer on the page; nothing was saved."));
                return false;
            }
            self->applyQuickLookEdit(*target, name, dataType, currentText, loadedText, text);
            return true;
        };
        auto *popover = new QuickLookViewController(currentText, callbacks, canSave, self->m_options.userDefaults,
                                                    *quickLook, self->m_tableView->window());
        // visualRect gives viewport coordinates, so the anchor must be the viewport and not the
        // table view around it.
        popover->positioningView = self->m_tableView->viewport();
        popover->positioningRect = QRect(cellRect.left(), cellRect.top(), cellRect.width(), cellRect.height());
        popover->present();
        popover->lockResizeHandlePlacementIfNeeded();
        // onSave reaches the popover through this pointer to show its message.
        quickLook->popover = popover;
    });
}

// Compares the saved text with two values. With 7 shown and 5 loaded, saving 7 does nothing, 5
// resets the cell and 9 is tracked with 5 as the original. The first test also keeps a null shown
// as the word NULL from becoming that text when it is saved unchanged.
void TableCoordinator::applyQuickLookEdit(int row, const QString &column, const QString &dataType,
                                          const QString &currentText, const CellText &loadedText, const QString &savedText)
{
    if (!m_edits.isAttached() || savedText == currentText)
        return;
    if (CellText(savedText) == loadedText)
        m_edits.resetCell(row, column);
    else
        m_edits.trackCellModification(row, column, savedText, loadedText, dataType);
    // The cached preview is dropped before the reload, or the repaint could still show the former
    // text.
    m_cells.dropPreview(row, column);
    reloadRows({row});
}
