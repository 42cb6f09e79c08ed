#pragma once

#include <QRectF>

#include <cstddef>
#include <functional>

class QPainter;

// Marks of many series drawn in groups of series at once: the first group on the painter, each
// further group on the thread pool into a transparent picture of its own, blended over the frame
// in order. Drawing the picture of later series over the earlier ones gives the picture of drawing
// them there, so the frame looks as if drawn in one pass. A painter that scales, or too few marks
// for a picture's fill and blend to pay, keeps to one pass.
namespace ChartMarkGroups {

// Draws series [first, last) on the painter, in order.
using PaintSeries = std::function<void(QPainter *painter, std::size_t first, std::size_t last)>;

// Paints all the series, clipped to clip (in the painter's coordinates); each group takes
// marksPerGroup of the marks at the least.
void paint(QPainter *painter, const QRectF &clip, std::size_t seriesCount, std::size_t marks, std::size_t marksPerGroup,
           const PaintSeries &paintSeries);

} // namespace ChartMarkGroups
