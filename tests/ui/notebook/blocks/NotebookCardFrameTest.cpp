#include "ui/notebook/blocks/NotebookCardFrame.h"

#include "ui/kit/SystemColors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The card over the window's colour at a place and scale, by the kept pieces or as one shape.
QImage card(QSize size, bool dark, qreal scale, QPointF at, bool whole)
{
    QImage image(QSize(size.width() + 12, size.height() + 12) * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(SystemColors::color(SystemColor::windowBackground, dark));
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.translate(at);
    NotebookCardFrame frame;
    if (whole)
        NotebookCardFrame::paintWhole(painter, size, dark);
    else
        frame.paint(painter, size, dark);
    return image;
}

int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// The pieces give the pixels of the whole antialiased card: the smallest card with a straight cut,
// tall and wide ones, at whole and fractional places, at one and two device pixels a point. The
// border over the edge of the fill is blended twice either way, and laying the two over a clear
// picture first rounds them a shade or two apart.
TEST(NotebookCardFrame, PiecesPaintTheWholeCard)
{
    const struct {
        QSize size;
        qreal scale;
        QPointF at;
    } cases[] = {
        {{23, 23}, 1, {0, 0}},   {{24, 61}, 1, {5, 3}},     {{700, 380}, 1, {2, 4}},
        {{300, 120}, 2, {1, 6}}, {{120, 300}, 1, {2.5, 3}}, {{10, 10}, 1, {1, 1}},
    };
    for (const bool dark : {false, true})
        for (const auto &c : cases) {
            const QImage pieces = card(c.size, dark, c.scale, c.at, false);
            const QImage whole = card(c.size, dark, c.scale, c.at, true);
            EXPECT_LE(largestDifference(pieces, whole), 2)
                << c.size.width() << " x " << c.size.height() << " at scale " << c.scale << (dark ? ", dark" : "");
            // The card shows: its inside differs from the window around it.
            const QPoint inside = ((c.at + QPointF(c.size.width() / 2.0, c.size.height() / 2.0)) * c.scale).toPoint();
            EXPECT_NE(pieces.pixel(inside), pieces.pixel(0, 0));
        }
}

} // namespace
