#include "ui/kit/BandedFill.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Under the engine's threshold of 96 spans per blend.
constexpr int bandRows = 64;

QColor withCoverage(const QColor &color, qreal coverage)
{
    QColor covered = color;
    covered.setAlphaF(color.alphaF() * coverage);
    return covered;
}

qreal overlap(qreal from, qreal to, qreal start, qreal end)
{
    return qMax<qreal>(0, qMin(to, end) - qMax(from, start));
}

// How much of pixel p (along one axis) the outline and the fill of a frame from start to end cover.
struct Coverage {
    qreal outline = 0;
    qreal fill = 0;
    bool operator==(const Coverage &) const = default;
};

Coverage coverageOf(int p, qreal start, qreal end)
{
    return {qMin<qreal>(1, overlap(p, p + 1, start - 0.5, start + 0.5) + overlap(p, p + 1, end - 0.5, end + 0.5)),
            overlap(p, p + 1, start, end)};
}

void paintCoverage(QPainter &painter, const QRect &rect, const Coverage &coverage, const QColor &fill,
                   const QColor &outline)
{
    if (outline.isValid() && coverage.outline > 0)
        fillRectInBands(painter, rect, withCoverage(outline, coverage.outline));
    if (coverage.fill > 0)
        fillRectInBands(painter, rect, withCoverage(fill, coverage.fill));
}

void strokeAndFill(QPainter &painter, const QPainterPath &path, const QColor &fill, const QColor &outline)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (outline.isValid()) {
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.fillPath(path, fill);
}

} // namespace

void fillRectInBands(QPainter &painter, const QRect &rect, const QColor &color)
{
    for (int top = rect.top(); top <= rect.bottom(); top += bandRows)
        painter.fillRect(QRect(rect.left(), top, rect.width(), qMin(bandRows, rect.bottom() - top + 1)), color);
}

void fillRoundedFrame(QPainter &painter, const QRectF &frame, qreal radius, const QColor &fill, const QColor &outline)
{
    const qreal left = frame.left(), right = frame.left() + frame.width();
    const qreal top = frame.top(), bottom = frame.top() + frame.height();
    // Pixels touched at all, and where the straight parts between the corners begin and end.
    const int firstColumn = int(std::floor(left - 0.5)), endColumn = int(std::ceil(right + 0.5));
    const int firstRow = int(std::floor(top - 0.5)), endRow = int(std::ceil(bottom + 0.5));
    const int straightLeft = int(std::ceil(left + radius)), straightRight = int(std::floor(right - radius));
    const int straightTop = int(std::ceil(top + radius)), straightBottom = int(std::floor(bottom - radius));
    painter.save();
    QPainterPath whole;
    whole.addRoundedRect(frame, radius, radius);
    if (straightLeft >= straightRight || straightTop >= straightBottom) {
        strokeAndFill(painter, whole, fill, outline);
        painter.restore();
        return;
    }
    // Each corner from a small frame of the same corner, rasterized inside its square only.
    const qreal side = 2 * radius + 4;
    const struct {
        QRect square;
        QPointF origin;
    } corners[] = {
        {QRect(QPoint(firstColumn, firstRow), QPoint(straightLeft - 1, straightTop - 1)), {left, top}},
        {QRect(QPoint(straightRight, firstRow), QPoint(endColumn - 1, straightTop - 1)), {right - side, top}},
        {QRect(QPoint(firstColumn, straightBottom), QPoint(straightLeft - 1, endRow - 1)), {left, bottom - side}},
        {QRect(QPoint(straightRight, straightBottom), QPoint(endColumn - 1, endRow - 1)), {right - side, bottom - side}},
    };
    for (const auto &corner : corners) {
        painter.save();
        painter.setClipRect(corner.square, Qt::IntersectClip);
        QPainterPath piece;
        piece.addRoundedRect(QRectF(corner.origin, QSizeF(side, side)), radius, radius);
        strokeAndFill(painter, piece, fill, outline);
        painter.restore();
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Between the top corners and between the bottom ones, each row as its coverage gives it.
    for (int row = firstRow; row < endRow; ++row) {
        if (row == straightTop)
            row = straightBottom;
        paintCoverage(painter, QRect(straightLeft, row, straightRight - straightLeft, 1), coverageOf(row, top, bottom),
                      fill, outline);
    }
    // Between the corners on the left and right, runs of columns that share a coverage.
    for (int column = firstColumn; column < endColumn;) {
        const Coverage coverage = coverageOf(column, left, right);
        int end = column + 1;
        while (end < endColumn && coverageOf(end, left, right) == coverage)
            ++end;
        paintCoverage(painter, QRect(column, straightTop, end - column, straightBottom - straightTop), coverage, fill,
                      outline);
        column = end;
    }
    painter.restore();
}
