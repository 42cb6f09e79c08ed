/*
 * Compares the light and dark palettes and colours with each other, mostly by relation rather than
 * by exact value, so shades can be adjusted as long as the appearances stay distinct and legible.
 */
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SystemColors, EachAppearanceBuildsItsOwnPalette)
{
    EXPECT_FALSE(AppearanceService::paletteIsDark(SystemColors::palette(false)));
    EXPECT_TRUE(AppearanceService::paletteIsDark(SystemColors::palette(true)));
    for (bool dark : {false, true}) {
        const QPalette palette = SystemColors::palette(dark);
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::Text), palette.color(QPalette::Active, QPalette::Text));
        // Labels stand out from the window they are drawn on.
        const QColor label = SystemColors::color(SystemColor::label, dark);
        // qGray runs from 0 to 255, and the absolute difference covers both dark text on light and
        // light text on dark.
        EXPECT_GT(std::abs(qGray(label.rgb()) - qGray(palette.color(QPalette::Window).rgb())), 100) << dark;
    }
    EXPECT_EQ(SystemColors::connectionColor(ConnectionColor::blue), QColor(0, 122, 255));
    EXPECT_NE(SystemColors::color(NamedTint::tabSelectedFill, false), SystemColors::color(NamedTint::tabSelectedFill, true));
}

} // namespace
