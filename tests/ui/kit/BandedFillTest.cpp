/*
 * Compares banded fills with ordinary QPainter output on the same gradient canvas. Rounded frames
 * are allowed a small difference per channel, because antialiased edges may round differently,
 * while plain rectangles must match exactly. Each painter is closed before its image is compared,
 * and the frame cases share one parameterised test body.
 */
#include "ui/kit/BandedFill.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

// A backing store's format, over a grey with a gradient so that every blend shows.
QImage canvas()
{
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(90 + x % 64, 120 + y % 48, 150));
    return image;
}

// Scans both images by a's size, so b must be at least as large. The point receives the first
// pixel with the largest difference and is left untouched when the images agree.
int largestChannelDifference(const QImage &a, const QImage &b, QPoint *where)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int difference = qMax(qMax(qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q))),
                                        qMax(qAbs(qBlue(p) - qBlue(q)), qAbs(qAlpha(p) - qAlpha(q))));
            if (difference > largest) {
                largest = difference;
                *where = QPoint(x, y);
            }
        }
    return largest;
}

struct FrameCase {
    const char *name;
    QRectF frame;
    qreal radius;
    QColor fill;
    QColor outline;
};

class BandedFillFrames : public testing::TestWithParam<FrameCase> { };

// The frame looks as the antialiased path stroked and filled gives it, to within rounding.
TEST_P(BandedFillFrames, MatchTheAntialiasedPath)
{
    const FrameCase &c = GetParam();
    QImage expected = canvas();
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(c.frame, c.radius, c.radius);
        // An invalid colour means no outline. The stroke goes down first, so the fill covers its
        // inner half and blends with it where translucent.
        if (c.outline.isValid()) {
            painter.setPen(QPen(c.outline, 1));
            painter.drawPath(path);
        }
        painter.fillPath(path, c.fill);
    }
    QImage banded = canvas();
    {
        QPainter painter(&banded);
        fillRoundedFrame(painter, c.frame, c.radius, c.fill, c.outline);
    }
    QPoint where;
    EXPECT_LE(largestChannelDifference(expected, banded, &where), 2) << "at " << where.x() << ", " << where.y();
}

// In the small case two radii of 10 exceed the width of 18. Each name becomes part of the test's
// name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Frames, BandedFillFrames,
    testing::Values(
        // The document panel: half-point insets, with and without its hairline.
        FrameCase{"panelWithShadow", QRectF(0.5, 0.5, 299, 219), 10, Qt::white, QColor(0, 0, 0, 26)},
        FrameCase{"panelDark", QRectF(0.5, 0.5, 299, 219), 10, QColor(0, 0, 0, 64), QColor()},
        // The window's background panel: whole points, a translucent fill.
        FrameCase{"backgroundPanel", QRectF(8, 8, 300, 220), 16, QColor(255, 255, 255, 220), QColor(0, 0, 0, 26)},
        FrameCase{"fractional", QRectF(3.25, 2.75, 200.5, 150.5), 10, QColor(20, 200, 90, 180), QColor(200, 0, 0, 120)},
        // Too small for straight parts: the path itself.
        FrameCase{"small", QRectF(4.5, 4.5, 18, 30), 10, Qt::white, QColor(0, 0, 0, 26)}),
    [](const testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

TEST(BandedFill, RectBandsGiveTheSamePixelsAsOneFill)
{
    for (const QColor &color : {QColor(255, 255, 255, 20), QColor(Qt::black), QColor(30, 60, 90, 128)}) {
        QImage whole = canvas(), banded = canvas();
        const QRect rect(7, 3, 201, 230);
        QPainter(&whole).fillRect(rect, color);
        {
            QPainter painter(&banded);
            fillRectInBands(painter, rect, color);
        }
        // Translucent colours would blend twice wherever two bands overlapped, and a gap would
        // show the canvas, so equality also means that the bands meet exactly.
        EXPECT_EQ(whole, banded) << color.name(QColor::HexArgb).toStdString();
    }
}

} // namespace
