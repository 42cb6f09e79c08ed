// Lays out 2,000 table cards with 4,000 foreign keys (a random but fixed graph, mostly pointing
// from later tables to earlier ones, with a few cycles) and reports the time of one layout.

#include "services/erd/ERDSchemaReader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int tableCount = 2000;
constexpr int foreignKeyCount = 4000;

struct Input {
    QList<CanvasNode> nodes;
    ERDSchemaReader::Adjacency outgoing;
    ERDSchemaReader::Adjacency incoming;
};

Input makeInput()
{
    Input input;
    std::mt19937 random(24);
    std::uniform_int_distribution<int> columns(2, 12);
    for (int i = 0; i < tableCount; ++i)
        input.nodes.append(CanvasNode{QUuid::createUuid(), {}, {280, 28.0 * columns(random) + 56},
                                      NodeKind::erdTable({{}, QStringLiteral("t%1").arg(i), {}}), 0});
    for (const CanvasNode &node : input.nodes) {
        input.outgoing.insert(node.id, {});
        input.incoming.insert(node.id, {});
    }
    int added = 0;
    while (added < foreignKeyCount) {
        const int from = std::uniform_int_distribution<int>(1, tableCount - 1)(random);
        // Nine keys in ten point to an earlier table; the rest may close cycles.
        const int to = std::uniform_int_distribution<int>(0, 9)(random) == 0
            ? std::uniform_int_distribution<int>(0, tableCount - 1)(random)
            : std::uniform_int_distribution<int>(0, from - 1)(random);
        const QUuid source = input.nodes[from].id;
        const QUuid target = input.nodes[to].id;
        if (input.outgoing[source].contains(target))
            continue;
        input.outgoing[source].insert(target);
        input.incoming[target].insert(source);
        ++added;
    }
    return input;
}

void layout(benchmark::State &state)
{
    const Input input = makeInput();
    for (auto _ : state) {
        QList<CanvasNode> nodes = input.nodes;
        ERDSchemaReader::layoutNodes(nodes, input.outgoing, input.incoming);
        benchmark::DoNotOptimize(nodes.constData());
    }
}

BENCHMARK(layout)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("erd_layout: %d tables, %d foreign keys (target: under 50 ms per layout)\n", tableCount,
                foreignKeyCount);
    benchmark::Shutdown();
    return 0;
}
