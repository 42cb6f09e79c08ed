// Draws 10,000 symbols (mixed names, two tints, pixel ratios 1 and 2) cold and then warm, and paints
// one confetti frame of 1,000 live particles. Targets: at most 2 µs per warm symbol and 4 ms per frame.

#include "ui/kit/ConfettiEmitter.h"
#include "ui/kit/SymbolImage.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

// Times symbol drawing and confetti painting with Google Benchmark. The cold and warm symbol runs
// share one drawing pass and differ in whether the symbol cache is emptied before each pass, while
// the confetti run paints one fixed set of particles over and over. The Qt application and the
// resources must be in place before the benchmarks run. The targets are printed but not checked,
// so the exit code says nothing about speed.
static void initResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

constexpr int symbolCount = 10000;

const QStringList &symbolNames()
{
    static const QStringList names = {
        QStringLiteral("textformat.alt"), QStringLiteral("number"), QStringLiteral("dollarsign"),
        QStringLiteral("calendar"), QStringLiteral("clock"), QStringLiteral("barcode"), QStringLiteral("curlybraces"),
        QStringLiteral("key.fill"), QStringLiteral("link"), QStringLiteral("questionmark.circle"),
        QStringLiteral("tablecells"), QStringLiteral("chevron.right"),
    };
    return names;
}

void drawSymbols()
{
    const QColor tints[] = {QColor(0, 0, 0, 128), QColor(255, 255, 255, 140)};
    for (int i = 0; i < symbolCount; ++i) {
        // Name, tint and pixel ratio change at different paces, so the 12 x 2 x 2 = 48
        // combinations come round every 48 steps. At i = 30 the name is index 6 (curlybraces), 30
        // / 12 = 2 picks the black tint and 30 / 24 = 1 picks ratio 2.
        const QPixmap pixmap =
            SymbolImage::pixmap(symbolNames()[i % symbolNames().size()], 14, tints[(i / 12) % 2], (i / 24) % 2 ? 2.0 : 1.0);
        benchmark::DoNotOptimize(pixmap.cacheKey());
    }
}

void BM_SymbolsCold(benchmark::State &state)
{
    for (auto _ : state) {
        SymbolImage::clearCache();
        drawSymbols();
    }
    // The inverted rate gives seconds per symbol: a pass of 20 ms over 10,000 symbols shows as 2
    // us.
    state.counters["time_per_symbol"] =
        benchmark::Counter(symbolCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

void BM_SymbolsWarm(benchmark::State &state)
{
    // One untimed pass first, so that the timed ones ask only for symbols already requested.
    drawSymbols();
    for (auto _ : state)
        drawSymbols();
    state.counters["time_per_symbol"] =
        benchmark::Counter(symbolCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}

void BM_ConfettiFrame(benchmark::State &state)
{
    ConfettiEmitter emitter(42);
    QList<ConfettiCell> cells;
    for (const QColor &color : {QColor(0xe5, 0x48, 0x4d), QColor(0x2f, 0x7c, 0xf6), QColor(0xf2, 0xc9, 0x2c),
                                QColor(0x4c, 0xd9, 0xa5), QColor(0x8e, 0x4d, 0xd8)})
        cells.append(ConfettiCell::make(color, ConfettiViewStyle::small, 0.8f));
    emitter.setCells(cells);
    emitter.setBirthRate(40);
    emitter.setLine(QPointF(400, -10), 800);
    // The emitter moves only here, before timing, so each timed frame paints the same particles;
    // the last step may carry the count past 1,000.
    while (emitter.liveParticleCount() < 1000)
        emitter.advance(1.0 / 60);
    QImage frame(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        emitter.paint(painter);
    }
    state.counters["particles"] = double(emitter.liveParticleCount());
}

BENCHMARK(BM_SymbolsCold)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_SymbolsWarm)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ConfettiFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initResources();
    benchmark::Initialize(&argc, argv);
    std::printf("Targets: warm symbol <= 2 us, confetti frame of 1,000 particles <= 4 ms\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
