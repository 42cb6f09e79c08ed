// The Open Quickly page over 50,000 loaded tables with mixed-case and accented names, offscreen:
// one keystroke in its search field up to the refreshed and painted match list, for a one-letter
// query that matches most names and for one that matches few. Target: under 16 ms per keystroke.

#include "platform/NotificationCenter.h"
#include "support/FakeDriver.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"
#include "ui/tabs/EmptyStateViewController.h"
#include "ui/tabs/OpenQuicklyRows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdio>

// Sends key events to the search field of one page that both benchmarks share, because loading the
// tables is too much work to repeat for each. The Fixture connects through a fake driver, loads
// generated names and shows the page; type and erase then take the field from empty to one letter
// and back. It is created on first use, so QApplication must already exist, and main drops it
// again while QApplication is still alive.
static void initResources()
{
    // The macro declares a function of its own and cannot be used inside a namespace, which is why
    // this stands outside the unnamed one.
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

constexpr int tableCount = 50000;

QList<CollectionWrapper> makeTables()
{
    static const QStringList words{"Órders", "customer", "Invoice", "pâyment", "Shipment", "audit", "Lédger", "user_role",
                                   "Crème_brûlée", "Straße"};
    QList<CollectionWrapper> tables;
    tables.reserve(tableCount);
    // None of the ten words holds a q, so the rare query can match only the 50 names that get the
    // other stem.
    for (int i = 0; i < tableCount; ++i) {
        // One name in a thousand holds a q.
        const QString stem = i % 1000 == 0 ? QStringLiteral("Quarterly_Qualité") : words.at(i % words.size());
        // 7919 shares no factor with 100,000, so the numbers do not repeat within 50,000 tables
        // and every name is unique. Table 13 becomes pâyment_2947, from 102,947 % 100,000.
        const QString name = stem + QLatin1Char('_') + QString::number((i * 7919) % 100000);
        tables.append(CollectionWrapper{name, name, i % 9 == 0 ? QStringLiteral("view") : QStringLiteral("table"),
                                        QStringLiteral("public"), std::nullopt});
    }
    return tables;
}

struct Fixture {
    Fixture()
    {
        auto record = std::make_shared<Connection>(DatabaseType::postgres, QStringLiteral("postgresql://u@h/db"),
                                                   QStringLiteral("Bench"), ConnectionColor::blue);
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        // Set before connect(), so the connection gets the fake driver and the URL above is never
        // dialled. The driver shares control, which is filled with the tables before they are
        // loaded.
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
        control->collections = makeTables();
        awaitTask(instance->connect());
        awaitTask(instance->loadCollections(QStringLiteral("public")));
        window.resize(600, 640);
        page = new EmptyStateViewController(instance, *instance->environment().notifications, &window);
        page->setGeometry(50, 79, 500, 540);
        window.show();
        window.activateWindow();
        settle();
        // The first keystroke folds the list once; the measured ones reuse it.
        type(QStringLiteral("a"));
        erase();
    }
    // Runs before any member is destroyed, so the connection service in app is still there to
    // close the instance.
    ~Fixture() { awaitTask(app.connectionService.closeInstance(instance->id(), false)); }

    void settle()
    {
        // Handling an event can queue further work, so the loop is turned more than once.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    void type(const QString &letter)
    {
        // The editor takes the letter from the event's text; the key code can stay 0.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, letter);
        QApplication::sendEvent(page->searchField(), &press);
    }
    void erase()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        // Backspace in an empty field changes nothing, so erasing before the first letter does no
        // harm.
        QApplication::sendEvent(page->searchField(), &press);
        settle();
    }

    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    ConnectionInstance *instance = nullptr;
    QWidget window;
    // Owned by window, its Qt parent.
    EmptyStateViewController *page = nullptr;
};

std::unique_ptr<Fixture> sharedFixture;

Fixture &fixture()
{
    if (!sharedFixture)
        sharedFixture = std::make_unique<Fixture>();
    return *sharedFixture;
}

void keystroke(benchmark::State &state, const QString &letter)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        // Emptying the field also refreshes the list, so it is kept out of the time.
        state.PauseTiming();
        f.erase();
        state.ResumeTiming();
        f.type(letter);
        // Painted before the next turn of the loop, as a keystroke ends on screen.
        f.window.repaint();
    }
    // Read before the last erase, while the list still shows the matches of the letter.
    state.counters["matches"] = double(f.page->matchModel()->rowCount());
    f.erase();
}

void BM_KeystrokeMatchingMost(benchmark::State &state)
{
    keystroke(state, QStringLiteral("e"));
}

void BM_KeystrokeMatchingFew(benchmark::State &state)
{
    keystroke(state, QStringLiteral("q"));
}

// The fixed count stops the library from choosing its own; each of the five repetitions times 40
// keystrokes.
BENCHMARK(BM_KeystrokeMatchingMost)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5);
BENCHMARK(BM_KeystrokeMatchingFew)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initResources();
    benchmark::Initialize(&argc, argv);
    std::printf("Target: keystroke to painted match list < 16 ms, for a query matching most of 50,000 names and for a rare one\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The fixture holds widgets, which must go before QApplication does; as a global it would
    // otherwise outlive main.
    sharedFixture.reset();
    return 0;
}
