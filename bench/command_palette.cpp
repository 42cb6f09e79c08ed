// The command palette over 50,000 entries with mixed scripts and diacritics, offscreen: the filter
// typed one character at a time, each keystroke timed to a filtered, repainted list.
// Target: under 16 ms per keystroke. Peer: a plain case-insensitive contains loop over the names.

#include "support/FakeDriver.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/tableactions/CommandPalette.h"
#include "ui/tableactions/CommandPaletteCollectionsList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

// Q_INIT_RESOURCE declares a function at the place where it expands, so it has to be used outside
// every namespace. That is why this wrapper stands above the anonymous one.
static void initResources()
{
    Q_INIT_RESOURCE(tavo_resources);
}

namespace {

constexpr int entryCount = 50000;

QList<CollectionWrapper> makeEntries()
{
    static const QStringList words{"orders", QStringLiteral("Caf\u00e9"), QStringLiteral("\u00dcbersicht"), "Customer",
                                   QStringLiteral("\u0437\u0430\u043a\u0430\u0437\u044b"), QStringLiteral("r\u00e9sum\u00e9"),
                                   QStringLiteral("\u6ce8\u6587"), "Invoice_Line", QStringLiteral("Stra\u00dfe")};
    QList<CollectionWrapper> entries;
    entries.reserve(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        // The words repeat every 9 entries and the number steps by 7919. As 7919 shares no factor
        // with 100000, no two of the 50,000 entries get the same number, so the names are
        // distinct. Entry 13 takes word 4 and 102947 % 100000, which gives 2947 as its suffix.
        const QString name = words.at(i % words.size()) + QLatin1Char('_') + QString::number((i * 7919) % 100000);
        entries.append({.name = name, .type = i % 7 == 0 ? QStringLiteral("view") : QStringLiteral("table"),
                        .schema = QStringLiteral("public")});
    }
    return entries;
}

double percentile(QList<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples.at(std::min<qsizetype>(samples.size() - 1, qsizetype(fraction * samples.size())));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform while QApplication is constructed, so the variable has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    initResources();
    TestApplicationEnvironment app;
    auto control = std::make_shared<FakeDriverControl>();
    control->collections = makeEntries();
    auto record = makeConnection(DatabaseType::postgres, "postgresql://u@h/db");
    ConnectionInstance *instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
    // Set before connect(), so that the connection goes to the fake driver. The factory holds the
    // shared control, and with it the 50,000 entries, for each driver it makes.
    instance->databaseService()->setDriverFactory([control](DatabaseType) { return std::make_unique<FakeDriver>(control); });
    awaitTask(instance->connect());
    awaitTask(instance->loadCollections(std::nullopt));

    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    auto *list = new CommandPaletteCollectionsList(instance, QUuid::createUuid(), &page);
    auto *search = new CommandPalette(true, &page);
    layout->addWidget(list);
    layout->addWidget(search);
    // The only link made here between the search box and the list: the timed setSearchText() below
    // reaches the filter through it.
    search->onSearchTextChanged = [list](const QString &text) { list->setSearchText(text); };
    page.resize(500, 420);
    page.show();
    // Handles the events of the first show now, so that they don't count towards the first
    // keystroke.
    QApplication::processEvents();

    // Typed without diacritics and partly in another case than the entries. The 6, 12 and 9
    // prefixes make 27 keystrokes a round, 135 over the five rounds.
    const QStringList typed{QStringLiteral("cafe_1"), QStringLiteral("ubersicht_99"), QStringLiteral("STRASSE_4")};
    QList<double> palette;
    QList<double> peer;
    const QStringList names = [&] {
        QStringList all;
        for (const CollectionWrapper &entry : control->collections)
            all.append(entry.name);
        return all;
    }();
    for (int round = 0; round < 5; ++round) {
        for (const QString &word : typed) {
            for (qsizetype length = 1; length <= word.size(); ++length) {
                const QString text = word.left(length);
                QElapsedTimer timer;
                timer.start();
                search->setSearchText(text);
                // repaint() paints before it returns. update() would only schedule the painting,
                // and the timer would stop without it.
                list->listView()->viewport()->repaint();
                palette.append(timer.nsecsElapsed() / 1e6);

                timer.restart();
                qsizetype matches = 0;
                for (const QString &name : names)
                    matches += name.contains(text, Qt::CaseInsensitive) ? 1 : 0;
                peer.append(timer.nsecsElapsed() / 1e6);
                // The count is never negative. The test gives the loop's result a use, so that the
                // search is not plainly dead code.
                if (matches < 0)
                    std::puts("unreachable");
            }
            // Each word starts again from an empty filter, and this reset is left out of the
            // timings.
            search->setSearchText(QString());
        }
    }
    std::printf("command_palette: %d entries, %lld keystrokes\n", entryCount, qlonglong(palette.size()));
    std::printf("  keystroke to painted list: median %.2f ms, p99 %.2f ms, max %.2f ms (target < 16 ms)\n",
                percentile(palette, 0.5), percentile(palette, 0.99), percentile(palette, 1.0));
    std::printf("  peer, plain case-insensitive contains loop: median %.2f ms, p99 %.2f ms\n", percentile(peer, 0.5),
                percentile(peer, 0.99));
    awaitTask(app.connectionService.closeInstance(instance->id(), false));
    // The exit status does not depend on the timings; the target is only printed beside them.
    return 0;
}
