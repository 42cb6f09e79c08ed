/*
 * Turns a foreign-key edge into drawn lines in two stages. resolve finds the two column rows and
 * picks the sides where the route leaves and enters the cards; its ResolvedEdge is then the sole
 * geometry that path, bounds, distanceToRoute and stroke work from. stroke flattens the path into
 * dashes, keeps those that are in view and not hidden under a card, and puts the end marker on
 * top. Nothing is stored between calls, so a moved card needs a new resolve.
 */
#include "ui/canvas/ERDEdgeRenderer.h"

#include "model/TextEquality.h"
#include "ui/canvas/ERDTableCard.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Finds the row by column name; if two columns match, the first one wins.
std::optional<qsizetype> rowOf(const CanvasNode &node, const QString &port)
{
    const ERDTableData *table = node.kind.erdTableData();
    if (!table)
        return std::nullopt;
    for (qsizetype i = 0; i < table->columns.size(); ++i)
        if (canonicallyEqual(table->columns[i].name, port))
            return i;
    return std::nullopt;
}

// Projects p onto the segment and clamps the foot to its ends. From (0,0) to (10,0), the point
// (5,3) gives t 0.5 and distance 3, while (13,4) gives t 1.2, clamped to 1, and distance 5.
double distanceToSegment(const CanvasPoint &p, const CanvasPoint &a, const CanvasPoint &b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    // A segment this short counts as a point, which also keeps the division below away from zero.
    if (lengthSquared < 0.001)
        return std::hypot(p.x - a.x, p.y - a.y);
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

QPointF qt(const CanvasPoint &point)
{
    return {point.x, point.y};
}

// The part t0..t1 of the segment from a to b that lies inside the rectangle (Liang-Barsky).
std::optional<std::pair<double, double>> partInside(const QPointF &a, const QPointF &b, const QRectF &rect)
{
    // Each side of the rectangle cuts the segment at t = q / p; entering sides raise t0 and
    // leaving sides lower t1. For a segment from x 0 to 100 and a rectangle spanning x 20 to 60
    // round it, the result is 0.2 to 0.6.
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            // The segment runs parallel to this side: it is either wholly beyond it or not limited
            // by it. Lying exactly on the side counts as inside.
            if (q[k] < 0)
                return std::nullopt;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return std::nullopt;
    return std::pair{t0, t1};
}

} // namespace

std::optional<ERDEdgeRenderer::ResolvedEdge> ERDEdgeRenderer::resolve(const CanvasEdge &edge, const NodeLookup &nodes)
{
    const CanvasNode *source = nodes.value(edge.sourceNodeId);
    const CanvasNode *target = nodes.value(edge.targetNodeId);
    if (!source || !target)
        return std::nullopt;
    const std::optional<qsizetype> sourceRow = rowOf(*source, edge.sourcePort);
    const std::optional<qsizetype> targetRow = rowOf(*target, edge.targetPort);
    if (!sourceRow || !targetRow)
        return std::nullopt;

    const double sourceMinX = source->position.x;
    const double sourceMaxX = source->position.x + source->size.width;
    const double targetMinX = target->position.x;
    const double targetMaxX = target->position.x + target->size.width;
    // A gap is negative where the cards overlap horizontally, so with cards of positive width at
    // most one of the two can reach the threshold.
    const double gapRight = targetMinX - sourceMaxX;
    const double gapLeft = sourceMinX - targetMaxX;

    ResolvedEdge resolved;
    resolved.edgeId = edge.id;
    resolved.startPoint.y = ERDTableCard::rowCentreY(*source, *sourceRow);
    resolved.endPoint.y = ERDTableCard::rowCentreY(*target, *targetRow);
    // For a source spanning x 0 to 200 and a target spanning 260 to 460 the gap is 60, and the
    // vertical segment stands at 230 plus the edge's own offset.
    if (gapRight >= sideThreshold) {
        resolved.startPoint.x = sourceMaxX;
        resolved.endPoint.x = targetMinX;
        resolved.midX = (resolved.startPoint.x + resolved.endPoint.x) / 2 + edge.midXOffset;
    } else if (gapLeft >= sideThreshold) {
        resolved.startPoint.x = sourceMinX;
        resolved.endPoint.x = targetMaxX;
        resolved.midX = (resolved.startPoint.x + resolved.endPoint.x) / 2 + edge.midXOffset;
    } else {
        // Overlapping or close cards, and a table referencing itself: a loop past the right sides.
        resolved.startPoint.x = sourceMaxX;
        resolved.endPoint.x = targetMaxX;
        // The right edge reaching further decides: cards ending at 200 and 300 put the vertical
        // segment at 330 before the offset, clear of both.
        resolved.midX = std::max(sourceMaxX, targetMaxX) + sideThreshold + edge.midXOffset;
    }
    return resolved;
}

QPainterPath ERDEdgeRenderer::path(const ResolvedEdge &edge)
{
    const CanvasPoint &start = edge.startPoint;
    const CanvasPoint &end = edge.endPoint;
    const double dy = std::abs(end.y - start.y);
    QPainterPath route(qt(start));
    // Nearly level rows are joined directly and midX plays no part in the drawing.
    if (dy < 2) {
        route.lineTo(qt(end));
        return route;
    }
    const QPointF firstCorner(edge.midX, start.y);
    const QPointF secondCorner(edge.midX, end.y);
    // Two corners of radius 8 need 16 units of vertical leg, and the first one needs room on the
    // leg before it; with less, the corners stay square.
    if (dy < 16 || std::abs(edge.midX - start.x) < 16) {
        route.lineTo(firstCorner);
        route.lineTo(secondCorner);
        route.lineTo(qt(end));
        return route;
    }
    // Corners of radius 8 tangent to both legs; the legs are axis-parallel, so each arc is a
    // quarter circle set in from its corner.
    constexpr double radius = 8;
    const double towardMid = edge.midX > start.x ? 1 : -1;
    const double vertical = end.y > start.y ? 1 : -1;
    // Zero means that the end lies on the vertical segment itself, so there is no third leg and no
    // second corner to round.
    const double towardEnd = end.x > edge.midX ? 1 : (end.x < edge.midX ? -1 : 0);
    // From (0,0) to (100,50) with midX 50, the route runs to (42,0), curves to (50,8), runs to
    // (50,42), curves to (58,50) and ends at (100,50).
    route.lineTo(firstCorner.x() - towardMid * radius, start.y);
    route.quadTo(firstCorner, QPointF(edge.midX, start.y + vertical * radius));
    if (towardEnd == 0) {
        route.lineTo(qt(end));
        return route;
    }
    route.lineTo(edge.midX, end.y - vertical * radius);
    route.quadTo(secondCorner, QPointF(edge.midX + towardEnd * radius, end.y));
    route.lineTo(qt(end));
    return route;
}

QRectF ERDEdgeRenderer::bounds(const ResolvedEdge &edge)
{
    // midX has to take part because a loop's vertical segment lies beyond both end points. The
    // smaller y, called bottom here, becomes the QRectF's top, which keeps the rectangle valid.
    const double left = std::min({edge.startPoint.x, edge.endPoint.x, edge.midX});
    const double right = std::max({edge.startPoint.x, edge.endPoint.x, edge.midX});
    const double bottom = std::min(edge.startPoint.y, edge.endPoint.y);
    const double top = std::max(edge.startPoint.y, edge.endPoint.y);
    // The end marker reaches 4.5 out and its outline 0.75 more; the widest stroke is 2.
    constexpr double margin = 6;
    return QRectF(QPointF(left - margin, bottom - margin), QPointF(right + margin, top + margin));
}

// Takes the nearest of the three legs. When both rows share one height the vertical leg shrinks to
// a point, which distanceToSegment handles.
double ERDEdgeRenderer::distanceToRoute(const ResolvedEdge &edge, const CanvasPoint &point)
{
    const CanvasPoint &start = edge.startPoint;
    const CanvasPoint &end = edge.endPoint;
    const CanvasPoint firstCorner{edge.midX, start.y};
    const CanvasPoint lower{edge.midX, std::min(start.y, end.y)};
    const CanvasPoint upper{edge.midX, std::max(start.y, end.y)};
    const CanvasPoint secondCorner{edge.midX, end.y};
    return std::min({distanceToSegment(point, start, firstCorner), distanceToSegment(point, lower, upper),
                     distanceToSegment(point, secondCorner, end)});
}

QList<QLineF> ERDEdgeRenderer::dashes(const QPainterPath &route, double phase, const QRectF &visible,
                                      const QList<QRectF> &covered)
{
    constexpr double period = dashLength + gapLength;
    QList<QLineF> lines;
    const QList<QPolygonF> polygons = route.toSubpathPolygons();
    if (polygons.isEmpty())
        return lines;
    // Curves have been flattened into short segments by now. Only the first subpath is read, and
    // path builds just one.
    const QPolygonF &points = polygons.first();
    // Where the current segment starts, in pattern units.
    double along = std::fmod(std::fmod(phase, period) + period, period);
    std::vector<std::pair<double, double>> hidden; // of the current segment, in length units, merged
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1];
        const QPointF b = points[i];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (length <= 0)
            continue;
        if (const std::optional<std::pair<double, double>> inView = partInside(a, b, visible)) {
            const double from = inView->first * length;
            const double to = inView->second * length;
            hidden.clear();
            // An axis-parallel segment gives a rectangle without width or height, which
            // QRectF::intersects takes as touching nothing; the margin of 1 below gives it an
            // area.
            const QRectF reach = QRectF(a, b).normalized();
            for (const QRectF &cover : covered)
                if (cover.intersects(reach.adjusted(-1, -1, 1, 1)))
                    if (const std::optional<std::pair<double, double>> part = partInside(a, b, cover))
                        hidden.emplace_back(part->first * length, part->second * length);
            // The scan below relies on the parts being ordered by where they start.
            std::sort(hidden.begin(), hidden.end());
            size_t next = 0;
            // The start of the pattern period at or before from.
            for (double dash = from - std::fmod(along + from, period); dash < to; dash += period) {
                const double on = std::max(dash, from);
                const double off = std::min(dash + dashLength, to);
                if (off <= on)
                    continue;
                while (next < hidden.size() && hidden[next].second < off && hidden[next].first <= on)
                    ++next; // ends before this dash does: no later dash lies within it either
                // One cover has to hold the dash from on to off. A dash that only two adjoining
                // covers hide together is kept.
                bool isHidden = false;
                for (size_t h = next; h < hidden.size() && hidden[h].first <= on && !isHidden; ++h)
                    isHidden = hidden[h].second >= off;
                if (!isHidden)
                    lines.append(QLineF(a + (b - a) * (on / length), a + (b - a) * (off / length)));
            }
        }
        // Segments out of view advance the pattern too, so the dashes do not shift as the view
        // scrolls.
        along += length;
    }
    return lines;
}

void ERDEdgeRenderer::stroke(QPainter &painter, const ResolvedEdge &edge, const StrokeState &state,
                             const QRectF &visible, const QList<QRectF> &covered)
{
    const QColor accent = SystemColors::color(NamedTint::erdAccent, state.isDark);
    QColor colour = SystemColors::color(NamedTint::erdEdge, state.isDark);
    double width = 1.25;
    // Selection wins over attachment for colour and width, yet an edge that is both still uses the
    // dash phase below.
    if (state.isSelected) {
        colour = accent;
        width = 2;
    } else if (state.isAttached) {
        colour = SystemColors::withOpacity(accent, 0.7);
        width = 1.5;
    }
    // The dashes are cut here rather than by the pen, so a route reaching far outside the view
    // costs only its visible part, and drawn as plain lines with flat ends, which Qt strokes many
    // times faster than one dashed path.
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    // A dash wholly inside a covered rectangle drawn in by half the stroke and two pixels of
    // antialiasing leaves no pixel of its own (a logical pixel is at least one device pixel).
    const double pixel = 1 / std::sqrt(std::abs(painter.worldTransform().determinant()));
    const double inset = width / 2 + 2 * pixel;
    QList<QRectF> coveringEdge;
    const QRectF reach = bounds(edge);
    for (const QRectF &cover : covered)
        if (const QRectF inner = cover.adjusted(inset, inset, -inset, -inset); inner.isValid() && inner.intersects(reach))
            coveringEdge.append(inner);
    // The view is widened by the stroke width so that a dash just outside it, whose edge reaches
    // in, is still drawn.
    painter.drawLines(dashes(path(edge), state.isAttached ? state.dashPhase : 0,
                             visible.adjusted(-width, -width, width, width), coveringEdge));

    // Drawn after the dashes, so the marker covers the last 4.5 units of the line.
    const QRectF marker(edge.endPoint.x - 4.5, edge.endPoint.y - 4.5, 9, 9);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(state.isSelected || state.isAttached ? accent
                                                          : SystemColors::color(NamedTint::erdEndMarker, state.isDark));
    painter.drawEllipse(marker);
}
