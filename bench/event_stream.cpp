// Reads 4 MiB of typical Bedrock text-delta frames through the event-stream reader, fed in
// 16 KiB pieces and one byte at a time, and reports the medians and their spread.

#include "services/ai/AnthropicStreamAssembler.h"
#include "services/ai/EventStreamDecoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Builds a synthetic reply stream and times how long the assembler takes to read it, with the
// piece size as the variable. frame wraps one event's JSON as Base64 in an encoded frame, body
// strings such frames into a whole message, and readOnce feeds that to a new assembler. The 16 KiB
// case is timed by the benchmark library and again by measure, which also times single bytes so
// that main can print the ratio of the two.
QByteArray frame(const QByteArray &eventJson)
{
    const QByteArray payload = "{\"bytes\":\"" + eventJson.toBase64() + "\",\"p\":\"abcdefghijklmnopqrstuvwxyzABCDEF\"}";
    return EventStreamDecoder::encodeFrame({{QStringLiteral(":event-type"), QStringLiteral("chunk")},
                                            {QStringLiteral(":content-type"), QStringLiteral("application/json")},
                                            {QStringLiteral(":message-type"), QStringLiteral("event")}},
                                           payload);
}

// Deltas are added until the size reaches 4 MiB, and the closing frames follow, so the result is
// slightly larger than that.
QByteArray body()
{
    QByteArray bytes = frame(R"({"type":"message_start","message":{"id":"msg_1","role":"assistant","usage":{"input_tokens":10}}})");
    bytes += frame(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
    const QByteArray delta = frame(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"SELECT name, total FROM orders "}})");
    while (bytes.size() < 4 * 1024 * 1024)
        bytes += delta;
    bytes += frame(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":900}})");
    bytes += frame(R"({"type":"message_stop"})");
    return bytes;
}

// Each call uses its own assembler, so no state carries over between runs. The result counts calls
// of the first callback, not the pieces fed in.
qint64 readOnce(const QByteArray &bytes, qsizetype pieceSize)
{
    qint64 pieces = 0;
    AnthropicStreamAssembler assembler([&pieces](const QString &) { ++pieces; }, [](const QString &) {});
    // The last piece is cut to what is left: 40,000 bytes in pieces of 16,384 are fed as 16,384,
    // 16,384 and 7,232.
    for (qsizetype at = 0; at < bytes.size(); at += pieceSize)
        assembler.feed(bytes.constData() + at, std::min(pieceSize, bytes.size() - at));
    benchmark::DoNotOptimize(assembler.finish());
    return pieces;
}

void BM_EventStream16KiB(benchmark::State &state)
{
    const QByteArray bytes = body();
    for (auto _ : state)
        benchmark::DoNotOptimize(readOnce(bytes, 16 * 1024));
}
BENCHMARK(BM_EventStream16KiB)->Unit(benchmark::kMillisecond);

// Milliseconds; low and high are the fastest and slowest run.
struct Figures {
    double median;
    double low;
    double high;
};

// runs must be at least 1, since the figures are read from the sorted times without a check for
// empty. With 9 runs the median is index 4, the true middle.
Figures measure(const QByteArray &bytes, qsizetype pieceSize, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        readOnce(bytes, pieceSize);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const QByteArray bytes = body();
    const Figures pieces = measure(bytes, 16 * 1024, 9);
    const Figures single = measure(bytes, 1, 9);
    // A ratio of 2.50 would mean 50 ms by single bytes against 20 ms in large pieces. The targets
    // are only printed; the exit code is 0 whatever the figures.
    std::printf("event_stream: %.1f MiB, 16 KiB pieces %.1f ms (%.1f-%.1f), one byte at a time %.1f ms (%.1f-%.1f), "
                "ratio %.2f (targets: under 100 ms, at most 3x)\n",
                double(bytes.size()) / (1024 * 1024), pieces.median, pieces.low, pieces.high, single.median, single.low,
                single.high, single.median / pieces.median);
    return 0;
}
