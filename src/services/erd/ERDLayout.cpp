// The layered layout of ERDSchemaReader.
#include "services/erd/ERDSchemaReader.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <vector>

namespace {

constexpr int sweepCount = 4;

// Node neighbours by index, ascending and without duplicates; ids that name no node are dropped.
struct IndexGraph {
    std::vector<std::vector<int>> outgoing;
    std::vector<std::vector<int>> incoming;

    IndexGraph(const QList<CanvasNode> &nodes, const ERDSchemaReader::Adjacency &outgoingIds,
               const ERDSchemaReader::Adjacency &incomingIds)
        : outgoing(size_t(nodes.size())), incoming(size_t(nodes.size()))
    {
        QHash<QUuid, int> indexOf;
        indexOf.reserve(nodes.size());
        for (int i = 0; i < int(nodes.size()); ++i)
            indexOf.insert(nodes[i].id, i);
        const auto convert = [&](const ERDSchemaReader::Adjacency &ids, std::vector<std::vector<int>> &into) {
            for (int i = 0; i < int(nodes.size()); ++i) {
                const auto found = ids.constFind(nodes[i].id);
                if (found == ids.cend())
                    continue;
                std::vector<int> &neighbours = into[size_t(i)];
                for (const QUuid &id : *found)
                    if (const auto index = indexOf.constFind(id); index != indexOf.cend())
                        neighbours.push_back(*index);
                std::sort(neighbours.begin(), neighbours.end());
                neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
            }
        };
        convert(outgoingIds, outgoing);
        convert(incomingIds, incoming);
    }
};

std::vector<int> layersOf(const IndexGraph &graph)
{
    const size_t count = graph.outgoing.size();
    std::vector<int> layerOf(count, 0);
    std::vector<bool> visited(count, false);
    std::vector<int> layer(count, -1);
    std::vector<qsizetype> inDegree(count, 0);
    for (size_t start = 0; start < count; ++start) {
        if (visited[start])
            continue;
        // The component in breadth-first order over both edge directions.
        std::vector<int> members;
        std::deque<int> queue{int(start)};
        visited[start] = true;
        while (!queue.empty()) {
            const int node = queue.front();
            queue.pop_front();
            members.push_back(node);
            std::vector<int> neighbours;
            std::set_union(graph.outgoing[size_t(node)].begin(), graph.outgoing[size_t(node)].end(),
                           graph.incoming[size_t(node)].begin(), graph.incoming[size_t(node)].end(),
                           std::back_inserter(neighbours));
            for (int neighbour : neighbours)
                if (!visited[size_t(neighbour)]) {
                    visited[size_t(neighbour)] = true;
                    queue.push_back(neighbour);
                }
        }

        std::vector<int> roots;
        for (int member : members) {
            inDegree[size_t(member)] = qsizetype(graph.incoming[size_t(member)].size());
            if (inDegree[size_t(member)] == 0)
                roots.push_back(member);
        }
        if (roots.empty()) {
            // Every member lies on or behind a cycle: start at the least-referenced one.
            const int root = *std::min_element(members.begin(), members.end(), [&](int a, int b) {
                return inDegree[size_t(a)] < inDegree[size_t(b)];
            });
            inDegree[size_t(root)] = 0;
            roots.push_back(root);
        }
        for (int root : roots)
            layer[size_t(root)] = 0;
        std::deque<int> pending(roots.begin(), roots.end());
        while (!pending.empty()) {
            const int node = pending.front();
            pending.pop_front();
            const int next = std::max(layer[size_t(node)], 0) + 1;
            for (int successor : graph.outgoing[size_t(node)]) {
                if (layer[size_t(successor)] < next)
                    layer[size_t(successor)] = next;
                if (--inDegree[size_t(successor)] == 0)
                    pending.push_back(successor);
            }
        }
        for (int member : members)
            layerOf[size_t(member)] = std::max(layer[size_t(member)], 0);
    }
    return layerOf;
}

// One sweep step: orders list by the mean place of each node's neighbours in the adjacent
// list, or by the node's own index when it has none there. Keys are computed once per step.
void sortByBarycenter(QList<int> &list, const QList<int> &adjacent, const std::vector<std::vector<int>> &neighbours,
                      std::vector<int> &placeOf)
{
    for (int place = 0; place < int(adjacent.size()); ++place)
        placeOf[size_t(adjacent[place])] = place;
    std::vector<std::pair<double, int>> keyed;
    keyed.reserve(size_t(list.size()));
    for (int node : list) {
        qint64 sum = 0;
        qint64 found = 0;
        for (int neighbour : neighbours[size_t(node)])
            if (placeOf[size_t(neighbour)] >= 0) {
                sum += placeOf[size_t(neighbour)];
                ++found;
            }
        keyed.emplace_back(found > 0 ? double(sum) / double(found) : double(node), node);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i] = keyed[size_t(i)].second;
    for (int node : adjacent)
        placeOf[size_t(node)] = -1;
}

} // namespace

QList<int> ERDSchemaReader::assignLayers(const QList<CanvasNode> &nodes, const Adjacency &outgoing,
                                         const Adjacency &incoming)
{
    const std::vector<int> layers = layersOf(IndexGraph(nodes, outgoing, incoming));
    return QList<int>(layers.begin(), layers.end());
}

void ERDSchemaReader::layoutNodes(QList<CanvasNode> &nodes, const Adjacency &outgoing, const Adjacency &incoming)
{
    if (nodes.isEmpty())
        return;
    const IndexGraph graph(nodes, outgoing, incoming);
    const std::vector<int> layerOf = layersOf(graph);
    const int maxLayer = *std::max_element(layerOf.begin(), layerOf.end());
    QList<QList<int>> layers(maxLayer + 1);
    for (int i = 0; i < int(layerOf.size()); ++i)
        layers[layerOf[size_t(i)]].append(i);

    std::vector<int> placeOf(size_t(nodes.size()), -1);
    for (int sweep = 0; maxLayer > 0 && sweep < sweepCount; ++sweep) {
        if (sweep % 2 == 0) {
            for (int l = 1; l <= maxLayer; ++l)
                if (!layers[l].isEmpty())
                    sortByBarycenter(layers[l], layers[l - 1], graph.incoming, placeOf);
        } else {
            for (int l = maxLayer - 1; l >= 0; --l)
                if (!layers[l].isEmpty())
                    sortByBarycenter(layers[l], layers[l + 1], graph.outgoing, placeOf);
        }
    }
    placeLayers(nodes, layers);
}

void ERDSchemaReader::placeLayers(QList<CanvasNode> &nodes, const QList<QList<int>> &layers)
{
    QList<double> heights;
    double tallest = 0;
    for (const QList<int> &layer : layers) {
        double height = layer.isEmpty() ? 0 : verticalGap * double(layer.size() - 1);
        for (int node : layer)
            height += nodes[node].size.height;
        heights.append(height);
        tallest = std::max(tallest, height);
    }
    for (qsizetype l = 0; l < layers.size(); ++l) {
        const double x = margin + columnPitch * double(l);
        double y = margin + (tallest - heights[l]) * 0.5;
        for (int node : layers[l]) {
            nodes[node].position = {x, y};
            y += nodes[node].size.height + verticalGap;
        }
    }
}
