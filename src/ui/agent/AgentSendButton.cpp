#include "ui/agent/AgentSendButton.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>

AgentSendButton::AgentSendButton(QWidget *parent) : PanelHoverView(parent)
{
    setFixedSize(side, side);
    setCursor(Qt::ArrowCursor);
    updateIcon();
    refreshAppearance();
}

QString AgentSendButton::symbolName(Mode mode)
{
    return mode == Mode::send ? QStringLiteral("arrow.up") : QStringLiteral("stop.fill");
}

int AgentSendButton::symbolSize(Mode mode)
{
    return mode == Mode::send ? 13 : 11;
}

void AgentSendButton::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    updateIcon();
}

void AgentSendButton::updateIcon()
{
    setAccessibleName(m_mode == Mode::send ? tr("Send") : tr("Stop"));
    update();
}

void AgentSendButton::refreshAppearance()
{
    update();
}

void AgentSendButton::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QColor fill;
    QColor tint;
    if (isActive()) {
        fill = SystemColors::color(NamedTint::appAccent, dark);
        tint = SystemColors::color(SystemColor::textBackground, dark);
    } else {
        fill = SystemColors::color(NamedTint::agentSendIdleFill, dark);
        tint = SystemColors::color(SystemColor::secondaryLabel, dark);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hovered button fades as a whole, its symbol too.
    if (isActive() && isHovering())
        painter.setOpacity(0.8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(rect()));
    const int size = symbolSize(m_mode);
    const QPixmap icon = SymbolImage::pixmap(symbolName(m_mode), size, tint, devicePixelRatioF());
    if (!icon.isNull()) {
        const QSizeF logical = QSizeF(icon.size()) / icon.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), icon);
    }
}

void AgentSendButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (isActive() && event->button() == Qt::LeftButton)
        action();
}
