#include "model/HoverHighlight.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One channel of the highlight laid over a background channel, as a painter blends it.
double over(const HoverHighlight &highlight, double background)
{
    return highlight.red * highlight.opacity + background * (1 - highlight.opacity);
}

// A hovered view stands out from its background, a little: lighter on a dark one, darker on a
// light one; a view that is not hovered keeps its background.
TEST(HoverHighlightTest, AHoveredViewStandsOutFromItsAppearancesBackground)
{
    struct Case {
        const char *name;
        std::optional<bool> dark;
        double background;
    };
    const Case cases[] = {
        {"dark", true, 30},
        {"light", false, 246},
        {"unknown appearance, read as light", std::nullopt, 246},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HoverHighlight::forHover(false, c.dark));
        const std::optional<HoverHighlight> highlight = HoverHighlight::forHover(true, c.dark);
        ASSERT_TRUE(highlight);
        EXPECT_EQ(highlight->red, highlight->green);
        EXPECT_EQ(highlight->green, highlight->blue) << "a grey, so it tints no hue";
        const double shift = over(*highlight, c.background) - c.background;
        EXPECT_EQ(shift > 0, c.dark.value_or(false));
        EXPECT_GE(std::abs(shift), 3) << "visible";
        EXPECT_LE(std::abs(shift), 25) << "yet only a tint";
    }
}

} // namespace
