/*
 * Paints the notebook toolbar's backdrop and its small buttons. A button is drawn in a fixed
 * sequence: ToolbarPressButton fills a rounded rectangle with the colour fillColor() returns, then
 * calls paintContent() on top, so a subclass changes its look through those two hooks. The
 * backdrop is separate and paints a tint scaled by its fade.
 */
#include "ui/notebook/NotebookToolbarControls.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/HoverBackground.h"
#include "ui/notebook/NotebookColors.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

ToolbarBlurView::ToolbarBlurView(QWidget *parent) : QWidget(parent)
{
    // Mouse events pass through to what lies beneath; otherwise the backdrop would take clicks
    // wherever it covers a control.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor ToolbarBlurView::tintColor() const { return NotebookColors::toolbarTint(AppearanceService::isDarkFor(this)); }

void ToolbarBlurView::setFade(qreal fade)
{
    m_fade = fade;
    update();
}

void ToolbarBlurView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The fade multiplies the alpha the tint already has: at 0.5, a half-transparent tint shows at
    // a quarter.
    painter.setOpacity(m_fade);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const qreal r = cornerRadius;
    QPainterPath path;
    // Runs clockwise from the bottom left. Qt measures arc angles counter-clockwise from three
    // o'clock, so 180 swept by -90 leads from the left edge to the top. The bottom corners stay
    // square.
    path.moveTo(bounds.left(), bounds.bottom());
    path.lineTo(bounds.left(), bounds.top() + r);
    path.arcTo(QRectF(bounds.left(), bounds.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(bounds.right() - r, bounds.top());
    path.arcTo(QRectF(bounds.right() - 2 * r, bounds.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(bounds.right(), bounds.bottom());
    path.closeSubpath();
    painter.fillPath(path, tintColor());
}

ToolbarPressButton::ToolbarPressButton(QWidget *parent) : PaintedButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setFiresOnPress(true);
}

void ToolbarPressButton::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

QSize ToolbarPressButton::sizeHint() const
{
    if (layout())
        return {layout()->sizeHint().width(), std::max(layout()->sizeHint().height(), minimumHeight())};
    // Without a layout the centred text gets 10 pixels on each side: a title 40 wide gives 60 by
    // 28.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 20, 28};
}

void ToolbarPressButton::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor(dark));
    painter.drawRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    paintContent(painter, dark);
}

QPainterPath ToolbarPressButton::focusRingPath() const
{
    // Inset by one pixel because a stroke is centred on its path and the widget clips what falls
    // outside it.
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_cornerRadius, m_cornerRadius);
    return ring;
}

void ToolbarPressButton::paintContent(QPainter &painter, bool dark)
{
    painter.setPen(SystemColors::color(SystemColor::label, dark));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

HoverFillButton::HoverFillButton(QWidget *parent) : ToolbarPressButton(parent) {}

void HoverFillButton::setHovering(bool hovering)
{
    ToolbarPressButton::setHovering(hovering);
    // Reads the state back instead of using the argument, so the background follows what the base
    // class kept. That is why the base call comes first.
    applyHoverBackground(*this, isHovering(), cornerRadius());
}

ToolbarButtonView::ToolbarButtonView(QWidget *parent) : ToolbarPressButton(parent) {}

QColor ToolbarButtonView::fillColor(bool dark) const { return NotebookColors::toolbarButtonFill(dark, isHovering()); }

PrimaryToolbarButtonView::PrimaryToolbarButtonView(const QString &title, QWidget *parent) : ToolbarPressButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setFont(ViewStyle::font(12, QFont::DemiBold));
    setFixedHeight(28);
}

QColor PrimaryToolbarButtonView::fillColor(bool dark) const
{
    // A disabled button keeps its resting plate even with the pointer over it.
    return NotebookColors::accentPlate(dark, isHovering() && isEnabled());
}

QColor PrimaryToolbarButtonView::titleColor() const
{
    return SystemColors::color(SystemColor::alternateSelectedControlText, AppearanceService::isDarkFor(this));
}

void PrimaryToolbarButtonView::paintContent(QPainter &painter, bool)
{
    painter.setPen(titleColor());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

PrimaryActionButton::PrimaryActionButton(const QString &title, QWidget *parent) : PrimaryToolbarButtonView(title, parent)
{
    // These replace values the base constructors have just set. The fixed height of 34 wins over
    // the 28 that sizeHint() reports, since layouts respect a widget's minimum and maximum sizes.
    setFiresOnPress(false);
    setCornerRadius(8);
    setFont(ViewStyle::font(13, QFont::Medium));
    setFixedHeight(34);
}
