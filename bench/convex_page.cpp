// Converts a pushed page of 300 documents of 20 fields into a QueryResult the way a live Convex
// table does on each push (fingerprint of its canonical text, page conversion), with the table's declared
// columns and without a schema. Prints the medians with their spread and the target.

#include "convex-client/bindings/ConvexResultValue.h"
#include "drivers/convex/ConvexDriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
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

struct Spread {
    double median, low, high;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Wall time, and the thread's CPU time (steadier on a shared machine).
std::pair<Spread, Spread> measure(int runs, const std::function<void()> &work)
{
    std::vector<double> times, cpu;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        work();
        cpu.push_back(threadCpuMs() - cpuStart);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    auto spread = [](std::vector<double> &values) {
        std::sort(values.begin(), values.end());
        return Spread{values[values.size() / 2], values[values.size() / 20], values[values.size() - 1 - values.size() / 20]};
    };
    return {spread(times), spread(cpu)};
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
    const auto [withSchema, withSchemaCpu] = measure(200, [&] { convert(declared); });
    const auto [withoutSchema, withoutSchemaCpu] = measure(200, [&] { convert(std::nullopt); });
    std::printf("convex_page: pushed page of %d documents x 20 fields -> QueryResult\n", documentCount);
    auto line = [](const char *name, const Spread &wall, const Spread &cpu) {
        std::printf("  %s: median %.3f ms (5%%-95%% %.3f-%.3f ms); CPU median %.3f ms (%.3f-%.3f ms)\n", name, wall.median, wall.low,
                    wall.high, cpu.median, cpu.low, cpu.high);
    };
    line("declared columns", withSchema, withSchemaCpu);
    line("document columns", withoutSchema, withoutSchemaCpu);
    std::printf("  target: under 3 ms (checksum %lld)\n", static_cast<long long>(cells));
    return withSchema.median < 3.0 && withoutSchema.median < 3.0 ? 0 : 1;
}
