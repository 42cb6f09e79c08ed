/*
 * Measures the contrast of text colours on the backgrounds they may be drawn on, in light and
 * dark. Many of the colours are translucent, so over() first flattens a stack of layers into the
 * opaque colour that is seen, working from the bottom up, and contrast() then compares the two
 * results. surfaces() and textRoles() are tables of functions that take the appearance, and the
 * main test crosses them. A new background or text colour is covered by adding one row.
 */
#include "ui/notebook/NotebookColors.h"
#include "ui/kit/SystemColors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The colour seen where `top` is drawn over an opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom)
{
    // Weights each channel by the alpha of the top colour: white at alpha 0.25 over black gives
    // 0.25 in each channel. The result is opaque, so it can serve as the bottom of the next layer.
    const qreal a = top.alphaF();
    const auto blend = [a](qreal t, qreal b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(blend(top.redF(), bottom.redF())), float(blend(top.greenF(), bottom.greenF())),
                            float(blend(top.blueF(), bottom.blueF())));
}

// Relative luminance as WCAG defines it: the sRGB channels are made linear first and then
// weighted, green the most. It runs from 0 for black to 1 for white and ignores alpha, so
// translucent colours have to be flattened beforehand.
qreal luminance(const QColor &colour)
{
    const auto channel = [](qreal value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the arguments does not matter. Equal colours give 1, and white with black gives
// 1.05 / 0.05 = 21.
qreal contrast(const QColor &a, const QColor &b)
{
    const qreal first = luminance(a);
    const qreal second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// A named background. The colour is a function so that one row serves both appearances.
struct Surface {
    std::string name;
    std::function<QColor(bool dark)> colour;
};

QColor window(bool dark) { return SystemColors::palette(dark).color(QPalette::Window); }

// The connection window's body: the sidebar material under the base and sheen layers (light
// multiplies its base layer, which is white at a low opacity: a near no-op).
QColor windowBody(bool dark)
{
    QColor body = SystemColors::color(NamedTint::sidebarMaterial, dark);
    if (dark)
        body = over(SystemColors::color(NamedTint::windowBaseLayer, dark), body);
    return over(SystemColors::color(NamedTint::windowSheen, dark), body);
}

QColor documentPanel(bool dark) { return over(SystemColors::color(NamedTint::documentPanelFill, dark), windowBody(dark)); }

// Three levels deep: the card over the document panel, which itself lies over the window body. A
// change to a lower layer therefore shifts the colours measured here too.
QColor notebookCard(bool dark) { return over(NotebookColors::cardBackground(dark), documentPanel(dark)); }

// The notebook's compact header over the worst that can scroll beneath it: the block text in the
// label colour, which is the colour farthest from the header's own.
QColor compactHeaderOverText(bool dark)
{
    const QColor text = over(SystemColors::color(SystemColor::label, dark), notebookCard(dark));
    return over(NotebookColors::toolbarTint(dark), text);
}

std::vector<Surface> surfaces()
{
    return {
        {"window", window},
        {"window body", windowBody},
        {"background panel", [](bool dark) { return over(SystemColors::color(NamedTint::backgroundPanelFill, dark), windowBody(dark)); }},
        {"document panel", documentPanel},
        {"notebook card", notebookCard},
        {"notebook compact header", compactHeaderOverText},
        {"control background", [](bool dark) { return SystemColors::color(SystemColor::controlBackground, dark); }},
        {"settings section", [](bool dark) { return over(SystemColors::color(SystemColor::controlBackground, dark), window(dark)); }},
        {"button", [](bool dark) { return SystemColors::palette(dark).color(QPalette::Button); }},
    };
}

// A text colour with the lowest contrast it may have on any of the surfaces.
struct TextRole {
    std::string name;
    std::function<QColor(bool dark)> colour;
    qreal minimum;
};

constexpr qreal readable = 4.5;
constexpr qreal placeholder = 3.0;

std::vector<TextRole> textRoles()
{
    // These build the table's functions. The inner lambda copies the role, because the parameter
    // is gone by the time the colour is asked for.
    const auto system = [](SystemColor role) { return [role](bool dark) { return SystemColors::color(role, dark); }; };
    const auto tint = [](NamedTint role) { return [role](bool dark) { return SystemColors::color(role, dark); }; };
    return {
        {"label", system(SystemColor::label), readable},
        {"secondary label", system(SystemColor::secondaryLabel), readable},
        {"success text", tint(NamedTint::successText), readable},
        {"caution text", tint(NamedTint::cautionText), readable},
        {"palette text", [](bool dark) { return SystemColors::palette(dark).color(QPalette::Text); }, readable},
        {"tertiary label", system(SystemColor::tertiaryLabel), placeholder},
        {"placeholder", [](bool dark) { return SystemColors::palette(dark).color(QPalette::PlaceholderText); }, placeholder},
    };
}

TEST(TextContrast, EveryTextRoleIsReadableOnEverySurfaceInBothAppearances)
{
    // Two appearances, nine surfaces and seven roles make 126 checks. They are expectations and
    // not assertions, so one run lists all the pairs that fall short.
    for (bool dark : {false, true})
        for (const Surface &surface : surfaces()) {
            const QColor ground = surface.colour(dark);
            for (const TextRole &role : textRoles()) {
                // The text itself may be translucent, so it is flattened onto the surface before
                // it is measured against it.
                const qreal measured = contrast(over(role.colour(dark), ground), ground);
                EXPECT_GE(measured, role.minimum) << role.name << " on " << surface.name << " in "
                                                  << (dark ? "dark" : "light") << " measures " << measured << ":1";
            }
        }
}

// The labels on the compact header stay readable whatever scrolls beneath: over the block's
// text as much as over the empty card.
TEST(TextContrast, TheCompactHeaderHidesWhatScrollsBeneathIt)
{
    for (bool dark : {false, true}) {
        const QColor overCard = over(NotebookColors::toolbarTint(dark), notebookCard(dark));
        const QColor overText = compactHeaderOverText(dark);
        // Here a low ratio is wanted: 1 would mean that the header has the same luminance over
        // text as over the bare card.
        EXPECT_LT(contrast(overCard, overText), 1.5) << (dark ? "dark" : "light");
    }
}

} // namespace
