/*
 * Draws a small icon button whose look depends on hover, press and loading. The setters change
 * state and ask for a repaint; paintButton then works everything out afresh from that state. The
 * spinner is a child object that this button starts, stops and paints into its own surface, in the
 * place of the symbol.
 */
#include "ui/notebook/blocks/BlockActionButton.h"

#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

BlockActionButton::BlockActionButton(const QString &symbolName, int pointSize, const QString &accessibleName,
                                     QWidget *parent)
    : PaintedButton(parent), m_symbolName(symbolName), m_pointSize(pointSize), m_spinner(new Spinner(this))
{
    setAccessibleName(accessibleName);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(26, 20);
}

void BlockActionButton::setSymbolName(const QString &symbolName)
{
    if (symbolName == m_symbolName)
        return;
    m_symbolName = symbolName;
    update();
}

// Keeps the flag and the spinner in step, so the spinner runs just while it is drawn. A repeated
// value returns early and leaves a running spinner undisturbed. The button is not disabled here
// while loading.
void BlockActionButton::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    m_spinner->setRunning(loading);
    update();
}

bool BlockActionButton::isSpinnerRunning() const { return m_spinner->isRunning(); }

bool BlockActionButton::isHighlighted() const { return isHovering() || isDown(); }

QPainterPath BlockActionButton::focusRingPath() const
{
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    return ring;
}

void BlockActionButton::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF plate = rect();
    if (m_pressEffect && isDown()) {
        const QPointF centre = plate.center();
        // Resizing a rectangle keeps its top left corner, so the saved centre is put back
        // afterwards. Pressed, the 26 by 20 plate becomes 22.1 by 17 around the same point.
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
    const QColor tint = SystemColors::color(isHighlighted() ? SystemColor::label : SystemColor::secondaryLabel, dark);
    const qreal scale = m_pressEffect && isDown() ? 0.85 : 1.0;
    // The spinner replaces the symbol but comes after the plate, so hover and press still show
    // while loading.
    if (m_loading) {
        const qreal side = Spinner::miniSize * scale;
        m_spinner->paint(painter, QRectF(plate.center().x() - side / 2, plate.center().y() - side / 2, side, side), tint);
        return;
    }
    // The symbol's box is 1.2 times the point size, in whole pixels: 10 points give 12, or 10
    // while pressed (10.2 rounded), and 13 points give 16.
    const int side = qRound(m_pointSize * 1.2 * scale);
    const QRect icon(qRound(plate.center().x() - side / 2.0), qRound(plate.center().y() - side / 2.0), side, side);
    painter.drawPixmap(icon, SymbolImage::pixmap(m_symbolName, side, tint, devicePixelRatioF()));
}
