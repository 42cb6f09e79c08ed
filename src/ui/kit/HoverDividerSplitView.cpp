/*
 * Shows a splitter's divider line only after the pointer has stayed near it. An application-wide
 * filter maps mouse moves to this view and hands them to updateHover(), which starts a single-shot
 * timer; its timeout sets the flag that the handles read when painting. Leaving the zone or the
 * view ends in hideDivider(), which clears both.
 */
#include "ui/kit/HoverDividerSplitView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

class HoverDividerHandle : public QSplitterHandle {
public:
    HoverDividerHandle(Qt::Orientation orientation, HoverDividerSplitView *parent)
        : QSplitterHandle(orientation, parent), m_view(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // While the sidebar is shown, an undrawn divider keeps its thickness and can still be
        // dragged.
        if (m_view->isSidebarCollapsed() || !m_view->isDividerVisible())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
    }

private:
    HoverDividerSplitView *m_view;
};

} // namespace

HoverDividerSplitView::HoverDividerSplitView(QWidget *parent) : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("HoverDividerSplitView"));
    setHandleWidth(dividerThickness);
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(showDelayMs);
    m_showTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_showTimer, &QTimer::timeout, this, [this] {
        m_dividerVisible = true;
        // QSplitter keeps one handle per pane, the first one hidden, so the pane count covers them
        // all.
        for (int i = 0; i < count(); ++i)
            handle(i)->update();
    });
    // The hover zone reaches into both panes, so pointer moves over any descendant count; widgets
    // without mouse tracking still pass them through the application's filters.
    qApp->installEventFilter(this);
}

HoverDividerSplitView::~HoverDividerSplitView()
{
    qApp->removeEventFilter(this);
}

QSplitterHandle *HoverDividerSplitView::createHandle()
{
    return new HoverDividerHandle(orientation(), this);
}

void HoverDividerSplitView::setSidebarCollapsed(bool collapsed)
{
    m_sidebarCollapsed = collapsed;
    const int thickness = collapsed ? 0 : dividerThickness;
    if (handleWidth() != thickness)
        setHandleWidth(thickness);
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

QRect HoverDividerSplitView::dividerRect() const
{
    QWidget *first = nullptr;
    int shown = 0;
    for (int i = 0; i < count(); ++i) {
        if (widget(i)->isHidden())
            continue;
        if (!first)
            first = widget(i);
        ++shown;
    }
    if (shown < 2)
        return {};
    // A first shown pane at x 0 and 200 wide puts the divider at 200, covering columns 200 and
    // 201.
    const int x = first->geometry().x() + first->geometry().width();
    return QRect(x, 0, m_sidebarCollapsed ? 0 : dividerThickness, height());
}

void HoverDividerSplitView::updateHover(const QPoint &position)
{
    const QRect divider = dividerRect();
    // For a divider at 200 the zone covers columns 190 to 211; collapsed, it still covers 190 to
    // 209.
    const QRect zone(divider.x() - hoverReach, divider.y(), divider.width() + 2 * hoverReach, divider.height());
    const bool inside = divider.height() > 0 && zone.contains(position);
    // The flag alone can't settle this: outside the zone with a show pending, it already reads
    // false, yet the timer must be cancelled.
    if (inside == m_dividerVisible && !m_showTimer.isActive())
        return;
    // Moves inside the zone don't restart a running timer, so the delay counts from entry:
    // entering at 0 ms and moving at 100 ms still shows the line at 150 ms.
    if (!inside)
        hideDivider();
    else if (!m_showTimer.isActive() && !m_dividerVisible)
        m_showTimer.start();
}

void HoverDividerSplitView::hideDivider()
{
    // The timer stops before the early return, because a pending show has to be cancelled while
    // the line is not yet visible.
    m_showTimer.stop();
    if (!m_dividerVisible)
        return;
    m_dividerVisible = false;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

bool HoverDividerSplitView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove || !isVisible())
        return false;
    bool mine = false;
    if (watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        mine = widget == this || isAncestorOf(widget);
    } else if (auto *window = qobject_cast<QWindow *>(watched)) {
        mine = window == this->window()->windowHandle();
    }
    // Local event positions belong to the watched object, so the global one is mapped into this
    // view.
    if (mine)
        updateHover(mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint()));
    return false;
}

bool HoverDividerSplitView::event(QEvent *event)
{
    // No more moves arrive once the pointer is outside the window, so Leave has to hide the line.
    if (event->type() == QEvent::Leave)
        hideDivider();
    return QSplitter::event(event);
}
