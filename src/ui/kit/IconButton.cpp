/*
 * Extends a styled button with symbol cross-fades, tints and a trailing accessory, which is either
 * a hint text or a running spinner. Setters that can change the size also request a new layout,
 * and labelSize() and paintLabel() both take the accessory's share from accessoryWidth(), so the
 * reserved and the drawn space agree. Spacing, insets and fixed sizes come from the style's spec.
 * The spinner and the swap animation are created on first use and then reused.
 */
#include "ui/kit/IconButton.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/ViewStyle.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QtMath>

namespace {

constexpr int swapMs = 200;

} // namespace

IconButton::IconButton(ButtonStyle style, const QString &symbolName, QWidget *parent) : StyledButton(style, {}, parent)
{
    setSymbolName(symbolName);
    // Reached with Tab, never by a click: a click leaves the focus where the person was typing.
    setFocusPolicy(Qt::TabFocus);
    // A checkable button shows its checked state as the style's active look.
    connect(this, &QAbstractButton::toggled, this, &IconButton::setActive);
}

void IconButton::setTooltipText(const QString &text)
{
    setToolTip(text);
    // A symbol has no text: screen readers read the tooltip.
    if (this->text().isEmpty())
        setAccessibleName(text);
}

// The new symbol is installed at once; the animation only moves m_swapProgress from 0 to 1, which
// paintLabel() turns into the opacities of the old and new symbols.
void IconButton::crossFadeToSymbol(const QString &symbolName)
{
    if (symbolName == this->symbolName())
        return;
    // This has to be read before setSymbolName() runs, or the outgoing symbol would be lost.
    m_previousSymbolName = this->symbolName();
    setSymbolName(symbolName);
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
    // A swap during a running fade starts over from 0 with the latest symbol as the outgoing one,
    // and the symbol before that vanishes at once.
    m_swapAnimation->stop();
    m_swapProgress = 0;
    m_swapAnimation->start();
}

void IconButton::setSymbolSize(int size)
{
    m_symbolSize = size;
    updateGeometry();
    update();
}

int IconButton::symbolSize() const
{
    // Zero, the initial value, means no override, and a negative size falls back to the style's in
    // the same way.
    return m_symbolSize > 0 ? m_symbolSize : StyledButton::symbolSize();
}

void IconButton::setTint(std::optional<ColorRole> tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void IconButton::setDisabledTint(std::optional<ColorRole> tint)
{
    m_disabledTint = tint;
    update();
}

void IconButton::setSpinnerTint(std::optional<ColorRole> tint)
{
    m_spinnerTint = tint;
    update();
}

void IconButton::setActive(bool active)
{
    if (active == isActive())
        return;
    // The active flag lives in the style parameters, so a copy is changed and set back whole,
    // leaving the other parameters as they were.
    ButtonStyleParameters parameters = styleParameters();
    parameters.isActive = active;
    setStyleParameters(parameters);
}

void IconButton::setAccessoryText(const QString &text)
{
    m_accessoryText = text;
    updateGeometry();
    update();
}

bool IconButton::isSpinning() const
{
    return m_spinner && m_spinner->isRunning();
}

void IconButton::setSpinning(bool spinning)
{
    // A missing spinner counts as not spinning, so a first call with false creates nothing.
    if (spinning == isSpinning())
        return;
    if (!m_spinner)
        m_spinner = new Spinner(this);
    m_spinner->setRunning(spinning);
    // The hint and the spinner can differ in width, so the layout has to ask again in both
    // directions.
    updateGeometry();
    update();
}

QFont IconButton::accessoryFont() const
{
    const ButtonStyleSpec &spec = ButtonStyles::spec(buttonStyle());
    return spec.accessoryFontSize > 0 ? ViewStyle::font(spec.accessoryFontSize, spec.accessoryWeight) : font();
}

qreal IconButton::accessoryWidth() const
{
    const ButtonStyleSpec &spec = ButtonStyles::spec(buttonStyle());
    // The spinner is tested first and so replaces a hint that is set. With a spacing of 6 and
    // insets of 2 it takes miniSize + 10.
    if (isSpinning())
        return spec.accessorySpacing + Spinner::miniSize + 2 * spec.spinnerInset;
    if (m_accessoryText.isEmpty())
        return 0;
    // Measured in the button's own font, a little wider than a lighter hint, so the plate keeps its
    // width whichever weight the hint has.
    return spec.accessorySpacing + QFontMetrics(font()).horizontalAdvance(m_accessoryText);
}

QSizeF IconButton::labelSize() const
{
    const ButtonStyleSpec &spec = ButtonStyles::spec(buttonStyle());
    QSizeF size = StyledButton::labelSize();
    // Without accessory spacing the base class's size stands, and the accessory widens it only
    // where the style's labelWidth is negative.
    if (spec.accessorySpacing <= 0) {
        if (spec.labelWidth < 0)
            size.setWidth(size.width() + accessoryWidth());
        return size;
    }
    // A plate with a hint measures its text in whole points.
    const QFontMetrics metrics(font());
    // This replaces the base class's width instead of adding to it: a text of 60 and an accessory
    // of 30 give 90.
    size.setWidth(metrics.horizontalAdvance(text()) + accessoryWidth());
    if (spec.labelHeight < 0)
        size.setHeight(metrics.height());
    return size;
}

// While disabled, the disabled tint comes first; without one, the button keeps the caller's tint
// or else the style's colour.
QColor IconButton::labelColor(bool dark) const
{
    if (!isEnabled() && m_disabledTint)
        return SystemColors::color(*m_disabledTint, dark);
    return m_tint ? SystemColors::color(*m_tint, dark) : StyledButton::labelColor(dark);
}

void IconButton::paintLabel(QPainter &painter, const QRectF &content, const QColor &foreground)
{
    const qreal accessory = accessoryWidth();
    const qreal main = symbolAndTextWidth();
    // The main part and the accessory are centred as one group: in content 100 wide, parts of 40
    // and 20 start at 20, and the accessory's share begins at 60.
    const qreal left = content.center().x() - (main + accessory) / 2;
    const QRectF mainRect(left, content.top(), main, content.height());

    // The progress starts at 1 and returns there when a fade ends, so outside a fade the label is
    // drawn once at full opacity.
    if (m_swapProgress < 1 && !m_previousSymbolName.isEmpty()) {
        const int side = symbolSize();
        const QPointF origin(mainRect.center().x() - side / 2.0, mainRect.center().y() - side / 2.0);
        const qreal opacity = painter.opacity();
        // Both opacities multiply the painter's current one, so a caller's dimming still applies:
        // at progress 0.25 the old symbol gets 75% of it and the new one 25%.
        painter.setOpacity(opacity * (1 - m_swapProgress));
        painter.drawPixmap(origin, SymbolImage::pixmap(m_previousSymbolName, side, foreground, devicePixelRatioF()));
        painter.setOpacity(opacity * m_swapProgress);
        StyledButton::paintLabel(painter, mainRect, foreground);
        // Restored so that the accessory below does not fade with the symbols.
        painter.setOpacity(opacity);
    } else {
        StyledButton::paintLabel(painter, mainRect, foreground);
    }

    if (accessory <= 0)
        return;
    const ButtonStyleSpec &spec = ButtonStyles::spec(buttonStyle());
    const qreal x = mainRect.right() + spec.accessorySpacing;
    if (isSpinning()) {
        const QColor tint = m_spinnerTint ? SystemColors::color(*m_spinnerTint, AppearanceService::isDarkFor(this)) : foreground;
        // The spinner exists here because isSpinning() checks the pointer first. The inset on the
        // left matches one of the two counted in accessoryWidth().
        m_spinner->paint(painter,
                         QRectF(x + spec.spinnerInset, content.center().y() - Spinner::miniSize / 2.0, Spinner::miniSize,
                                Spinner::miniSize),
                         tint);
        return;
    }
    painter.setPen(foreground);
    painter.setFont(accessoryFont());
    // The box runs to the content's right edge, not to the measured width, which was taken in the
    // button's font and may differ from the hint's.
    painter.drawText(QRectF(x, content.top(), content.right() - x, content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_accessoryText);
}
