#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>

class HoverRowTracker;
class QMenu;

// The tables outline's tree: no branch decoration (expansion shows in the cell's own chevron),
// rows drawn whole by SidebarRowDelegate, hover tracked also while scrolling, and a context menu
// per row from its owner that leaves the selection alone. Enter activates the current row.
class HoverTrackingOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit HoverTrackingOutlineView(QWidget *parent = nullptr);

    // Builds the menu of a row; the view shows it and deletes it when it closes.
    std::function<QMenu *(const QModelIndex &)> contextMenuProvider;

    HoverRowTracker *hoverTracker() const { return m_hover; }
    QModelIndex hoveredIndex() const;
    // Whether the pointer is anywhere over the sidebar; the "Functions" chevron follows it.
    bool isSidebarHovered() const { return m_sidebarHovered; }
    void setSidebarHovered(bool hovered);

    // The menu the owner gives for the row under this viewport point; null on empty space.
    QMenu *menuAt(const QPoint &viewportPoint) const;

signals:
    // Enter or Return on the current row.
    void rowActivatedByKey(const QModelIndex &index);
    // A left click released on the row it was pressed on, at that viewport point.
    void rowClickedAt(const QModelIndex &index, const QPoint &viewportPoint);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void drawBranches(QPainter *, const QRect &, const QModelIndex &) const override { }
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    HoverRowTracker *m_hover = nullptr;
    bool m_sidebarHovered = false;
    QPersistentModelIndex m_pressedIndex;
};

// Paints a row of the tables outline: the highlight when hovered, selected or (with focus)
// current, then the cell of its Row.
class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SidebarRowDelegate(HoverTrackingOutlineView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    HoverTrackingOutlineView *m_view;
};
