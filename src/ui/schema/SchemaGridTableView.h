#pragma once

#include "ui/grid/CustomTableView.h"

#include <QHash>
#include <QList>

#include <utility>

class NotificationCenter;
class QAction;

// The table view both schema grids share: rows drawn on the shared RowBackground, the
// SchemaTableHeaderCellView header, vertical grid lines while rows are striped, and one context
// menu (Refresh, Add..., Edit, Delete) enabled by where the user right-clicked. Requests leave as
// signals to the grid that owns the view; nothing is posted application-wide.
class SchemaGridTableView : public CustomTableView, private CustomTableViewEditingDelegate {
    Q_OBJECT
public:
    // addTitle is the menu's "Add Column" or "Add Index".
    explicit SchemaGridTableView(const QString &addTitle, NotificationCenter &notifications, QWidget *parent = nullptr);

    // The grid columns whose cells are text cells: Edit and a double click put them in edit mode.
    QList<int> textColumns;

    // A grid column's initial width and the range the user may resize it in (0: no maximum).
    void setColumnWidthRange(int column, int width, int minimum, int maximum = 0);

    QAction *refreshMenuItem() const { return m_refresh; }
    QAction *addMenuItem() const { return m_add; }
    QAction *editMenuItem() const { return m_edit; }
    QAction *deleteMenuItem() const { return m_delete; }
    // Enables Edit and Delete by the last right click; run as the menu opens.
    void updateMenuItems();
    // Puts a text cell into edit mode; any other cell is left alone.
    void editCell(int row, int column);

signals:
    void refreshRequested();
    void addRequested();
    void deleteRequested(const QList<int> &rows);

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void beginCellEditing(int row, int column) override;
    void handleForeignKeyClick(int, int) override {}
    bool isPointInForeignKeyIcon(int, int, const QPointF &) const override { return false; }
    void editRightClickedCell();
    void requestDeletionOfSelection();
    void editDoubleClickedCell();
    void keepWidthInRange(int column, int width);
    void keepTextColourInSelection();

    QMenu *m_menu = nullptr;
    QAction *m_refresh = nullptr;
    QAction *m_add = nullptr;
    QAction *m_edit = nullptr;
    QAction *m_delete = nullptr;
    QHash<int, std::pair<int, int>> m_widthRanges;
    // The row of the last double click, -1 outside any row.
    int m_clickedRow = -1;
};
