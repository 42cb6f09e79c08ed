/*
 * Paints a symbol button by hand from its state: pressed, hovered, active, enabled. The setters
 * and the enter and leave handlers only store a value and ask for a repaint; paintEvent reads
 * everything afresh, colours included.
 */
#include "ui/sidebar/header/SidebarHeaderIconButton.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

SidebarHeaderIconButton::SidebarHeaderIconButton(const QString &symbolName, QWidget *parent)
    : QAbstractButton(parent), m_symbolName(symbolName)
{
    // sizeHint is virtual, but during construction this class's own version is the one called.
    setFixedSize(sizeHint());
    setMouseTracking(true);
}

void SidebarHeaderIconButton::setSymbolName(const QString &symbolName)
{
    if (m_symbolName == symbolName)
        return;
    m_symbolName = symbolName;
    update();
}

void SidebarHeaderIconButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

QString SidebarHeaderIconButton::refreshSymbol(bool isLoading)
{
    return isLoading ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise");
}

void SidebarHeaderIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Scaling about the centre needs the shift there and back; otherwise the button would shrink
    // towards its top left corner. At 24 wide, the left edge moves from 0 to 12 - 12 * 0.94 =
    // 0.72. The highlight and the symbol are both drawn after this, so they shrink together.
    if (isDown()) {
        painter.translate(centre);
        painter.scale(0.94, 0.94);
        painter.translate(-centre);
    }
    if ((m_hovering || m_active) && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(SystemColors::current(SystemColor::separator, this), 0.5));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    QColor tint = SystemColors::current(SystemColor::secondaryLabel, this);
    if (!isEnabled())
        tint = SystemColors::withOpacity(tint, 0.4);
    const QPixmap symbol = SymbolImage::pixmap(m_symbolName, 11, tint, devicePixelRatioF());
    // size() counts device pixels: 22 pixels at a ratio of 2 are 11 points, the unit the centring
    // needs.
    const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
    painter.drawPixmap(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), symbol);
}

void SidebarHeaderIconButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarHeaderIconButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}
