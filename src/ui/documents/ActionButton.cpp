#include "ui/documents/ActionButton.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/ButtonStyle.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

namespace {

constexpr ButtonStyle buttonStyle = ButtonStyle::HoverActionButtonStyle;
constexpr int symbolSize = 10;
constexpr int swapMs = 200;

} // namespace

ActionButton::ActionButton(const QString &systemName, std::function<void()> action, const QString &tooltipText, Tint tint,
                           QWidget *parent)
    : QAbstractButton(parent), m_systemName(systemName), m_action(std::move(action)), m_tint(tint)
{
    setTooltipText(tooltipText);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void ActionButton::setSystemName(const QString &systemName)
{
    if (systemName == m_systemName)
        return;
    // The new symbol replaces the old one in a short cross-fade.
    m_previousSystemName = m_systemName;
    m_systemName = systemName;
    if (!m_swapAnimation) {
        m_swapAnimation = new QVariantAnimation(this);
        m_swapAnimation->setDuration(swapMs);
        m_swapAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        m_swapAnimation->setStartValue(0.0);
        m_swapAnimation->setEndValue(1.0);
        connect(m_swapAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_swapProgress = value.toReal();
            update();
        });
    }
    m_swapAnimation->stop();
    m_swapProgress = 0;
    m_swapAnimation->start();
}

void ActionButton::setTooltipText(const QString &tooltipText)
{
    setToolTip(tooltipText);
    // The symbol has no text: screen readers read the tooltip.
    setAccessibleName(tooltipText);
}

void ActionButton::setTint(Tint tint)
{
    m_tint = tint;
    update();
}

QColor ActionButton::tintColor(bool dark) const
{
    return m_tint == Tint::red ? SystemColors::color(SystemColor::systemRed, dark) : SystemColors::color(NamedTint::gray, dark);
}

QSize ActionButton::sizeHint() const
{
    const ButtonStyleSpec &spec = ButtonStyles::spec(buttonStyle);
    const QMarginsF padding = ButtonStyles::padding(buttonStyle, {});
    return QSize(qCeil(spec.labelWidth + padding.left() + padding.right()),
                 qCeil(spec.labelHeight + padding.top() + padding.bottom()));
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = AppearanceService::isDarkFor(this);
    const ButtonPaintState state{dark, isEnabled(), m_hovering ? 1.0 : 0.0, isDown() ? 1.0 : 0.0};
    const QColor tint = tintColor(dark);
    const qreal ratio = devicePixelRatioF();
    ButtonStyles::paint(painter, buttonStyle, {}, size(), state, [&](QPainter &p, const QColor &) {
        const QPointF origin((width() - symbolSize) / 2.0, (height() - symbolSize) / 2.0);
        const qreal opacity = p.opacity();
        if (m_swapProgress < 1 && !m_previousSystemName.isEmpty()) {
            p.setOpacity(opacity * (1 - m_swapProgress));
            p.drawPixmap(origin, SymbolImage::pixmap(m_previousSystemName, symbolSize, tint, ratio));
        }
        p.setOpacity(opacity * m_swapProgress);
        p.drawPixmap(origin, SymbolImage::pixmap(m_systemName, symbolSize, tint, ratio));
        p.setOpacity(opacity);
    });
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SystemColors::color(SystemColor::controlAccent, dark), 2));
        painter.drawPath(ButtonStyles::shape(buttonStyle, {}, QSizeF(size()) - QSizeF(2, 2)).translated(1, 1));
    }
}

void ActionButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void ActionButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}
