/*
 * Derives the button's enabled state, hover, symbol and colours from the mode and the enabled
 * flag, which isActive() combines. setMode() refreshes everything itself, while setButtonEnabled()
 * only stores the flag, so refreshAppearance() has to follow it.
 */
#include "ui/agent/AgentSendButton.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

AgentSendButton::AgentSendButton(QWidget *parent) : AgentPanelButton(parent)
{
    setFixedSize(side, side);
    setCursor(Qt::ArrowCursor);
    // The flag may have changed without a refresh yet, so the state is tested again here. The
    // action must stay callable: an empty std::function throws when called.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isActive())
            action();
    });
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
    refreshAppearance();
}

void AgentSendButton::updateIcon()
{
    setAccessibleName(m_mode == Mode::send ? tr("Send") : tr("Stop"));
    update();
}

void AgentSendButton::refreshAppearance()
{
    // In stop mode this enables the button even when the flag is false.
    setEnabled(isActive());
    updateHover();
    update();
}

QPainterPath AgentSendButton::focusRingPath() const
{
    QPainterPath ring;
    // The ring lies one point inside the edge: 28 across for a side of 30.
    ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    return ring;
}

void AgentSendButton::paintButton(QPainter &painter, bool dark)
{
    QColor fill;
    QColor tint;
    if (isActive()) {
        fill = SystemColors::color(NamedTint::appAccent, dark);
        tint = SystemColors::color(SystemColor::textBackground, dark);
    } else {
        fill = SystemColors::color(NamedTint::agentSendIdleFill, dark);
        tint = SystemColors::color(SystemColor::secondaryLabel, dark);
    }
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
        // The pixmap is in device pixels, so centring needs its logical size: 26 pixels at ratio 2
        // are 13, placed at (30 - 13) / 2 = 8.5.
        const QSizeF logical = QSizeF(icon.size()) / icon.devicePixelRatio();
        painter.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), icon);
    }
}
