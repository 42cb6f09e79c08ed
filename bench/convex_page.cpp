// Converts a pushed page of 300 documents of 20 fields into a QueryResult the way a live Convex
// table does on each push (fingerprint of its canonical text, page conversion), with the table's declared
// columns and without a schema, beside a peer: the same page text parsed into a plain nlohmann JSON
// tree. Prints the timings with their spread, the ratio to the peer, the target and the load average.

#include "Spread.h"

#include "convex-client/bindings/ConvexResultValue.h"
#include "drivers/convex/ConvexDriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int documentCount = 300;

// 20 fields: the two system fields, texts (some date-like), numbers, flags, ids, a list and an object.
QJsonObject document(int i)
{
    return {{"_id", QStringLiteral("j57a%1bcdefghijklmnopqrs").arg(i, 5, 10, QLatin1Char('0'))},
            {"_creationTime", 1700000000000.0 + i},
            {"name", QStringLiteral("Customer %1").arg(i)},
            {"email", QStringLiteral("customer%1@example.com").arg(i)},
            {"status", i % 3 ? "active" : "paused"},
            {"city", "Lisbon"},
            {"country", "PT"},
            {"notes", "Prefers email; ships on Mondays"},
            {"updatedAt", "2024-01-15T10:30:00Z"},
            {"plan", "pro"},
            {"age", 20 + i % 50},
            {"score", i * 1.25},
            {"orders", i % 17},
            {"balance", 1000.5 - i},
            {"verified", i % 2 == 0},
            {"subscribed", true},
            {"ownerId", QStringLiteral("j97b%1bcdefghijklmnopqrs").arg(i, 5, 10, QLatin1Char('0'))},
            {"tags", QJsonArray{"a", "b", "c"}},
            {"address", QJsonObject{{"street", "Rua A"}, {"zip", "1000-001"}}},
            {"rank", i}};
}

QVariantMap schemaPayload(const QJsonObject &sample)
{
    QJsonObject fields;
    for (auto it = sample.begin(); it != sample.end(); ++it) {
        if (it.key().startsWith('_'))
            continue;
        const QJsonValue value = it.value();
        const char *type = value.isString() ? "string" : value.isBool() ? "boolean" : value.isDouble() ? "number"
                                                        : value.isArray() ? "array" : "object";
        fields.insert(it.key(), QJsonObject{{"fieldType", QJsonObject{{"type", type}}}, {"optional", false}});
    }
    const QJsonObject active{{"tables", QJsonArray{QJsonObject{{"tableName", "customers"},
                                                               {"documentType", QJsonObject{{"type", "object"}, {"value", fields}}}}}}};
    return {{"active", QString::fromUtf8(QJsonDocument(active).toJson(QJsonDocument::Compact))}};
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// One side's timings over the rounds: wall and the thread's CPU time (steadier on a shared machine).
struct Timings {
    std::vector<double> wall, cpu;
    void run(const std::function<void()> &work)
    {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        work();
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
};

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main()
{
    QJsonArray page;
    for (int i = 0; i < documentCount; ++i)
        page.append(document(i));
    const QJsonObject pushed{{"page", page}, {"continueCursor", "c2"}, {"isDone", false}, {"totalCount", 5000}};
    // The client hands the driver decoded values; decoding belongs to the sync client's own benchmark.
    const std::string canonical = QJsonDocument(pushed).toJson(QJsonDocument::Compact).toStdString();
    const convex::ConvexResultValue value = convex::ConvexResultValue::fromJsonText(canonical);
    const std::optional<QVariantMap> declared = schemaPayload(document(0));

    qint64 cells = 0;
    auto convert = [&](const std::optional<QVariantMap> &schema) {
        const QString fingerprint = ConvexDriver::payloadFingerprint(canonical);
        const QueryResult result = ConvexDriver::subscriptionPageResult(value, schema, QStringLiteral("customers"));
        cells += result.rowCount() * result.columns().size() + fingerprint.size();
    };
    // The peer: the same page text parsed into plain nlohmann JSON, a tree of the same size.
    auto parsePlain = [&] {
        const nlohmann::json tree = nlohmann::json::parse(canonical);
        cells += qint64(tree.at("page").size());
    };
    // The three take turns, so a busy moment of the machine falls on all of them alike.
    const int rounds = 200;
    Timings withSchema, withoutSchema, plain;
    for (int round = 0; round < rounds; ++round) {
        withSchema.run([&] { convert(declared); });
        withoutSchema.run([&] { convert(std::nullopt); });
        plain.run(parsePlain);
    }

    std::printf("convex_page: pushed page of %d documents x 20 fields -> QueryResult, %d alternating rounds\n", documentCount,
                rounds);
    std::printf("  %-26s %8s %8s %8s %8s %9s %12s\n", "ms", "best", "median", "p99", "max", "CPU med.", "best / peer");
    const Spread peer = spreadOf(plain.wall);
    auto line = [&](const char *name, const Timings &timings) {
        const Spread wall = spreadOf(timings.wall);
        std::printf("  %-26s %8.3f %8.3f %8.3f %8.3f %9.3f %12.2f\n", name, wall.min, wall.median, wall.p99, wall.max,
                    spreadOf(timings.cpu).median, wall.min / peer.min);
        return wall;
    };
    const Spread schemaWall = line("declared columns", withSchema);
    const Spread documentWall = line("document columns", withoutSchema);
    line("peer: nlohmann::json::parse", plain);
    std::printf("  target: median under 3 ms; load average %s (checksum %lld)\n", loadAverage().c_str(),
                static_cast<long long>(cells));
    return schemaWall.median < 3.0 && documentWall.median < 3.0 ? 0 : 1;
}
