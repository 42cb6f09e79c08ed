/*
 * Paints a label with a hover background over a grey parent and compares the sampled pixel with a
 * blend worked out in the test. The light or dark fill comes from an environment-scoped appearance
 * attached to the parent.
 */
#include "ui/kit/HoverBackground.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The colour a hovered label leaves over a grey parent (away from its text), in the parent's environment.
QColor paintedOverGrey(bool dark, bool hovered, bool hoveredBefore)
{
    // Built before the widgets, so the centre, service and environment outlive them.
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::environment, notifications};
    appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
    InterfaceEnvironment environment;
    environment.appearance = &appearance;

    QWidget parent;
    parent.resize(40, 40);
    QPalette grey = parent.palette();
    grey.setColor(QPalette::Window, QColor(100, 100, 100));
    parent.setPalette(grey);
    parent.setAutoFillBackground(true);
    environment.attach(&parent);
    auto *view = new QLabel(QStringLiteral("x"), &parent);
    view->setGeometry(0, 0, 40, 40);
    // A prior hover gives the next call something to clear.
    if (hoveredBefore)
        applyHoverBackground(*view, true);
    applyHoverBackground(*view, hovered);
    const QImage image = parent.grab().toImage();
    // Rounded corners keep the fill off the very corner.
    applyHoverBackground(*view, hovered, 12);
    const QImage rounded = parent.grab().toImage();
    // The rounded fill must miss the corner and leave the centre unchanged; without hover both are
    // grey.
    EXPECT_EQ(rounded.pixelColor(0, 0), QColor(100, 100, 100));
    EXPECT_EQ(rounded.pixelColor(20, 20), image.pixelColor(20, 20));
    return image.pixelColor(20, 20);
}

TEST(HoverBackground, FillsByTheEnvironmentsAppearanceAndClearsWhenThePointerLeaves)
{
    // Adds 0.5 so that the cast rounds to nearest: black at 0.04 gives 96 + 0.5, cut to 96, and
    // white at 0.06 gives 15.3 + 94 + 0.5, cut to 109.
    const auto blend = [](int over, double opacity) { return int(over * opacity + 100 * (1 - opacity) + 0.5); };
    const struct {
        bool dark;
        bool hovered;
        bool hoveredBefore;
        int expected;
    } cases[] = {
        {false, true, false, blend(0, 0.04)},
        {true, true, false, blend(255, 0.06)},
        {false, false, true, 100},
        {true, false, true, 100},
        {true, false, false, 100},
    };
    for (const auto &c : cases) {
        const QColor colour = paintedOverGrey(c.dark, c.hovered, c.hoveredBefore);
        EXPECT_NEAR(colour.red(), c.expected, 1) << c.dark << c.hovered << c.hoveredBefore;
        EXPECT_NEAR(colour.blue(), c.expected, 1) << c.dark << c.hovered << c.hoveredBefore;
    }
}

} // namespace
