/*
 * Paints row backgrounds onto small grey images and compares single pixels with the colour that
 * blending by hand gives. Grid rows are checked at one pixel in the body and one in the last line,
 * which tells a stripe from a selection tint. The list highlight is checked for its rectangle, its
 * colour and its rounded corner.
 */
#include "ui/kit/RowBackground.h"
#include "ui/kit/SystemColors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr QRgb base = qRgb(100, 100, 100);

// A 40 x 10 row painted over a plain grey.
QImage painted(const RowBackground &row, bool dark, bool stripes)
{
    QImage image(40, 10, QImage::Format_ARGB32);
    image.fill(base);
    QPainter painter(&image);
    row.paintGridRow(painter, QRectF(0, 0, 40, 10), dark, stripes);
    return image;
}

// The colour a translucent fill should leave on the grey: each channel is fill * a + under * (1 -
// a). Black at 0.08 gives 100 * 0.92 = 92.
QColor over(const QColor &fill)
{
    const QColor under = QColor::fromRgb(base);
    const qreal a = fill.alphaF();
    return QColor::fromRgbF(float(fill.redF() * a + under.redF() * (1 - a)),
                            float(fill.greenF() * a + under.greenF() * (1 - a)),
                            float(fill.blueF() * a + under.blueF() * (1 - a)));
}

// Allows one step per channel, since the painter's 8-bit blending can round differently from the
// floating-point sum in over(). Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 && std::abs(a.blue() - b.blue()) <= 1;
}

TEST(RowBackground, GridRowsStripeOddRowsAndTintTheSelectionAboveTheirLastPoint)
{
    // The selection tint has the same 0.08 opacity in both modes but starts from a different
    // colour: the control colour in dark mode, the accent in light.
    const auto selection = [](bool dark) {
        return SystemColors::withOpacity(
            SystemColors::color(dark ? SystemColor::control : SystemColor::controlAccent, dark), 0.08);
    };
    const struct {
        // Counted from zero, so row 0 stays plain and row 1 takes the stripe. When row 1 is also
        // selected, the tint replaces the stripe, and its last line shows neither.
        int row;
        bool selected;
        bool dark;
        bool stripes;
        QColor body; // invalid: untouched
        QColor bottom;
    } cases[] = {
        {0, false, false, true, QColor(), QColor()},
        {1, false, false, true, SystemColors::color(NamedTint::alternatingRowTint, false),
         SystemColors::color(NamedTint::alternatingRowTint, false)},
        {1, false, true, true, SystemColors::color(NamedTint::alternatingRowTint, true),
         SystemColors::color(NamedTint::alternatingRowTint, true)},
        {1, false, false, false, QColor(), QColor()},
        {1, true, false, true, selection(false), QColor()},
        {2, true, true, false, selection(true), QColor()},
    };
    for (const auto &c : cases) {
        const QImage image = painted(RowBackground{c.row, c.selected}, c.dark, c.stripes);
        const QColor body = image.pixelColor(20, 4);
        // The image is 10 high, so y = 9 is its last line. A stripe reaches it, while a selection
        // stops one short and leaves it grey.
        const QColor bottom = image.pixelColor(20, 9);
        const QColor expectedBody = c.body.isValid() ? over(c.body) : QColor::fromRgb(base);
        const QColor expectedBottom = c.bottom.isValid() ? over(c.bottom) : QColor::fromRgb(base);
        EXPECT_TRUE(near(body, expectedBody)) << c.row << c.selected << c.dark << c.stripes << " "
                                              << body.name().toStdString() << " != " << expectedBody.name().toStdString();
        EXPECT_TRUE(near(bottom, expectedBottom)) << c.row << c.selected << c.dark << c.stripes << " bottom";
    }
}

TEST(RowBackground, ListHighlightIsInsetAndRounded)
{
    const QRect row(0, 0, 100, 30);
    // Two points go from the left and right and one from the top and bottom: 100 - 4 = 96 and 30 -
    // 2 = 28.
    EXPECT_EQ(RowBackground::listHighlightRect(row), QRect(2, 1, 96, 28));
    QImage image(100, 30, QImage::Format_ARGB32);
    image.fill(base);
    QPainter painter(&image);
    RowBackground::paintListHighlight(painter, row, false);
    painter.end();
    const QColor plate = over(SystemColors::withOpacity(SystemColors::color(SystemColor::separator, false), 0.5));
    EXPECT_TRUE(near(image.pixelColor(50, 15), plate));
    EXPECT_EQ(image.pixel(1, 15), base) << "inset from the edge";
    // The highlight starts at (2, 1), so (3, 2) lies inside its rectangle. Square corners would
    // have painted it.
    EXPECT_EQ(image.pixel(3, 2), base) << "the corner is rounded";
}

} // namespace
