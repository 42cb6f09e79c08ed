/*
 * Holds the look of the application's button styles and paints them. Fixed measures come from a
 * compile-time list of rows that is expanded once into a table indexed by the style, while plate
 * and label colours are worked out per call from appearance and state. paint() joins both: it
 * scales and dims the painter, blends the plate between its resting, hovered and pressed colours,
 * lets the caller draw the label, and strokes the border last. The shape, the focus ring and the
 * painted plate share one outline function, so they agree on geometry.
 */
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
    // QMarginsF takes left, top, right, bottom, so (10, 8) gives 10 at the left and right and 8
    // above and below.
    return {horizontal, vertical, horizontal, vertical};
}

// Press feedback that dims the whole button and scales it a little, animated.
void dimAndShrink(Spec &s)
{
    // These are the values at full press. paint() moves towards them with state.press, so halfway
    // through the animation the opacity is 0.9 and the scale 0.99.
    s.pressedOpacity = 0.8;
    s.pressedScale = 0.98;
    s.pressAnimationMs = 100;
}

// A symbol alone in a square frame of the given side.
void symbolFrame(Spec &s, qreal side, qreal frameSide)
{
    s.symbolSize = int(side);
    s.labelWidth = side;
    s.labelHeight = side;
    // The padding makes up what the label leaves of the frame: 14 in 26 gives 6 on every side. A
    // row that changes symbolSize afterwards leaves the frame as it is, while one that sets
    // padding afterwards replaces it.
    s.padding = horizontalVertical((frameSide - side) / 2, (frameSide - side) / 2);
}

// The hover action bar's text buttons.
void hoverActionText(Spec &s)
{
    s.padding = horizontalVertical(6, 4);
    s.labelHeight = 12;
    s.cornerRadius = 6;
    s.pressedScale = 0.9;
}

// One row per style, keyed by it; rows stand in declaration order, so a lookup indexes them.
struct Row {
    ButtonStyle style;
    // Gets a fresh Spec from table() and sets only what the style needs, so a field left out keeps
    // the value the struct starts with. The lambdas capture nothing, which lets them convert to
    // this pointer and the list be constexpr.
    void (*fill)(Spec &);
};

constexpr Row rows[] = {
    {ButtonStyle::SidebarButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(10, 8);
        s.fullWidth = true;
        s.leadingContent = true;
        s.cornerRadius = 10;
        s.hoverHandler = Hover::animated;
        s.hoverAnimationMs = 50;
        s.hoverEaseOut = true;
    }},
    {ButtonStyle::ActionButtonStyle, [](Spec &s) { s.pressedScale = 0.9; }},
    {ButtonStyle::WorkspaceCreateButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(7, 5);
        s.fontSize = 12;
        s.foreground = Foreground::secondary;
        s.pressedScale = 0.98;
        s.pressAnimationMs = 100;
        s.pressEaseOut = true;
    }},
    {ButtonStyle::AIBackButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(6, 6);
        s.cornerRadius = 8;
        s.pressedScale = 0.9;
    }},
    {ButtonStyle::PrimaryButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(0, 12);
        s.fontSize = 13;
        s.weight = QFont::DemiBold;
        s.foreground = Foreground::onAccent;
        s.fullWidth = true;
        s.cornerRadius = 10;
        s.hoveredBackgroundOpacity = 0.8;
        dimAndShrink(s);
        s.hoverHandler = Hover::withCursor;
    }},
    {ButtonStyle::FilterSubmitButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(12, 6);
        s.foreground = Foreground::onAccent;
        s.cornerRadius = 6;
        s.hoveredBackgroundOpacity = 0.8;
        s.oneLine = true;
        dimAndShrink(s);
        s.hoverHandler = Hover::withCursor;
    }},
    {ButtonStyle::ChatSendButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(8, 8);
        s.foreground = Foreground::onAccent;
        s.shape = Shape::circle;
        s.hoveredBackgroundOpacity = 0.8;
        dimAndShrink(s);
        s.hoverHandler = Hover::withCursor;
    }},
    {ButtonStyle::SecondaryButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(0, 12);
        s.fontSize = 12;
        s.weight = QFont::DemiBold;
        s.foreground = Foreground::secondary;
        s.fullWidth = true;
        s.cornerRadius = 8;
        dimAndShrink(s);
        s.hoverHandler = Hover::withCursor;
    }},
    {ButtonStyle::FilterDropdownStyle, [](Spec &s) {
        s.padding = horizontalVertical(8, 6);
        s.cornerRadius = 6;
        s.border = Border::separator;
    }},
    {ButtonStyle::OutlineButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(10, 6);
        s.cornerRadius = 8;
        s.border = Border::separator;
    }},
    {ButtonStyle::HoverActionButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(6, 4);
        s.labelWidth = 12;
        s.labelHeight = 12;
        s.cornerRadius = 6;
        s.pressedScale = 0.9;
    }},
    {ButtonStyle::HoverActionButtonStyleText, hoverActionText},
    {ButtonStyle::RenameCancelButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(8, 4);
        s.labelHeight = 14;
        s.cornerRadius = 6;
    }},
    {ButtonStyle::RenameSaveButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(8, 4);
        s.labelHeight = 14;
        s.foreground = Foreground::onAccent;
        s.cornerRadius = 4;
        s.hoverHandler = Hover::animated;
        s.hoverAnimationMs = 150;
    }},
    {ButtonStyle::CompactMenuButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(12, 8);
        s.fontSize = 12;
        s.weight = QFont::Medium;
        s.cornerRadius = 8;
        s.border = Border::separator;
    }},
    {ButtonStyle::CompactPrimaryButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(12, 8);
        s.fontSize = 12;
        s.weight = QFont::DemiBold;
        s.foreground = Foreground::onAccent;
        s.cornerRadius = 8;
        s.hoveredBackgroundOpacity = 0.8;
        dimAndShrink(s);
    }},
    {ButtonStyle::FileSelectionButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(20, 24);
        s.fullWidth = true;
        s.cornerRadius = 12;
        s.border = Border::separatorBrightensOnHover;
        s.pressedScale = 0.98;
        s.pressAnimationMs = 100;
        s.hoverHandler = Hover::animated;
        s.hoverAnimationMs = 200;
    }},
    {ButtonStyle::AICommandPromptPrimaryButtonStyle, [](Spec &s) {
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
    }},
    {ButtonStyle::AICommandPromptSecondaryButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(10, 4);
        s.fontSize = 12;
        s.weight = QFont::Medium;
        s.cornerRadius = 8;
        s.pressedScale = 0.95;
        s.pressAnimationMs = 100;
        s.hoverHandler = Hover::animated;
        s.hoverAnimationMs = 150;
    }},
    {ButtonStyle::PillPrimaryButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(22, 10);
        s.fontSize = 13;
        s.weight = QFont::DemiBold;
        s.foreground = Foreground::onAccent;
        s.shape = Shape::capsule;
        s.hoveredBackgroundOpacity = 0.88;
        s.pressedScale = 0.97;
        s.pressAnimationMs = 120;
    }},
    {ButtonStyle::SidebarChromeButtonStyle, [](Spec &s) {
        symbolFrame(s, 14, 26);
        s.cornerRadius = 6;
        s.foreground = Foreground::secondary;
        s.focusShowsPlate = true;
    }},
    {ButtonStyle::SidebarHeaderButtonStyle, [](Spec &s) {
        symbolFrame(s, 12, 24);
        // Replaces the 12 that symbolFrame set; the label box stays 12 and the frame 24.
        s.symbolSize = 11;
        s.cornerRadius = 8;
        s.foreground = Foreground::secondary;
        s.disabledLabelOpacity = 0.4;
        s.pressedScale = 0.94;
    }},
    {ButtonStyle::TabStripButtonStyle, [](Spec &s) {
        symbolFrame(s, 14, 26);
        // Larger than the label box of 14, which still decides the layout: with a padding of 6 on
        // every side the frame stays 26.
        s.symbolSize = 16;
        s.cornerRadius = 6;
        s.foreground = Foreground::secondary;
        s.focusShowsPlate = true;
    }},
    {ButtonStyle::ToolbarIconButtonStyle, [](Spec &s) {
        symbolFrame(s, 12, 26);
        s.cornerRadius = 8;
        s.foreground = Foreground::secondary;
        s.border = Border::hairline;
        s.hoverHandler = Hover::animated;
        s.hoverAnimationMs = 150;
    }},
    {ButtonStyle::SheetChromeButtonStyle, [](Spec &s) {
        symbolFrame(s, 13, 34);
        s.shape = Shape::circle;
    }},
    {ButtonStyle::RailButtonStyle, [](Spec &s) {
        symbolFrame(s, 14, 30);
        // Replaces the padding of 8 from symbolFrame, so label and padding come to 50 by 40. The
        // plate is smaller than that and is centred in it by plateRect.
        s.padding = horizontalVertical(18, 13);
        s.plateSize = QSizeF(30, 30);
        s.cornerRadius = 10;
        s.focusShowsPlate = true;
    }},
    {ButtonStyle::RailSelectableButtonStyle, [](Spec &s) {
        symbolFrame(s, 14, 30);
        s.padding = horizontalVertical(18, 13);
        s.plateSize = QSizeF(30, 30);
        s.cornerRadius = 10;
        s.border = Border::separatorWhenActive;
        s.focusShowsPlate = true;
    }},
    {ButtonStyle::SegmentButtonStyle, [](Spec &s) {
        symbolFrame(s, 12, 24);
        // Widens the square: 12 and twice 8 make 28 across, while 12 and twice 6 keep the height
        // at 24.
        s.padding = horizontalVertical(8, 6);
        s.cornerRadius = 7;
        s.foreground = Foreground::secondaryUntilActive;
        s.hoverHandler = Hover::withCursor;
    }},
    {ButtonStyle::ToggleIconButtonStyle, [](Spec &s) {
        symbolFrame(s, 12, 30);
        s.cornerRadius = 8;
        s.foreground = Foreground::secondaryUntilActive;
        s.border = Border::hairline;
    }},
    {ButtonStyle::WindowToolbarButtonStyle, [](Spec &s) {
        symbolFrame(s, 16, 28);
        s.cornerRadius = 12;
        s.hoverHandler = Hover::withCursor;
    }},
    {ButtonStyle::RunButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(12, 0);
        // The vertical padding is zero, so this alone gives the button its height.
        s.labelHeight = 30;
        s.fontSize = 12;
        s.weight = QFont::DemiBold;
        s.foreground = Foreground::onAccentAlways;
        s.cornerRadius = 8;
        s.hoverHandler = Hover::withCursor;
        s.accessorySpacing = 8;
        s.accessoryFontSize = 12;
        s.accessoryWeight = QFont::Medium;
        s.spinnerInset = 4;
    }},
    {ButtonStyle::SaveButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(12, 6);
        s.foreground = Foreground::onAccentAlways;
        s.cornerRadius = 8;
        s.hoverHandler = Hover::withCursor;
        s.accessorySpacing = 6;
    }},
    {ButtonStyle::HoverActionConfirmButtonStyle, hoverActionText},
    {ButtonStyle::HoverActionDestructiveButtonStyle, hoverActionText},
    {ButtonStyle::SearchClearButtonStyle, [](Spec &s) {
        // The frame of a toolbar's tool button, so the field keeps its height.
        s.labelWidth = 16;
        s.labelHeight = 16;
        // With the label of 16 this makes a frame 24 wide and 23 high.
        s.padding = QMarginsF(4, 3.5, 4, 3.5);
        s.cornerRadius = 6;
        s.foreground = Foreground::secondary;
    }},
    {ButtonStyle::TabCloseButtonStyle, [](Spec &s) {
        s.symbolSize = 12;
        s.labelWidth = 12;
        s.labelHeight = 12;
        // Label and padding come to 22 by 18, a little wider than high.
        s.padding = horizontalVertical(5, 3);
        s.cornerRadius = 6;
        s.foreground = Foreground::secondary;
    }},
    {ButtonStyle::TintedGlassButtonStyle, [](Spec &s) {
        s.padding = horizontalVertical(18, 9);
        s.fontSize = 13;
        s.weight = QFont::DemiBold;
        s.foreground = Foreground::accent;
        s.shape = Shape::capsule;
        s.border = Border::accentHairline;
        s.pressedScale = 0.98;
        s.pressAnimationMs = 100;
        s.pressEaseOut = true;
        s.disabledLabelOpacity = 0.5;
        s.hitsOnlyInsideShape = true;
    }},
    {ButtonStyle::AccentTextButtonStyle, [](Spec &s) {
        // Room for the focus ring round the text only.
        s.padding = horizontalVertical(4, 2);
        s.cornerRadius = 4;
        s.fontSize = 11;
        s.weight = QFont::Medium;
        s.foreground = Foreground::accent;
        // fill() is clear for this style in every state, so the press shows in the dimmed text and
        // not on a plate.
        s.pressedOpacity = 0.6;
        s.disabledLabelOpacity = 0.5;
    }},
};

// Lookups use the enum's value as an index, so a row out of place would hand one style the look of
// another. The loop finds a row that is moved, doubled or missing in the middle; the size check
// finds rows missing at the end. A case appended to the enum has to replace the one named in that
// check, or its missing row would go unnoticed.
constexpr bool everyStyleInItsPlace()
{
    for (size_t i = 0; i < std::size(rows); ++i)
        if (size_t(rows[i].style) != i)
            return false;
    // AccentTextButtonStyle is the enum's last case.
    return std::size(rows) == size_t(ButtonStyle::AccentTextButtonStyle) + 1;
}
static_assert(everyStyleInItsPlace(), "each ButtonStyle has its one row, in declaration order");

// Built at the first call and kept until the program ends, so references handed out by spec() stay
// valid. The language runs the initialisation of a local static once, even when several threads
// arrive together.
const std::array<Spec, std::size(rows)> &table()
{
    static const std::array<Spec, std::size(rows)> specs = [] {
        std::array<Spec, std::size(rows)> built;
        for (const Row &row : rows)
            row.fill(built[size_t(row.style)]);
        return built;
    }();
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

// The hover plate shared by the hover action styles. Those without a plate of their own show it
// alone; the confirm and destructive ones lay it over theirs.
QColor hoverActionPlate(bool dark)
{
    return dark ? color(NamedTint::black, dark, 0.3) : color(NamedTint::gray, dark, 0.3);
}

// One translucent fill laid over another.
QColor over(const QColor &top, const QColor &bottom)
{
    // A top of 0.3 over a bottom of 0.8 gives 0.3 + 0.8 * 0.7 = 0.86.
    const float alpha = top.alphaF() + bottom.alphaF() * (1 - top.alphaF());
    // Two fully transparent colours leave nothing to divide by below.
    if (alpha <= 0)
        return Qt::transparent;
    // Weighs each channel by what its layer contributes and divides by the joint alpha, since
    // QColor keeps channels unmultiplied. With black at 0.3 over white at 0.8 a channel becomes
    // 0.56 / 0.86, about 0.65.
    const auto mix = [&](float t, float b) { return (t * top.alphaF() + b * bottom.alphaF() * (1 - top.alphaF())) / alpha; };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()), alpha);
}

} // namespace

// The index is not checked at run time: the style must be one of the enum's cases, which the
// static_assert above ties to the rows.
const ButtonStyleSpec &ButtonStyles::spec(ButtonStyle style)
{
    return table()[size_t(style)];
}

QMarginsF ButtonStyles::padding(ButtonStyle style, const ButtonStyleParameters &parameters)
{
    // The one style whose padding is the caller's choice; for the others parameters.padding is
    // ignored.
    return style == ButtonStyle::ActionButtonStyle ? parameters.padding : spec(style).padding;
}

QFont ButtonStyles::font(ButtonStyle style)
{
    const Spec &s = spec(style);
    // A row without a positive font size gets the body text style, and its weight then has no
    // effect.
    return s.fontSize > 0 ? ViewStyle::font(s.fontSize, s.weight) : ViewStyle::font(TextStyle::body);
}

// Gives the plate's colour at one end of a hover, not in between: paint() asks for both ends and
// blends them. A transparent result means no plate. The press is left out here and comes from
// pressedFill() and the opacity.
QColor ButtonStyles::fill(ButtonStyle style, const ButtonStyleParameters &parameters, bool dark, bool enabled, bool hovered)
{
    const QColor clear = Qt::transparent;
    const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
    // Styles that test this show the hover plate for as long as they are active. Both ends of the
    // blend are then equal, so hovering an active button changes nothing.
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
        // This style has a plate at rest too. In the dark appearance both ends are the same
        // colour, so only the light one answers to hovering.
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
        return hoverActionPlate(dark);
    case ButtonStyle::HoverActionConfirmButtonStyle: {
        const QColor plate = color(dark ? NamedTint::black : NamedTint::white, dark, 0.3);
        // paint() replaces the resting colour by the hovered one, so the hover plate has to be
        // combined with the button's own plate here or that would vanish under the pointer.
        return hovered ? over(hoverActionPlate(dark), plate) : plate;
    }
    case ButtonStyle::HoverActionDestructiveButtonStyle: {
        const QColor plate = color(SystemColor::systemRed, dark, 0.8);
        return hovered ? over(hoverActionPlate(dark), plate) : plate;
    }
    case ButtonStyle::RenameCancelButtonStyle:
        return color(dark ? NamedTint::white : NamedTint::black, dark, hovered ? 0.2 : 0.1);
    case ButtonStyle::RenameSaveButtonStyle:
        // The colour is the caller's, and hovering only changes its opacity.
        return SystemColors::withOpacity(parameters.backgroundColor, hovered ? 0.9 : 0.8);
    case ButtonStyle::AICommandPromptSecondaryButtonStyle:
        return color(dark ? NamedTint::white : NamedTint::black, dark, hovered ? 0.15 : 0.08);
    case ButtonStyle::SidebarChromeButtonStyle:
        return tinted ? color(SystemColor::separator, dark) : clear;
    case ButtonStyle::SidebarHeaderButtonStyle:
        // A disabled button gets no plate, whether it is hovered or active.
        return tinted && enabled ? color(SystemColor::separator, dark, 0.5) : clear;
    case ButtonStyle::TabStripButtonStyle:
        if (!tinted)
            return clear;
        return dark ? color(NamedTint::white, dark, 0.12) : color(SystemColor::control, dark, 0.8);
    case ButtonStyle::ToolbarIconButtonStyle:
        return tinted && enabled ? color(SystemColor::controlBackground, dark) : clear;
    case ButtonStyle::SheetChromeButtonStyle:
        // The same in each state, so the blend in paint() has no visible effect.
        return color(SystemColor::tertiaryLabel, dark, 0.28);
    case ButtonStyle::RailButtonStyle:
        return tinted ? color(dark ? NamedTint::black : NamedTint::white, dark, 0.3) : clear;
    case ButtonStyle::RailSelectableButtonStyle:
        // Hovering is ignored on this style, so a plate marks the selected button only;
        // RailButtonStyle shows one for both.
        return parameters.isActive ? color(SystemColor::control, dark, dark ? 0.1 : 0.4) : clear;
    case ButtonStyle::SegmentButtonStyle:
        // Tested first, so the selected segment keeps its stronger plate while the pointer is over
        // it.
        if (parameters.isActive)
            return color(SystemColor::separator, dark, 0.5);
        if (!hovered)
            return clear;
        return dark ? color(NamedTint::white, dark, 0.04) : color(NamedTint::black, dark, 0.03);
    case ButtonStyle::ToggleIconButtonStyle:
        return parameters.isActive ? color(SystemColor::controlBackground, dark) : clear;
    case ButtonStyle::WindowToolbarButtonStyle:
        return hovered ? SystemColors::color(NamedTint::sidebarToggleHover, dark) : clear;
    case ButtonStyle::RunButtonStyle:
        return enabled ? accent : SystemColors::withOpacity(accent, 0.5);
    case ButtonStyle::SaveButtonStyle:
        // Stays at full strength when disabled, in step with the label, whose onAccentAlways
        // colour ignores the enabled state too.
        return accent;
    case ButtonStyle::SearchClearButtonStyle:
        return clear;
    case ButtonStyle::TabCloseButtonStyle:
        if (!hovered)
            return clear;
        return dark ? color(NamedTint::white, dark, 0.3) : color(SystemColor::secondarySystemFill, dark);
    case ButtonStyle::TintedGlassButtonStyle:
        if (!enabled)
            return SystemColors::withOpacity(accent, 0.08);
        return SystemColors::withOpacity(accent, hovered ? 0.20 : 0.16);
    case ButtonStyle::AccentTextButtonStyle:
        return clear;
    }
    // Reached only by a value outside the enum. The switch has no default label, so a compiler can
    // warn when a new style lacks its case.
    return clear;
}

QColor ButtonStyles::pressedFill(ButtonStyle style, bool dark)
{
    if (style == ButtonStyle::TintedGlassButtonStyle)
        return SystemColors::withOpacity(SystemColors::color(NamedTint::appAccent, dark), 0.22);
    // An invalid colour tells paint() that the style has no pressed colour. A transparent one
    // would be valid and would fade the plate away during the press.
    return {};
}

QColor ButtonStyles::foreground(ButtonStyle style, bool dark, bool enabled, bool active)
{
    const Spec &s = spec(style);
    // Used by the accent and secondary kinds only. The onAccent and environment kinds show the
    // disabled state by switching to another colour role.
    const qreal opacity = enabled ? 1 : s.disabledLabelOpacity;
    switch (s.foreground) {
    case Foreground::onAccent:
        // The text background colour is meant to stand on the accent plate; a disabled button
        // loses the full accent, so its label turns to the secondary colour.
        return SystemColors::color(enabled ? SystemColor::textBackground : SystemColor::secondaryLabel, dark);
    case Foreground::onAccentAlways:
        return SystemColors::color(SystemColor::textBackground, dark);
    case Foreground::accent:
        return color(NamedTint::appAccent, dark, opacity);
    case Foreground::secondary:
        return color(SystemColor::secondaryLabel, dark, opacity);
    case Foreground::secondaryUntilActive:
        return color(active ? SystemColor::label : SystemColor::secondaryLabel, dark, opacity);
    case Foreground::environment:
        break;
    }
    return SystemColors::color(enabled ? SystemColor::label : SystemColor::tertiaryLabel, dark);
}

namespace {

// The area the plate covers inside a button of the given size: all of it, unless the row sets a
// plate size. A plate of 30 by 30 in a button of 50 by 40 starts at (10, 5), leaving equal room on
// opposite sides.
QRectF plateRect(const Spec &s, const QSizeF &size)
{
    const QRectF rect(QPointF(0, 0), size);
    if (s.plateSize.isEmpty())
        return rect;
    return QRectF(rect.center() - QPointF(s.plateSize.width() / 2, s.plateSize.height() / 2), s.plateSize);
}

QPainterPath outline(const Spec &s, const ButtonStyleParameters &parameters, const QRectF &rect)
{
    QPainterPath path;
    if (s.shape == Shape::circle) {
        // The smaller side decides, so a rect of 40 by 30 gets a circle of 30 that starts 5 from
        // its left edge instead of an ellipse.
        const qreal side = qMin(rect.width(), rect.height());
        path.addEllipse(QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        return path;
    }
    // A capsule takes half its height, 16 for a rect 32 high, so its ends are half circles.
    // Otherwise the row's radius counts, and a negative one hands the choice to the caller's
    // parameters.
    const qreal radius = s.shape == Shape::capsule ? rect.height() / 2
                         : s.cornerRadius >= 0   ? s.cornerRadius
                                                 : parameters.cornerRadius;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

QPainterPath ButtonStyles::shape(ButtonStyle style, const ButtonStyleParameters &parameters, const QSizeF &size)
{
    const Spec &s = spec(style);
    return outline(s, parameters, plateRect(s, size));
}

QPainterPath ButtonStyles::focusRing(ButtonStyle style, const ButtonStyleParameters &parameters, const QSizeF &size)
{
    const Spec &s = spec(style);
    // Pulled in by 1 on every side so the ring lies within the plate. The corner radius is not
    // reduced with it, except for capsules and circles, which derive theirs from the smaller rect.
    return outline(s, parameters, plateRect(s, size).adjusted(1, 1, -1, -1));
}

qreal ButtonStyles::pressedScale(ButtonStyle style, const ButtonStyleParameters &parameters)
{
    // disableScaleEffect is honoured for this style only.
    if (style == ButtonStyle::ActionButtonStyle && parameters.disableScaleEffect)
        return 1;
    return spec(style).pressedScale;
}

// Paints plate, label and border in that order, in coordinates that run from (0, 0) to size. The
// scale and the opacity are set before anything is drawn, so a press affects all three together,
// and restore() at the end undoes them for the caller. Hover and press are amounts from 0 to 1,
// which lets an animation paint its steps through the same code.
void ButtonStyles::paint(QPainter &painter, ButtonStyle style, const ButtonStyleParameters &parameters,
                         const QSizeF &size, const ButtonPaintState &state,
                         const std::function<void(QPainter &, const QColor &)> &drawLabel)
{
    const Spec &s = spec(style);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // No press gives exactly 1; a style that shrinks to 0.9 stands at 0.95 halfway.
    const qreal scale = 1 + (pressedScale(style, parameters) - 1) * state.press;
    const QPointF center(size.width() / 2, size.height() / 2);
    // Moves the origin to the centre for the scaling and back again. Scaling alone would pull the
    // button towards its top left corner.
    painter.translate(center);
    painter.scale(scale, scale);
    painter.translate(-center);
    painter.setOpacity(1 + (s.pressedOpacity - 1) * state.press);

    const QPainterPath path = shape(style, parameters, size);
    QColor background = SystemColors::mix(fill(style, parameters, state.dark, state.enabled, false),
                              fill(style, parameters, state.dark, state.enabled, true), state.hover);
    // Fades the plate only, not the label: with 0.8 in the row, half a hover gives a factor of
    // 0.9.
    background = SystemColors::withOpacity(background, 1 + (s.hoveredBackgroundOpacity - 1) * state.hover);
    // Mixed in after the hover, so a full press ends on the pressed colour whatever the hover
    // amount is.
    if (const QColor pressed = pressedFill(style, state.dark); pressed.isValid() && state.enabled)
        background = SystemColors::mix(background, pressed, state.press);
    if (background.alpha() > 0)
        painter.fillPath(path, background);

    drawLabel(painter, foreground(style, state.dark, state.enabled));

    // The hairline follows the plate: shown while hovered or active, never on a disabled button.
    const qreal plate = state.enabled ? (parameters.isActive ? 1 : state.hover) : 0;
    if (s.border == Border::hairline && plate > 0) {
        const QPainterPath inset = outline(s, parameters, plateRect(s, size).adjusted(0.25, 0.25, -0.25, -0.25));
        painter.strokePath(inset, QPen(color(SystemColor::separator, state.dark, plate), 0.5));
    } else if (s.border == Border::separatorWhenActive && parameters.isActive) {
        painter.strokePath(path, QPen(color(SystemColor::separator, state.dark), 1));
    } else if (s.border == Border::separator) {
        // Clipped to the same outline, so only the inner half of the stroke shows.
        painter.setClipPath(path);
        painter.strokePath(path, QPen(color(SystemColor::separator, state.dark), 1));
    } else if (s.border == Border::accentHairline) {
        const QPainterPath inset = outline(s, parameters, plateRect(s, size).adjusted(0.25, 0.25, -0.25, -0.25));
        // TintedGlassButtonStyle has 0.5 for its disabled label, which takes this line from 0.35
        // down to 0.175.
        const qreal opacity = 0.35 * (state.enabled ? 1 : s.disabledLabelOpacity);
        painter.strokePath(inset, QPen(color(NamedTint::appAccent, state.dark, opacity), 0.5));
    } else if (s.border == Border::separatorBrightensOnHover) {
        // Runs from 0.5 at rest to 0.8 at full hover.
        painter.strokePath(path, QPen(color(SystemColor::separator, state.dark, 0.5 + 0.3 * state.hover), 1));
    }
    painter.restore();
}
