#include "model/HoverHighlight.h"

#include <gtest/gtest.h>

TEST(HoverHighlightTest, Colours)
{
    EXPECT_FALSE(HoverHighlight::forHover(false, true));
    const auto dark = HoverHighlight::forHover(true, true);
    ASSERT_TRUE(dark);
    EXPECT_EQ(dark->red, 255);
    EXPECT_DOUBLE_EQ(dark->opacity, 0.06);
    for (std::optional<bool> appearance : {std::optional<bool>(false), std::optional<bool>()}) {
        const auto light = HoverHighlight::forHover(true, appearance);
        ASSERT_TRUE(light);
        EXPECT_EQ(light->red, 0);
        EXPECT_DOUBLE_EQ(light->opacity, 0.04);
    }
}
