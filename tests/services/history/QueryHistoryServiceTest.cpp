#include "support/ScopedSetUp.h"
#include "support/ServicesTestSupport.h"
#include "support/WaitUntil.h"

#include "platform/Crypto.h"
#include "services/DatabaseService.h"
#include "services/history/QueryHistoryKeyring.h"
#include "services/history/QueryHistoryService.h"
#include "services/history/QueryRedaction.h"

#include <QElapsedTimer>
#include <QLocale>

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace {

class QueryHistoryServiceTest : public testing::Test {
protected:
    QByteArray key(const QString &keychainId) { return awaitTask(keyring.key(keychainId)).value(); }
    template <typename... Arguments>
    QList<QueryHistoryEntryViewModel> fetch(Arguments &&...arguments)
    {
        return awaitTask(service.fetchEntries(std::forward<Arguments>(arguments)...));
    }
    QueryHistoryEntry entry(const QString &text, const QDateTime &executedAt, const QString &keychainId = "kc-1")
    {
        QueryHistoryEntry made = QueryHistoryEntry::make(keychainId, QueryHistoryService::encryptQuery(text, key(keychainId)),
                                                         QueryType::select, QuerySource::sqlEditor, "postgres",
                                                         QString("main"), std::nullopt, std::nullopt, 5, 1, true,
                                                         std::nullopt, false);
        made.executedAt = executedAt;
        return made;
    }

    std::shared_ptr<InMemoryKeychainBackend> memory = std::make_shared<InMemoryKeychainBackend>();
    KeychainHelper keychain{memory};
    QueryHistoryKeyring keyring{keychain};
    TemporaryStore store;
    QueryHistoryService service{store.store.get(), keyring, QStringLiteral("kc-1")};
};

TEST_F(QueryHistoryServiceTest, SealingUsesAStoredRandomSecretAndFreshNonces)
{
    EXPECT_FALSE(QueryHistoryService::encryptQuery(QString(), key("kc-1")));
    const std::optional<QString> first = QueryHistoryService::encryptQuery("select 1", key("kc-1"));
    const std::optional<QString> second = QueryHistoryService::encryptQuery("select 1", key("kc-1"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);

    // The secret is 256 random bits kept in the Keychain; the key mixes in the connection.
    const std::optional<QString> secret = keychain.get(QueryHistoryKeyring::secretAccount);
    ASSERT_TRUE(secret);
    EXPECT_EQ(QByteArray::fromBase64(secret->toLatin1()).size(), 32);
    const QByteArray sealingKey = Crypto::sha256(("kc-1" + *secret).toUtf8());
    EXPECT_EQ(awaitTask(service.historyKey()), sealingKey);
    EXPECT_EQ(QueryHistoryService::decryptQuery(*first, sealingKey), "select 1");
    EXPECT_EQ(QueryHistoryService::decryptQuery(*second, sealingKey), "select 1");
    EXPECT_EQ(QByteArray::fromBase64(first->toLatin1()).size(), 12 + 8 + 16);
    EXPECT_FALSE(QueryHistoryService::decryptQuery(*first, key("kc-2")));

    // Without a Keychain that keeps the secret there is no key (none that could be lost).
    keychain.remove(QueryHistoryKeyring::secretAccount);
    memory->setFailure(QStringLiteral("locked"));
    QueryHistoryKeyring nextRun(keychain);
    EXPECT_FALSE(awaitTask(nextRun.key("kc-1")));
}

TEST_F(QueryHistoryServiceTest, FetchSkipsEntriesOfOtherKeysAndDamagedOnes)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    service.insert(entry("select newest", now));
    QueryHistoryEntry foreign = entry("ignored", now.addSecs(-10));
    const QByteArray otherKey = Crypto::sha256("kc-1TavoSearchJournalLocks1975");
    foreign.encryptedQuery = QString::fromLatin1(Crypto::aesGcmSeal(otherKey, "select old").toBase64());
    service.insert(foreign);
    QueryHistoryEntry damaged = entry("x", now.addSecs(-20));
    damaged.encryptedQuery = QStringLiteral("not base64!");
    service.insert(damaged);
    QueryHistoryEntry empty = entry("", now.addSecs(-30));
    service.insert(empty);
    service.insert(entry("select oldest", now.addSecs(-40)));
    service.insert(entry("select other connection", now, "kc-2"));

    const auto entries = fetch(500, 0);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).query, "select newest");
    EXPECT_EQ(entries.at(1).query, "select oldest");
    // limit and offset bound the fetch itself, before anything is skipped.
    EXPECT_EQ(fetch(2, 0).size(), 1);
    EXPECT_EQ(fetch(10, 4).size(), 1);
}

TEST_F(QueryHistoryServiceTest, FiltersApplyAfterTheFetch)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QueryHistoryEntry failedInsert = entry("INSERT INTO t VALUES (1)", now);
    failedInsert.queryType = rawValue(QueryType::insert);
    failedInsert.querySource = rawValue(QuerySource::documentCreate);
    failedInsert.wasSuccessful = false;
    failedInsert.databaseName = QStringLiteral("other");
    service.insert(failedInsert);
    service.insert(entry("select Crème from t", now.addSecs(-1)));
    QueryHistoryEntry unknown = entry("select 2", now.addSecs(-2));
    unknown.queryType = QStringLiteral("select");
    unknown.querySource = QStringLiteral("somewhere");
    service.insert(unknown);

    EXPECT_EQ(fetch(10, 0, QString("CRÈME")).size(), 1);
    EXPECT_EQ(fetch(10, 0, QString("creme")).size(), 1);
    EXPECT_EQ(fetch(10, 0, QString(), QSet<QueryType>{}, QSet<QuerySource>{}).size(), 3);
    EXPECT_EQ(fetch(10, 0, std::nullopt, QSet<QueryType>{QueryType::insert}).size(), 1);
    EXPECT_EQ(fetch(10, 0, std::nullopt, QSet<QueryType>{QueryType::raw}).size(), 0);
    EXPECT_EQ(fetch(10, 0, std::nullopt, std::nullopt, QSet<QuerySource>{QuerySource::sqlEditor}).size(), 1);
    const auto failedOnly = fetch(10, 0, std::nullopt, std::nullopt, std::nullopt, false);
    ASSERT_EQ(failedOnly.size(), 1);
    EXPECT_EQ(failedOnly.first().queryType, QueryType::insert);
    EXPECT_EQ(fetch(10, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, QString("other")).size(), 1);
    // Unknown stored kinds read back as raw and sql_editor.
    const auto all = fetch(10, 0);
    EXPECT_EQ(all.last().queryType, QueryType::raw);
    EXPECT_EQ(all.last().querySource, QuerySource::sqlEditor);

    service.deleteEntry(all.first().id);
    EXPECT_EQ(fetch(10, 0).size(), 2);
    QueryHistoryService::deleteHistory(store.store.get(), "kc-1");
    EXPECT_TRUE(fetch(10, 0).isEmpty());
}

TEST_F(QueryHistoryServiceTest, RetentionDropsOldEntriesThenKeepsTheNewest)
{
    const QDateTime now = QDateTime::currentDateTime();
    service.insert(entry("select expired", now.addDays(-90).addSecs(-60)));
    service.insert(entry("select kept", now.addDays(-89)));
    service.insert(entry("select other connection", now.addDays(-200), "kc-2"));
    service.enforceRetention();
    EXPECT_EQ(fetch(10, 0).size(), 1);
    EXPECT_EQ(store.store->fetchWhere(QueryHistoryEntry::storeModelName, "connectionKeychainId", "kc-2").size(), 1);

    service.setMaxEntriesPerConnection(3);
    for (int i = 0; i < 4; ++i)
        service.insert(entry(QStringLiteral("select %1").arg(i), now.addSecs(i)));
    service.enforceRetention();
    const auto kept = fetch(10, 0);
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept.first().query, "select 3");
    EXPECT_EQ(kept.last().query, "select 1");
}

// Trimming decides by dates alone; a sealed statement of tens of MB among the entries changes nothing
// of what goes.
TEST_F(QueryHistoryServiceTest, TrimmingAroundALargeSealedEntryRemovesByDateThenByCount)
{
    struct Case {
        const char *what;
        int retentionDays;
        int maxEntries;
        QStringList kept; // newest first
    };
    // "1b" was stored after "1a" at the same moment, so it counts as the newer.
    const Case cases[] = {
        {"by date", 4, 100, {"0", "1b", "1a", "large", "3"}},
        {"by count", 90, 2, {"0", "1b"}},
        {"by date, then count", 4, 4, {"0", "1b", "1a", "large"}},
    };
    const QString largeSealed(20 * 1000 * 1000, u'A');
    for (const Case &c : cases) {
        QueryHistoryService::deleteHistory(store.store.get(), "kc-1");
        QueryHistoryService::deleteHistory(store.store.get(), "kc-2");
        const QDateTime now = QDateTime::currentDateTime();
        const auto add = [&](const QString &name, double ageDays, const QString &keychainId = "kc-1") {
            QueryHistoryEntry made = QueryHistoryEntry::make(keychainId, QStringLiteral("c2VhbGVk"), QueryType::select,
                                                             QuerySource::sqlEditor, "postgres", std::nullopt, std::nullopt,
                                                             std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, false);
            made.entryId = name;
            made.executedAt = now.addSecs(qint64(-ageDays * 86400));
            if (name == "large")
                made.encryptedQuery = largeSealed;
            service.insert(made);
        };
        // Stored out of date order, so the order stored is not the order kept.
        add("5", 5.5);
        add("1a", 1.5);
        add("0", 0.5);
        add("large", 2.5);
        add("1b", 1.5);
        add("8", 8.5);
        add("3", 3.5);
        add("other connection", 200, "kc-2");
        service.setRetentionDays(c.retentionDays);
        service.setMaxEntriesPerConnection(c.maxEntries);
        service.enforceRetention();

        QList<QueryHistoryEntry> remaining;
        for (const StoreRecord &record : store.store->fetchAll(QueryHistoryEntry::storeModelName))
            remaining.append(*QueryHistoryEntry::fromStoreRecord(record));
        std::reverse(remaining.begin(), remaining.end());
        std::stable_sort(remaining.begin(), remaining.end(),
                         [](const auto &a, const auto &b) { return a.executedAt > b.executedAt; });
        QStringList names;
        for (const QueryHistoryEntry &entry : std::as_const(remaining)) {
            if (entry.connectionKeychainId == "kc-1")
                names.append(entry.entryId);
        }
        EXPECT_EQ(names, c.kept) << c.what;
        EXPECT_EQ(remaining.size(), names.size() + 1) << c.what << ": another connection's entry stays";
    }
}

TEST_F(QueryHistoryServiceTest, QueriesRunInOneMillisecondAreListedLatestFirst)
{
    const QDateTime now = QDateTime::currentDateTime();
    service.insert(entry("select before", now.addSecs(-1)));
    for (const char *text : {"select first", "select second", "select third"})
        service.insert(entry(QString::fromUtf8(text), now));
    const auto listed = fetch(10, 0);
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(listed.at(0).query, "select third");
    EXPECT_EQ(listed.at(1).query, "select second");
    EXPECT_EQ(listed.at(2).query, "select first");
    EXPECT_EQ(listed.at(3).query, "select before");
}

TEST_F(QueryHistoryServiceTest, TenThousandEntriesAreTheDefaultLimit)
{
    EXPECT_EQ(service.retentionDays(), 90);
    ASSERT_EQ(service.maxEntriesPerConnection(), 10000);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Entries without sealed text count for retention too; they make the setup fast.
    for (int i = 0; i < 10001; ++i) {
        QueryHistoryEntry plain = QueryHistoryEntry::make("kc-1", std::nullopt, QueryType::raw, QuerySource::sqlEditor,
                                                          "postgres", std::nullopt, std::nullopt, std::nullopt,
                                                          std::nullopt, std::nullopt, true, std::nullopt, false);
        plain.executedAt = now.addSecs(-i);
        if (i == 10000)
            plain.entryId = QStringLiteral("OLDEST");
        store.store->save(QueryHistoryEntry::storeModelName, plain.toStoreRecord());
    }
    service.enforceRetention();
    const auto remaining = store.store->fetchWhere(QueryHistoryEntry::storeModelName, "connectionKeychainId", "kc-1");
    EXPECT_EQ(remaining.size(), 10000);
    EXPECT_TRUE(store.store->fetchWhere(QueryHistoryEntry::storeModelName, "entryId", "OLDEST").isEmpty());
    service.enforceRetention();
    EXPECT_EQ(store.store->fetchWhere(QueryHistoryEntry::storeModelName, "connectionKeychainId", "kc-1").size(), 10000);
}

// A statement of 40 MB is redacted and sealed on the history's own thread: posting it takes the
// main thread only for a moment, the main thread keeps answering until the entry is stored, and the
// entry reads back redacted.
TEST_F(QueryHistoryServiceTest, ALargeStatementIsRecordedOffTheMainThread)
{
    key("kc-1"); // the secret at hand, as after the first statement of a run
    const QString value(40 * 1000 * 1000, u'a');
    const QString statement = QStringLiteral(R"(UPDATE "docs" SET "body" = ')") + value +
                              QStringLiteral(R"(', "password" = 'hunter2' WHERE "id" = 1)");
    QElapsedTimer clock;
    clock.start();
    service.post({.statement = statement, .databaseType = DatabaseType::postgres});
    const qint64 postingMs = clock.elapsed();

    // Told on the main thread, after the store has written it on the worker's.
    bool stored = false;
    QObject::connect(store.store.get(), &ObjectStore::changed, &service, [&stored] { stored = true; });
    qint64 lastTurn = clock.elapsed();
    qint64 longestTurnMs = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            longestTurnMs = std::max(longestTurnMs, clock.elapsed() - lastTurn);
            lastTurn = clock.elapsed();
            return stored;
        },
        60000));
    // The history is trimmed after the entry is stored.
    runQueuedEvents();
    longestTurnMs = std::max(longestTurnMs, clock.elapsed() - lastTurn);
    EXPECT_LT(postingMs, 50);
    // A turn of the loop waits up to 20 ms for events.
    EXPECT_LT(longestTurnMs, 100) << "the main thread stalled";

    const auto entries = fetch(1, 0);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().query, QStringLiteral(R"(UPDATE "docs" SET "body" = ')") + value +
                                         QStringLiteral(R"(', "password" = [REDACTED] WHERE "id" = 1)"));
    EXPECT_TRUE(entries.first().wasSanitized);
    EXPECT_EQ(entries.first().queryType, QueryType::update);
    EXPECT_EQ(entries.first().tableName, "docs");
}

// A service that ends with records still being made, or not yet started, stores them first, in
// the order they were posted: nothing run just before quitting is lost.
TEST_F(QueryHistoryServiceTest, RecordsPostedBeforeTheEndAreStoredInOrder)
{
    key("kc-1");
    const QDateTime ended = QDateTime::currentDateTimeUtc();
    {
        QueryHistoryService closing(store.store.get(), keyring, QStringLiteral("kc-1"));
        const auto post = [&](const char *statement) {
            closing.post({.statement = QString::fromUtf8(statement), .executedAt = ended});
        };
        post("select 'large'");
        post("select 'started'");
        runQueuedEvents(1);
        post("select 'waiting'");
    }
    QStringList stored;
    for (const QueryHistoryEntryViewModel &entry : fetch(10, 0))
        stored.prepend(entry.query);
    EXPECT_EQ(stored, (QStringList{"select 'large'", "select 'started'", "select 'waiting'"}));
}

// A connection's history can end after the keyring it was given (a window's instance closing after
// its environment): what still waits is sealed with the key the service had, the keyring untouched.
TEST_F(QueryHistoryServiceTest, RecordsWaitingWhenTheServiceOutlivesItsKeyringAreStored)
{
    auto shortLived = std::make_unique<QueryHistoryKeyring>(keychain);
    ASSERT_TRUE(awaitTask(shortLived->key(QStringLiteral("kc-1"))));
    auto closing = std::make_unique<QueryHistoryService>(store.store.get(), *shortLived, QStringLiteral("kc-1"));
    const QDateTime ended = QDateTime::currentDateTimeUtc();
    closing->post({.statement = QStringLiteral("select 'handed over'"), .executedAt = ended});
    runQueuedEvents(1);
    closing->post({.statement = QStringLiteral("select 'waiting'"), .executedAt = ended});
    shortLived.reset();
    closing.reset();
    QStringList stored;
    for (const QueryHistoryEntryViewModel &entry : fetch(10, 0))
        stored.prepend(entry.query);
    EXPECT_EQ(stored, (QStringList{"select 'handed over'", "select 'waiting'"}));
}

TEST(QueryHistoryPreview, OneLineOfAtMostAHundredCharacters)
{
    QueryHistoryEntryViewModel model;
    model.query = QStringLiteral("  \n select a,\nb   from    t \n ");
    EXPECT_EQ(model.preview(), "select a, b  from  t");
    model.query = QString(100, u'x');
    EXPECT_EQ(model.preview(), QString(100, u'x'));
    model.query = QString(101, u'x');
    EXPECT_EQ(model.preview(), QString(100, u'x') + "...");
    // Read from the beginning only, yet as the whole would give it: trailing blanks go, and blanks
    // that collapse to half still fill the line.
    model.query = "select 1" + QString(1000, u' ');
    EXPECT_EQ(model.preview(), "select 1");
    model.query = "s" + QString(399, u' ') + "elect";
    EXPECT_EQ(model.preview(), "s" + QString(99, u' ') + "...");
}

TEST(QueryHistoryEntryRecord, DurationsAndRoundTrip)
{
    const ScopedDefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    QueryHistoryEntry entry = QueryHistoryEntry::make("kc", QString("sealed"), QueryType::ddl, QuerySource::schemaOperation,
                                                      "MongoDB", QString("db"), std::nullopt, QString("t"), 999, 3,
                                                      false, QString("boom"), true);
    const std::pair<std::optional<qint64>, std::optional<QString>> durations[] = {
        {999, "999ms"}, {1000, "1.00s"}, {1500, "1.50s"}, {61234, "61.23s"}, {0, "0ms"}, {-5, "-5ms"}, {std::nullopt, std::nullopt}};
    for (const auto &[ms, text] : durations) {
        entry.executionDurationMs = ms;
        EXPECT_EQ(entry.formattedDuration(), text);
    }
    const auto back = QueryHistoryEntry::fromStoreRecord(entry.toStoreRecord());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->entryId, entry.entryId);
    EXPECT_EQ(back->queryType, "DDL");
    EXPECT_EQ(back->querySource, "schema_operation");
    EXPECT_EQ(back->schemaName, std::nullopt);
    EXPECT_EQ(back->rowsAffected, 3);
    EXPECT_FALSE(back->wasSuccessful);
    EXPECT_TRUE(back->wasSanitized);
    EXPECT_EQ(back->entryId.size(), 36);
    EXPECT_NE(QueryHistoryEntry::make("kc", {}, QueryType::raw, QuerySource::sqlEditor, "x", {}, {}, {}, {}, {}, true, {}, false).entryId,
              QueryHistoryEntry::make("kc", {}, QueryType::raw, QuerySource::sqlEditor, "x", {}, {}, {}, {}, {}, true, {}, false).entryId);
    EXPECT_EQ(fromRawValue<QueryType>("select"), std::nullopt);
}

TEST(QueryClassification, PrefixesInOrder)
{
    const std::pair<const char *, QueryType> cases[] = {
        {"  \n with x as (select 1) select * from x", QueryType::select},
        {"SELECTED", QueryType::select},
        {"insert into t values (1)", QueryType::insert},
        {"Update t set a = 1", QueryType::update},
        {"delete from t", QueryType::delete_},
        {"TRUNCATE t", QueryType::ddl},
        {"alter table t add c int", QueryType::ddl},
        {"EXPLAIN select 1", QueryType::raw},
        {"-- comment\nselect 1", QueryType::raw},
    };
    for (const auto &[statement, kind] : cases)
        EXPECT_EQ(classifyQueryKind(QString::fromUtf8(statement)), kind) << statement;
}

TEST(QueryRedactionRules, SecretsAreReplaced)
{
    struct Case {
        const char *statement;
        const char *expected;
    } cases[] = {
        {"select * from users where password = 'hunter2'", "select * from users where password = [REDACTED]"},
        {"copy from 'postgres://admin:s3cr3t@db:5432/x'", "copy from 'postgres://admin:[REDACTED]@db:5432/x'"},
        {"select 'http://host:8080/path'", "select 'http://host:8080/path'"},
        {"select 123456789", "select [REDACTED_SSN]"},
        {"select '4111 1111-1111 1111', 4111111111111111", "select '[REDACTED_CC]', [REDACTED_CC]"},
        {"UPDATE t SET token = 'abcdefghijklmnopqrstuvwx'", "UPDATE t SET token = [REDACTED]"},
        {"select 'AKIAABCDEFGHIJKLMNOP'", "select '[REDACTED_AWS_KEY]'"},
        {"Authorization: Bearer abc.def-123", "Authorization: Bearer [REDACTED]"},
        {"select '-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----'", "select '[REDACTED_PRIVATE_KEY]'"},
        {"select 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl'", "select '[REDACTED_JWT]'"},
        {"INSERT INTO accounts (name, api_key) VALUES ('a', 'b')", "INSERT INTO accounts (name, api_key) VALUES ([REDACTED])"},
        {"UPDATE users SET credentials = 'x y'", "UPDATE users SET credentials = '[REDACTED]'"},
        {"INSERT INTO t(password,b) VALUES('x', 'y'); INSERT INTO u (a) VALUES (1)",
         "INSERT INTO t(password,b) VALUES([REDACTED]); INSERT INTO u (a) VALUES (1)"},
        {"select 'a -----BEGIN PRIVATE KEY-----x-----END PRIVATE KEY----- -----BEGIN PRIVATE KEY----- y'",
         "select 'a [REDACTED_PRIVATE_KEY] -----BEGIN PRIVATE KEY----- y'"},
    };
    for (const Case &c : cases) {
        const RedactedStatement redacted = redactStatement(QString::fromUtf8(c.statement), DatabaseType::postgres);
        EXPECT_EQ(redacted.text, QString::fromUtf8(c.expected)) << c.statement;
        EXPECT_EQ(redacted.wasSanitized, std::strcmp(c.statement, c.expected) != 0) << c.statement;
    }
}

// The engines' password clauses: the secret goes, the statement around it stays as typed.
TEST(QueryRedactionRules, PasswordClausesAreHidden)
{
    struct Case {
        DatabaseType engine;
        const char *statement;
        const char *expected;
    } cases[] = {
        // PostgreSQL roles
        {DatabaseType::postgres, "CREATE ROLE app LOGIN PASSWORD 'hunter2' VALID UNTIL 'infinity'",
         "CREATE ROLE app LOGIN PASSWORD [REDACTED] VALID UNTIL 'infinity'"},
        {DatabaseType::postgres, "ALTER ROLE app WITH PASSWORD 'it''s secret'", "ALTER ROLE app WITH PASSWORD [REDACTED]"},
        {DatabaseType::postgres, "CREATE USER app WITH ENCRYPTED PASSWORD 'hunter2' CREATEDB", "CREATE USER app WITH ENCRYPTED PASSWORD [REDACTED] CREATEDB"},
        {DatabaseType::postgres, "alter user app password E'a\\'b c'", "alter user app password [REDACTED]"},
        {DatabaseType::postgres, "ALTER ROLE app PASSWORD $$two words$$ LOGIN", "ALTER ROLE app PASSWORD [REDACTED] LOGIN"},
        {DatabaseType::postgres, "ALTER ROLE app PASSWORD $pw$a $$ b$pw$ LOGIN", "ALTER ROLE app PASSWORD [REDACTED] LOGIN"},
        {DatabaseType::postgres, "ALTER ROLE app PASSWORD 'ends in \\'", "ALTER ROLE app PASSWORD [REDACTED]"},
        {DatabaseType::postgres, "ALTER ROLE app PASSWORD NULL", "ALTER ROLE app PASSWORD NULL"},
        {DatabaseType::postgres, "CREATE USER MAPPING FOR app SERVER s OPTIONS (user 'u', password 'hunter2')",
         "CREATE USER MAPPING FOR app SERVER s OPTIONS (user 'u', password [REDACTED])"},
        // MariaDB and MySQL accounts
        {DatabaseType::mysql, "CREATE USER 'app'@'%' IDENTIFIED BY 'hunter2'", "CREATE USER 'app'@'%' IDENTIFIED BY [REDACTED]"},
        {DatabaseType::mysql, "ALTER USER 'app'@'%' IDENTIFIED BY \"it\\\"s\" PASSWORD EXPIRE",
         "ALTER USER 'app'@'%' IDENTIFIED BY [REDACTED] PASSWORD EXPIRE"},
        {DatabaseType::mysql, "GRANT ALL ON db.* TO app IDENTIFIED BY PASSWORD '*94BDCEBE19083CE2A1F959FD02F964C7AF4CFC29'",
         "GRANT ALL ON db.* TO app IDENTIFIED BY PASSWORD [REDACTED]"},
        {DatabaseType::mysql, "CREATE USER app IDENTIFIED VIA ed25519 USING PASSWORD('hunter2') OR unix_socket",
         "CREATE USER app IDENTIFIED VIA ed25519 USING PASSWORD([REDACTED]) OR unix_socket"},
        {DatabaseType::mysql, "CREATE USER app IDENTIFIED VIA mysql_native_password USING '*94BD' OR ed25519 USING 'abcd'",
         "CREATE USER app IDENTIFIED VIA mysql_native_password USING [REDACTED] OR ed25519 USING [REDACTED]"},
        {DatabaseType::mysql, "CREATE USER app IDENTIFIED WITH caching_sha2_password BY 'hunter2'",
         "CREATE USER app IDENTIFIED WITH caching_sha2_password BY [REDACTED]"},
        {DatabaseType::mysql, "CREATE USER app IDENTIFIED WITH 'mysql_native_password' AS '*94BD'",
         "CREATE USER app IDENTIFIED WITH 'mysql_native_password' AS [REDACTED]"},
        {DatabaseType::mysql, "ALTER USER app IDENTIFIED BY 'new' REPLACE 'old'", "ALTER USER app IDENTIFIED BY [REDACTED] REPLACE [REDACTED]"},
        {DatabaseType::mysql, "SET PASSWORD FOR 'app'@'localhost' = PASSWORD('hunter2')", "SET PASSWORD FOR 'app'@'localhost' = PASSWORD([REDACTED])"},
        {DatabaseType::mysql, "SET PASSWORD = PASSWORD('two words')", "SET PASSWORD = PASSWORD([REDACTED])"},
        {DatabaseType::mysql, "set password = 'hunter2'", "set password = [REDACTED]"},
        {DatabaseType::mysql, "SET PASSWORD FOR app = _utf8mb4'hunter2'", "SET PASSWORD FOR app = [REDACTED]"},
        {DatabaseType::mysql, "SET PASSWORD FOR app = OLD_PASSWORD('hunter2')", "SET PASSWORD FOR app = OLD_PASSWORD([REDACTED])"},
        // The general rule now takes a whole quoted value too.
        {DatabaseType::postgres, "UPDATE accounts SET password = 'two words' WHERE id = 1", "UPDATE accounts SET password = [REDACTED] WHERE id = 1"},
        // Statements that only name a password keep it all.
        {DatabaseType::postgres, "SELECT password FROM accounts WHERE name = 'x'", "SELECT password FROM accounts WHERE name = 'x'"},
        {DatabaseType::postgres, "ALTER USER app PASSWORD EXPIRE", "ALTER USER app PASSWORD EXPIRE"},
    };
    for (const Case &c : cases) {
        const RedactedStatement redacted = redactStatement(QString::fromUtf8(c.statement), c.engine);
        EXPECT_EQ(redacted.text, QString::fromUtf8(c.expected)) << c.statement;
        EXPECT_EQ(redacted.wasSanitized, std::strcmp(c.statement, c.expected) != 0) << c.statement;
    }
}

// Only a password's value goes: names, strings and comments that merely hold the word are kept
// word for word on each engine's reading of quotes, and a value given to a quoted column goes as it
// does for a plain one.
TEST(QueryRedactionRules, OnlyAPasswordsValueGoes)
{
    constexpr DatabaseType postgres = DatabaseType::postgres, mysql = DatabaseType::mysql, sqlite = DatabaseType::sqlite;
    struct Case {
        std::initializer_list<DatabaseType> engines;
        const char *statement;
        const char *expected; // none: kept as it is
    } cases[] = {
        {{postgres, mysql, sqlite}, R"(SELECT "id", "password", "email" FROM "users")", nullptr},
        {{mysql, sqlite}, "SELECT `id`, `password`, `email` FROM `users`", nullptr},
        {{postgres, mysql, sqlite}, "SELECT ARRAY['password', 'b']", nullptr},
        {{postgres, mysql, sqlite}, "SELECT 'reset your password ''now''' AS hint", nullptr},
        {{postgres, mysql, sqlite}, "SELECT 'password: ' || name || 'x' FROM t", nullptr},
        {{postgres, mysql, sqlite}, "SELECT 1 /* password rules */ -- reset the password\n", nullptr},
        {{postgres}, "SELECT password::text FROM t WHERE password IS NULL", nullptr},
        {{postgres}, R"(CREATE TABLE t ("password" text, "hint" text DEFAULT 'your password'))", nullptr},
        {{postgres, sqlite}, R"(UPDATE "users" SET "password" = 'hunter2' WHERE "id" = 1)",
         R"(UPDATE "users" SET "password" = [REDACTED] WHERE "id" = 1)"},
        {{mysql}, "UPDATE `users` SET `password` = 'hunter2' WHERE id = 1",
         "UPDATE `users` SET `password` = [REDACTED] WHERE id = 1"},
        {{sqlite}, "UPDATE [users] SET [password] = 'hunter2' WHERE id = 1", "UPDATE [users] SET [password] = [REDACTED] WHERE id = 1"},
        {{postgres}, R"(UPDATE "u" SET "user_password" = E'x\'y', "n" = 'kept')",
         R"(UPDATE "u" SET "user_password" = [REDACTED], "n" = 'kept')"},
        {{postgres, sqlite}, R"(UPDATE "users" SET "password" = 'a'; SELECT 'password')",
         R"(UPDATE "users" SET "password" = [REDACTED]; SELECT 'password')"},
        {{postgres, mysql}, "SELECT dblink_connect('host=db password=s3cret user=u')",
         "SELECT dblink_connect('host=db password=[REDACTED] user=u')"},
        {{DatabaseType::mongodb}, R"(db.users.updateOne({"_id": 1}, {"$set": {"password": "hunter2"}}))",
         R"(db.users.updateOne({"_id": 1}, {"$set": {"password": [REDACTED]}}))"},
    };
    for (const Case &c : cases) {
        for (const DatabaseType engine : c.engines) {
            const QString statement = QString::fromUtf8(c.statement);
            const RedactedStatement redacted = redactStatement(statement, engine);
            EXPECT_EQ(redacted.text, c.expected ? QString::fromUtf8(c.expected) : statement)
                << c.statement << " on " << rawValue(engine).toStdString();
            EXPECT_EQ(redacted.wasSanitized, c.expected != nullptr) << c.statement;
        }
    }
}

// The rules read a text once, whatever it holds: clauses that never end, quotes, URLs and
// markers cost in proportion to the text's length on every engine.
TEST(QueryRedactionRules, CostGrowsWithTheLengthAlone)
{
    const char *pieces[] = {
        "INSERT INTO links VALUES ('https://example.com:8080/a', 'password', \"x\", 'IDENTIFIED', '{\"token\": 1}');\n",
        "set password for x ", "identified x by ", "password 'a\\", "INSERT INTO t (password ", "://a:b ",
        "SELECT $1, $$a$$, password, $x$b$x$ ",
        "-----BEGIN PRIVATE KEY----- ",
    };
    for (const char *piece : pieces) {
        const auto nanoseconds = [piece](int copies) {
            const QString text = QString::fromUtf8(piece).repeated(copies);
            qint64 best = std::numeric_limits<qint64>::max();
            for (int round = 0; round < 3; ++round) {
                QElapsedTimer timer;
                timer.start();
                for (const DatabaseType engine : {DatabaseType::postgres, DatabaseType::mysql, DatabaseType::sqlite})
                    redactStatement(text, engine);
                best = std::min(best, timer.nsecsElapsed());
            }
            return best;
        };
        const qint64 small = nanoseconds(2000);
        const qint64 large = nanoseconds(16000);
        // Eight times the text: about eight times the time, where a pass per clause takes sixty-four.
        EXPECT_LT(large, small * 20) << "[" << piece << "]: " << small / 1000 << " us against " << large / 1000 << " us";
    }
}

TEST(QueryRedactionRules, TableNames)
{
    EXPECT_EQ(tableNameInStatement("select * from \"orders\" o join items i on true"), "orders");
    EXPECT_EQ(tableNameInStatement("DROP TABLE IF EXISTS users"), "IF");
    EXPECT_EQ(tableNameInStatement("insert into `logs` values (1)"), "logs");
    EXPECT_EQ(tableNameInStatement("select 1"), std::nullopt);
}

} // namespace
