#pragma once

#include "model/DatabaseTab.h"
#include "model/DatabaseType.h"
#include "model/QueryResult.h"
#include "model/SchemaTypes.h"
#include "platform/CoalescedCall.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/GridCellPresentation.h"
#include "ui/grid/GridColumnLayout.h"
#include "ui/grid/GridColumnState.h"
#include "ui/grid/GridPendingEdits.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/grid/TableCellEditor.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class CustomTableHeaderView;
class EnumCellView;
class QAction;
class QComboBox;
class QMenu;
class QuickLookPopoverController;
class TableDisplayCellView;
class TableModificationTracker;
class UserDefaults;

Q_DECLARE_METATYPE(ConstraintInfo)

// One data grid: the table content of a table tab, a statement result, a notebook block or a
// dashboard. It shows the rows it is given and turns the user's edits into pending changes of the
// tab's tracker and the user's other wishes into callbacks; it never loads, sorts or saves rows.
class TableCoordinator : public QObject,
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

    TableCoordinator(const std::optional<QueryResult> &result, const std::optional<DatabaseSchemaResult> &schema,
                     const QString &tableName, const QString &cacheNamespace, Callbacks callbacks,
                     DatabaseTab *currentTab, Options options, NotificationCenter &notifications,
                     QObject *parent = nullptr);
    // An editable grid without a tracker, padding rows or a remembered layout.
    TableCoordinator(const std::optional<QueryResult> &result, const std::optional<DatabaseSchemaResult> &schema,
                     const QString &tableName, const QString &cacheNamespace, Callbacks callbacks,
                     DatabaseTab *currentTab, NotificationCenter &notifications);
    ~TableCoordinator() override;

    void setupScrollView();
    void setupTableView();
    QWidget *containerView() const { return m_container; }
    CustomTableView *tableView() const { return m_tableView; }
    CustomTableHeaderView *headerView() const { return m_headerView; }
    QueryResultTableModel *model() const { return m_model; }
    QMenu *contextMenu() const { return m_menu; }
    TableCellEditor *cellEditor() const { return m_cellEditor; }

    void updateData(const std::optional<QueryResult> &result, const std::optional<DatabaseSchemaResult> &schema);
    // A new result or page is read from its top.
    void showFirstRow();
    void updateHighlights(const QSet<QString> &fields, const QSet<int> &rows);

    bool needsToSelectLastRow = false;
    QPointer<DatabaseTab> currentTab;
    const Callbacks &callbacks() const { return m_callbacks; }

    // State.
    const std::optional<QueryResult> &queryResult() const { return m_cells.result(); }
    const std::optional<DatabaseSchemaResult> &schema() const { return m_cells.schema(); }
    int totalCount() const { return m_totalCount; }
    bool showPaddingRows() const { return m_options.showPaddingRows; }
    bool isReadOnly() const { return m_options.isReadOnly; }
    const QString &tableName() const { return m_tableName; }
    void setTableName(const QString &name);
    QString autosaveKey() const { return m_columnLayout.key(); }
    TableModificationTracker *modificationTracker() const { return m_edits.tracker(); }
    const GridPendingEdits &pendingEdits() const { return m_edits; }
    std::optional<QString> sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }
    QStringList columnIdentifiers() const { return m_columnIdentifiers; }
    QHash<QString, qreal> columnWidthCache() const { return m_columnLayout.widths(); }
    bool isSidebarAnimating() const { return m_isSidebarAnimating; }
    // Vertical grid lines in the separator colour, drawn with the row stripes of the table's environment.
    bool showsGridLines() const;
    // What the cells show and allow.
    const GridCellPresentation &cells() const { return m_cells; }
    int displayPreviewCacheSize() const { return m_cells.previewCacheSize(); }
    QString displayPreview(int row, const QString &column) const { return m_cells.displayPreview(row, column); }
    bool isColumnReadOnly(const QString &column) const { return m_cells.isColumnReadOnly(column); }
    bool isEnumColumn(const QString &column) const { return m_cells.isEnumColumn(column); }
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
    void editItem();
    void quickLookItem();
    void deleteItem();
    void copyRowsAsPlainText();
    void copyRowsAsJSON();
    void copyRowsAsHTML();
    void copyRowsAsMarkdown();
    void copyRowsAsCSV();
    void copyRowsAsCSVWithHeader();
    void copyRowsAsInsertStatement();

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
    NotificationCenter &m_notifications;
    struct EditedRow {
        std::optional<QueryRawRowMap> rawRow;
        std::optional<DatabaseRecordID> id;
    };
    void registerNotifications();
    void buildContextMenu();
    void addGridColumns(const QList<GridColumnLayout::Column> &columns);
    void rebuildTableColumns();
    void updateWidthsForNewColumns();
    void resizeColumn(int logical, qreal width);
    void columnDidResize(int logical, int newSize);
    void columnDidMove();
    void updateSortIndicators();
    void selectLastRow();
    void openEnumPopup(int row, int column);
    void commitOpenEditsBeforePageChange(EditedRow edited);
    EditedRow editedRow(int row) const;
    std::optional<int> relocate(const EditedRow &edited, int formerRow) const;
    void tellRowGone(int row);
    QList<GridColumnLayout::Column> columnPairs() const;
    QList<int> rowsForCopy() const;
    void copyText(const QString &text, int rowCount);

    QString m_tableName;
    Callbacks m_callbacks;
    Options m_options;
    // Used where the options give none.
    GridColumnState m_ownColumnState;
    std::unique_ptr<QuickLookPopoverController> m_ownQuickLook;
    QuickLookPopoverController &m_quickLook;
    GridPendingEdits m_edits;
    GridCellPresentation m_cells;
    GridColumnLayout m_columnLayout;
    QPointer<QWidget> m_container;
    CustomTableView *m_tableView = nullptr;
    CustomTableHeaderView *m_headerView = nullptr;
    QueryResultTableModel *m_model = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QAction> m_editMenuItem, m_deleteMenuItem, m_addRowMenuItem, m_refreshMenuItem, m_quickLookMenuItem,
        m_copyMenuItem, m_copyRowsAsMenuItem;
    TableCellEditor *m_cellEditor = nullptr;
    QPointer<QComboBox> m_enumPopup;
    int m_totalCount = 0;
    QStringList m_columnIdentifiers;
    QStringList m_columnTypes;
    std::optional<QString> m_sortColumn;
    bool m_sortAscending = true;
    QSet<QString> m_highlightedFields;
    QSet<int> m_highlightedRows;
    bool m_isSidebarAnimating = false;
    bool m_reloadAfterAnimation = false;
    bool m_tableViewConfigured = false;
    bool m_applyingColumnState = false;
    // A reload asked for by a post runs after it, once per main-loop turn.
    CoalescedCall m_reloadPass{[this] { reloadData(); }};
};
