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
    : QAbstractButton(parent), m_style(style)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    const ButtonStyleSpec &spec = ButtonStyles::spec(style);
    setFont(ButtonStyles::font(style));
    setSizePolicy(spec.fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // On the widget, the pointer shows only while hovering and goes with the button.
    if (spec.hoverHandler == ButtonHoverHandler::withCursor)
        setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] {
        const ButtonStyleSpec &s = ButtonStyles::spec(m_style);
        animate(m_pressAnimation, m_press, 1, s.pressAnimationMs, s.pressEaseOut);
    });
    connect(this, &QAbstractButton::released, this, [this] {
        const ButtonStyleSpec &s = ButtonStyles::spec(m_style);
        animate(m_pressAnimation, m_press, 0, s.pressAnimationMs, s.pressEaseOut);
    });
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

QSizeF StyledButton::labelSize() const
{
    const ButtonStyleSpec &spec = ButtonStyles::spec(m_style);
    const QFontMetricsF metrics(font());
    qreal width = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    if (!m_symbolName.isEmpty())
        width += font().pixelSize() + (text().isEmpty() ? 0 : labelSpacing);
    QSizeF size(width, metrics.height());
    if (spec.labelWidth >= 0)
        size.setWidth(spec.labelWidth);
    if (spec.labelHeight >= 0)
        size.setHeight(spec.labelHeight);
    return size;
}

QSize StyledButton::sizeHint() const
{
    const QMarginsF padding = ButtonStyles::padding(m_style, m_parameters);
    const QSizeF label = labelSize();
    QSizeF size(label.width() + padding.left() + padding.right(), label.height() + padding.top() + padding.bottom());
    if (ButtonStyles::spec(m_style).shape == ButtonStyleSpec::Shape::circle)
        size = QSizeF(qMax(size.width(), size.height()), qMax(size.width(), size.height()));
    return QSize(qCeil(size.width()), qCeil(size.height())).expandedTo(QSize(1, 1));
}

void StyledButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = AppearanceService::isDarkFor(this);
    const ButtonPaintState state{dark, isEnabled(), m_hover, m_press};
    const ButtonStyleSpec &spec = ButtonStyles::spec(m_style);
    const QMarginsF padding = ButtonStyles::padding(m_style, m_parameters);
    ButtonStyles::paint(painter, m_style, m_parameters, size(), state, [&](QPainter &p, const QColor &foreground) {
        const QRectF content = QRectF(rect()).marginsRemoved(padding);
        const QFontMetricsF metrics(font());
        const qreal textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
        const int symbolSize = font().pixelSize();
        qreal width = textWidth;
        if (!m_symbolName.isEmpty())
            width += symbolSize + (text().isEmpty() ? 0 : labelSpacing);
        width = qMin(width, content.width());
        qreal x = spec.leadingContent ? content.left() : content.center().x() - width / 2;
        if (!m_symbolName.isEmpty()) {
            p.drawPixmap(QPointF(x, content.center().y() - symbolSize / 2.0),
                         SymbolImage::pixmap(m_symbolName, symbolSize, foreground, devicePixelRatioF()));
            x += symbolSize + labelSpacing;
        }
        if (!text().isEmpty()) {
            p.setPen(foreground);
            p.setFont(font());
            const QRectF textRect(x, content.top(), content.right() - x, content.height());
            p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       metrics.elidedText(text(), Qt::ElideRight, textRect.width()));
        }
    });
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SystemColors::color(SystemColor::controlAccent, dark), 2));
        painter.drawPath(ButtonStyles::shape(m_style, m_parameters, QSizeF(size()) - QSizeF(2, 2)).translated(1, 1));
    }
}

void StyledButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void StyledButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void StyledButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    const ButtonStyleSpec &spec = ButtonStyles::spec(m_style);
    const int duration = spec.hoverHandler == ButtonHoverHandler::animated ? spec.hoverAnimationMs : 0;
    animate(m_hoverAnimation, m_hover, hovering ? 1 : 0, duration, spec.hoverEaseOut);
}

void StyledButton::animate(QVariantAnimation *&animation, qreal &value, qreal target, int durationMs, bool easeOut)
{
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
