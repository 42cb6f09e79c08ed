/*
 * Builds a tooltip window around its content, works out where it stands beside an anchor, and
 * animates its opacity. Both ways of showing place the window and set its starting opacity before
 * they show and raise it. Fades share one animation pointer, so a new fade replaces the running
 * one and continues from the opacity reached.
 */
#include "ui/kit/TooltipWindow.h"

#include "ui/kit/TooltipContentView.h"

#include <QPropertyAnimation>

TooltipWindow::TooltipWindow(const QString &text, const std::optional<KeyboardShortcut> &shortcut, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("TooltipWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_tooltipView = new TooltipContentView(text, shortcut, this);
    m_tooltipView->move(0, 0);
    setFixedSize(m_tooltipView->size());
}

QPointF TooltipWindow::origin(const QRectF &anchor, const QSizeF &size, TooltipPosition position,
                              std::optional<TooltipPosition> alignment, qreal spacing)
{
    const qreal w = size.width();
    const qreal h = size.height();
    // An alignment that does not fit the axis, such as top for a tooltip placed below, falls back
    // to centring. For an anchor at (100, 100) sized 80 by 20, a 40 by 18 tooltip at the bottom
    // with spacing 4 gets (120, 124); aligned right, it gets (140, 124).
    const auto alongHorizontalSide = [&] {
        if (alignment == TooltipPosition::left)
            return anchor.left();
        if (alignment == TooltipPosition::right)
            return anchor.right() - w;
        return anchor.center().x() - w / 2;
    };
    const auto alongVerticalSide = [&] {
        if (alignment == TooltipPosition::top)
            return anchor.top();
        if (alignment == TooltipPosition::bottom)
            return anchor.bottom() - h;
        return anchor.center().y() - h / 2;
    };
    switch (position) {
    case TooltipPosition::top:
        return {alongHorizontalSide(), anchor.top() - spacing - h};
    case TooltipPosition::bottom:
        return {alongHorizontalSide(), anchor.bottom() + spacing};
    case TooltipPosition::left:
        return {anchor.left() - w - spacing, alongVerticalSide()};
    case TooltipPosition::right:
        return {anchor.right() + spacing, alongVerticalSide()};
    }
    return anchor.topLeft();
}

void TooltipWindow::show(QWidget *anchor, TooltipPosition position, std::optional<TooltipPosition> alignment,
                         bool animated, qreal spacing)
{
    if (!anchor || !anchor->isVisible())
        return;
    const QRectF anchorRect(anchor->mapToGlobal(QPointF(0, 0)), QSizeF(anchor->size()));
    move(origin(anchorRect, size(), position, alignment, spacing).toPoint());
    // Set before showing, so an animated tooltip does not flash at full opacity.
    setWindowOpacity(animated ? 0 : 1);
    QWidget::show();
    raise();
    if (animated)
        fadeTo(1);
}

void TooltipWindow::showBelow(const QPoint &globalPoint)
{
    move(globalPoint.x() - width() / 2, globalPoint.y() + 2);
    setWindowOpacity(0);
    QWidget::show();
    raise();
    fadeTo(1);
}

void TooltipWindow::dismiss()
{
    fadeTo(0);
    // Connects to the animation fadeTo() has just created, so that call must come first. A fade
    // stopped early does not emit finished, so closing depends on the fade-out reaching its end.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        close();
        deleteLater();
    });
}

void TooltipWindow::fadeTo(qreal opacity)
{
    // The pointer is null once an earlier animation has deleted itself.
    if (m_fade)
        m_fade->stop();
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setDuration(fadeDurationMs);
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(opacity);
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}
