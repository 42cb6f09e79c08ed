#pragma once

#include "model/DatabaseTab.h"
#include "model/DatabaseType.h"
#include "model/QueryResult.h"
#include "model/SchemaTypes.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/GridDrawnCells.h"
#include "ui/grid/TableCellEditor.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class CustomTableHeaderView;
class EnumCellView;
class GridCellPresentation;
class GridColumnState;
class GridPendingEdits;
class NotificationCenter;
class QMenu;
class QueryResultTableModel;
class QuickLookPopoverController;
class TableDisplayCellView;
class UserDefaults;

Q_DECLARE_METATYPE(ConstraintInfo)

// One data grid: the table content of a table tab, a statement result, a notebook block or a
// dashboard. It shows the rows it is given and turns the user's edits into pending changes of the
// tab's tracker and the user's other wishes into callbacks; it never loads, sorts or saves rows.
// Its context menu is a `DataGridMenu`; an edit across a new page follows `DataGridPaging`.
class DataGridController : public QObject,
                           public CustomTableViewEditingDelegate,
                           public TableCellEditorOwner,
                           public TableModificationUndoDelegate,
                           public RowUndoDelegate {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString &, bool)> onSort;
        std::function<void(int)> onDeleteNewRow;
        std::function<void()> onRefresh;
        std::function<void(const QString &, const QString &, const QString &)> onForeignKeyNavigation;
        std::function<void(const std::optional<QueryRowMap> &)> onRowSelected;
        std::function<void(int)> onUndoRowInsert;
        // Saves the tracker's pending changes; none leaves Ctrl+S to the window.
        std::function<void()> onSaveChanges;
    };
    // Set once at creation.
    struct Options {
        TableModificationTracker *modificationTracker = nullptr;
        QSet<QString> highlightedFields;
        QSet<int> highlightedRows;
        bool showPaddingRows = false;
        bool isReadOnly = false;
        // The engine the INSERT export writes for; none gives the engine-neutral form.
        std::optional<DatabaseType> databaseType;
        // Where column widths and order are kept across launches; none keeps them in memory only.
        UserDefaults *userDefaults = nullptr;
        // Where widths and order are shared with the other grids of the same table while the
        // application runs; none keeps them in this grid alone.
        GridColumnState *columnState = nullptr;
        // The one Quick Look on screen, closed before this grid opens its own; none gives the grid
        // a Quick Look of its own.
        QuickLookPopoverController *quickLook = nullptr;
    };

    static constexpr int paddingRowCount = 3;

    DataGridController(const std::optional<QueryResult> &result, const std::optional<DatabaseSchemaResult> &schema,
                       const QString &tableName, const QString &cacheNamespace, Callbacks callbacks,
                       DatabaseTab *currentTab, Options options, NotificationCenter &notifications,
                       QObject *parent = nullptr);
    // An editable grid without a tracker, padding rows or a remembered layout.
    DataGridController(const std::optional<QueryResult> &result, const std::optional<DatabaseSchemaResult> &schema,
                       const QString &tableName, const QString &cacheNamespace, Callbacks callbacks,
                       DatabaseTab *currentTab, NotificationCenter &notifications);
    ~DataGridController() override;

    void setupScrollView();
    void setupTableView();
    QWidget *containerView() const;
    CustomTableView *tableView() const;
    CustomTableHeaderView *headerView() const;
    QueryResultTableModel *model() const;
    QMenu *contextMenu() const;
    TableCellEditor *cellEditor() const;
    NotificationCenter &notifications() const;

    void updateData(const std::optional<QueryResult> &result, const std::optional<DatabaseSchemaResult> &schema);
    // A new result or page is read from its top.
    void showFirstRow();
    void updateHighlights(const QSet<QString> &fields, const QSet<int> &rows);

    bool needsToSelectLastRow = false;
    QPointer<DatabaseTab> currentTab;
    const Callbacks &callbacks() const;

    // State.
    const std::optional<QueryResult> &queryResult() const;
    const std::optional<DatabaseSchemaResult> &schema() const;
    int totalCount() const;
    bool showPaddingRows() const;
    bool isReadOnly() const;
    std::optional<DatabaseType> databaseType() const;
    const QString &tableName() const;
    void setTableName(const QString &name);
    QString autosaveKey() const;
    TableModificationTracker *modificationTracker() const;
    const GridPendingEdits &pendingEdits() const;
    std::optional<QString> sortColumn() const;
    bool sortAscending() const;
    QStringList columnIdentifiers() const;
    QHash<QString, qreal> columnWidthCache() const;
    bool isSidebarAnimating() const;
    // Vertical grid lines in the separator colour, drawn with the row stripes of the table's environment.
    bool showsGridLines() const;
    // What the cells show and allow.
    const GridCellPresentation &cells() const;
    int displayPreviewCacheSize() const;
    QString displayPreview(int row, const QString &column) const;
    bool isColumnReadOnly(const QString &column) const;
    bool isEnumColumn(const QString &column) const;
    int firstEditableColumnIndex() const;
    // Fills the painter of one cell; false when the cell shows nothing.
    bool configureDisplayCell(int row, int column, TableDisplayCellView &cell) const;
    bool configureEnumCell(int row, int column, EnumCellView &cell) const;

    // Columns and widths.
    void refreshHeaderCells();
    void handleSortClick(const QString &column);
    int sizeToFitWidth(int column) const;

    // Requests.
    void handleDeleteRows(const QList<int> &rows);
    bool handleUndo();
    void updateMenuItems();
    void applySelection(int row);

    // Menu and key actions.
    void refreshCurrentTable();
    void addRow();
    // Commits an open cell editor, then asks the owner to save; the focus stays in the grid.
    void saveChanges();

    // Quick Look.
    void showQuickLook(int row, int column);
    // The text a Quick Look saves: nothing without a change; a reset at the loaded text.
    void applyQuickLookEdit(int row, const QString &column, const QString &dataType, const QString &currentText,
                            const CellText &loadedText, const QString &savedText);

    // The tracker's undo callbacks.
    void didUndoCellModification(int row, const QString &column, const CellText &value) override;
    void didUndoRowInsert(int row) override;
    void didUndoRowDelete(int row) override;

    // CustomTableViewEditingDelegate
    void beginCellEditing(int row, int column) override;
    void handleForeignKeyClick(int row, int column) override;
    bool isPointInForeignKeyIcon(int row, int column, const QPointF &pointInCell) const override;
    // Refresh always; Add Row unless read-only; Save where the owner saves.
    bool handlesKeyCommand(KeyCommand command) const override;
    void performKeyCommand(KeyCommand command) override;
    // TableCellEditorOwner
    void cellEditorDidCommit(const Context &context, const QString &text) override;
    void cellEditorDidCancel(const Context &context) override;
    void cellEditorDidRequestMove(const Context &context, CellEditorMoveDirection direction) override;

    void reloadCell(int row, int column);
    void reloadRows(const QList<int> &rows);
    void reloadData();

private:
    struct State;
    void registerNotifications();
    void addGridColumns(const QList<std::pair<QString, QString>> &columns);
    void rebuildTableColumns();
    void updateWidthsForNewColumns();
    GridDrawnCells::Area visibleArea() const;
    GridDrawnCells::Cell drawnCell(int row, int column) const;
    std::function<GridDrawnCells::Cell(int, int)> drawnCellReader() const;
    void repaintCell(int row, int column);
    void resizeColumn(int logical, qreal width);
    void columnDidResize(int logical, int newSize);
    void columnDidMove();
    void updateSortIndicators();
    void selectLastRow();
    void openEnumPopup(int row, int column);
    QList<std::pair<QString, QString>> columnPairs() const;

    std::unique_ptr<State> d;
};
