#include "support/FakeDriver.h"
#include "support/Failure.h"
#include "support/ServicesTestSupport.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/AnalyticsService.h"
#include "services/DatabaseService.h"
#include "services/history/QueryHistoryKeyring.h"
#include "services/history/QueryHistoryService.h"

#include <QPoint>

#include <gtest/gtest.h>

namespace {

class DatabaseServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        control = std::make_shared<FakeDriverControl>();
        service.setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
        QObject::connect(&center, &NotificationCenter::notified, &receiver,
                         [this](const QString &name, const QVariantMap &info) {
                             if (name == AppNotification::connectedDatabaseChanged &&
                                 info.value(AppNotification::Key::object).value<QObject *>() == &service)
                                 ++notifications;
                         });
    }

    KeychainHelper keychain{std::make_shared<InMemoryKeychainBackend>()};
    std::shared_ptr<FakeDriverControl> control;
    AnalyticsService analytics;
    NotificationCenter center;
    DatabaseService service{keychain, analytics, center};
    QObject receiver;
    int notifications = 0;
};

TEST(ConnectionUriPreparation, EffectiveUriTable)
{
    const KeychainHelper keychain(std::make_shared<InMemoryKeychainBackend>());
    struct Case {
        DatabaseType type;
        QString url;
        std::optional<QString> defaultDatabase;
        std::optional<QString> database;
        QString expected;
    } cases[] = {
        {DatabaseType::postgres, "postgresql://h:5432/", std::nullopt, std::nullopt, "postgresql://h:5432/postgres"},
        {DatabaseType::postgres, "postgresql://h:5432?sslmode=require", std::nullopt, std::nullopt,
         "postgresql://h:5432/postgres?sslmode=require"},
        {DatabaseType::supabase, "postgresql://h:5432", std::nullopt, std::nullopt, "postgresql://h:5432/postgres"},
        // A URL naming its own database keeps it.
        {DatabaseType::postgres, "postgresql://h:5432/app?sslmode=disable", std::nullopt, std::nullopt,
         "postgresql://h:5432/app?sslmode=disable"},
        {DatabaseType::postgres, "postgresql://h:5432/", std::nullopt, QString("shop"), "postgresql://h:5432/"},
        {DatabaseType::mysql, "mysql://h:3306", std::nullopt, std::nullopt, "mysql://h:3306"},
    };
    for (const Case &c : cases) {
        const auto connection = makeConnection(c.type, c.url, c.defaultDatabase);
        const bool flag = ConnectionUriPreparer::usesDefaultPostgresDatabase(*connection, c.database);
        EXPECT_EQ(ConnectionUriPreparer::effectiveConnectionUri(keychain, *connection, c.database, flag), c.expected)
            << c.url.toStdString();
    }

    const auto convex = makeConnection(DatabaseType::convex, QString());
    ASSERT_TRUE(keychain.set(QStringLiteral("deploy-key"), convex->keychainId()));
    EXPECT_EQ(ConnectionUriPreparer::effectiveConnectionUri(keychain, *convex, QString("prod"), false), "deploy-key#target=prod");
    EXPECT_EQ(ConnectionUriPreparer::effectiveConnectionUri(keychain, *convex, std::nullopt, false), "deploy-key");
}

TEST(ConnectionUriPreparation, TunnelTargetsAndRefusedForms)
{
    EXPECT_EQ(ConnectionUriPreparer::tunnelTarget("mysql://u@db.internal/app", DatabaseType::mysql),
              std::make_pair(QString("db.internal"), 3306));
    EXPECT_EQ(ConnectionUriPreparer::tunnelTarget("mongodb://db.internal", DatabaseType::mongodb),
              std::make_pair(QString("db.internal"), 27017));
    EXPECT_EQ(ConnectionUriPreparer::tunnelTarget("postgresql://db.internal/x", DatabaseType::postgres),
              std::make_pair(QString("db.internal"), 5432));
    EXPECT_EQ(ConnectionUriPreparer::tunnelTarget("postgresql://db:6543/x", DatabaseType::supabase).second, 6543);

    struct Refused {
        QString uri;
        DatabaseError::Code code;
        QString message;
    } refused[] = {
        {"mongodb+srv://cluster.example.net/db", DatabaseError::Code::configurationError,
         "SSH tunneling requires a mongodb:// URI with an explicit host and port"},
        {"postgresql:///only-a-path", DatabaseError::Code::invalidConnectionString,
         "Connection URI must include a host for SSH tunneling"},
        {"postgresql://h:99999999/x", DatabaseError::Code::invalidConnectionString,
         "Unable to parse connection URI for SSH tunnel"},
    };
    for (const Refused &r : refused) {
        {
            SCOPED_TRACE(testing::Message() << r.uri.toStdString());
            const DatabaseError error = databaseErrorOf([&] { ConnectionUriPreparer::tunnelTarget(r.uri, DatabaseType::postgres); });
            EXPECT_EQ(error.code, r.code) << r.uri.toStdString();
            EXPECT_EQ(error.message, r.message);
        }
    }
}

TEST(ConnectionUriPreparation, RewriteTable)
{
    const SSHTunnelEndpoint endpoint{QUuid::createUuid(), QStringLiteral("127.0.0.1"), 61234};
    struct Case {
        DatabaseType type;
        QString uri;
        QString expected;
    } cases[] = {
        {DatabaseType::postgres, "postgresql://u:p%40ss@db.example.com:5432/app?sslmode=require",
         "postgresql://u:p%40ss@127.0.0.1:61234/app?sslmode=require&tavo-ssh-tunnel=1&tavo-tls-server-name=db.example.com"},
        {DatabaseType::supabase,
         "postgresql://u@db.example.com/app?TAVO-SSH-TUNNEL=1&a=b&tavo-tls-server-name=old&tavo-ssh-tunnel=1",
         "postgresql://u@127.0.0.1:61234/app?a=b&tavo-ssh-tunnel=1&tavo-tls-server-name=db.example.com"},
        {DatabaseType::mongodb, "mongodb://u:p@mongo.internal:27017/db?DirectConnection=false&w=majority",
         "mongodb://u:p@127.0.0.1:61234/db?w=majority&directConnection=true"},
        {DatabaseType::mysql, "mysql://root:pw@mysql.internal:3306/shop?ssl-mode=REQUIRED&x=1",
         "mysql://root:pw@127.0.0.1:61234/shop?ssl-mode=REQUIRED&x=1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConnectionUriPreparer::rewriteConnectionUri(c.uri, c.type, endpoint), c.expected) << c.uri.toStdString();
}

TEST_F(DatabaseServiceTest, PreparationWithoutTunnelAndRefusedEngines)
{
    SSHConfiguration ssh;
    ssh.host = QStringLiteral("bastion");
    ssh.enabled = false;
    const PreparedConnectionUri prepared =
        awaitTask(service.uriPreparer().prepare("/tmp/a.sqlite", DatabaseType::sqlite, ssh, std::nullopt, std::nullopt));
    EXPECT_EQ(prepared.uri, "/tmp/a.sqlite");
    EXPECT_FALSE(prepared.sshTunnelID);

    ssh.enabled = true;
    EXPECT_EQ(failureOf(service.uriPreparer().prepare("/tmp/a.sqlite", DatabaseType::sqlite, ssh, std::nullopt, std::nullopt)),
              "SSH tunneling is not supported for SQLite");
    EXPECT_EQ(failureOf(service.uriPreparer().prepare("key", DatabaseType::convex, ssh, std::nullopt, std::nullopt)),
              "SSH tunneling is not supported for Convex");
}

TEST_F(DatabaseServiceTest, ConnectUsesDefaultPostgresDatabaseWithoutSelection)
{
    const auto record = makeConnection(DatabaseType::postgres, "postgresql://u@h:5432/");
    awaitTask(service.connect(record));
    EXPECT_EQ(control->log().value(0), "connect postgresql://u@h:5432/postgres");
    EXPECT_FALSE(service.connectedDatabase());
    EXPECT_EQ(control->count("selectDatabase"), 0);
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(service.activeDriverBox());
    EXPECT_EQ(service.activeConnection(), record);
}

// The version and the database list come back with the connect, read in its driver call; a
// listing that fails leaves the connect standing and says why.
TEST_F(DatabaseServiceTest, ConnectReadsTheServerDetailsWithTheConnection)
{
    control->databases = {DatabaseWrapper{QStringLiteral("main")}, DatabaseWrapper{QStringLiteral("audit")}};
    const auto record = makeConnection(DatabaseType::postgres, "postgresql://u@h:5432/main");
    const ServerDetails details = awaitTask(service.connectReadingServerDetails(record, QString("main")));
    EXPECT_EQ(control->log(), (QStringList{"connect postgresql://u@h:5432/main", "listDatabases"}));
    ASSERT_TRUE(details.version);
    EXPECT_EQ(details.version->first, "15.4");
    EXPECT_FALSE(details.versionFailure);
    ASSERT_EQ(details.databases.size(), 2);
    EXPECT_EQ(details.databases.last().name, "audit");
    EXPECT_FALSE(details.databasesFailure);

    awaitTask(service.disconnect());
    control->clearLog();
    control->listDatabasesError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("permission denied"));
    const ServerDetails refused = awaitTask(service.connectReadingServerDetails(record, QString("main")));
    EXPECT_TRUE(service.activeDriverBox()) << "a failed listing fails the connect";
    ASSERT_TRUE(refused.databasesFailure);
    EXPECT_EQ(describeException(refused.databasesFailure), "permission denied");
    EXPECT_TRUE(refused.databases.isEmpty());

    awaitTask(service.disconnect());
    control->clearLog();
    awaitTask(service.connect(record, QString("main")));
    EXPECT_EQ(control->count("listDatabases"), 0) << "a plain connect reads only the connection";
}

TEST_F(DatabaseServiceTest, ConnectSelectsOnlyADifferentDatabase)
{
    const auto record = makeConnection(DatabaseType::postgres, "postgresql://u@h:5432/main");
    awaitTask(service.connect(record, QString("main")));
    EXPECT_EQ(control->count("selectDatabase"), 0);
    EXPECT_EQ(service.connectedDatabase()->name, "main");

    // No name given: the database assigned beforehand is opened, read before the old connection goes.
    DatabaseWrapper other;
    other.name = QStringLiteral("other");
    service.setConnectedDatabase(other);
    awaitTask(service.connect(record));
    EXPECT_EQ(control->count("disconnect"), 1);
    EXPECT_EQ(control->count("selectDatabase other"), 1);
    EXPECT_EQ(service.connectedDatabase()->name, "other");
    EXPECT_EQ(notifications, 2);
}

TEST_F(DatabaseServiceTest, FailedConnectRollsBackEverything)
{
    control->connectError = DatabaseError(DatabaseError::Code::authenticationFailed, QStringLiteral("bad password"));
    control->environment = QStringLiteral("https://example");
    const auto record = makeConnection(DatabaseType::mysql, "mysql://u@h:3306/shop");
    {
        const DatabaseError error = databaseErrorOf([&] { awaitTask(service.connect(record, QString("shop"))); });
        EXPECT_EQ(error.code, DatabaseError::Code::authenticationFailed);
        EXPECT_EQ(error.message, "bad password");
    }
    EXPECT_EQ(control->count("disconnect"), 1);
    EXPECT_FALSE(service.activeDriverBox());
    EXPECT_FALSE(service.activeConnection());
    EXPECT_FALSE(service.connectedDatabase());
    EXPECT_FALSE(service.activeSSHTunnelID());
    EXPECT_EQ(notifications, 0);
}

TEST_F(DatabaseServiceTest, SSHOnSQLiteFailsAndDisconnectsTheNewDriver)
{
    const auto record = makeConnection(DatabaseType::sqlite, "/tmp/x.sqlite");
    record->setSshEnabled(true);
    record->setSshHost(QStringLiteral("bastion"));
    EXPECT_EQ(failureOf(service.connect(record)), "SSH tunneling is not supported for SQLite");
    EXPECT_EQ(control->count("connect"), 0);
    EXPECT_EQ(control->count("disconnect"), 1);
    EXPECT_FALSE(service.activeDriverBox());
}

TEST_F(DatabaseServiceTest, SwitchSchemaAndGuards)
{
    EXPECT_EQ(failureOf(service.fetchDatabases()), "No active database connection");
    EXPECT_EQ(failureOf(service.switchDatabase(DatabaseWrapper{})), "No active database driver");
    EXPECT_EQ(failureOf(service.testConnection()), "No active database driver");
    EXPECT_FALSE(awaitTask(service.fetchServerVersion()));
    EXPECT_TRUE(awaitTask(service.fetchDatabasesWithMetadata()).isEmpty());
    EXPECT_TRUE(service.filterText({}, "t", std::nullopt).isEmpty());
    awaitTask(service.disconnect());
    EXPECT_EQ(notifications, 0);

    awaitTask(service.connect(makeConnection(DatabaseType::mysql, "mysql://u@h/shop"), QString("main")));
    EXPECT_EQ(failureOf(service.fetchFunctionDefinition("42")),
              "Function definitions are only available for PostgreSQL connections");
    control->selectError = DatabaseError(DatabaseError::Code::databaseNotFound, QStringLiteral("no such database"));
    DatabaseWrapper missing;
    missing.name = QStringLiteral("missing");
    EXPECT_EQ(failureOf(service.switchDatabase(missing)), "no such database");
    EXPECT_EQ(service.connectedDatabase()->name, "missing");
    EXPECT_EQ(notifications, 1);

    service.selectSchema(QStringLiteral("public"));
    service.selectSchema(QStringLiteral("public"));
    EXPECT_EQ(notifications, 2);
    awaitTask(service.fetchTableSchema("users", QString("public"), true));
    EXPECT_EQ(control->log().mid(control->log().size() - 2),
              (QStringList{"invalidate users", "fetchTableSchema users"}));
}

TEST_F(DatabaseServiceTest, DisconnectDuringPendingConnectLeavesNothingBehind)
{
    control->holdConnect = true;
    auto connecting = service.connect(makeConnection(DatabaseType::mysql, "mysql://u@h/shop"), QString("main"));
    ASSERT_TRUE(waitUntil([this] { return control->connectStarted.load(); }));
    auto disconnecting = service.disconnect();
    control->release();
    EXPECT_EQ(failureOf(std::move(connecting)), "The connection attempt was cancelled");
    awaitTask(std::move(disconnecting));
    // The driver that connected late was disconnected, and no state came back.
    EXPECT_GE(control->count("disconnect"), 1);
    EXPECT_FALSE(service.activeDriverBox());
    EXPECT_FALSE(service.connectedDatabase());
    EXPECT_EQ(notifications, 0);
}

TEST_F(DatabaseServiceTest, SubscriptionsAreReplacedAndCancelled)
{
    awaitTask(service.connect(makeConnection(DatabaseType::mysql, "mysql://u@h/shop"), QString("main")));
    const QUuid id = QUuid::createUuid();
    QStringList errors;
    auto onError = [&errors](const DatabaseError &error) { errors.append(error.message); };
    awaitTask(service.subscribeToTable(id, "orders", std::nullopt, std::nullopt, std::nullopt, true, 1, {}, onError));
    ASSERT_TRUE(waitUntil([&errors] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.first(), DatabaseDriver::subscriptionsNotSupported);

    awaitTask(service.subscribeToTable(id, "items", std::nullopt, std::nullopt, std::nullopt, true, 1, {}, {}));
    EXPECT_EQ(control->count("clearCache orders"), 1);
    EXPECT_EQ(service.activeSubscriptionKeys(), QStringList{id.toString(QUuid::WithoutBraces).toUpper()});
    EXPECT_EQ(service.subscriptionTableNames().value(id.toString(QUuid::WithoutBraces).toUpper()), "items");

    service.cancelSubscription(QUuid::createUuid()); // never subscribed
    EXPECT_EQ(service.activeSubscriptionKeys().size(), 1);
    awaitTask(service.disconnect());
    EXPECT_TRUE(service.activeSubscriptionKeys().isEmpty());
    EXPECT_TRUE(service.subscriptionTableNames().isEmpty());
    const QStringList log = control->log();
    EXPECT_LT(log.indexOf("clearCache items"), log.lastIndexOf("disconnect"));
    EXPECT_EQ(failureOf(service.subscribeToTable(id, "x", {}, {}, {}, true, 1, {}, {})), "No active database driver");
}

TEST(RowOperationHistoryText, ComposedTexts)
{
    RecordValues changes;
    changes.insert(QStringLiteral("status"), QStringLiteral("it's done"));
    changes.insert(QStringLiteral("email"), QVariant());
    changes.insert(QStringLiteral("count"), 42);
    const DatabaseRecordID id{QStringLiteral("id"), DatabaseValue::makeInt(7)};
    EXPECT_EQ(QueryHistoryRecorder::updateHistoryText("users", QString("public"), id, changes),
              R"(UPDATE "public"."users" SET "status" = 'it''s done', "email" = NULL, "count" = '42' WHERE "id" = '7')");
    const DatabaseRecordID quoted{QStringLiteral("na\"me"), DatabaseValue::makeString("O'Brien")};
    EXPECT_EQ(QueryHistoryRecorder::deleteHistoryText("t", QString(""), quoted),
              R"(DELETE FROM ""."t" WHERE "na""me" = 'O''Brien')");
    EXPECT_EQ(QueryHistoryRecorder::insertHistoryText("users", {}), "INSERT INTO users - ");
    EXPECT_EQ(QueryHistoryRecorder::insertHistoryText("users", changes), "INSERT INTO users - status, email, count");
}

class RecordingTest : public DatabaseServiceTest {
protected:
    void SetUp() override
    {
        DatabaseServiceTest::SetUp();
        history = std::make_unique<QueryHistoryService>(store.store.get(), keyring, QStringLiteral("kc-1"));
        service.setQueryHistoryService(history.get());
        awaitTask(service.connect(makeConnection(DatabaseType::mysql, "mysql://u@h/shop"), QString("main")));
    }
    QList<QueryHistoryEntryViewModel> settledEntries(int expected)
    {
        waitUntil([&] { return awaitTask(history->fetchEntries(100, 0)).size() >= expected; }, 3000);
        return awaitTask(history->fetchEntries(100, 0));
    }

    QueryHistoryKeyring keyring{keychain};
    TemporaryStore store;
    std::unique_ptr<QueryHistoryService> history;
};

TEST_F(RecordingTest, RowOperationsAndStatementsLeaveEntries)
{
    RecordValues values;
    values.insert(QStringLiteral("name"), QStringLiteral("Ada"));
    values.insert(QStringLiteral("password"), QStringLiteral("hunter2"));
    awaitTask(service.insertRecord("users", std::nullopt, values));
    EXPECT_EQ(control->count("insert users 2"), 1);

    service.selectSchema(QStringLiteral("sales"));
    QueryResult twoRows;
    twoRows.appendRow({});
    twoRows.appendRow({});
    control->rawResults = {twoRows, twoRows};
    awaitTask(service.executeRawQuery("select * from orders where password = 'secret123'"));
    EXPECT_EQ(control->count("raw select * from orders where password = 'secret123' schema=sales"), 1);

    RecordValues unsupported;
    unsupported.insert(QStringLiteral("blob"), QVariant::fromValue(QPoint(1, 2)));
    EXPECT_EQ(failureOf(service.updateRecord("users", std::nullopt, {"id", DatabaseValue::makeInt(1)}, unsupported)),
              "Unsupported value for field 'blob'");
    EXPECT_EQ(control->count("update"), 0);

    const auto entries = settledEntries(3);
    ASSERT_EQ(entries.size(), 3);
    QHash<QueryType, QueryHistoryEntryViewModel> byKind;
    for (const auto &entry : entries)
        byKind.insert(entry.queryType, entry);

    const auto insert = byKind.value(QueryType::insert);
    EXPECT_EQ(insert.query, "INSERT INTO users - name, password");
    EXPECT_EQ(insert.querySource, QuerySource::documentCreate);
    EXPECT_EQ(insert.rowsAffected, 1);
    EXPECT_EQ(insert.databaseName, "main");
    EXPECT_EQ(insert.tableName, "users");

    const auto select = byKind.value(QueryType::select);
    EXPECT_EQ(select.query, "select * from orders where password = [REDACTED]");
    EXPECT_TRUE(select.wasSanitized);
    EXPECT_EQ(select.tableName, "orders");
    EXPECT_EQ(select.schemaName, "sales");
    EXPECT_EQ(select.rowsAffected, 4);
    EXPECT_TRUE(select.wasSuccessful);

    const auto failed = byKind.value(QueryType::update);
    EXPECT_FALSE(failed.wasSuccessful);
    EXPECT_FALSE(failed.rowsAffected);
    EXPECT_EQ(failed.errorMessage, DatabaseError(DatabaseError::Code::operationFailed,
                                                 "Unsupported value for field 'blob'").description());
}

TEST_F(RecordingTest, FailedStatementIsRecordedAndRethrown)
{
    control->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("syntax error at end"));
    EXPECT_EQ(failureOf(service.executeRawQuery("SELEC 1")), "syntax error at end");
    const auto entries = settledEntries(1);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries.first().wasSuccessful);
    EXPECT_EQ(entries.first().queryType, QueryType::raw);
    EXPECT_FALSE(entries.first().rowsAffected);
}

// The drop is recorded with the statement the driver ran; a failed one with what was asked.
TEST_F(RecordingTest, DroppedFunctionsAreRecordedWithTheirStatement)
{
    service.selectSchema(QStringLiteral("sales"));
    EXPECT_EQ(failureOf(service.dropFunction(QStringLiteral("41"))), DatabaseDriver::dropFunctionNotSupported);
    control->dropFunctionStatement = QStringLiteral("DROP FUNCTION IF EXISTS \"sales\".\"tidy\"()");
    awaitTask(service.dropFunction(QStringLiteral("42")));
    EXPECT_EQ(control->count("dropFunction "), 2);

    const auto entries = settledEntries(2);
    ASSERT_EQ(entries.size(), 2);
    QHash<bool, QueryHistoryEntryViewModel> byOutcome;
    for (const auto &entry : entries) {
        EXPECT_EQ(entry.queryType, QueryType::ddl);
        EXPECT_EQ(entry.querySource, QuerySource::schemaOperation);
        EXPECT_EQ(entry.schemaName, "sales");
        EXPECT_EQ(entry.databaseName, "main");
        byOutcome.insert(entry.wasSuccessful, entry);
    }
    EXPECT_EQ(byOutcome.value(false).query, "DROP FUNCTION (oid 41)");
    EXPECT_EQ(byOutcome.value(false).errorMessage, DatabaseDriver::dropFunctionNotSupported);
    EXPECT_EQ(byOutcome.value(true).query, "DROP FUNCTION IF EXISTS \"sales\".\"tidy\"()");
    EXPECT_EQ(byOutcome.value(true).rowsAffected, 0);
}

TEST_F(RecordingTest, NoHistoryServiceRecordsNothing)
{
    service.setQueryHistoryService(nullptr);
    awaitTask(service.executeRawQuery("select 1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(awaitTask(history->fetchEntries(10, 0)).isEmpty());
}

} // namespace
