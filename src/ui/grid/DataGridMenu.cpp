/*
 * Builds the grid's context menu, sets which items are enabled each time it opens, and carries out
 * the item actions. Refresh, Add Row and Quick Look go straight to the grid, editing goes through
 * its table view, and deletion is posted as a notification. Each copy action hands copySelection a
 * function that builds the text; it runs on a worker thread and finishCopy takes the outcome back
 * on the thread of the menu. The copy attempt number, the delay timer and the cursor flag are
 * shared between those steps, so they are touched only on that thread.
 */
#include "ui/grid/DataGridMenu.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/RowExportFormats.h"
#include "ui/kit/WindowAlerts.h"

#include <QApplication>
#include <QClipboard>
#include <QFutureWatcher>
#include <QMenu>
#include <QtConcurrent>

#include <utility>

namespace {

// A copy still being built after this long shows a busy cursor until it is on the clipboard.
constexpr int busyCursorDelayMs = 150;

} // namespace

// Runs one export over the copy selection on a worker, over a copy of the page that shares its
// cells, so that many rows or a large value never hold the window; the copy asked for last is the
// one kept. Nothing to copy leaves the clipboard alone, and so does a row holding a value that was
// not read, which the alert names.
template <typename Build>
void DataGridMenu::copySelection(Build build)
{
    const std::optional<QueryResult> &result = m_grid.queryResult();
    const QList<int> rows = rowsForCopy();
    // Returning before the attempt number goes up means an empty request does not cancel a copy
    // still being built.
    if (!result || rows.isEmpty() || result->columns().isEmpty())
        return;
    // The number is captured by the finished handler below. If copies 1 and 2 overlap, copy 1
    // finds the member at 2 when it ends, so its text is dropped and the timer is left to copy 2.
    const quint64 attempt = ++m_copyAttempt;
    auto *watcher = new QFutureWatcher<CopiedText>(this);
    // Connected before setFuture so that the end of even a very quick job is reported here. The
    // watcher is released whether or not its copy is still the wanted one.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, attempt] {
        watcher->deleteLater();
        if (attempt == m_copyAttempt)
            finishCopy(watcher->result());
    });
    // Everything the job needs is captured by value, so the worker reads neither the grid nor this
    // object while the user goes on working. The selection points at the captured page, which
    // lives as long as the job.
    watcher->setFuture(QtConcurrent::run([page = *result, rows, engine = m_grid.databaseType(), build] {
        const RowExportFormats::Selection selection{&page, rows, page.columnNames(), engine};
        try {
            return CopiedText{build(selection), QString()};
        } catch (const RowExportFormats::UnreadCellError &error) {
            // The error is turned into data here because the alert has to be shown from the GUI
            // thread.
            return CopiedText{std::nullopt, error.description()};
        }
    }));
    // A copy that ends within the delay reaches finishCopy first, which stops the timer before it
    // fires.
    m_busyCursorDelay.start();
}

void DataGridMenu::finishCopy(const CopiedText &copied)
{
    m_busyCursorDelay.stop();
    if (std::exchange(m_showsBusyCursor, false))
        QApplication::restoreOverrideCursor();
    // The test is whether a text exists, not whether it has characters: an empty text still
    // replaces the clipboard.
    if (copied.text)
        QApplication::clipboard()->setText(*copied.text);
    else
        WindowAlerts::presentError(m_grid.tableView(), tr("The rows were not copied"), copied.unread);
}

DataGridMenu::DataGridMenu(DataGridController &grid) : QObject(&grid), m_grid(grid)
{
    m_busyCursorDelay.setSingleShot(true);
    m_busyCursorDelay.setInterval(busyCursorDelayMs);
    connect(&m_busyCursorDelay, &QTimer::timeout, this, [this] {
        m_showsBusyCursor = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
    });
}

DataGridMenu::~DataGridMenu()
{
    if (m_showsBusyCursor)
        QApplication::restoreOverrideCursor();
    // The table view is the menu's parent and may already have deleted it; the QPointer is null
    // then.
    if (m_menu)
        delete m_menu;
}

void DataGridMenu::rebuild()
{
    // Deletion waits for the event loop, so a rebuild that starts from one of the old menu's own
    // actions does not destroy it in the middle of its signal.
    if (m_menu)
        m_menu->deleteLater();
    CustomTableView *view = m_grid.tableView();
    m_menu = new QMenu(view);
    m_menu->setObjectName(QStringLiteral("DataGridMenu"));
    // Takes either a lambda or a member function of this class as the action, since connect with a
    // context object accepts both. Without keys the item shows no shortcut.
    const auto item = [this](QMenu *menu, const QString &title, auto action, const QKeySequence &keys = {}) {
        QAction *added = menu->addAction(title);
        added->setShortcut(keys);
        added->setShortcutVisibleInContextMenu(true);
        // The table view handles the keys itself; the menu only shows them.
        added->setShortcutContext(Qt::WidgetShortcut);
        connect(added, &QAction::triggered, this, action);
        return added;
    };
    DataGridController *grid = &m_grid;
    m_refreshMenuItem = item(m_menu, tr("Refresh"), [grid] { grid->refreshCurrentTable(); },
                             QKeySequence(Qt::CTRL | Qt::Key_R));
    m_menu->addSeparator();
    m_addRowMenuItem = item(m_menu, tr("Add Row"), [grid] { grid->addRow(); }, QKeySequence(Qt::CTRL | Qt::Key_I));
    m_editMenuItem = item(m_menu, tr("Edit"), &DataGridMenu::editItem, QKeySequence(Qt::Key_Return));
    m_quickLookMenuItem = item(m_menu, tr("Quick Look"), &DataGridMenu::quickLookItem,
                               QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_menu->addSeparator();
    m_deleteMenuItem = item(m_menu, tr("Delete"), &DataGridMenu::deleteItem, QKeySequence(Qt::Key_Backspace));
    m_menu->addSeparator();
    m_copyMenuItem = item(m_menu, tr("Copy"), &DataGridMenu::copyRowsAsPlainText, QKeySequence(Qt::CTRL | Qt::Key_C));
    QMenu *copyAs = m_menu->addMenu(tr("Copy Rows As"));
    // The submenu is enabled and disabled through its own action in the parent menu, which
    // updateItems needs.
    m_copyRowsAsMenuItem = copyAs->menuAction();
    item(copyAs, tr("Plain Text"), &DataGridMenu::copyRowsAsPlainText);
    item(copyAs, tr("JSON"), &DataGridMenu::copyRowsAsJSON);
    item(copyAs, tr("HTML"), &DataGridMenu::copyRowsAsHTML);
    item(copyAs, tr("Markdown Table"), &DataGridMenu::copyRowsAsMarkdown);
    copyAs->addSeparator();
    item(copyAs, tr("CSV"), &DataGridMenu::copyRowsAsCSV);
    item(copyAs, tr("CSV with Header"), &DataGridMenu::copyRowsAsCSVWithHeader);
    copyAs->addSeparator();
    item(copyAs, tr("INSERT Statement"), &DataGridMenu::copyRowsAsInsertStatement);
    // The signal comes just before the menu appears, so the enabled states reflect the click and
    // selection of that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &DataGridMenu::updateItems);
    // Replaces the view's pointer to the old menu, which is about to be deleted.
    view->contextMenu = m_menu;
}

void DataGridMenu::updateItems()
{
    const CustomTableView *view = m_grid.tableView();
    const int r = view->rightClickedRow;
    const int c = view->rightClickedColumn;
    const bool cell = r >= 0 && c >= 0;
    const bool anySelected = !view->selectedRowIndexes().isEmpty();
    const QStringList columns = m_grid.columnIdentifiers();
    const int total = m_grid.totalCount();
    // The item pointers are null until the first rebuild. The range test must come before
    // columns[c]: with 5 columns, c = 5 stops there instead of reading past the list.
    if (m_editMenuItem)
        m_editMenuItem->setEnabled(cell && c < columns.size() && !m_grid.isColumnReadOnly(columns[c]));
    if (m_deleteMenuItem)
        m_deleteMenuItem->setEnabled(r >= 0 && total > 0 && !m_grid.isReadOnly());
    if (m_addRowMenuItem)
        m_addRowMenuItem->setEnabled(!m_grid.isReadOnly());
    if (m_refreshMenuItem)
        m_refreshMenuItem->setEnabled(true);
    if (m_quickLookMenuItem)
        m_quickLookMenuItem->setEnabled(cell);
    if (m_copyMenuItem)
        m_copyMenuItem->setEnabled(total > 0 && anySelected);
    if (m_copyRowsAsMenuItem)
        m_copyRowsAsMenuItem->setEnabled(total > 0 && anySelected);
}

void DataGridMenu::editItem()
{
    CustomTableView *view = m_grid.tableView();
    // The row comes from the selection and the column from clickedColumn(), not from the
    // right-clicked pair updateItems looks at, so both are checked again here.
    const int row = view->selectedRow();
    const int column = view->clickedColumn();
    if (row >= 0 && column >= 0 && column < view->numberOfColumns())
        view->enterEditMode(row, column);
}

void DataGridMenu::quickLookItem()
{
    const CustomTableView *view = m_grid.tableView();
    const int row = view->selectedRow();
    const int column = view->clickedColumn();
    if (row >= 0 && column >= 0 && column < view->numberOfColumns())
        m_grid.showQuickLook(row, column);
}

// Removes nothing itself: the selected rows are posted together with the grid and its view, so an
// observer can tell which grid is asking.
void DataGridMenu::deleteItem()
{
    CustomTableView *view = m_grid.tableView();
    const QList<int> rows = view->selectedRowIndexes();
    if (rows.isEmpty())
        return;
    QVariantList list;
    for (int row : rows)
        list.append(row);
    m_grid.notifications().post(AppNotification::didRequestDelete,
                                {{AppNotification::Key::object, QVariant::fromValue<QObject *>(&m_grid)},
                                 {AppNotification::Key::rows, list},
                                 {AppNotification::Key::tableView, QVariant::fromValue<QObject *>(view)}});
}

QList<int> DataGridMenu::rowsForCopy() const
{
    QList<int> rows;
    const std::optional<QueryResult> &result = m_grid.queryResult();
    if (!result)
        return rows;
    // With 10 loaded rows, a selection of 8, 9, 10 and 11 yields 8 and 9, in the order the view
    // lists them.
    for (int row : m_grid.tableView()->selectedRowIndexes())
        if (row < result->rowCount())
            rows.append(row);
    return rows;
}

void DataGridMenu::copyRowsAsPlainText()
{
    copySelection(RowExportFormats::plainText);
}

void DataGridMenu::copyRowsAsJSON()
{
    copySelection(RowExportFormats::json);
}

void DataGridMenu::copyRowsAsHTML()
{
    copySelection(RowExportFormats::html);
}

void DataGridMenu::copyRowsAsMarkdown()
{
    copySelection(RowExportFormats::markdown);
}

void DataGridMenu::copyRowsAsCSV()
{
    // The header flag is bound here because copySelection calls its builder with the selection
    // alone.
    copySelection([](const auto &s) { return RowExportFormats::csv(s, false); });
}

void DataGridMenu::copyRowsAsCSVWithHeader()
{
    copySelection([](const auto &s) { return RowExportFormats::csv(s, true); });
}

void DataGridMenu::copyRowsAsInsertStatement()
{
    // Table name and schema are copied now, on the GUI thread, as the builder runs later on the
    // worker.
    copySelection([table = m_grid.tableName(), schema = m_grid.schema()](const RowExportFormats::Selection &selection) {
        return RowExportFormats::insertStatements(selection, table, schema);
    });
}
