#include "ui/notebook/blocks/BlockActionButton.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QPainter>

BlockActionButton::BlockActionButton(const QString &symbolName, int pointSize, const QString &accessibleName,
                                     QWidget *parent)
    : QAbstractButton(parent), m_symbolName(symbolName), m_pointSize(pointSize), m_spinner(new Spinner(this))
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(26, 20);
    setAttribute(Qt::WA_Hover);
}

void BlockActionButton::setSymbolName(const QString &symbolName)
{
    if (symbolName == m_symbolName)
        return;
    m_symbolName = symbolName;
    update();
}

void BlockActionButton::setForceHover(bool forceHover)
{
    if (forceHover == m_forceHover)
        return;
    m_forceHover = forceHover;
    update();
}

void BlockActionButton::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    m_spinner->setRunning(loading);
    update();
}

bool BlockActionButton::isSpinnerRunning() const { return m_spinner->isRunning(); }

bool BlockActionButton::isHighlighted() const { return m_hovering || isDown() || m_forceHover; }

void BlockActionButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void BlockActionButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

void BlockActionButton::keyPressEvent(QKeyEvent *event)
{
    // Return clicks as Space does, so the bar works from the keyboard alone.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        animateClick();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void BlockActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    QRectF plate = rect();
    if (m_pressEffect && isDown()) {
        const QPointF centre = plate.center();
        plate.setSize(plate.size() * 0.85);
        plate.moveCenter(centre);
    }
    if (isHighlighted()) {
        const QColor fill = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.1)
                                 : SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.07);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(plate, 5, 5);
    }
    if (hasFocus()) {
        QPen ring(SystemColors::withOpacity(SystemColors::color(SystemColor::controlAccent, dark), 0.8), 1.5);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
    const QColor tint = SystemColors::color(isHighlighted() ? SystemColor::label : SystemColor::secondaryLabel, dark);
    const qreal scale = m_pressEffect && isDown() ? 0.85 : 1.0;
    if (m_loading) {
        const qreal side = Spinner::miniSize * scale;
        m_spinner->paint(painter, QRectF(plate.center().x() - side / 2, plate.center().y() - side / 2, side, side), tint);
        return;
    }
    const int side = qRound(m_pointSize * 1.2 * scale);
    const QRect icon(qRound(plate.center().x() - side / 2.0), qRound(plate.center().y() - side / 2.0), side, side);
    painter.drawPixmap(icon, SymbolImage::pixmap(m_symbolName, side, tint, devicePixelRatioF()));
}
