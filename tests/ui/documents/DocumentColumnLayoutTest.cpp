#include "ui/documents/DocumentColumnLayout.h"

#include <gtest/gtest.h>

TEST(DocumentColumnLayout, PlacesCardsAndFindsThoseInAStretch)
{
    DocumentColumnLayout layout;
    layout.reset({100, 50, 200});
    EXPECT_EQ(layout.top(0), 2);
    EXPECT_EQ(layout.top(1), 112);
    EXPECT_EQ(layout.top(2), 172);
    EXPECT_EQ(layout.contentHeight(), 172 + 200 + 24 + 40);

    const struct {
        int top, bottom;
        qsizetype first, last;
    } cases[] = {
        {0, 1, 0, 0},      // the padding above the first card
        {0, 3, 0, 1},
        {103, 112, 1, 1},  // the gap between the first two meets no card
        {103, 113, 1, 2},
        {0, 1000, 0, 3},
        {372, 900, 3, 3},  // below the last card
        {-500, -10, 0, 0}, // above the column
    };
    for (const auto &c : cases) {
        const auto [first, last] = layout.cardsIn(c.top, c.bottom);
        EXPECT_EQ(first, c.first) << c.top << ".." << c.bottom;
        EXPECT_EQ(last, c.last) << c.top << ".." << c.bottom;
    }

    // A measured card moves the ones below it.
    EXPECT_TRUE(layout.setHeight(0, 10));
    EXPECT_FALSE(layout.setHeight(0, 10));
    EXPECT_EQ(layout.top(1), 22);
    EXPECT_EQ(layout.cardsIn(21, 23), std::make_pair(qsizetype(1), qsizetype(2)));

    layout.reset({});
    EXPECT_EQ(layout.contentHeight(), 2 + 24 + 40);
    EXPECT_EQ(layout.cardsIn(0, 100), std::make_pair(qsizetype(0), qsizetype(0)));
}
