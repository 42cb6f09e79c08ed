/*
 * Keeps one hover flag and paints a centred symbol, with a plate behind it while the flag is set
 * or the button has focus. Enter and leave events and syncHoverWithPointer() all go through
 * setHovering(), which repaints only on a change.
 */
#include "ui/sidebar/SidebarChromeButton.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QCursor>
#include <QPainter>

SidebarChromeButton::SidebarChromeButton(const QString &symbolName, QWidget *parent)
    : QAbstractButton(parent), m_symbolName(symbolName)
{
    setFixedSize(26, 26);
    // Tab reaches the button, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QRect SidebarChromeButton::hoverPlateRect() const
{
    return QRect((width() - 26) / 2, (height() - 26) / 2, 26, 26);
}

void SidebarChromeButton::syncHoverWithPointer()
{
    // The visibility test is needed because a hidden button still has a rectangle that the pointer
    // can lie in.
    setHovering(isVisible() && rect().contains(mapFromGlobal(QCursor::pos())));
}

void SidebarChromeButton::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void SidebarChromeButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void SidebarChromeButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void SidebarChromeButton::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Focus shows the same plate as hovering, so keyboard users can see where they are.
    if (m_hovering || hasFocus()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::color(SystemColor::separator, dark));
        painter.drawRoundedRect(QRectF(hoverPlateRect()), 6, 6);
    }
    const QPixmap symbol = SymbolImage::pixmap(m_symbolName, 14, SystemColors::color(SystemColor::secondaryLabel, dark),
                                               devicePixelRatioF());
    const QSizeF size = symbol.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
}
