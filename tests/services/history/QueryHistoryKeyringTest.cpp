#include "support/FakeDriver.h"
#include "support/PrivateKeyring.h"
#include "support/ScopedSetUp.h"
#include "support/ServicesTestSupport.h"
#include "support/WaitUntil.h"

#include "platform/Crypto.h"
#include "platform/NotificationCenter.h"
#include "services/AnalyticsService.h"
#include "services/DatabaseService.h"
#include "services/history/QueryHistoryKeyring.h"
#include "services/history/QueryHistoryService.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace {

// A backend over another that counts its calls, notes whether one ran on the interface thread,
// and can hold reads as an unlock prompt nobody has answered yet holds them (for at most
// holdLimit, so that a regression fails instead of hanging).
class WatchedKeychainBackend : public KeychainBackend {
public:
    // Far longer than anything that does not wait for the read takes, even on a busy machine.
    static constexpr std::chrono::seconds holdLimit{20};

    explicit WatchedKeychainBackend(std::shared_ptr<KeychainBackend> inner) : m_inner(std::move(inner)) { }

    KeychainReadResult read(const QString &service, const QString &account) override
    {
        {
            std::unique_lock lock(m_mutex);
            note();
            ++m_reads;
            m_answered.wait_for(lock, holdLimit, [this] { return !m_holding; });
        }
        return m_inner->read(service, account);
    }
    KeychainResult write(const QString &service, const QString &account, const QString &value) override
    {
        {
            std::lock_guard lock(m_mutex);
            note();
            ++m_writes;
        }
        return m_inner->write(service, account, value);
    }
    KeychainResult remove(const QString &service, const QString &account) override
    {
        {
            std::lock_guard lock(m_mutex);
            note();
        }
        return m_inner->remove(service, account);
    }
    QString storeName() const override { return m_inner->storeName(); }

    void hold(bool holding)
    {
        std::lock_guard lock(m_mutex);
        m_holding = holding;
        m_answered.notify_all();
    }
    int reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    int writes()
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    bool calledOnInterfaceThread()
    {
        std::lock_guard lock(m_mutex);
        return m_calledOnInterfaceThread;
    }

private:
    void note() { m_calledOnInterfaceThread |= QThread::currentThread() == QCoreApplication::instance()->thread(); }

    std::shared_ptr<KeychainBackend> m_inner;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_holding = false;
    int m_reads = 0;
    int m_writes = 0;
    bool m_calledOnInterfaceThread = false;
};

QStringList capturedWarnings;
void captureWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings.append(message);
}

QueryHistoryRecord statementRecord(const QString &statement)
{
    QueryHistoryRecord record;
    record.statement = statement;
    return record;
}

QStringList queries(const QList<QueryHistoryEntryViewModel> &entries)
{
    QStringList texts;
    for (const QueryHistoryEntryViewModel &entry : entries)
        texts.append(entry.query);
    texts.sort();
    return texts;
}

// One keychain, keyring and store, as one running application has them.
struct HistoryProcess {
    explicit HistoryProcess(std::shared_ptr<KeychainBackend> inner)
        : watched(std::make_shared<WatchedKeychainBackend>(std::move(inner)))
    {
    }
    std::unique_ptr<QueryHistoryService> history(const QString &keychainId)
    {
        return std::make_unique<QueryHistoryService>(store.store.get(), keyring, keychainId);
    }
    int storedEntries()
    {
        return int(store.store->fetchAll(QueryHistoryEntry::storeModelName).size());
    }

    std::shared_ptr<WatchedKeychainBackend> watched;
    KeychainHelper keychain{watched};
    QueryHistoryKeyring keyring{keychain};
    TemporaryStore store;
};

TEST(QueryHistoryKeyring, TheSecretIsReadOncePerProcessForEveryConnection)
{
    const auto memory = std::make_shared<InMemoryKeychainBackend>();
    HistoryProcess process(memory);
    const auto first = process.history(QStringLiteral("kc-1"));
    const auto second = process.history(QStringLiteral("kc-2"));

    // Everything asked while the first read is out shares it.
    process.watched->hold(true);
    std::vector<QCoro::Task<void>> recording;
    recording.push_back(QueryHistoryRecorder::record(first.get(), statementRecord("select 1")));
    recording.push_back(QueryHistoryRecorder::record(second.get(), statementRecord("select 2")));
    auto listing = first->fetchEntries(50, 0);
    process.watched->hold(false);
    for (QCoro::Task<void> &task : recording)
        awaitTask(std::move(task));
    awaitTask(std::move(listing));

    // Later statements and lists use the kept secret.
    for (int i = 0; i < 5; ++i)
        awaitTask(QueryHistoryRecorder::record(first.get(), statementRecord(QStringLiteral("select 1%1").arg(i))));
    EXPECT_EQ(awaitTask(first->fetchEntries(50, 0)).size(), 6);
    EXPECT_EQ(queries(awaitTask(second->fetchEntries(50, 0))), QStringList{"select 2"});

    EXPECT_EQ(process.watched->reads(), 1);
    EXPECT_EQ(process.watched->writes(), 1) << "made and stored on first use";
    EXPECT_FALSE(process.watched->calledOnInterfaceThread());
    const std::optional<QString> secret = memory->read(KeychainHelper::service, QueryHistoryKeyring::secretAccount).secret();
    ASSERT_TRUE(secret);
    EXPECT_EQ(QByteArray::fromBase64(secret->toLatin1()).size(), 32);
    EXPECT_EQ(awaitTask(process.keyring.key("kc-2")), Crypto::sha256(("kc-2" + *secret).toUtf8()));

    // Another process reads the same secret again, once.
    HistoryProcess next(memory);
    EXPECT_EQ(queries(awaitTask(next.history("kc-2")->fetchEntries(50, 0))), QStringList{});
    EXPECT_EQ(awaitTask(next.keyring.key("kc-2")), Crypto::sha256(("kc-2" + *secret).toUtf8()));
    EXPECT_EQ(next.watched->reads(), 1);
    EXPECT_EQ(next.watched->writes(), 0);
}

// What is handed to the history is stored in that order, even when a later record needs no key
// while an earlier one still waits for it: of operations that ended in one millisecond, the one
// stored last lists first.
TEST(QueryHistoryKeyring, ALaterRecordNeverOvertakesOneWaitingForTheKey)
{
    const auto memory = std::make_shared<InMemoryKeychainBackend>();
    HistoryProcess process(memory);
    const auto history = process.history(QStringLiteral("kc-1"));
    const QDateTime ended = QDateTime::currentDateTimeUtc();
    const auto post = [&](const QString &statement, const QString &table) {
        QueryHistoryRecord record = statementRecord(statement);
        record.tableName = table;
        record.executedAt = ended;
        QueryHistoryRecorder(record).post(history.get(), std::nullopt);
    };
    process.watched->hold(true);
    post(QStringLiteral("select 'first'"), QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return process.watched->reads() == 1; }, 20000)) << "the first waits for the key";
    post(QString(), QStringLiteral("second")); // nothing to seal, so no key to wait for
    runQueuedEvents();
    process.watched->hold(false);
    ASSERT_TRUE(waitUntil([&] { return process.storedEntries() == 2; }, 20000));
    QStringList stored;
    for (const StoreRecord &record : process.store.store->fetchAll(QueryHistoryEntry::storeModelName))
        stored.append(QueryHistoryEntry::fromStoreRecord(record)->tableName.value_or(QString()));
    EXPECT_EQ(stored, (QStringList{"first", "second"}));
}

// A keyring that cannot be read, or refuses the first secret: nothing is recorded, the kept
// secret stays, and the failure is logged once however many statements run. The next statement
// reads again, and once the keyring answers, recording goes on under the kept secret.
TEST(QueryHistoryKeyring, AFailedReadRecordsNothingIsRetriedAndLoggedOnce)
{
    const QString account = QueryHistoryKeyring::secretAccount;
    struct Case {
        const char *name;
        std::optional<QString> kept; // the secret of an earlier run
        bool failReads;              // else: the keyring refuses the new secret
        QString failure;
    } cases[] = {
        {"locked keyring", QStringLiteral("kept-secret"), true, QStringLiteral("the keyring is locked")},
        {"first use, the keyring refuses to store", std::nullopt, false, QStringLiteral("the keyring refused the item")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto memory = std::make_shared<InMemoryKeychainBackend>();
        if (c.kept) {
            ASSERT_TRUE(memory->write(KeychainHelper::service, account, *c.kept));
        }
        if (c.failReads)
            memory->setReadFailure(c.failure);
        else
            memory->setFailure(c.failure);
        HistoryProcess process(memory);
        const auto history = process.history(QStringLiteral("kc-1"));

        capturedWarnings.clear();
        {
            const ScopedMessageHandler capturing(captureWarning);
            awaitTask(QueryHistoryRecorder::record(history.get(), statementRecord("select 'during'")));
            EXPECT_TRUE(awaitTask(history->fetchEntries(50, 0)).isEmpty()) << "nothing shown";
            awaitTask(QueryHistoryRecorder::record(history.get(), statementRecord("select 'still'")));
        }
        ASSERT_EQ(capturedWarnings.size(), 1) << capturedWarnings.join('\n').toStdString();
        EXPECT_TRUE(capturedWarnings.first().contains(c.failure));
        EXPECT_EQ(process.watched->reads(), 3) << "each statement after a failure reads again";
        EXPECT_EQ(process.storedEntries(), 0);

        memory->setReadFailure({});
        memory->setFailure({});
        EXPECT_EQ(memory->read(KeychainHelper::service, account).secret(), c.kept) << "the kept secret is never replaced";
        {
            const ScopedMessageHandler capturing(captureWarning);
            awaitTask(QueryHistoryRecorder::record(history.get(), statementRecord("select 'after'")));
        }
        EXPECT_EQ(capturedWarnings.size(), 1);
        EXPECT_EQ(queries(awaitTask(history->fetchEntries(50, 0))), QStringList{"select 'after'"});
        const std::optional<QString> secret = memory->read(KeychainHelper::service, account).secret();
        ASSERT_TRUE(secret);
        if (c.kept) {
            EXPECT_EQ(*secret, *c.kept);
        }
        EXPECT_EQ(awaitTask(history->historyKey()), Crypto::sha256(("kc-1" + *secret).toUtf8()));
    }
}

QCoro::Task<void> fetchInto(QueryHistoryService *history, QList<QueryHistoryEntryViewModel> *entries, bool *done)
{
    *entries = co_await history->fetchEntries(50, 0);
    *done = true;
}

// Runs the operation, then the event loop until a turn queued after it has run; how long that
// took. The history a statement posts is handled in those turns.
qint64 msThroughTheNextTurn(const std::function<void()> &operation)
{
    QElapsedTimer clock;
    clock.start();
    operation();
    bool turned = false;
    QTimer::singleShot(0, [&turned] { turned = true; });
    waitUntil([&turned] { return turned; }, 10000);
    return clock.elapsed();
}

class HeldKeyringTest : public testing::Test {
protected:
    void SetUp() override
    {
        control = std::make_shared<FakeDriverControl>();
        service.setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
        service.setQueryHistoryService(history.get());
        awaitTask(service.connect(makeConnection(DatabaseType::mysql, "mysql://u@h/shop"), QString("main")));
    }

    std::shared_ptr<InMemoryKeychainBackend> memory = std::make_shared<InMemoryKeychainBackend>();
    HistoryProcess process{memory};
    std::unique_ptr<QueryHistoryService> history = process.history(QStringLiteral("kc-1"));
    std::shared_ptr<FakeDriverControl> control;
    // The connection's own secrets are read apart, so that the counts are the history's.
    KeychainHelper connectionKeychain{memory};
    AnalyticsService analytics;
    NotificationCenter notifications;
    DatabaseService service{connectionKeychain, analytics, notifications};
};

// While the keyring's prompt is open, a query's rows and a save's end come at once and the
// interface keeps turning; the history records them once the prompt is answered.
TEST_F(HeldKeyringTest, NothingTheUserSeesWaitsForTheKeyring)
{
    process.watched->hold(true);
    QueryResult row;
    row.appendRow({});
    control->rawResults = {row};
    RecordValues changes;
    changes.insert(QStringLiteral("name"), QStringLiteral("Ada"));
    QList<QueryHistoryEntryViewModel> listed;
    bool listedDone = false;
    const struct {
        const char *name;
        std::function<void()> run;
    } cases[] = {
        {"a query's rows", [this] { EXPECT_EQ(awaitTask(service.executeRawQuery("select 1")).size(), 1); }},
        {"a save's end",
         [&] { awaitTask(service.updateRecord("users", std::nullopt, {"id", DatabaseValue::makeInt(1)}, changes)); }},
        // The history list waits for the key without holding anything either.
        {"the history list", [&] { fetchInto(history.get(), &listed, &listedDone); }},
    };
    // What waits for the keyring ends only when the held read gives up.
    for (const auto &c : cases)
        EXPECT_LT(msThroughTheNextTurn(c.run), std::chrono::milliseconds(WatchedKeychainBackend::holdLimit).count())
            << c.name << " waited for the keyring";
    EXPECT_EQ(control->count("update users"), 1);
    // The read starts on a thread of its own.
    ASSERT_TRUE(waitUntil([&] { return process.watched->reads() > 0; }, 20000)) << "the read never went out";
    EXPECT_EQ(process.watched->reads(), 1) << "the read is out, still held";
    EXPECT_FALSE(listedDone);

    process.watched->hold(false);
    ASSERT_TRUE(waitUntil([&] { return listedDone && process.storedEntries() == 2; }));
    EXPECT_EQ(process.watched->reads(), 1);
    EXPECT_FALSE(process.watched->calledOnInterfaceThread());
    EXPECT_EQ(queries(awaitTask(history->fetchEntries(50, 0))),
              (QStringList{R"(UPDATE "users" SET "name" = 'Ada' WHERE "id" = '1')", "select 1"}));
}

// The same with the desktop's Secret Service: a kept history secret in a locked keyring whose
// unlock prompt nobody answers.
TEST(DISABLED_HistoryKeyringChild, LockedKeyringHoldsNoQuery)
{
    const auto secretService = std::make_shared<SecretServiceKeychainBackend>();
    const KeychainResult kept =
        secretService->write(KeychainHelper::service, QueryHistoryKeyring::secretAccount, QStringLiteral("kept-secret"));
    ASSERT_TRUE(kept) << kept.errorMessage.toStdString();
    HistoryProcess process(secretService);
    const auto history = process.history(QStringLiteral("kc-1"));
    const auto control = std::make_shared<FakeDriverControl>();
    const KeychainHelper connectionKeychain(secretService);
    AnalyticsService analytics;
    NotificationCenter notifications;
    DatabaseService service(connectionKeychain, analytics, notifications);
    service.setDriverFactory([control](DatabaseType) { return std::make_unique<FakeDriver>(control); });
    service.setQueryHistoryService(history.get());
    awaitTask(service.connect(makeConnection(DatabaseType::mysql, "mysql://u@h/shop"), QString("main")));

    const QString locking = lockEveryKeyringCollection();
    ASSERT_TRUE(locking.isEmpty()) << locking.toStdString();
    auto prompts = std::make_unique<HeldKeyringPrompts>();
    const QString holding = prompts->start();
    ASSERT_TRUE(holding.isEmpty()) << holding.toStdString();

    capturedWarnings.clear();
    const ScopedMessageHandler capturing(captureWarning);
    QElapsedTimer clock;
    clock.start();
    awaitTask(service.executeRawQuery("select 1"));
    ASSERT_TRUE(waitUntil([&prompts] { return prompts->opened() == 1; }, 20000)) << "the keyring opened no prompt";
    EXPECT_LT(clock.elapsed(), 5000) << "the statement waited for the keyring's prompt";
    EXPECT_LT(msThroughTheNextTurn([&service] { awaitTask(service.executeRawQuery("select 2")); }), 1000);
    EXPECT_EQ(process.watched->reads(), 1) << "the second statement shares the read in flight";

    // Dismissing the prompt fails the read: nothing recorded, one warning.
    prompts.reset();
    ASSERT_TRUE(waitUntil([] { return !capturedWarnings.isEmpty(); }, 20000));
    EXPECT_FALSE(waitUntil([&process] { return process.watched->reads() > 1; }, 500))
        << "the statements that waited shared the refused read, and none asks again";
    // A later statement reads again (there is no prompter now, so it fails at once) and logs nothing new.
    awaitTask(service.executeRawQuery("select 3"));
    ASSERT_TRUE(waitUntil([&process] { return process.watched->reads() == 2; }));
    EXPECT_FALSE(awaitTask(history->historyKey()));
    EXPECT_EQ(capturedWarnings.size(), 1) << capturedWarnings.join('\n').toStdString();
    EXPECT_EQ(process.storedEntries(), 0);
    EXPECT_FALSE(process.watched->calledOnInterfaceThread());
}

TEST(QueryHistoryKeyringOnSecretService, ALockedKeyringHoldsNoQuery)
{
    PrivateKeyring keyring;
    TAVO_START_PRIVATE_KEYRING(keyring);
    const ChildRun run = runChildTest(QStringLiteral("DISABLED_HistoryKeyringChild.LockedKeyringHoldsNoQuery"),
                                      keyring.environment);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

} // namespace
