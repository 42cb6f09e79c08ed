// The notebook canvas's row layout and drop targeting: one layout pass over 1,000 mixed blocks
// (runs of single-value tiles between full-width blocks), and the drop target under the pointer
// for a tile dragged over 300 blocks, as each mouse move asks.

#include "ui/notebook/blocks/NotebookDropPlanner.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

std::vector<NotebookDropBlock> mixedBlocks(int count)
{
    std::mt19937 random(41);
    const NotebookBlockKind kinds[] = {NotebookBlockKind::query, NotebookBlockKind::text, NotebookBlockKind::chart,
                                       NotebookBlockKind::singleValue};
    std::vector<NotebookDropBlock> blocks;
    while (static_cast<int>(blocks.size()) < count) {
        const NotebookBlockKind kind = kinds[std::uniform_int_distribution<int>(0, 3)(random)];
        // Tiles come in rows of one to four.
        const int run = kind == NotebookBlockKind::singleValue ? std::uniform_int_distribution<int>(1, 4)(random) : 1;
        for (int index = 0; index < run && static_cast<int>(blocks.size()) < count; ++index)
            blocks.push_back({QUuid::createUuid(), kind, index > 0});
    }
    return blocks;
}

std::vector<NotebookLayoutBlock> layoutInput(const std::vector<NotebookDropBlock> &blocks)
{
    std::vector<NotebookLayoutBlock> input;
    for (const NotebookDropBlock &block : blocks)
        input.push_back({block.kind, 380, block.notebookInline});
    return input;
}

void layoutThousandBlocks(benchmark::State &state)
{
    const std::vector<NotebookLayoutBlock> input = layoutInput(mixedBlocks(1000));
    NotebookGridLayout layout;
    for (auto _ : state) {
        layout.prepare(input, 1400);
        benchmark::DoNotOptimize(layout.contentSize());
    }
}

void dropTargetPerMouseMove(benchmark::State &state)
{
    const std::vector<NotebookDropBlock> blocks = mixedBlocks(300);
    NotebookGridLayout layout;
    layout.prepare(layoutInput(blocks), 1400);
    const double height = layout.contentSize().height();
    int dragged = 0;
    while (blocks[static_cast<size_t>(dragged)].kind != NotebookBlockKind::singleValue)
        ++dragged;
    double y = 0;
    for (auto _ : state) {
        y = y + 7 > height ? 0 : y + 7;
        benchmark::DoNotOptimize(NotebookDropPlanner::dropIntent(layout, blocks, QPointF(400, y), dragged));
    }
}

BENCHMARK(layoutThousandBlocks)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(dropTargetPerMouseMove)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("notebook_canvas: layout of 1,000 blocks (target: under 1 ms); drop target over 300 blocks "
                "per mouse move (well under a 16.7 ms frame)\n");
    benchmark::Shutdown();
    return 0;
}
