// Decodes and applies a Convex Transition of about 1 MiB (1,000 QueryUpdated of about 1 KiB) the way
// the sync worker does, against nlohmann's own SAX pass over the same text in alternating rounds,
// and times a results snapshot at 10 and 100,000 results. The figure judged is the median of the
// per-round ratios (target: at most 2.0), the ratio of the best rounds beside it.
// TAVO_BENCH_ROUNDS sets the number of rounds (31).

#include "convex-client/base_client/BaseConvexClient.h"
#include "convex-client/value/JsonReading.h"

#include <nlohmann/json.hpp>

#include <QObject>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Serves both as the number of queries and as the querySet number of the versions, in the texts
// and in the first Transition that main applies. The two places have to agree, or the client's
// version would not match the texts.
constexpr int queryCount = 1000;
constexpr double targetRatio = 2.0;

// A 1 KiB document: a few scalars, an Int64, bytes and a list of short texts.
std::string documentJson(int query, int round)
{
    std::string text = "{\"_id\":\"k" + std::to_string(query) + "\",\"round\":" + std::to_string(round)
        + ",\"count\":{\"$integer\":\"AQAAAAAAAAA=\"},\"blob\":{\"$bytes\":\"AAECAwQFBgcICQ==\"},\"tags\":[";
    // Adds tags until the text has at least 1,000 characters, so its length, not i, ends the loop.
    // The tag numbers start 0, 7919, 5831 (15838 - 10007). A tag adds at most 12 characters, so a
    // finished document has between 1,002 and 1,013.
    for (int i = 0; text.size() < 1000; ++i)
        text += (i ? ",\"" : "\"") + std::string("tag-") + std::to_string(i * 7919 % 10007) + "\"";
    return text + "]}";
}

// Start and end versions are equal, so the same client accepts the texts again and again.
std::string transitionJson(int round)
{
    const std::string version = "{\"querySet\":" + std::to_string(queryCount) + ",\"identity\":0,\"ts\":\"AQAAAAAAAAA=\"}";
    std::string text = "{\"type\":\"Transition\",\"startVersion\":" + version + ",\"endVersion\":" + version + ",\"modifications\":[";
    // The round inside each document is all that differs between the texts of two rounds, and it
    // is enough to change all 1,000 values.
    for (int q = 0; q < queryCount; ++q)
        text += (q ? "," : "") + std::string("{\"type\":\"QueryUpdated\",\"queryId\":") + std::to_string(q)
            + ",\"value\":" + documentJson(q, round) + ",\"logLines\":[]}";
    return text + "]}";
}

struct Spread {
    double median, low, high;
};

// Takes the values by copy, so the caller's order stays as measured. The median is the element at
// size / 2: index 15 of 31, and the upper of the two middle ones for an even count. An empty
// vector is not allowed, as front() and back() need an element.
Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// Reads a steady clock, so a change of the system time during a round can't distort the figure.
double millisecondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Receives the parser's events and builds nothing, which makes this pass the cost of reading the
// text alone. A handler must return true for the parse to go on; the raised count is never zero
// here and so converts to true.
struct CountingSax : nlohmann::json_sax<nlohmann::json> {
    std::size_t events = 0;
    bool null() override { return ++events; }
    bool boolean(bool) override { return ++events; }
    bool number_integer(number_integer_t) override { return ++events; }
    bool number_unsigned(number_unsigned_t) override { return ++events; }
    bool number_float(number_float_t, const string_t &) override { return ++events; }
    bool string(string_t &) override { return ++events; }
    bool binary(binary_t &) override { return ++events; }
    bool start_object(std::size_t) override { return ++events; }
    bool key(string_t &) override { return ++events; }
    bool end_object() override { return ++events; }
    bool start_array(std::size_t) override { return ++events; }
    bool end_array() override { return ++events; }
    // Returning false ends the parse at a syntax error.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }
};

} // namespace

int main()
{
    // Both texts are built before the clocks start, so building them is in no measurement.
    const std::string texts[2] = {transitionJson(0), transitionJson(1)};

    convex::BaseConvexClient client;
    // The texts update query ids 0 to 999, so the client first gets as many subscriptions.
    for (int q = 0; q < queryCount; ++q)
        client.subscribe(convex::UdfPath::fromString("documents:get" + std::to_string(q)).value(), {});
    // Takes out the messages waiting to be sent, until none is left; nothing here sends them.
    while (client.popNextMessage()) { }
    // The client's version must match the texts' start version once.
    (void)client.receiveMessage(convex::Transition{{}, {queryCount, 0, convex::Timestamp{1}}, {}, std::nullopt, std::nullopt});

    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("TAVO_BENCH_ROUNDS", &ok);
    int round = 0;
    bool failed = false;
    std::vector<double> saxTimes, applyTimes, ratios;
    // An unset variable, one that is not a number, and zero or less all give 31 rounds. At least
    // one round therefore runs, which spreadOf() needs.
    for (int i = 0; i < (ok && rounds > 0 ? rounds : 31); ++i) {
        const auto saxPass = [&] {
            CountingSax counter;
            nlohmann::json::sax_parse(texts[0], &counter);
        };
        // The counter lives outside the loop and moves on once per pass, so two passes in a row
        // never apply the same text. The SAX pass can stay with the first text, as the two have
        // the same length.
        const auto decodeAndApply = [&] {
            // Alternating texts make every result change, the costly case.
            auto tree = convex::readJsonText(texts[round++ % 2]);
            auto message = convex::serverMessageFromJson(std::move(tree).value());
            auto published = client.receiveMessage(std::move(message).value());
            // Stays set once a round fails, whether by an error or by a Transition that publishes
            // no results. A fast figure from messages that were not applied can then not pass.
            failed = failed || !published.ok() || !published.value();
        };
        // Which side goes first alternates, so neither always finds the caches warm.
        double saxTime = 0, applyTime = 0;
        if (i % 2 == 0) {
            saxTime = millisecondsOf(saxPass);
            applyTime = millisecondsOf(decodeAndApply);
        } else {
            applyTime = millisecondsOf(decodeAndApply);
            saxTime = millisecondsOf(saxPass);
        }
        saxTimes.push_back(saxTime);
        applyTimes.push_back(applyTime);
        // Both times come from the same round, so a slow moment that covers both cancels out: 7 ms
        // over 4 ms and 14 ms over 8 ms are both 1.75.
        ratios.push_back(applyTime / saxTime);
    }
    const Spread sax = spreadOf(saxTimes);
    const Spread apply = spreadOf(applyTimes);
    const Spread ratio = spreadOf(ratios);

    // Fills the results outside the timing, then times copies of the whole object. The cost can
    // stay the same from 10 to 100,000 results only if a copy shares its storage instead of
    // duplicating each result. The end of each copy's life is timed too.
    const auto snapshotCost = [](int results) {
        convex::QueryResults snapshot;
        for (int q = 0; q < results; ++q)
            snapshot.setResult(convex::QueryId(q), convex::FunctionResult::value(convex::Value::float64(q)));
        constexpr int copies = 1'000'000;
        std::vector<double> perCopy;
        for (int run = 0; run < 9; ++run) {
            const auto start = Clock::now();
            for (int i = 0; i < copies; ++i) {
                convex::QueryResults copy = snapshot;
                // Tells the compiler that the copy's address and memory may be read here. Without
                // it the unused copy could be optimised away and the loop would time nothing.
                asm volatile("" : : "r"(&copy) : "memory");
            }
            // A single copy is too short for the clock, so a run is divided by its million copies:
            // 20 ms becomes 20 ns each.
            perCopy.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / copies);
        }
        std::sort(perCopy.begin(), perCopy.end());
        // Index 4 is the middle of the nine sorted runs.
        return Spread{perCopy[4], perCopy.front(), perCopy.back()};
    };
    const Spread small = snapshotCost(10);
    const Spread large = snapshotCost(100000);

    // Only the ratio and the success of each apply decide the result; the snapshot figures are
    // printed with their target but not judged.
    const bool pass = !failed && ratio.median <= targetRatio;
    std::printf("convex_sync: transition of %.0f KiB, %d QueryUpdated, %zu alternating rounds%s\n",
                double(texts[0].size()) / 1024.0, queryCount, ratios.size(), failed ? " (APPLY FAILED)" : "");
    std::printf("  nlohmann SAX pass:        median %.2f ms (%.2f-%.2f)\n", sax.median, sax.low, sax.high);
    std::printf("  decode and apply:         median %.2f ms (%.2f-%.2f)\n", apply.median, apply.low, apply.high);
    // The ratio of the best rounds divides two minimums that may come from different rounds, so it
    // can lie outside the range of the per-round ratios.
    std::printf("  decode and apply over the SAX pass: median of the per-round ratios %.2f (each round %.2f-%.2f); "
                "ratio of the best rounds %.2f; target: at most %.1f  %s\n",
                ratio.median, ratio.low, ratio.high, apply.low / sax.low, targetRatio, pass ? "PASS" : "FAIL");
    std::printf("  snapshot copy, 10:        %.1f ns (%.1f-%.1f)\n", small.median, small.low, small.high);
    std::printf("  snapshot copy, 100,000:   %.1f ns (%.1f-%.1f) (target: the same as at 10)\n", large.median, large.low, large.high);
    return pass ? 0 : 1;
}
