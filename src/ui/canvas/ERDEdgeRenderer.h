#pragma once

#include "model/canvas/CanvasDocument.h"

#include <QHash>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QUuid>

#include <optional>

class QPainter;

// Where a foreign-key edge leaves and enters its cards and how its orthogonal route is drawn.
// Canvas coordinates, y up.
class ERDEdgeRenderer {
public:
    using NodeLookup = QHash<QUuid, const CanvasNode *>;

    struct ResolvedEdge {
        QUuid edgeId;
        CanvasPoint startPoint; // on the source column's row
        CanvasPoint endPoint;   // on the target column's row
        double midX = 0;        // the x of the vertical segment
        bool operator==(const ResolvedEdge &) const = default;
    };

    struct StrokeState {
        bool isSelected = false;
        bool isAttached = false; // a card at either end is selected
        bool isDark = false;
        double dashPhase = 0;
    };

    // Cards closer than this horizontally route the edge round their right sides.
    static constexpr double sideThreshold = 30;

    // Nothing when a card is missing or a port names no column of its card.
    static std::optional<ResolvedEdge> resolve(const CanvasEdge &edge, const NodeLookup &nodes);
    // The drawn route: a straight line for rows at nearly one height, else the elbow through
    // midX, with rounded corners where there is room for them.
    static QPainterPath path(const ResolvedEdge &edge);
    // Everything the stroke and its end marker can touch.
    static QRectF bounds(const ResolvedEdge &edge);
    // The dashes (6 on, 4 off, shifted by the phase) of a route that lie within the visible
    // rectangle, as lines to stroke with a solid pen; parts of the route outside it cost no
    // dashes. A dash round a corner is one line on each side of it. A dash lying wholly inside
    // one of the covered rectangles (what is drawn opaquely over the edges later) is left out.
    static QList<QLineF> dashes(const QPainterPath &route, double phase, const QRectF &visible,
                                const QList<QRectF> &covered = {});
    static constexpr double dashLength = 6;
    static constexpr double gapLength = 4;
    // The distance from a canvas point to the elbow through midX, which hit tests use whatever
    // the drawn route looks like.
    static double distanceToRoute(const ResolvedEdge &edge, const CanvasPoint &point);
    // Strokes the route and its end marker; visible is the canvas rectangle in view, covered the
    // rectangles painted opaquely over the edges later (dashes that could show past their borders
    // are kept).
    static void stroke(QPainter &painter, const ResolvedEdge &edge, const StrokeState &state, const QRectF &visible,
                       const QList<QRectF> &covered = {});
};
