/*
 * Fades a centred pill and its two side lines in and out as pointer and keyboard focus come and
 * go. Hover and focus changes all go through animateHover, which sets the target and lets the
 * animation drive the opacity that paintButton reads. Drawing, the focus ring and the click report
 * share pillRect, so they agree on where the pill is.
 */
#include "ui/notebook/blocks/BlockInsertionIndicatorView.h"

#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// Used for both measuring and drawing the label; if the two fonts differed, the pill would no
// longer fit its text.
QFont pillFont(QFont font)
{
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

BlockInsertionIndicatorView::BlockInsertionIndicatorView(QWidget *parent)
    : PaintedButton(parent), m_fade(new QVariantAnimation(this))
{
    setAccessibleName(tr("Add new"));
    setAccessibleDescription(tr("Adds a block here"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        update();
    });
    // The callback is looked up at the click, so the owner may set or replace it after
    // construction.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPlusTapped)
            onPlusTapped(pillRect());
    });
}

QRect BlockInsertionIndicatorView::pillRect() const
{
    const QFontMetrics metrics(pillFont(font()));
    // Padding 10, symbol 12, gap 3, the label, padding 10. A label 50 wide gives a pill of 85,
    // which in a band 400 wide starts at 157.
    const int width = 10 + 12 + 3 + metrics.horizontalAdvance(tr("Add new")) + 10;
    return {(this->width() - width) / 2, (height() - 26) / 2, width, 26};
}

void BlockInsertionIndicatorView::animateHover(bool showing)
{
    m_target = showing ? 1 : 0;
    m_fade->stop();
    // A band that is not visible jumps straight to its target, as does one for which
    // motionDuration gives 0.
    const int duration = isVisible() ? InterfaceEnvironment::motionDuration(this, showing ? 150 : 100, 0) : 0;
    if (duration == 0) {
        m_opacity = m_target;
        update();
        return;
    }
    m_fade->setDuration(duration);
    // Starts from the opacity shown now, so a change of direction halfway does not jump: leaving
    // at 0.4 fades from 0.4 to 0.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(m_target);
    m_fade->start();
}

void BlockInsertionIndicatorView::setHovering(bool hovering)
{
    PaintedButton::setHovering(hovering);
    // Focus keeps the band lit when the pointer leaves; focusOutEvent does the reverse and keeps
    // it lit while the pointer is still over it.
    animateHover(hovering || hasFocus());
}

void BlockInsertionIndicatorView::focusInEvent(QFocusEvent *event)
{
    PaintedButton::focusInEvent(event);
    animateHover(true);
}

void BlockInsertionIndicatorView::focusOutEvent(QFocusEvent *event)
{
    PaintedButton::focusOutEvent(event);
    animateHover(isHovering());
}

QPainterPath BlockInsertionIndicatorView::focusRingPath() const
{
    QPainterPath ring;
    ring.addRoundedRect(QRectF(pillRect()).adjusted(-1.5, -1.5, 1.5, 1.5), 8, 8);
    return ring;
}

void BlockInsertionIndicatorView::paintButton(QPainter &painter, bool dark)
{
    if (m_opacity <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRect pill = pillRect();
    const double y = height() / 2.0 - 0.5;
    const QColor line = dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.08)
                             : SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.06);
    // The same colour with no alpha, so the gradient changes only in strength and not in hue.
    QColor clear = line;
    clear.setAlpha(0);
    // Each line fades out towards its outer end.
    const QRectF left(20, y, std::max(0, pill.left() - 6 - 20), 1);
    QLinearGradient leftFade(left.topLeft(), left.topRight());
    leftFade.setColorAt(0, clear);
    leftFade.setColorAt(1, line);
    painter.fillRect(left, leftFade);
    // QRect::right() is the last pixel inside, hence the + 1. With the pill at 157 and 85 wide in
    // a band of 400, the left line runs from 20 to 151 and the right one from 248 to 380, each 6
    // from the pill. The max with 0 leaves out a line that a narrow band has no room for.
    const QRectF right(pill.right() + 1 + 6, y, std::max(0, width() - 20 - (pill.right() + 1 + 6)), 1);
    QLinearGradient rightFade(right.topLeft(), right.topRight());
    rightFade.setColorAt(0, line);
    rightFade.setColorAt(1, clear);
    painter.fillRect(right, rightFade);

    const double border = dark ? 1 : 0.5;
    painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), border));
    painter.setBrush(dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.06)
                          : SystemColors::color(NamedTint::white, false));
    painter.drawRoundedRect(QRectF(pill).adjusted(border / 2, border / 2, -border / 2, -border / 2), 7, 7);
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    painter.drawPixmap(QRect(pill.left() + 10, pill.top() + 7, 12, 12),
                       SymbolImage::pixmap(QStringLiteral("plus"), 12, secondary, devicePixelRatioF()));
    painter.setFont(pillFont(font()));
    painter.setPen(secondary);
    // The 35 is the pill's width without its label (10 + 12 + 3 + 10), so the text gets exactly
    // the width pillRect measured. Change these numbers together.
    painter.drawText(QRect(pill.left() + 10 + 12 + 3, pill.top(), pill.width() - 35, pill.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, tr("Add new"));
}
