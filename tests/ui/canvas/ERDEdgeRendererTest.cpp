#include "ui/canvas/CanvasTestSupport.h"

#include "ui/canvas/ERDEdgeRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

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
        EXPECT_DOUBLE_EQ(resolved->endPoint.y, 200 + 112 - 48 - 14) << c.what;
    }
}

TEST(ERDEdgeRenderer, ASelfReferenceLoopsPastTheRightSide)
{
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
    const ERDEdgeRenderer::NodeLookup lookup = lookupOf(nodes);
    CanvasEdge missingNode = foreignKey(nodes[0], "user_id", nodes[1], "id");
    missingNode.targetNodeId = QUuid::createUuid();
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
    const ERDEdgeRenderer::ResolvedEdge point{QUuid(), {10, 10}, {10, 10}, 10};
    EXPECT_NEAR(ERDEdgeRenderer::distanceToRoute(point, {13, 14}), 5, 1e-9);
}

} // namespace
