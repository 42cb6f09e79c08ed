/*
 * Turns mouse input on one tab of a strip into either a selection or a drag that reorders tabs. A
 * press followed by enough movement begins the drag, a further horizontal pull lifts a picture of
 * the tab into a floating label, and the release works out the new place and reports it through
 * callbacks. Tabs write their screen frames into a TabDragState, which also holds the panel, the
 * scroll area and the auto-scroll timer of the running drag. Near the edges of the visible row
 * that timer scrolls the strip even while the pointer rests.
 */
#include "ui/tabs/DraggableTab.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/tabs/TabButtonView.h"

#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int pictureMargin = 10;

} // namespace

// The result is a gap, not a tab: the index of the first tab whose centre lies right of screenX,
// or one past the last. With tabs 0, 1 and 2, each 100 wide from x = 0, the centres are 50, 150
// and 250, so 120 gives 1 and 260 gives 3. No registered frames give no index.
std::optional<int> TabDragState::insertionIndex(qreal screenX) const
{
    if (tabScreenFrames.isEmpty())
        return std::nullopt;
    QList<QPair<int, QRectF>> frames;
    for (auto it = tabScreenFrames.begin(); it != tabScreenFrames.end(); ++it)
        frames.append({it.key(), it.value()});
    std::stable_sort(frames.begin(), frames.end(),
                     [](const auto &a, const auto &b) { return a.second.left() < b.second.left(); });
    for (const auto &[key, frame] : std::as_const(frames))
        if (frame.center().x() > screenX)
            return key;
    return frames.last().first + 1;
}

DraggableTab::DraggableTab(TabDragState *dragState, QWidget *parent) : QWidget(parent), m_dragState(dragState)
{
    setObjectName(QStringLiteral("DraggableTab"));
    setAccessibleRole(this, QAccessible::PageTab);
}

void DraggableTab::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && onSelect) {
        onSelect();
        return;
    }
    QWidget::keyPressEvent(event);
}

DraggableTab::~DraggableTab()
{
    // The timer and panel are reachable through the drag state, so that state must outlive a tab
    // being dragged.
    if (m_isDragging) {
        stopAutoScroll();
        closePanel();
    }
}

void DraggableTab::setHostedView(QWidget *view)
{
    m_hostedView = view;
    if (view)
        view->setParent(this);
}

void DraggableTab::setAlpha(qreal alpha)
{
    if (qFuzzyCompare(m_alpha, alpha))
        return;
    m_alpha = alpha;
    // A transparent tab keeps its slot but shows nothing and takes no hover.
    if (m_hostedView)
        m_hostedView->setVisible(alpha > 0.01);
    if (parentWidget())
        parentWidget()->update();
}

void DraggableTab::paintEvent(QPaintEvent *)
{
}

void DraggableTab::registerScreenFrame()
{
    if (!m_dragState || !window())
        return;
    // Frames are kept in global coordinates, so they compare directly with the pointer position of
    // mouse events.
    m_dragState->tabScreenFrames.insert(tabIndex, QRectF(mapToGlobal(QPoint(0, 0)), QSizeF(size())));
}

void DraggableTab::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    registerScreenFrame();
}

void DraggableTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The hosted view sits at the bottom, at most 38 high and tabWidth wide: in a tab 50 high it
    // starts at y = 12.
    if (m_hostedView)
        m_hostedView->setGeometry(0, std::max(0, height() - 38), std::min(width(), int(tabWidth)), std::min(height(), 38));
    registerScreenFrame();
}

void DraggableTab::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mouseDownLocation = event->globalPosition();
    // Accepting the press makes Qt send the following moves and the release to this tab, even when
    // the pointer leaves it.
    event->accept();
}

void DraggableTab::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF global = event->globalPosition();
    if (m_isDragging) {
        if (!m_hasBeenPulledOut) {
            // Only horizontal movement lifts the tab.
            if (std::abs(global.x() - m_initialDragScreenPosition.x()) <= pullOutThreshold)
                return;
            // The distance is measured from where beginDrag ran, not from the press, so lifting
            // needs a second movement after dragThreshold was passed.
            lift(global.x());
        }
        moveLifted(global.x());
        return;
    }
    if (!m_mouseDownLocation || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF delta = global - *m_mouseDownLocation;
    if (std::hypot(delta.x(), delta.y()) > dragThreshold)
        beginDrag(global);
}

void DraggableTab::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_isDragging) {
        endDrag(event->globalPosition().x());
        return;
    }
    const bool pressed = m_mouseDownLocation.has_value();
    // Cleared before the callback, which comes last, so nothing here touches the tab after
    // onSelect has run.
    m_mouseDownLocation.reset();
    if (pressed && onSelect)
        onSelect();
}

void DraggableTab::beginDrag(const QPointF &globalPosition)
{
    QPointer<DraggableTab> self(this);
    m_isDragging = true;
    m_hasBeenPulledOut = false;
    if (onDragBegin)
        onDragBegin();
    // The callback may have destroyed this tab, so no member is touched until the pointer is
    // checked.
    if (!self)
        return;
    m_initialDragScreenPosition = globalPosition;
    const QPointF origin = mapToGlobal(QPointF(0, 0));
    m_dragState->dragPanelOriginY = origin.y();
    // Distance from the pointer to the picture's left edge, including its transparent margin.
    // Grabbed at x = 340 with the tab at 300, it is 50; the picture then starts at 290 and the
    // drawn tab at 300, right over the original.
    m_dragOffsetX = m_initialDragScreenPosition.x() - origin.x() + pictureMargin;
    m_dragState->draggedTabIndex = tabIndex;
    m_dragState->currentInsertionIndex.reset();
    QScrollArea *scrollArea = nullptr;
    for (QWidget *w = this; w && !scrollArea; w = w->parentWidget())
        scrollArea = qobject_cast<QScrollArea *>(w);
    m_dragState->dragScrollView = scrollArea;
    updateScrollBounds();
}

void DraggableTab::updateScrollBounds()
{
    if (QScrollArea *scrollArea = m_dragState->dragScrollView) {
        const QWidget *viewport = scrollArea->viewport();
        const QPointF left = viewport->mapToGlobal(QPointF(0, 0));
        m_dragState->dragScrollMinX = left.x();
        m_dragState->dragScrollMaxX = left.x() + viewport->width();
    }
}

QPixmap DraggableTab::dragPicture() const
{
    const QWidget *hosted = m_hostedView;
    const QSize size = hosted ? QSize(hosted->width() + 2 * pictureMargin, hosted->height()) : QSize(int(tabWidth), 38);
    const qreal ratio = devicePixelRatioF();
    // The pixmap is allocated in device pixels: a 202 by 38 picture at ratio 2 takes 404 by 76,
    // and the ratio set next lets the painting below use logical coordinates.
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    if (!hosted)
        return picture;
    QPainter painter(&picture);
    const QRectF tabRect(pictureMargin, 0, hosted->width(), hosted->height());
    if (auto *button = qobject_cast<const TabButtonView *>(hosted); button && button->isSelected())
        TabButtonView::paintSelectedShape(painter, tabRect.adjusted(0, TabButtonView::selectedShapeExtraHeight, 0, 0),
                                          AppearanceService::isDarkFor(this));
    // DrawChildren alone leaves out the window background, so the selected shape painted before it
    // stays visible behind the children.
    const_cast<QWidget *>(hosted)->render(&painter, QPoint(pictureMargin, 0), QRegion(), QWidget::DrawChildren);
    return picture;
}

void DraggableTab::lift(qreal x)
{
    m_hasBeenPulledOut = true;
    // Parented to the scroll area's parent, the panel neither scrolls with the tabs nor is clipped
    // by the viewport.
    QWidget *strip = m_dragState->dragScrollView ? m_dragState->dragScrollView->parentWidget() : parentWidget();
    auto *panel = new QLabel(strip);
    panel->setObjectName(QStringLiteral("TabDragPanel"));
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Taken before setAlpha(0) hides the hosted view.
    const QPixmap picture = dragPicture();
    panel->setPixmap(picture);
    panel->resize(picture.deviceIndependentSize().toSize());
    m_dragState->dragPanel = panel;
    placePanel(x - m_dragOffsetX);
    m_dragState->currentInsertionIndex = m_dragState->insertionIndex(x);
    setAlpha(0);
    QPointer<DraggableTab> self(this);
    if (onDragPulledOut)
        onDragPulledOut(tabIndex, m_dragState->currentInsertionIndex);
    if (self && m_dragState->dragPanel) {
        m_dragState->dragPanel->show();
        m_dragState->dragPanel->raise();
    }
}

void DraggableTab::placePanel(qreal screenX)
{
    QLabel *panel = m_dragState->dragPanel;
    if (!panel || !panel->parentWidget())
        return;
    panel->move(panel->parentWidget()->mapFromGlobal(QPointF(screenX, m_dragState->dragPanelOriginY)).toPoint());
}

void DraggableTab::moveLifted(qreal x)
{
    // The picture's left edge stays between the visible row's left edge and 182 points before its right edge.
    placePanel(std::max(m_dragState->dragScrollMinX, std::min(m_dragState->dragScrollMaxX - tabWidth, x - m_dragOffsetX)));
    updateAutoScroll(x);
    const std::optional<int> index = m_dragState->insertionIndex(x);
    // The callback fires only when the gap changes, not on every mouse move.
    if (index && index != m_dragState->currentInsertionIndex) {
        m_dragState->currentInsertionIndex = index;
        if (onInsertionIndexChanged)
            onInsertionIndexChanged(index);
    }
}

void DraggableTab::endDrag(qreal x)
{
    QPointer<DraggableTab> self(this);
    stopAutoScroll();
    m_dragState->dragScrollView = nullptr;
    const std::optional<int> dragged = m_dragState->draggedTabIndex;
    if (m_hasBeenPulledOut) {
        const std::optional<int> index = m_dragState->insertionIndex(x);
        // The gaps on both sides of the dragged tab leave the order as it is. For tab 2, indexes 2
        // and 3 are no move, while 1 or 4 is one.
        const bool willReorder = dragged && index && *index != *dragged && *index != *dragged + 1;
        closePanel();
        if (onDragEnded)
            onDragEnded(willReorder);
        if (self && willReorder && onReorder)
            onReorder(*dragged, *index);
    } else {
        closePanel();
        if (onDragEnded)
            onDragEnded(false);
    }
    m_dragState->draggedTabIndex.reset();
    m_dragState->currentInsertionIndex.reset();
    if (!self)
        return;
    m_isDragging = false;
    m_hasBeenPulledOut = false;
    m_mouseDownLocation.reset();
}

void DraggableTab::closePanel()
{
    if (m_dragState->dragPanel) {
        m_dragState->dragPanel->hide();
        m_dragState->dragPanel->deleteLater();
        m_dragState->dragPanel = nullptr;
    }
}

void DraggableTab::updateAutoScroll(qreal x)
{
    int direction = 0;
    if (x < m_dragState->dragScrollMinX + autoScrollEdge)
        direction = -1;
    else if (x > m_dragState->dragScrollMaxX - autoScrollEdge)
        direction = 1;
    if (direction == 0) {
        stopAutoScroll();
        return;
    }
    // A timer already running in this direction is kept, since restarting it on every mouse move
    // would keep delaying its next tick.
    if (direction == m_dragState->dragAutoScrollDirection && m_dragState->dragAutoScrollTimer)
        return;
    stopAutoScroll();
    // Set after stopAutoScroll, which resets the direction to 0.
    m_dragState->dragAutoScrollDirection = direction;
    auto *timer = new QTimer(this);
    timer->setInterval(16);
    connect(timer, &QTimer::timeout, this, &DraggableTab::autoScrollTick);
    m_dragState->dragAutoScrollTimer = timer;
    timer->start();
}

void DraggableTab::stopAutoScroll()
{
    if (m_dragState->dragAutoScrollTimer) {
        m_dragState->dragAutoScrollTimer->stop();
        m_dragState->dragAutoScrollTimer->deleteLater();
        m_dragState->dragAutoScrollTimer = nullptr;
    }
    m_dragState->dragAutoScrollDirection = 0;
}

void DraggableTab::autoScrollTick()
{
    QScrollArea *scrollArea = m_dragState->dragScrollView;
    if (!scrollArea || !scrollArea->widget())
        return;
    QScrollBar *bar = scrollArea->horizontalScrollBar();
    const int current = bar->value();
    // The furthest scroll position: content 900 wide in a viewport of 600 gives 300.
    const int maximum = std::max(0, scrollArea->widget()->width() - scrollArea->viewport()->width());
    const int target = std::clamp(current + m_dragState->dragAutoScrollDirection * int(autoScrollStep), 0, maximum);
    if (target != current)
        bar->setValue(target);
    updateScrollBounds();
    // Scrolling moves the tabs' container, not the tabs within it, so they get no move event and
    // their stored frames go stale. This hook lets its owner refresh them before the next
    // insertionIndex call.
    if (m_dragState->onFramesNeedUpdate)
        m_dragState->onFramesNeedUpdate();
}
