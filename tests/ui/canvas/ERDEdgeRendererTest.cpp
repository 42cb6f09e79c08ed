/*
 * Checks how an edge between two table cards is placed, drawn, hit and dashed, against coordinates
 * worked out by hand from the card sizes. Resolving turns an edge and a node lookup into two end
 * points and a middle x; the route, distance and bounds tests start from hand-built resolved
 * edges, so a failure there does not come from resolving. Card y grows upwards, which is why row
 * centres are counted down from a card's top.
 */
#include "ui/canvas/CanvasTestSupport.h"

#include "ui/canvas/ERDEdgeRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The lookup holds the addresses of the list's own elements, so the list must outlive it and must
// not grow or be reassigned while the lookup is in use.
ERDEdgeRenderer::NodeLookup lookupOf(const QList<CanvasNode> &nodes)
{
    ERDEdgeRenderer::NodeLookup lookup;
    for (const CanvasNode &node : nodes)
        lookup.insert(node.id, &node);
    return lookup;
}

TEST(ERDEdgeRenderer, ChoosesTheSidesByTheGapBetweenTheCards)
{
    // Source at x 0..280, four columns; its row 1 (orders.user_id) centres at maxY - 48 - 28 - 14.
    struct Case {
        const char *what;
        double targetX;
        double midXOffset;
        double startX, endX, midX;
    };
    // A gap of 30 is just enough to join facing sides: 310 - 280 = 30, with the middle halfway at
    // 295. At 309 the gap is 29, so both right sides are used and the middle goes 30 past the
    // further one: 309 + 280 + 30 = 619. The offset is added last, as in (280 + 600) / 2 + 12 =
    // 452.
    const Case cases[] = {
        {"target 30 to the right", 310, 0, 280, 310, 295},
        {"target far right, shifted", 600, 12, 280, 600, 452},
        {"target 30 to the left", -310, 0, 0, -30, -15},
        {"target 29 to the right: both right sides", 309, 0, 280, 589, 619},
        {"overlapping cards", 100, -5, 280, 380, 405},
    };
    for (const Case &c : cases) {
        QList<CanvasNode> nodes{tableNode("orders", {0, 0}, {"id", "user_id", "total"}),
                                tableNode("users", {c.targetX, 200}, {"id", "name"})};
        const CanvasEdge edge = foreignKey(nodes[0], "user_id", nodes[1], "id", c.midXOffset);
        const auto resolved = ERDEdgeRenderer::resolve(edge, lookupOf(nodes));
        ASSERT_TRUE(resolved) << c.what;
        EXPECT_EQ(resolved->edgeId, edge.id);
        EXPECT_DOUBLE_EQ(resolved->startPoint.x, c.startX) << c.what;
        EXPECT_DOUBLE_EQ(resolved->endPoint.x, c.endX) << c.what;
        EXPECT_DOUBLE_EQ(resolved->midX, c.midX) << c.what;
        // orders is 48 + 3 x 28 + 8 = 140 high; users 112 high at y 200.
        EXPECT_DOUBLE_EQ(resolved->startPoint.y, 140 - 48 - 28 - 14) << c.what;
        // The target column is row 0, so no row height comes off: 312 - 48 - 14 = 250.
        EXPECT_DOUBLE_EQ(resolved->endPoint.y, 200 + 112 - 48 - 14) << c.what;
    }
}

TEST(ERDEdgeRenderer, ASelfReferenceLoopsPastTheRightSide)
{
    // The right side is at 50 + 280 = 330 and the loop reaches 30 beyond it. In a card 112 high,
    // row 1 centres at 22 and row 0 at 50.
    QList<CanvasNode> nodes{tableNode("staff", {50, 0}, {"id", "manager_id"})};
    const auto resolved = ERDEdgeRenderer::resolve(foreignKey(nodes[0], "manager_id", nodes[0], "id"), lookupOf(nodes));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->startPoint, (CanvasPoint{330, 112 - 48 - 28 - 14}));
    EXPECT_EQ(resolved->endPoint, (CanvasPoint{330, 112 - 48 - 14}));
    EXPECT_DOUBLE_EQ(resolved->midX, 360);
}

TEST(ERDEdgeRenderer, AnEdgeItCannotPlaceIsNotResolved)
{
    QList<CanvasNode> nodes{tableNode("orders", {0, 0}, {"id", "user_id"}), tableNode("users", {400, 0}, {"id"}),
                            tableNode("empty", {800, 0}, {})};
    // Nothing shares the list, so the non-const nodes[...] calls below do not detach it and the
    // stored addresses stay valid.
    const ERDEdgeRenderer::NodeLookup lookup = lookupOf(nodes);
    CanvasEdge missingNode = foreignKey(nodes[0], "user_id", nodes[1], "id");
    missingNode.targetNodeId = QUuid::createUuid();
    // In order: a node id the lookup lacks, an unknown source column, a target column differing in
    // case, and a target table without columns.
    const CanvasEdge cases[] = {
        missingNode,
        foreignKey(nodes[0], "buyer_id", nodes[1], "id"),
        foreignKey(nodes[0], "user_id", nodes[1], "ID"), // names compare case-sensitively
        foreignKey(nodes[0], "user_id", nodes[2], "id"),
    };
    for (const CanvasEdge &edge : cases)
        EXPECT_FALSE(ERDEdgeRenderer::resolve(edge, lookup)) << edge.sourcePort.toStdString() << " " << edge.targetPort.toStdString();
    EXPECT_FALSE(ERDEdgeRenderer::resolve(foreignKey(nodes[0], "user_id", nodes[1], "id"), {}));
    // A port in another Unicode normal form names the same column.
    QList<CanvasNode> accented{tableNode("caf\u00e9", {0, 0}, {"id", "caf\u00e9_id"}), tableNode("x", {400, 0}, {"id"})};
    // The node spells the letter as one code point, the port as an e followed by a combining
    // accent; a plain string comparison would find them different.
    EXPECT_TRUE(ERDEdgeRenderer::resolve(foreignKey(accented[0], "cafe\u0301_id", accented[1], "id"), lookupOf(accented)));
}

TEST(ERDEdgeRenderer, RoutesAreStraightSharpOrRounded)
{
    struct Case {
        const char *what;
        CanvasPoint start, end;
        double midX;
        int elements; // a move, the lines, and three elements for each rounded corner
    };
    // An elbow has three lines, so a sharp one counts 1 + 3 = 4 elements. Rounding both corners
    // adds a curve of three elements at each: 1 + 3 + 2 x 3 = 10.
    const Case cases[] = {
        {"rows within 2 of each other", {0, 0}, {100, 1.5}, 50, 2},
        {"rows within 16", {0, 0}, {100, 15}, 50, 4},
        {"middle within 16 of the start", {0, 0}, {100, 80}, 15, 4},
        {"room for rounded corners", {0, 0}, {100, 80}, 50, 10},
    };
    for (const Case &c : cases) {
        const QPainterPath path = ERDEdgeRenderer::path({QUuid(), c.start, c.end, c.midX});
        EXPECT_EQ(path.elementCount(), c.elements) << c.what;
        EXPECT_EQ(path.elementAt(0).x, c.start.x) << c.what;
        EXPECT_EQ(path.currentPosition(), QPointF(c.end.x, c.end.y)) << c.what;
    }
}

TEST(ERDEdgeRenderer, HitDistanceFollowsTheElbowEvenWhereTheLineIsStraight)
{
    // The rows are 1 apart, close enough to be drawn straight, yet distance is measured to (0,0),
    // (50,0), (50,1), (100,1). The point (25,3) is therefore exactly 3 away, and (-4,3) is 5 from
    // the start.
    const ERDEdgeRenderer::ResolvedEdge edge{QUuid(), {0, 0}, {100, 1}, 50};
    struct Case {
        CanvasPoint point;
        double distance;
    };
    const Case cases[] = {
        {{25, 3}, 3}, {{50, 0.5}, 0}, {{50, 8}, 7}, {{75, 4}, 3}, {{-4, 3}, 5}, {{100, 1}, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(ERDEdgeRenderer::distanceToRoute(edge, c.point), c.distance, 1e-9) << c.point.x << "," << c.point.y;
    // A vertical segment from the lower to the upper row, whichever end is higher.
    const ERDEdgeRenderer::ResolvedEdge down{QUuid(), {0, 100}, {200, 0}, 100};
    EXPECT_NEAR(ERDEdgeRenderer::distanceToRoute(down, {104, 50}), 4, 1e-9);
    // Here all three segments have length zero, so the distance must fall back to the one point, 5
    // by the 3-4-5 triangle, without dividing by a length.
    const ERDEdgeRenderer::ResolvedEdge point{QUuid(), {10, 10}, {10, 10}, 10};
    EXPECT_NEAR(ERDEdgeRenderer::distanceToRoute(point, {13, 14}), 5, 1e-9);
}

TEST(ERDEdgeRenderer, DashesFollowThePatternAndOnlyTheVisiblePart)
{
    QPainterPath straight(QPointF(0, 0));
    straight.lineTo(100, 0);
    QPainterPath elbow(QPointF(0, 0)); // 110 long, the corner at 50
    elbow.lineTo(50, 0);
    elbow.lineTo(50, 10);
    elbow.lineTo(100, 10);
    const QRectF everything(-1000, -1000, 2000, 2000);
    struct Case {
        const char *what;
        // A reference is enough because both paths are locals declared before the table and
        // outlive it.
        const QPainterPath &route;
        double phase;
        QRectF visible;
        int lines;
        double length; // of all lines together
        double firstStart, firstEnd; // x of the first line's ends
        QList<QRectF> covered = {};
    };
    // The period is 10. A phase of 3 starts 3 into a dash: 0..3 is left of it, nine whole dashes
    // follow from 7 to 93, and 97..100 is cut by the end, 11 lines in all.
    const Case cases[] = {
        {"6 on, 4 off", straight, 0, everything, 10, 60, 0, 6},
        {"shifted by the phase", straight, 3, everything, 11, 3 + 9 * 6 + 3, 0, 3},
        {"a phase past one period", straight, 13, everything, 11, 60, 0, 3},
        {"only what is in view", straight, 0, QRectF(45, -5, 10, 10), 2, 1 + 5, 45, 46},
        {"nothing in view", straight, 0, QRectF(200, -5, 10, 10), 0, 0, 0, 0},
        // Dashes at 45..51 and 55..61 cross the corners at 50 and 60.
        {"a dash round a corner is two lines", elbow, 5, everything, 14, 1 + 10 * 6 + 5, 0, 1},
        // Dashes at 10, 20 and 30 lie under the cover; the one at 10 reaches out of the second.
        {"dashes wholly under a cover are left out", straight, 0, everything, 7, 42, 0, 6, {QRectF(10, -5, 30, 10)}},
        {"a dash partly under a cover stays whole", straight, 0, everything, 8, 48, 0, 6, {QRectF(12, -5, 28, 10)}},
        {"covers side by side", straight, 0, everything, 7, 42, 0, 6, {QRectF(9, -1, 18, 2), QRectF(19, -1, 18, 2)}},
        {"a cover beside the route hides nothing", straight, 0, everything, 10, 60, 0, 6, {QRectF(0, 1, 100, 10)}},
    };
    for (const Case &c : cases) {
        const QList<QLineF> lines = ERDEdgeRenderer::dashes(c.route, c.phase, c.visible, c.covered);
        EXPECT_EQ(lines.size(), c.lines) << c.what;
        double length = 0;
        for (const QLineF &line : lines)
            length += line.length();
        EXPECT_NEAR(length, c.length, 1e-9) << c.what;
        // Taking first() of an empty list is not allowed, so the zeros in the row with nothing in
        // view are never compared.
        if (!lines.isEmpty()) {
            EXPECT_NEAR(lines.first().x1(), c.firstStart, 1e-9) << c.what;
            EXPECT_NEAR(lines.first().x2(), c.firstEnd, 1e-9) << c.what;
        }
    }
}

TEST(ERDEdgeRenderer, BoundsHoldTheRouteAndItsMarker)
{
    // The middle at 460 lies right of both ends, so it sets the right border: 460 + 6 = 466. The
    // other borders are the end points widened by the same 6.
    const ERDEdgeRenderer::ResolvedEdge edge{QUuid(), {280, 50}, {400, 120}, 460};
    EXPECT_EQ(ERDEdgeRenderer::bounds(edge), QRectF(QPointF(274, 44), QPointF(466, 126)));
    EXPECT_TRUE(ERDEdgeRenderer::bounds(edge).contains(ERDEdgeRenderer::path(edge).boundingRect()));
}

} // namespace

