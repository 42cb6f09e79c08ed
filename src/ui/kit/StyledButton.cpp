/*
 * Turns hover, press, focus and enabled state into one painted look described by the ButtonStyles
 * spec. Hover and press are kept as blends from 0 to 1 that animate moves, asking for a repaint at
 * each change; paintButton hands both to ButtonStyles::paint and passes a callback that draws the
 * label inside the padding. sizeHint uses the same padding and label measurements, so setters that
 * can change them update the geometry as well as the picture.
 */
#include "ui/kit/StyledButton.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QtMath>
#include <QVariantAnimation>

namespace {

constexpr int labelSpacing = 6;

} // namespace

StyledButton::StyledButton(ButtonStyle style, const QString &text, QWidget *parent)
    : PaintedButton(parent), m_style(style)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    const ButtonStyleSpec &spec = ButtonStyles::spec(style);
    setFont(ButtonStyles::font(style));
    setSizePolicy(spec.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // On the widget, the pointer shows only while hovering and goes with the button.
    if (spec.hoverHandler == ButtonHoverHandler::withCursor)
        setCursor(Qt::PointingHandCursor);
    // The spec is looked up when the signal fires, because setButtonStyle may have changed m_style
    // since construction.
    connect(this, &QAbstractButton::pressed, this, [this] {
        const ButtonStyleSpec &s = ButtonStyles::spec(m_style);
        animate(m_pressAnimation, m_press, 1, s.pressAnimationMs, s.pressEaseOut);
    });
    connect(this, &QAbstractButton::released, this, [this] {
        const ButtonStyleSpec &s = ButtonStyles::spec(m_style);
        animate(m_pressAnimation, m_press, 0, s.pressAnimationMs, s.pressEaseOut);
    });
}

void StyledButton::setButtonStyle(ButtonStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    updateGeometry();
    update();
}

void StyledButton::setStyleParameters(const ButtonStyleParameters &parameters)
{
    m_parameters = parameters;
    updateGeometry();
    update();
}

void StyledButton::setSymbolName(const QString &symbolName)
{
    m_symbolName = symbolName;
    updateGeometry();
    update();
}

int StyledButton::symbolSize() const
{
    const int size = ButtonStyles::spec(m_style).symbolSize;
    return size > 0 ? size : font().pixelSize();
}

qreal StyledButton::symbolAndTextWidth() const
{
    qreal width = text().isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(text());
    if (!m_symbolName.isEmpty())
        width += symbolSize() + (text().isEmpty() ? 0 : labelSpacing);
    return width;
}

QSizeF StyledButton::labelSize() const
{
    const ButtonStyleSpec &spec = ButtonStyles::spec(m_style);
    QSizeF size(symbolAndTextWidth(), QFontMetricsF(font()).height());
    // A label frame of zero or more replaces the measured size; a negative value leaves the
    // measurement in place.
    if (spec.labelWidth >= 0)
        size.setWidth(spec.labelWidth);
    if (spec.labelHeight >= 0)
        size.setHeight(spec.labelHeight);
    return size;
}

QColor StyledButton::labelColor(bool dark) const
{
    return ButtonStyles::foreground(m_style, dark, isEnabled(), m_parameters.isActive);
}

QSize StyledButton::sizeHint() const
{
    const QMarginsF padding = ButtonStyles::padding(m_style, m_parameters);
    const QSizeF label = labelSize();
    QSizeF size(label.width() + padding.left() + padding.right(), label.height() + padding.top() + padding.bottom());
    // A circle takes the longer side for both dimensions: 20 by 28 becomes 28 by 28.
    if (ButtonStyles::spec(m_style).shape == ButtonStyleSpec::Shape::circle)
        size = QSizeF(qMax(size.width(), size.height()), qMax(size.width(), size.height()));
    // Rounding up keeps a fractional text width from being cut short, and the hint is at least 1
    // by 1.
    return QSize(qCeil(size.width()), qCeil(size.height())).expandedTo(QSize(1, 1));
}

void StyledButton::paintButton(QPainter &painter, bool dark)
{
    const ButtonStyleSpec &spec = ButtonStyles::spec(m_style);
    // Where focus shows as the plate, a focused button looks hovered and active.
    const bool focusPlate = spec.focusShowsPlate && hasFocus();
    // Focus is added to a copy, so the active flag does not stay in m_parameters once focus
    // leaves.
    ButtonStyleParameters parameters = m_parameters;
    parameters.isActive = parameters.isActive || focusPlate;
    const ButtonPaintState state{dark, isEnabled(), focusPlate ? 1 : m_hover, m_press};
    const QMarginsF padding = ButtonStyles::padding(m_style, parameters);
    const QColor foreground = labelColor(dark);
    ButtonStyles::paint(painter, m_style, parameters, size(), state, [&](QPainter &p, const QColor &) {
        paintLabel(p, QRectF(rect()).marginsRemoved(padding), foreground);
    });
}

QPainterPath StyledButton::focusRingPath() const
{
    // An empty path gives no ring, since paintButton already shows focus as the plate for these
    // styles.
    if (ButtonStyles::spec(m_style).focusShowsPlate)
        return {};
    return ButtonStyles::focusRing(m_style, m_parameters, size());
}

void StyledButton::paintLabel(QPainter &p, const QRectF &content, const QColor &foreground)
{
    const ButtonStyleSpec &spec = ButtonStyles::spec(m_style);
    const QFontMetricsF metrics(font());
    const int side = symbolSize();
    // A symbol alone stays centred even where it is larger than the style's label frame.
    const qreal width = text().isEmpty() ? symbolAndTextWidth() : qMin(symbolAndTextWidth(), content.width());
    // A centred label starts half its width left of the middle: with content from 10 to 110 and a
    // label 40 wide, x is 60 - 20 = 40.
    qreal x = spec.leadingContent ? content.left() : content.center().x() - width / 2;
    if (!m_symbolName.isEmpty()) {
        p.drawPixmap(QPointF(x, content.center().y() - side / 2.0),
                     SymbolImage::pixmap(m_symbolName, side, foreground, devicePixelRatioF()));
        x += side + labelSpacing;
    }
    if (!text().isEmpty()) {
        p.setPen(foreground);
        p.setFont(font());
        // The text gets the room left after the symbol, and is elided to that width.
        const QRectF textRect(x, content.top(), content.right() - x, content.height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   metrics.elidedText(text(), Qt::ElideRight, textRect.width()));
    }
}

bool StyledButton::hitButton(const QPoint &position) const
{
    if (!ButtonStyles::spec(m_style).hitsOnlyInsideShape)
        return PaintedButton::hitButton(position);
    // Adding half a pixel tests the pixel's centre instead of its top-left corner.
    return ButtonStyles::shape(m_style, m_parameters, size()).contains(QPointF(position) + QPointF(0.5, 0.5));
}

void StyledButton::setHovering(bool hovering)
{
    // Repeated reports of the same state are dropped, so they do not restart a running fade.
    if (hovering == isHovering())
        return;
    PaintedButton::setHovering(hovering);
    const ButtonStyleSpec &spec = ButtonStyles::spec(m_style);
    // A duration of 0 makes animate jump straight to the target.
    const int duration = spec.hoverHandler == ButtonHoverHandler::animated ? spec.hoverAnimationMs : 0;
    animate(m_hoverAnimation, m_hover, hovering ? 1 : 0, duration, spec.hoverEaseOut);
}

// Starts from the current value, so reversing halfway through a fade does not jump. The animation
// keeps a reference to value and is reused, so value must live as long as the button, and each
// animation pointer must always be passed with the same value.
void StyledButton::animate(QVariantAnimation *&animation, qreal &value, qreal target, int durationMs, bool easeOut)
{
    // This comes before the immediate path too, or a fade still running would overwrite the value
    // set there.
    if (animation)
        animation->stop();
    if (durationMs <= 0) {
        value = target;
        update();
        return;
    }
    if (!animation) {
        animation = new QVariantAnimation(this);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, &value](const QVariant &v) {
            value = v.toReal();
            update();
        });
    }
    animation->setEasingCurve(easeOut ? QEasingCurve::OutQuad : QEasingCurve::InOutQuad);
    animation->setDuration(durationMs);
    animation->setStartValue(value);
    animation->setEndValue(target);
    animation->start();
}
