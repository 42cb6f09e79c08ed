#include "ui/kit/ButtonStyle.h"

#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QPainter>

#include <array>

namespace {

using Spec = ButtonStyleSpec;
using Foreground = Spec::Foreground;
using Shape = Spec::Shape;
using Border = Spec::Border;
using Hover = ButtonHoverHandler;

QMarginsF horizontalVertical(qreal horizontal, qreal vertical)
{
    return {horizontal, vertical, horizontal, vertical};
}

Spec make(std::initializer_list<std::function<void(Spec &)>> steps)
{
    Spec spec;
    for (const auto &step : steps)
        step(spec);
    return spec;
}

// Press feedback that dims the whole button and scales it a little, animated.
void dimAndShrink(Spec &s)
{
    s.pressedOpacity = 0.8;
    s.pressedScale = 0.98;
    s.pressAnimationMs = 100;
}

// In declaration order of ButtonStyle.
const std::array<Spec, 20> &table()
{
    static const std::array<Spec, 20> specs{
        make({[](Spec &s) {
            s.padding = horizontalVertical(10, 8);
            s.fullWidth = true;
            s.leadingContent = true;
            s.cornerRadius = 10;
            s.hoverHandler = Hover::animated;
            s.hoverAnimationMs = 50;
            s.hoverEaseOut = true;
        }}),
        make({[](Spec &s) { s.pressedScale = 0.9; }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(7, 5);
            s.fontSize = 12;
            s.foreground = Foreground::secondary;
            s.pressedScale = 0.98;
            s.pressAnimationMs = 100;
            s.pressEaseOut = true;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(6, 6);
            s.cornerRadius = 8;
            s.pressedScale = 0.9;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(0, 12);
            s.fontSize = 13;
            s.weight = QFont::DemiBold;
            s.foreground = Foreground::onAccent;
            s.fullWidth = true;
            s.cornerRadius = 10;
            s.hoveredBackgroundOpacity = 0.8;
            dimAndShrink(s);
            s.hoverHandler = Hover::withCursor;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(12, 6);
            s.foreground = Foreground::onAccent;
            s.cornerRadius = 6;
            s.hoveredBackgroundOpacity = 0.8;
            s.oneLine = true;
            dimAndShrink(s);
            s.hoverHandler = Hover::withCursor;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(8, 8);
            s.foreground = Foreground::onAccent;
            s.shape = Shape::circle;
            s.hoveredBackgroundOpacity = 0.8;
            dimAndShrink(s);
            s.hoverHandler = Hover::withCursor;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(0, 12);
            s.fontSize = 12;
            s.weight = QFont::DemiBold;
            s.foreground = Foreground::secondary;
            s.fullWidth = true;
            s.cornerRadius = 8;
            dimAndShrink(s);
            s.hoverHandler = Hover::withCursor;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(8, 6);
            s.cornerRadius = 6;
            s.border = Border::separator;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(10, 6);
            s.cornerRadius = 8;
            s.border = Border::separator;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(6, 4);
            s.labelWidth = 12;
            s.labelHeight = 12;
            s.cornerRadius = 6;
            s.pressedScale = 0.9;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(6, 4);
            s.labelHeight = 12;
            s.cornerRadius = 6;
            s.pressedScale = 0.9;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(8, 4);
            s.labelHeight = 14;
            s.cornerRadius = 6;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(8, 4);
            s.labelHeight = 14;
            s.foreground = Foreground::onAccent;
            s.cornerRadius = 4;
            s.hoverHandler = Hover::animated;
            s.hoverAnimationMs = 150;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(12, 8);
            s.fontSize = 12;
            s.weight = QFont::Medium;
            s.cornerRadius = 8;
            s.border = Border::separator;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(12, 8);
            s.fontSize = 12;
            s.weight = QFont::DemiBold;
            s.foreground = Foreground::onAccent;
            s.cornerRadius = 8;
            s.hoveredBackgroundOpacity = 0.8;
            dimAndShrink(s);
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(20, 24);
            s.fullWidth = true;
            s.cornerRadius = 12;
            s.border = Border::separatorBrightensOnHover;
            s.pressedScale = 0.98;
            s.pressAnimationMs = 100;
            s.hoverHandler = Hover::animated;
            s.hoverAnimationMs = 200;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(10, 4);
            s.fontSize = 12;
            s.weight = QFont::Medium;
            s.foreground = Foreground::onAccent;
            s.cornerRadius = 8;
            s.hoveredBackgroundOpacity = 0.8;
            s.pressedScale = 0.95;
            s.pressAnimationMs = 100;
            s.hoverHandler = Hover::animated;
            s.hoverAnimationMs = 150;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(10, 4);
            s.fontSize = 12;
            s.weight = QFont::Medium;
            s.cornerRadius = 8;
            s.pressedScale = 0.95;
            s.pressAnimationMs = 100;
            s.hoverHandler = Hover::animated;
            s.hoverAnimationMs = 150;
        }}),
        make({[](Spec &s) {
            s.padding = horizontalVertical(22, 10);
            s.fontSize = 13;
            s.weight = QFont::DemiBold;
            s.foreground = Foreground::onAccent;
            s.shape = Shape::capsule;
            s.hoveredBackgroundOpacity = 0.88;
            s.pressedScale = 0.97;
            s.pressAnimationMs = 120;
        }}),
    };
    return specs;
}

QColor color(SystemColor role, bool dark, qreal opacity = 1)
{
    return SystemColors::withOpacity(SystemColors::color(role, dark), opacity);
}

QColor color(NamedTint tint, bool dark, qreal opacity = 1)
{
    return SystemColors::withOpacity(SystemColors::color(tint, dark), opacity);
}

// Blends two fills; a transparent end takes the other end's colour so fades do not pass through black.
QColor blend(const QColor &from, const QColor &to, qreal t)
{
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    const QColor a = from.alpha() == 0 ? QColor(to.red(), to.green(), to.blue(), 0) : from;
    const QColor b = to.alpha() == 0 ? QColor(from.red(), from.green(), from.blue(), 0) : to;
    const auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

} // namespace

const ButtonStyleSpec &ButtonStyles::spec(ButtonStyle style)
{
    return table()[size_t(style)];
}

QMarginsF ButtonStyles::padding(ButtonStyle style, const ButtonStyleParameters &parameters)
{
    return style == ButtonStyle::ActionButtonStyle ? parameters.padding : spec(style).padding;
}

QFont ButtonStyles::font(ButtonStyle style)
{
    const Spec &s = spec(style);
    return s.fontSize > 0 ? ViewStyle::font(s.fontSize, s.weight) : ViewStyle::font(TextStyle::body);
}

QColor ButtonStyles::fill(ButtonStyle style, const ButtonStyleParameters &parameters, bool dark, bool enabled, bool hovered)
{
    const QColor clear = Qt::transparent;
    const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
    const bool tinted = hovered || parameters.isActive;
    switch (style) {
    case ButtonStyle::SidebarButtonStyle:
        return tinted ? color(SystemColor::separator, dark, 0.5) : clear;
    case ButtonStyle::ActionButtonStyle:
        if (!tinted)
            return clear;
        return dark ? color(SystemColor::control, dark, 0.3) : color(SystemColor::separator, dark, 0.4);
    case ButtonStyle::WorkspaceCreateButtonStyle:
        if (!hovered)
            return clear;
        return dark ? color(NamedTint::black, dark, 0.3) : color(SystemColor::separator, dark, 0.4);
    case ButtonStyle::AIBackButtonStyle:
        if (!hovered)
            return clear;
        return dark ? color(SystemColor::control, dark, 0.3) : color(SystemColor::separator, dark, 0.4);
    case ButtonStyle::PrimaryButtonStyle:
    case ButtonStyle::PillPrimaryButtonStyle:
        return enabled ? accent : color(NamedTint::white, dark, 0.1);
    case ButtonStyle::FilterSubmitButtonStyle:
    case ButtonStyle::AICommandPromptPrimaryButtonStyle:
        return enabled ? accent : SystemColors::withOpacity(accent, 0.5);
    case ButtonStyle::ChatSendButtonStyle:
    case ButtonStyle::CompactPrimaryButtonStyle:
        if (enabled)
            return accent;
        return dark ? color(NamedTint::white, dark, 0.1) : color(SystemColor::separator, dark, 0.4);
    case ButtonStyle::SecondaryButtonStyle:
        return hovered ? color(NamedTint::black, dark, 0.1) : clear;
    case ButtonStyle::FilterDropdownStyle:
        return (!dark && hovered) ? color(NamedTint::white, dark, 0.2) : color(SystemColor::controlBackground, dark, 0.2);
    case ButtonStyle::OutlineButtonStyle:
    case ButtonStyle::CompactMenuButtonStyle:
    case ButtonStyle::FileSelectionButtonStyle:
        if (!hovered)
            return clear;
        return dark ? color(NamedTint::black, dark, 0.2) : color(NamedTint::white, dark, 0.2);
    case ButtonStyle::HoverActionButtonStyle:
    case ButtonStyle::HoverActionButtonStyleText:
        if (!hovered)
            return clear;
        return dark ? color(NamedTint::black, dark, 0.3) : color(NamedTint::gray, dark, 0.3);
    case ButtonStyle::RenameCancelButtonStyle:
        return color(dark ? NamedTint::white : NamedTint::black, dark, hovered ? 0.2 : 0.1);
    case ButtonStyle::RenameSaveButtonStyle:
        return SystemColors::withOpacity(parameters.backgroundColor, hovered ? 0.9 : 0.8);
    case ButtonStyle::AICommandPromptSecondaryButtonStyle:
        return color(dark ? NamedTint::white : NamedTint::black, dark, hovered ? 0.15 : 0.08);
    }
    return clear;
}

QColor ButtonStyles::foreground(ButtonStyle style, bool dark, bool enabled)
{
    switch (spec(style).foreground) {
    case Foreground::onAccent:
        return SystemColors::color(enabled ? SystemColor::textBackground : SystemColor::secondaryLabel, dark);
    case Foreground::secondary:
        return SystemColors::color(SystemColor::secondaryLabel, dark);
    case Foreground::environment:
        break;
    }
    return SystemColors::color(enabled ? SystemColor::label : SystemColor::tertiaryLabel, dark);
}

QPainterPath ButtonStyles::shape(ButtonStyle style, const ButtonStyleParameters &parameters, const QSizeF &size)
{
    const Spec &s = spec(style);
    QPainterPath path;
    const QRectF rect(QPointF(0, 0), size);
    if (s.shape == Shape::circle) {
        const qreal side = qMin(size.width(), size.height());
        path.addEllipse(QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        return path;
    }
    const qreal radius = s.shape == Shape::capsule ? size.height() / 2
                         : s.cornerRadius >= 0   ? s.cornerRadius
                                                 : parameters.cornerRadius;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

qreal ButtonStyles::pressedScale(ButtonStyle style, const ButtonStyleParameters &parameters)
{
    if (style == ButtonStyle::ActionButtonStyle && parameters.disableScaleEffect)
        return 1;
    return spec(style).pressedScale;
}

void ButtonStyles::paint(QPainter &painter, ButtonStyle style, const ButtonStyleParameters &parameters,
                         const QSizeF &size, const ButtonPaintState &state,
                         const std::function<void(QPainter &, const QColor &)> &drawLabel)
{
    const Spec &s = spec(style);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = 1 + (pressedScale(style, parameters) - 1) * state.press;
    const QPointF center(size.width() / 2, size.height() / 2);
    painter.translate(center);
    painter.scale(scale, scale);
    painter.translate(-center);
    painter.setOpacity(1 + (s.pressedOpacity - 1) * state.press);

    const QPainterPath path = shape(style, parameters, size);
    QColor background = blend(fill(style, parameters, state.dark, state.enabled, false),
                              fill(style, parameters, state.dark, state.enabled, true), state.hover);
    background = SystemColors::withOpacity(background, 1 + (s.hoveredBackgroundOpacity - 1) * state.hover);
    if (background.alpha() > 0)
        painter.fillPath(path, background);

    drawLabel(painter, foreground(style, state.dark, state.enabled));

    if (s.border == Border::separator) {
        // Clipped to the same outline, so only the inner half of the stroke shows.
        painter.setClipPath(path);
        painter.strokePath(path, QPen(color(SystemColor::separator, state.dark), 1));
    } else if (s.border == Border::separatorBrightensOnHover) {
        painter.strokePath(path, QPen(color(SystemColor::separator, state.dark, 0.5 + 0.3 * state.hover), 1));
    }
    painter.restore();
}
