#include "services/erd/ERDSchemaReader.h"

#include <gtest/gtest.h>

namespace {

// Cards named by letter; an edge "AB" means A references B.
struct Graph {
    QList<CanvasNode> nodes;
    ERDSchemaReader::Adjacency outgoing;
    ERDSchemaReader::Adjacency incoming;

    Graph(const QString &names, const QStringList &edges, double height = 84)
    {
        for (QChar name : names)
            nodes.append(CanvasNode{QUuid::createUuid(), {}, {280, height}, NodeKind::erdTable({{}, name, {}}), 0});
        for (const QString &edge : edges) {
            const QUuid from = id(edge[0]);
            const QUuid to = id(edge[1]);
            outgoing[from].insert(to);
            incoming[to].insert(from);
        }
    }
    QUuid id(QChar name) const { return nodes[index(name)].id; }
    int index(QChar name) const
    {
        for (int i = 0; i < nodes.size(); ++i)
            if (nodes[i].kind.erdTableData()->tableName == QString(name))
                return i;
        return -1;
    }
    CanvasPoint at(QChar name) const { return nodes[index(name)].position; }
    QList<int> layers() const { return ERDSchemaReader::assignLayers(nodes, outgoing, incoming); }
    void layout() { ERDSchemaReader::layoutNodes(nodes, outgoing, incoming); }
};

TEST(ERDLayout, LayersFollowTheLongestChain)
{
    struct Case {
        const char *nodes;
        QStringList edges;
        QList<int> layers;
    };
    const Case cases[] = {
        {"ABC", {}, {0, 0, 0}},
        {"ABC", {"AB", "BC"}, {0, 1, 2}},
        {"ABC", {"AB", "BC", "AC"}, {0, 1, 2}},
        {"ABCD", {"AB", "CD"}, {0, 1, 0, 1}},           // two chains share the columns
        {"AB", {"AB", "BA"}, {2, 1}},                    // a cycle: A is the root, then lifted by B
        {"A", {"AA"}, {1}},                              // a self-reference moves its table to layer 1
        {"XAB", {"XA", "AB", "BA"}, {0, 1, 0}},          // a cycle reached from outside stalls the queue
    };
    for (const Case &c : cases) {
        const Graph graph(QString::fromLatin1(c.nodes), c.edges);
        EXPECT_EQ(graph.layers(), c.layers) << c.nodes << " " << c.edges.join(u' ').toStdString();
    }
}

TEST(ERDLayout, ColumnsAreSpacedAndCentred)
{
    Graph none(QStringLiteral("ABC"), {}, 84);
    none.layout();
    EXPECT_EQ(none.at('A'), (CanvasPoint{120, 120}));
    EXPECT_EQ(none.at('B'), (CanvasPoint{120, 254}));
    EXPECT_EQ(none.at('C'), (CanvasPoint{120, 388}));

    Graph chain(QStringLiteral("ABC"), {"AB", "BC"});
    chain.layout();
    EXPECT_EQ(chain.at('A').x, 120);
    EXPECT_EQ(chain.at('B').x, 500);
    EXPECT_EQ(chain.at('C').x, 880);

    // One card next to a column of two: 120 + (218 - 84) / 2.
    Graph fan(QStringLiteral("ABC"), {"AB", "CB"});
    fan.layout();
    EXPECT_EQ(fan.at('A'), (CanvasPoint{120, 120}));
    EXPECT_EQ(fan.at('C'), (CanvasPoint{120, 254}));
    EXPECT_EQ(fan.at('B'), (CanvasPoint{500, 187}));

    // A self-reference leaves column 0 empty.
    Graph self(QStringLiteral("A"), {"AA"});
    self.layout();
    EXPECT_EQ(self.at('A'), (CanvasPoint{500, 120}));
}

TEST(ERDLayout, SweepsUncrossEdges)
{
    // A references D and B references C: in the first column A stays below B, so C and D
    // swap to follow their referrers.
    Graph graph(QStringLiteral("ABCD"), {"AD", "BC"});
    graph.layout();
    EXPECT_LT(graph.at('A').y, graph.at('B').y);
    EXPECT_LT(graph.at('D').y, graph.at('C').y);
    // The same input gives the same picture.
    Graph again(QStringLiteral("ABCD"), {"AD", "BC"});
    again.layout();
    for (int i = 0; i < graph.nodes.size(); ++i)
        EXPECT_EQ(graph.nodes[i].position, again.nodes[i].position);

    QList<CanvasNode> empty;
    ERDSchemaReader::layoutNodes(empty, {}, {});
    EXPECT_TRUE(empty.isEmpty());
}

} // namespace
