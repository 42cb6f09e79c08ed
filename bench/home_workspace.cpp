// The home page over 5,000 saved connections and 5,000 notebooks, offscreen, 1200 x 900.
// Alternating rounds of (a) a store change (one connection renamed and saved) followed by the
// page's rebuild on the next main-loop turn and its repaint, and (b) a search keystroke (type one
// letter, then take it back) with the filter, sort, relayout and repaint it causes. Keyring reads
// are counted over full repaints of the page and over the keystrokes: there must be none.
// Targets: rebuild < 30 ms, keystroke < 16 ms, no keyring call while painting.

#include "PaintCounter.h"
#include "Spread.h"

#include "support/TestApplicationEnvironment.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookStore.h"
#include "services/ConnectionStore.h"
#include "services/docker/ContainerConnectionSync.h"
#include "ui/home/HomeView.h"
#include "ui/home/WorkspaceList.h"
#include "ui/home/WorkspaceListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>

#include <atomic>
#include <cstdio>
#include <vector>

static void initResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

constexpr int connectionCount = 5000;
constexpr int notebookCount = 5000;
constexpr int rounds = 7;
constexpr int stepsPerRound = 20;

// The in-memory keyring, counting its reads.
class CountingKeychainBackend : public InMemoryKeychainBackend {
public:
    KeychainReadResult read(const QString &service, const QString &account) override
    {
        ++reads;
        return InMemoryKeychainBackend::read(service, account);
    }
    std::atomic<int> reads{0};
};


void fillStore(TestApplicationEnvironment &app, const KeychainHelper &keychain)
{
    static const QStringList words{"orders", "Customers", "analytics", "Billing", "staging", "warehouse", "events", "Ledger"};
    static const DatabaseType types[] = {DatabaseType::postgres, DatabaseType::mysql, DatabaseType::mongodb,
                                         DatabaseType::sqlite};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    app.store->transaction([&] {
        ConnectionStore connections(*app.store);
        for (int i = 0; i < connectionCount; ++i) {
            const DatabaseType type = types[i % 4];
            const QString host = QStringLiteral("db%1.internal").arg(i % 97);
            QString url;
            switch (type) {
            case DatabaseType::postgres: url = QStringLiteral("postgresql://app@%1:5432/shop_%2").arg(host).arg(i); break;
            case DatabaseType::mysql: url = QStringLiteral("mysql://app@%1:3306/shop_%2").arg(host).arg(i); break;
            case DatabaseType::mongodb: url = QStringLiteral("mongodb://app@%1:27017/shop_%2").arg(host).arg(i); break;
            default: url = QStringLiteral("/srv/data/shop_%1.sqlite").arg(i); break;
            }
            Connection record(type, url, words.at(i % words.size()) + QStringLiteral(" %1").arg((i * 7919) % 100000),
                              ConnectionColor::blue);
            record.setLastOpenedAt(now.addSecs(-37 * i));
            if (i % 3 == 0)
                record.setPassword(keychain, QStringLiteral("secret-%1").arg(i));
            connections.save(record);
        }
        NotebookStore notebooks(*app.store);
        for (int i = 0; i < notebookCount; ++i) {
            Notebook notebook(words.at((i + 3) % words.size()) + QStringLiteral(" notes %1").arg((i * 104729) % 100000),
                              QString(), i % 2 ? NotebookStatus::exploratory : NotebookStatus::inProgress);
            notebook.setUpdatedAt(now.addSecs(-41 * i));
            notebooks.save(notebook);
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initResources();

    TestApplicationEnvironment app;
    auto backend = std::make_shared<CountingKeychainBackend>();
    KeychainHelper keychain(backend);
    app.environment.keychain = &keychain;
    // No docker here: the page lists the store and nothing else.
    app.defaults->set(ContainerConnectionSync::enabledKey, false);
    fillStore(app, keychain);

    ViewEnvironment environment;
    environment.application = &app.environment;
    HomeView home(environment);
    home.resize(1200, 900);
    home.show();
    QApplication::processEvents();
    WorkspaceList *list = home.workspaceList();
    if (list->model()->rowCount() != connectionCount + notebookCount) {
        std::printf("home_workspace: the page lists %d items, not %d\n", list->model()->rowCount(),
                    connectionCount + notebookCount);
        return 1;
    }
    list->showSearch();
    QApplication::processEvents();

    QWidget *viewport = home.page()->viewport();
    PaintCounter paints(list->listView()->viewport());
    // One frame: the queued rebuild, layout and repaint run; a page that got no paint is painted.
    const auto frame = [&] {
        paints.count = 0;
        QApplication::processEvents();
        if (paints.count == 0)
            viewport->repaint();
    };
    frame();

    ConnectionStore connections(*app.store);
    const std::shared_ptr<Connection> changed = connections.all().first();
    RoundTimings rebuildTimings;
    RoundTimings searchTimings;
    int keystrokeReads = 0;
    int paintReads = 0;
    int paintCount = 0;
    // A synchronous repaint of the whole page, its rows and cards included, untimed.
    const auto countPaintReads = [&] {
        const int before = backend->reads;
        home.repaint();
        paintReads += backend->reads - before;
        ++paintCount;
    };
    int step = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> rebuildTimes;
        std::vector<double> searchTimes;
        for (int i = 0; i < stepsPerRound; ++i, ++step) {
            // (a) a store change: the save is the store's cost, the rebuild and frame the page's.
            changed->setName(QStringLiteral("orders renamed %1").arg(step));
            connections.save(*changed);
            QElapsedTimer timer;
            timer.start();
            frame();
            rebuildTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
            countPaintReads();

            // (b) a keystroke: "or" narrows to the orders, "o" keeps most items.
            const int readsBefore = backend->reads;
            timer.restart();
            list->searchField()->setText(step % 2 == 0 ? QStringLiteral("or") : QStringLiteral("o"));
            frame();
            searchTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
            keystrokeReads += backend->reads - readsBefore;
            countPaintReads();
        }
        rebuildTimings.addRound(rebuildTimes);
        searchTimings.addRound(searchTimes);
    }

    const Spread rebuildRounds = rebuildTimings.rounds();
    const Spread searchRounds = searchTimings.rounds();
    const Spread rebuildSpread = rebuildTimings.all();
    const Spread searchSpread = searchTimings.all();
    std::printf("home_workspace: %d connections, %d notebooks, 1200 x 900 offscreen, %d alternating rounds of %d\n",
                connectionCount, notebookCount, rounds, stepsPerRound);
    std::printf("(a) store change -> rebuild + repaint: best round median %.2f ms (round medians %.2f..%.2f); all steps "
                "median %.2f, p99 %.2f, max %.2f ms; target < 30 ms\n",
                rebuildRounds.min, rebuildRounds.min, rebuildRounds.max, rebuildSpread.median, rebuildSpread.p99,
                rebuildSpread.max);
    std::printf("(b) search keystroke -> filter, sort, relayout + repaint: best round median %.2f ms (round medians "
                "%.2f..%.2f); all steps median %.2f, p99 %.2f, max %.2f ms; target < 16 ms\n",
                searchRounds.min, searchRounds.min, searchRounds.max, searchSpread.median, searchSpread.p99,
                searchSpread.max);
    std::printf("(c) keyring reads: %d in %d full repaints of the page, %d in the %d keystrokes; target 0\n",
                paintReads, paintCount, keystrokeReads, int(searchTimings.steps.size()));
    const bool pass = rebuildRounds.min < 30 && searchRounds.min < 16 && paintReads == 0 && keystrokeReads == 0;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
