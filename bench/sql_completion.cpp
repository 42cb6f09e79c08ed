// SQL completion over a fake connection whose schema holds 5,000 tables and one table of 300
// columns, caches warm, in a 2,000-line script: requests in every context row with prefixes of
// 0 to 4 characters. Target: 99th percentile under 10 ms.

#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "ui/sqleditor/EditorFakeDriver.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/sqleditor/completion/SQLAutocompleteLanguageService.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int tableCount = 5000;
constexpr int columnCount = 300;
constexpr int scriptLines = 2000;
constexpr int rounds = 5;
constexpr int repetitions = 20;

QString script()
{
    static const QStringList statement{
        QStringLiteral("SELECT o.order_id, o.total, c.customer_name"),
        QStringLiteral("FROM orders o"),
        QStringLiteral("JOIN customers c ON o.customer_id = c.id"),
        QStringLiteral("WHERE o.total > 100 AND c.region = 'north'"),
        QStringLiteral("ORDER BY o.total DESC;")};
    QStringList lines;
    lines.reserve(scriptLines);
    while (lines.size() < scriptLines)
        lines.append(statement.at(lines.size() % statement.size()));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

struct Row {
    const char *name;
    QString context; // the text typed after the script, before the prefix
    QString prefixSource;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestApplicationEnvironment environment;
    auto control = std::make_shared<FakeDriverControl>();
    auto editor = std::make_shared<EditorFakeControl>();
    editor->schemas = {QStringLiteral("public"), QStringLiteral("audit")};
    for (int i = 0; i < tableCount; ++i) {
        const QString name = QStringLiteral("%1_%2").arg(i % 3 ? QStringLiteral("order_item") : QStringLiteral("customerLedger")).arg(i);
        control->collections.append(CollectionWrapper{name, name, QStringLiteral("table"), QStringLiteral("public")});
    }
    control->collections.append(CollectionWrapper{"wide", "wide", "table", QStringLiteral("public")});
    QList<DatabaseSchemaInfo> columns;
    for (int i = 0; i < columnCount; ++i)
        columns.append(DatabaseSchemaInfo{std::nullopt, QStringLiteral("column_%1_value").arg(i), QStringLiteral("integer")});
    editor->columns.insert(QStringLiteral("wide"), columns);

    auto record = makeConnection(DatabaseType::postgres, QStringLiteral("postgresql://u@localhost:5432/main"));
    ConnectionInstance *instance = environment.connectionService.findInstanceById(
        environment.connectionService.createInstance(record));
    instance->databaseService()->setDriverFactory(
        [&](DatabaseType) { return std::make_unique<EditorFakeDriver>(control, editor); });
    awaitTask(instance->connect());
    instance->databaseService()->selectSchema(QStringLiteral("public"));
    SQLAutocompleteLanguageService service(instance);

    const QString base = script();
    const Row rows[] = {
        {"1 schema member", QStringLiteral("SELECT * FROM public."), QStringLiteral("orde")},
        {"2 reference column", QStringLiteral("SELECT * FROM wide w WHERE w."), QStringLiteral("colu")},
        {"3 table qualifier", QStringLiteral("wide."), QStringLiteral("col_")},
        {"4 unknown qualifier", QStringLiteral("nothing."), QStringLiteral("abcd")},
        {"5 table after FROM", QStringLiteral("SELECT * FROM "), QStringLiteral("cuLe")},
        {"6 general", QStringLiteral("SELECT * FROM wide WHERE "), QStringLiteral("c1va")},
    };
    const auto textFor = [&](const Row &row, int prefixLength) {
        return base + row.context + row.prefixSource.left(prefixLength);
    };
    // Warm the caches.
    for (const Row &row : rows) {
        const QString text = textFor(row, 0);
        service.setDocumentText(text);
        awaitTask(service.completions(text.size(), CompletionTrigger::standard()));
    }

    std::printf("sql_completion: %d tables, a table of %d columns, a %d-line script, caches warm\n", tableCount,
                columnCount, scriptLines);
    std::vector<double> roundP99;
    std::vector<double> all;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> samples;
        for (const Row &row : rows) {
            std::vector<double> rowSamples;
            for (int prefixLength = 0; prefixLength <= 4; ++prefixLength) {
                const QString text = textFor(row, prefixLength);
                for (int i = 0; i < repetitions; ++i) {
                    service.setDocumentText(text);
                    QElapsedTimer timer;
                    timer.start();
                    const CompletionList list = awaitTask(service.completions(text.size(), CompletionTrigger::standard()));
                    const double ms = double(timer.nsecsElapsed()) / 1e6;
                    rowSamples.push_back(ms);
                    if (list.items.size() > 50)
                        std::printf("unexpected list size %zu\n", list.items.size());
                }
            }
            if (round == rounds - 1)
                std::printf("  row %-22s p50 %6.3f ms  p99 %6.3f ms  max %6.3f ms\n", row.name,
                            percentile(rowSamples, 0.5), percentile(rowSamples, 0.99),
                            *std::max_element(rowSamples.begin(), rowSamples.end()));
            samples.insert(samples.end(), rowSamples.begin(), rowSamples.end());
        }
        roundP99.push_back(percentile(samples, 0.99));
        all.insert(all.end(), samples.begin(), samples.end());
    }
    std::printf("all requests (%zu): p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", all.size(), percentile(all, 0.5),
                percentile(all, 0.99), *std::max_element(all.begin(), all.end()));
    std::printf("p99 per round: min %.3f ms, max %.3f ms over %d rounds\n",
                *std::min_element(roundP99.begin(), roundP99.end()), *std::max_element(roundP99.begin(), roundP99.end()),
                rounds);
    std::printf("Target: p99 < 10 ms\n");
    awaitTask(environment.connectionService.closeInstance(instance->id(), false));
    return 0;
}
