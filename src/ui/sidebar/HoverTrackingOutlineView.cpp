/*
 * Shows the tables outline as a tree whose rows are painted whole by a delegate, and reports
 * clicks and Enter as signals. drawRow stretches a row across the viewport and passes it straight
 * to the delegate, which asks the view back for hover, selection, focus and expansion. A press
 * stores the index under it, and the release compares against it to tell a click from a drag. The
 * context menu comes from contextMenuProvider; with none set, nothing pops up.
 */
#include "ui/sidebar/HoverTrackingOutlineView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/RowBackground.h"
#include "ui/sidebar/HoverRowTracker.h"
#include "ui/sidebar/SidebarRowCell.h"
#include "ui/sidebar/TablesOutlineModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

HoverTrackingOutlineView::HoverTrackingOutlineView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    setExpandsOnDoubleClick(false);
    // Rows differ in height (see SidebarRowDelegate::sizeHint), and with uniform heights the tree
    // would take one row's height for all of them.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAllColumnsShowFocus(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    header()->setStretchLastSection(true);
    m_hover = new HoverRowTracker(this);
    setItemDelegate(new SidebarRowDelegate(this));
}

QModelIndex HoverTrackingOutlineView::hoveredIndex() const
{
    return m_hover->hoveredIndex();
}

void HoverTrackingOutlineView::setSidebarHovered(bool hovered)
{
    if (m_sidebarHovered == hovered)
        return;
    m_sidebarHovered = hovered;
    // paint hands the flag to the cell of each row, so the whole viewport is redrawn.
    viewport()->update();
}

void HoverTrackingOutlineView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    // The whole row is the delegate's: no style background, no selection band, no branch.
    QStyleOptionViewItem row = option;
    row.rect.setLeft(0);
    // QRect's right edge is inclusive: a viewport 200 wide gives left 0 and right 199.
    row.rect.setRight(viewport()->width() - 1);
    itemDelegateForIndex(index)->paint(painter, row, index);
}

QMenu *HoverTrackingOutlineView::menuAt(const QPoint &viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid() || !contextMenuProvider)
        return nullptr;
    return contextMenuProvider(index);
}

void HoverTrackingOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = menuAt(viewport()->mapFrom(this, event->pos()));
    if (!menu)
        return;
    // popup returns at once, so the menu has to outlive this call and is deleted on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void HoverTrackingOutlineView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit rowActivatedByKey(currentIndex());
        return;
    }
    QTreeView::keyPressEvent(event);
}

void HoverTrackingOutlineView::mousePressEvent(QMouseEvent *event)
{
    // Kept as a persistent index, so it follows its row if rows are inserted before the release
    // and turns invalid if the row is removed. A press of another button resets it.
    m_pressedIndex = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    QTreeView::mousePressEvent(event);
}

void HoverTrackingOutlineView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // The validity check matters: press and release on empty space both give an invalid index, and
    // those two compare equal.
    const bool click = event->button() == Qt::LeftButton && index.isValid() && index == QModelIndex(m_pressedIndex);
    m_pressedIndex = QModelIndex();
    QTreeView::mouseReleaseEvent(event);
    if (click)
        emit rowClickedAt(index, at);
}

SidebarRowDelegate::SidebarRowDelegate(HoverTrackingOutlineView *view) : QStyledItemDelegate(view), m_view(view) { }

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Row row = index.data(TablesOutlineModel::RowRole).value<Row>();
    const bool dark = AppearanceService::isDarkFor(option.widget);
    const bool hovered = m_view->hoverTracker()->isHovered(index);
    const bool selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(index);
    const bool focusedCurrent = m_view->hasFocus() && m_view->currentIndex() == index;
    // One highlight serves all three states, so a row that is both selected and hovered is
    // highlighted once, beneath the cell.
    if (selected || hovered || focusedCurrent)
        RowBackground::paintListHighlight(*painter, option.rect, dark);
    const SidebarRowCell cell = SidebarRowCell::forRow(row, index.data(TablesOutlineModel::ExpandableRole).toBool(),
                                                       m_view->isExpanded(index), hovered, m_view->isSidebarHovered());
    painter->save();
    cell.paint(*painter, option.rect, dark, painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    painter->restore();
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto kind = Row::Kind(index.data(TablesOutlineModel::RowKindRole).toInt());
    // A column or columnStatus row is 24 high, a row of another kind 34.
    const bool nested = kind == Row::Kind::column || kind == Row::Kind::columnStatus;
    return QSize(100, nested ? 24 : 34);
}
