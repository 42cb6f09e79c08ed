/*
 * Checks the geometry of window frames: fitting a wanted frame to the screens at hand, picking the
 * screen a frame belongs to, choosing a first frame, and turning frames into strings and back. The
 * rules are called with plain rectangles and sizes, so the tests open no window and ask no
 * display. Where there is no screen, an empty optional or list stands in for it.
 */
#include "app/WindowFrameRules.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char *name;
    QRect frame;
    QList<QRect> screens;
    std::optional<QRect> mainScreen;
    QRect expected;
};

TEST(WindowFrameRules, FitFrameToScreen)
{
    const QRect laptop(0, 25, 1440, 875);
    const QRect external(1440, 0, 1920, 1080);
    // A frame keeps at least 800 by 600 unless its screen is smaller, as in the 700 by 500 case,
    // and is moved rather than shrunk where it fits. A width of 1000 at x 1000 would end at 2000,
    // past 1440, so x becomes 440.
    const FitCase cases[] = {
        {"fits unchanged", QRect(100, 100, 1000, 700), {laptop}, laptop, QRect(100, 100, 1000, 700)},
        {"too narrow is raised to 800", QRect(100, 100, 300, 700), {laptop}, laptop, QRect(100, 100, 800, 700)},
        {"too low is raised to 600", QRect(100, 100, 900, 200), {laptop}, laptop, QRect(100, 100, 900, 600)},
        {"half off the right edge is pulled back", QRect(1000, 100, 1000, 700), {laptop}, laptop,
         QRect(440, 100, 1000, 700)},
        {"above the visible top moves down", QRect(100, 0, 1000, 700), {laptop}, laptop, QRect(100, 25, 1000, 700)},
        {"off every screen goes to the main screen", QRect(5000, 5000, 1000, 700), {laptop}, laptop,
         QRect(440, 200, 1000, 700)},
        {"larger than the screen takes the screen", QRect(0, 0, 3000, 2000), {QRect(0, 0, 700, 500)},
         QRect(0, 0, 700, 500), QRect(0, 0, 700, 500)},
        {"belongs to the screen with the larger overlap", QRect(1300, 100, 1000, 700), {laptop, external}, laptop,
         QRect(1440, 100, 1000, 700)},
        {"no screen keeps the origin", QRect(10, 20, 300, 200), {}, std::nullopt, QRect(10, 20, 800, 600)},
    };
    for (const FitCase &c : cases)
        EXPECT_EQ(WindowFrameRules::fitFrameToScreen(c.frame, c.screens, c.mainScreen), c.expected) << c.name;
}

TEST(WindowFrameRules, ScreenForFrameTieGoesToTheEarlierScreen)
{
    // At x 900 the frame covers 100 pixels of each screen, so the lower index wins; at 950 it
    // covers 50 and 150, so the second screen does.
    const QList<QRect> screens{QRect(0, 0, 1000, 1000), QRect(1000, 0, 1000, 1000)};
    EXPECT_EQ(WindowFrameRules::screenForFrame(QRect(900, 0, 200, 100), screens), 0);
    EXPECT_EQ(WindowFrameRules::screenForFrame(QRect(950, 0, 200, 100), screens), 1);
    EXPECT_EQ(WindowFrameRules::screenForFrame(QRect(5000, 0, 200, 100), screens), std::nullopt);
}

TEST(WindowFrameRules, DefaultFrameIsCentredAndCapped)
{
    // The margins are halved: (1440 - 1200) / 2 gives 120 and (900 - 800) / 2 gives 50.
    EXPECT_EQ(WindowFrameRules::defaultWindowFrame(QRect(0, 0, 1440, 900)), QRect(120, 50, 1200, 800));
    EXPECT_EQ(WindowFrameRules::defaultWindowFrame(QRect(0, 0, 1024, 700)), QRect(0, 0, 1024, 700));
    EXPECT_EQ(WindowFrameRules::defaultWindowFrame(std::nullopt), QRect(0, 0, 1200, 800));
}

TEST(WindowFrameRules, FrameStringsAndMinimumSize)
{
    const QRect frame(10, 20, 1200, 800);
    EXPECT_EQ(WindowFrameRules::parseFrameString(WindowFrameRules::frameString(frame)), frame);
    // The fraction 1.5 is rounded to 2, while a zero width makes the whole string count as
    // unreadable.
    EXPECT_EQ(WindowFrameRules::parseFrameString(QStringLiteral("{{1.5, 2}, {900, 700}}")), QRect(2, 2, 900, 700));
    EXPECT_EQ(WindowFrameRules::parseFrameString(QStringLiteral("{{0, 0}, {0, 700}}")), std::nullopt);
    EXPECT_EQ(WindowFrameRules::parseFrameString(QStringLiteral("not a rect")), std::nullopt);
    EXPECT_EQ(WindowFrameRules::constrainedSize(QSize(500, 900)), QSize(800, 900));
    EXPECT_EQ(WindowFrameRules::constrainedSize(QSize(1000, 100)), QSize(1000, 600));
}

} // namespace
