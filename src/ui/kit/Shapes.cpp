/*
 * Builds outlines clockwise on screen from straight lines and quarter arcs, where a corner with
 * radius 0 stays square.
 */
#include "ui/kit/Shapes.h"

#include <QtMath>

namespace {

// A quarter arc from one angle to a larger one (radians, y downwards, so increasing angles turn
// clockwise on screen). Qt measures angles the other way round, in degrees.
void addArc(QPainterPath &path, QPointF center, qreal radius, qreal from, qreal to)
{
    // With radius 0 the centre is the corner itself, so a line to it makes the square corner.
    if (radius <= 0) {
        path.lineTo(center);
        return;
    }
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    // Both signs are flipped for Qt: pi to 3 * pi / 2 becomes a start of -180 and a sweep of -90
    // degrees, which is clockwise on screen.
    path.arcTo(box, -qRadiansToDegrees(from), -qRadiansToDegrees(to - from));
}

constexpr qreal pi = M_PI;

} // namespace

QPainterPath RoundedCorners::path(const QSizeF &size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath path;
    path.moveTo(0, tl);
    addArc(path, {tl, tl}, tl, pi, 3 * pi / 2);
    path.lineTo(w - tr, 0);
    addArc(path, {w - tr, tr}, tr, 3 * pi / 2, 2 * pi);
    path.lineTo(w, h - br);
    if (br > 0)
        addArc(path, {w - br, h - br}, br, 0, pi / 2);
    else
        path.lineTo(w, h);
    path.lineTo(bl, h);
    if (bl > 0)
        addArc(path, {bl, h - bl}, bl, pi / 2, pi);
    else
        path.lineTo(0, h);
    path.closeSubpath();
    return path;
}

QPainterPath RoundedCornersTop::path(const QSizeF &size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath path;
    path.moveTo(0, h);
    if (tl > 0) {
        path.lineTo(0, tl);
        addArc(path, {tl, tl}, tl, pi, 3 * pi / 2);
    } else {
        path.lineTo(0, 0);
    }
    path.lineTo(w - tr, 0);
    if (tr > 0)
        addArc(path, {w - tr, tr}, tr, 3 * pi / 2, 2 * pi);
    else
        path.lineTo(w, 0);
    // The outline ends here without closing. At 100 by 40 with br 8, the arc runs from (100, 32)
    // to (92, 40), and a fill joins that point to (0, 40).
    if (br > 0) {
        path.lineTo(w, h - br);
        addArc(path, {w - br, h - br}, br, 0, pi / 2);
        path.lineTo(w - br, h);
    } else {
        path.lineTo(w, h);
    }
    return path;
}
