// The query history's record of a large run: a script of 200,000 statements (42 MB) posted to a
// connection's history, then redacted, sealed and stored on the history's worker thread while a
// 10 ms timer ticks on the main thread. Beside it, in alternating rounds, the plain loop: the same
// text sealed with AES-GCM and Base64-encoded, the least a sealed history can pay.
// Targets: the post returns to the main thread within 50 ms, no main-thread stall over 200 ms, and
// the whole text's record takes at most 5 times a quarter's (linear growth gives 4).
// Then the list's read of that history: its page of 500 (the script's entry among 499 small ones)
// fetched, opened and previewed while the timer ticks, beside the plain loop that opens the same
// sealed texts (Base64, AES-GCM, UTF-8) on the main thread. Targets: no main-thread stall over
// 200 ms, and the read takes at most twice the plain loop.

#include "Spread.h"
#include "support/MainThreadHeartbeat.h"

#include "model/QueryHistoryEntry.h"
#include "platform/Crypto.h"
#include "platform/KeychainHelper.h"
#include "platform/ObjectStore.h"
#include "services/history/QueryHistoryKeyring.h"
#include "services/history/QueryHistoryService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int rounds = 5;

QString script(int statements)
{
    QString text;
    text.reserve(qsizetype(statements) * 230);
    for (int i = 0; i < statements; ++i) {
        if (i % 5 == 4) {
            text += QStringLiteral("UPDATE \"accounts\" SET \"password\" = 'pw%1', token = 'abcdefghijklmnop%1' WHERE "
                                   "\"id\" = %1;\n")
                        .arg(i);
        } else {
            text += QStringLiteral("INSERT INTO \"users\" (\"id\", \"email\", \"password\", \"note\") VALUES (%1, "
                                   "'user%1@example.com', 'hunter%1', 'see the help page -- or reset your "
                                   "password ''now'' at the sign-in page of the account settings, section %1 of the help');\n")
                        .arg(i);
        }
    }
    return text;
}

struct RecordFigures {
    double postMs;
    double longestStallMs;
    double totalMs;
};

// Runs events until the history has stored the record, with a 10 ms heartbeat on the main thread.
RecordFigures recordOnce(QueryHistoryKeyring &keyring, const QString &text)
{
    QTemporaryDir folder;
    ObjectStore store(folder.filePath(QStringLiteral("bench.store")), {QueryHistoryEntry::storeModel()});
    auto history = std::make_unique<QueryHistoryService>(&store, keyring, QStringLiteral("kc-bench"));
    bool stored = false;
    QObject::connect(&store, &ObjectStore::changed, history.get(), [&stored] { stored = true; });
    QElapsedTimer clock;
    clock.start();
    std::optional<MainThreadHeartbeat> heartbeat(std::in_place);
    const qint64 posting = clock.nsecsElapsed();
    history->post({.statement = text, .databaseType = DatabaseType::postgres});
    const double postMs = double(clock.nsecsElapsed() - posting) / 1e6;
    while (!stored)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double totalMs = double(clock.nsecsElapsed()) / 1e6;
    const qint64 longestGapMs = heartbeat->longestGapMs();
    heartbeat.reset();
    const QList<StoreRecord> entries = store.fetchAll(QueryHistoryEntry::storeModelName);
    const std::optional<QueryHistoryEntry> entry =
        entries.size() == 1 ? QueryHistoryEntry::fromStoreRecord(entries.first()) : std::nullopt;
    if (!entry || !entry->wasSanitized || !entry->encryptedQuery)
        std::printf("the record was not stored redacted and sealed\n");

    return {postMs, double(longestGapMs - 10), totalMs};
}

struct ListFigures {
    double longestStallMs;
    double totalMs;
};

// The list's page as the sidebar asks for it, with each row's preview read as a row draws it.
ListFigures openListOnce(QueryHistoryService &history, qsizetype scriptSize)
{
    QElapsedTimer clock;
    clock.start();
    const MainThreadHeartbeat heartbeat;
    const QList<QueryHistoryEntryViewModel> page = QCoro::waitFor(history.fetchEntries(500, 0));
    qsizetype previewed = 0;
    for (const QueryHistoryEntryViewModel &entry : page)
        previewed += entry.preview().size();
    const double totalMs = double(clock.nsecsElapsed()) / 1e6;
    const double stall = double(heartbeat.longestGapMs() - 10);
    const bool whole = std::any_of(page.begin(), page.end(), [scriptSize](const QueryHistoryEntryViewModel &entry) {
        return entry.query.size() == scriptSize;
    });
    if (page.size() != 500 || !whole || previewed == 0)
        std::printf("the list's page was not read whole\n");
    return {stall, totalMs};
}

double plainOpenMs(const QByteArray &key, const QStringList &sealed)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype opened = 0;
    for (const QString &text : sealed) {
        const std::optional<QByteArray> plain = Crypto::aesGcmOpen(key, QByteArray::fromBase64(text.toLatin1()));
        opened += plain ? QString::fromUtf8(*plain).size() : 0;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (opened == 0)
        std::printf("plain open failed\n");
    return ms;
}

double plainSealMs(const QByteArray &key, const QString &text)
{
    QElapsedTimer clock;
    clock.start();
    const QString sealed = QString::fromLatin1(Crypto::aesGcmSeal(key, text.toUtf8()).toBase64());
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (sealed.isEmpty())
        std::printf("plain seal failed\n");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    KeychainHelper keychain(std::make_shared<InMemoryKeychainBackend>());
    QueryHistoryKeyring keyring(keychain);
    // The secret is read once, as the first statement of a session does.
    auto reading = keyring.key(QStringLiteral("kc-bench"));
    while (!keyring.keyAtHand(QStringLiteral("kc-bench")))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QByteArray key = *keyring.keyAtHand(QStringLiteral("kc-bench"));
    const QString whole = script(200000);
    const QString quarter = script(50000);
    std::printf("Text: 200,000 statements, %.1f MB of UTF-8\n", double(whole.toUtf8().size()) / 1e6);

    std::vector<double> ratios, posts, stalls, totals, quarterRatios;
    for (int round = 0; round < rounds; ++round) {
        const RecordFigures figures = recordOnce(keyring, whole);
        const double plain = plainSealMs(key, whole);
        const RecordFigures smaller = recordOnce(keyring, quarter);
        posts.push_back(figures.postMs);
        stalls.push_back(std::max(figures.longestStallMs, smaller.longestStallMs));
        totals.push_back(figures.totalMs);
        ratios.push_back(figures.totalMs / plain);
        quarterRatios.push_back(figures.totalMs / smaller.totalMs);
        std::printf("round %d: post %.2f ms, longest main-thread stall %.1f ms, record %.0f ms, plain seal %.0f ms "
                    "(x%.2f), whole/quarter %.2f\n",
                    round + 1, figures.postMs, figures.longestStallMs, figures.totalMs, plain, ratios.back(),
                    quarterRatios.back());
    }
    const Spread ratio = spreadOf(ratios);
    const Spread post = spreadOf(posts);
    const Spread stall = spreadOf(stalls);
    const Spread total = spreadOf(totals);
    const Spread growth = spreadOf(quarterRatios);
    std::printf("record of the script: median %.0f ms (best %.0f, spread %.0f-%.0f); against the plain seal: median of "
                "per-round ratios x%.2f, best x%.2f\n",
                total.median, total.min, total.min, total.max, ratio.median, ratio.min);
    std::printf("post: median %.2f ms, worst %.2f ms (target 50 ms): %s\n", post.median, post.max,
                post.max <= 50 ? "PASS" : "MISS");
    std::printf("longest main-thread stall: median %.1f ms, worst %.1f ms (target 200 ms): %s\n", stall.median,
                stall.max, stall.max <= 200 ? "PASS" : "MISS");
    std::printf("the whole against a quarter of the text: median x%.2f, best x%.2f (target at most x5): %s\n",
                growth.median, growth.min, growth.median <= 5 ? "PASS" : "MISS");

    // The list's read of a history that holds the whole script among 499 small statements.
    QTemporaryDir folder;
    ObjectStore store(folder.filePath(QStringLiteral("list.store")), {QueryHistoryEntry::storeModel()});
    QueryHistoryService history(&store, keyring, QStringLiteral("kc-bench"));
    QStringList sealed;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 500; ++i) {
        const QString statement = i == 250 ? whole : QStringLiteral("SELECT * FROM users WHERE id = %1").arg(i);
        sealed.append(*QueryHistoryService::encryptQuery(statement, key));
        QueryHistoryEntry entry = QueryHistoryEntry::make(QStringLiteral("kc-bench"), sealed.last(), QueryType::select,
                                                          QuerySource::sqlEditor, QStringLiteral("postgres"), std::nullopt,
                                                          std::nullopt, std::nullopt, 5, 1, true, std::nullopt, false);
        entry.executedAt = now.addSecs(-i);
        history.insert(entry);
    }
    std::vector<double> listStalls, listTotals, listRatios;
    for (int round = 0; round < rounds; ++round) {
        const ListFigures figures = openListOnce(history, whole.size());
        const double plain = plainOpenMs(key, sealed);
        listStalls.push_back(figures.longestStallMs);
        listTotals.push_back(figures.totalMs);
        listRatios.push_back(figures.totalMs / plain);
        std::printf("list round %d: longest main-thread stall %.1f ms, read %.0f ms, plain open %.0f ms (x%.2f)\n",
                    round + 1, figures.longestStallMs, figures.totalMs, plain, listRatios.back());
    }
    const Spread listStall = spreadOf(listStalls);
    const Spread listTotal = spreadOf(listTotals);
    const Spread listRatio = spreadOf(listRatios);
    std::printf("list read: median %.0f ms (best %.0f, spread %.0f-%.0f); against the plain open: median of per-round "
                "ratios x%.2f, best x%.2f (target at most x2): %s\n",
                listTotal.median, listTotal.min, listTotal.min, listTotal.max, listRatio.median, listRatio.min,
                listRatio.median <= 2 ? "PASS" : "MISS");
    std::printf("list's longest main-thread stall: median %.1f ms, worst %.1f ms (target 200 ms): %s\n",
                listStall.median, listStall.max, listStall.max <= 200 ? "PASS" : "MISS");
    return 0;
}
