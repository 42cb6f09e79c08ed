#pragma once

#include <QMenu>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <optional>

class NotificationCenter;

// What the table view asks of its grid coordinator.
class CustomTableViewEditingDelegate {
public:
    virtual ~CustomTableViewEditingDelegate() = default;
    virtual void beginCellEditing(int row, int column) = 0;
    virtual void handleForeignKeyClick(int row, int column) = 0;
    // Cells are painted, so the coordinator answers for their foreign-key icons.
    virtual bool isPointInForeignKeyIcon(int row, int column, const QPointF &pointInCell) const = 0;
    // The grid commands of Ctrl+R, Ctrl+I and Ctrl+S. A command the grid does not carry out
    // leaves its key to the window's shortcuts.
    enum class KeyCommand { refresh, addRow, saveChanges };
    virtual bool handlesKeyCommand(KeyCommand) const { return false; }
    virtual void performKeyCommand(KeyCommand) {}
};

// The table view of every data grid: a current cell (the selected row and storedClickedColumn),
// keys that become requests (copy, paste, delete, Quick Look, refresh, add row, save) or moves, and stripes below the
// last row. No vertical header; rows 28 points high.
class CustomTableView : public QTableView {
    Q_OBJECT
public:
    static constexpr int standardRowHeight = 28;
    // The appearance a paint pass draws in.
    struct PaintAppearance {
        bool dark = false;
        bool stripes = true;
    };

    explicit CustomTableView(NotificationCenter &notifications, QWidget *parent = nullptr);

    std::function<bool()> undoHandler;
    CustomTableViewEditingDelegate *editingDelegate = nullptr;
    int storedClickedColumn = -1;
    int rightClickedRow = -1;
    int rightClickedColumn = -1;
    // Runs on a double click (the coordinator enters edit mode).
    std::function<void()> onDoubleClick;
    // The context menu to show on a right click; owned elsewhere.
    QPointer<QMenu> contextMenu;

    int numberOfRows() const;
    int numberOfColumns() const;
    // The most recently selected row, -1 when none.
    int selectedRow() const;
    QList<int> selectedRowIndexes() const;
    // storedClickedColumn when it is 0 or more, else -1.
    int clickedColumn() const { return storedClickedColumn >= 0 ? storedClickedColumn : -1; }
    // While a paint pass runs, its appearance, read once for the pass instead of once per cell.
    const std::optional<PaintAppearance> &paintAppearance() const { return m_paintAppearance; }
    // Logical column at a display position, and back.
    int columnAtDisplayPosition(int displayPosition) const;

    void selectRowAlone(int row);
    void enterEditMode(int row, int column);
    void selectCell(int row, int column);
    // The request to edit a cell, made by the coordinator after an added row.
    void editColumn(int column, int row, bool select);
    bool moveColumnSelection(int delta);
    void refreshCellSelection();
    void reselectRow();
    // True when the key was handled (the Qt key handling then does nothing).
    bool handleKeyDown(QKeyEvent *event);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    NotificationCenter &m_notifications;
    void postDelete();
    bool m_swallowNextKey = false;
    std::optional<PaintAppearance> m_paintAppearance;
    bool m_rowsDrawn = false;
};
