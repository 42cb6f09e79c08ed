/*
 * Checks how a DriverSession opens, keeps, replaces and gives up its driver, using PostgreSQL,
 * MariaDB and SSH test servers, a SQLite file and fake drivers. The fixture hands the session a
 * preparer whose factory counts the drivers it makes, so a test can tell a reused driver from a
 * new one. Statements then go through the session's driver, and their first cell tells which
 * database really answers. The session uses the fixture's keychain and tunnel service, so it has
 * to go before them, and before the extra database is dropped.
 */
#include "support/ServerConnections.h"
#include "support/AwaitTask.h"
#include "support/Caught.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/FakeDriver.h"
#include "support/QStringPrinting.h"
#include "support/ScopedSetUp.h"
#include "support/ServicesTestSupport.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "drivers/DatabaseDriverFactory.h"
#include "model/Connection.h"
#include "platform/KeychainHelper.h"
#include "services/SSHTunnelService.h"
#include "services/DatabaseDriverBox.h"
#include "services/DriverSession.h"

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Gives a marker text when there is no value, so a failed EXPECT_EQ shows "<no rows>" or "<null>"
// beside the expected text.
QString firstCell(const QList<QueryResult> &results)
{
    // The order of the tests matters: results[0] may be read only once the list is known not to be
    // empty.
    if (results.isEmpty() || results[0].totalCount < 1 || results[0].columns().isEmpty())
        return QStringLiteral("<no rows>");
    const auto cell = results[0].cell(0, qsizetype(0));
    return cell && cell->value() ? cell->value()->description() : QStringLiteral("<null>");
}

// Runs whatever statement it is given, not only one that asks for the database. The statement is
// taken by value because the coroutine may be suspended after the caller's string is gone; the
// session is a reference and must outlive the task.
QCoro::Task<QString> currentDatabase(DriverSession &session, QString statement)
{
    auto running = session.driver()->run([statement](DatabaseDriver &driver) { return driver.executeRawQuery(statement, std::nullopt); });
    co_return firstCell(co_await std::move(running));
}

// Takes a turn on the session and logs its start and end. Between the two it sleeps on the event
// loop, which gives the other callers every chance to cut in if the session let them.
QCoro::Task<void> holdSession(DriverSession *session, QStringList *log, QString name, int holdMs)
{
    auto beginning = session->begin();
    // The turn lasts as long as this object, that is to the closing brace, so "end" is logged
    // while the session is still held.
    const auto use = co_await std::move(beginning);
    log->append("start " + name);
    auto sleeping = QCoro::sleepFor(std::chrono::milliseconds(holdMs));
    co_await std::move(sleeping);
    log->append("end " + name);
}

// A QCoro task starts running when it is called, so a, b and c have asked for the session in that
// order before the first co_await here. The holding times fall from 60 to 0 ms: if the callers ran
// side by side, c would end first and the log would show it.
QCoro::Task<void> threeCallers(DriverSession *session, QStringList *log, bool *done)
{
    auto a = holdSession(session, log, "a", 60);
    auto b = holdSession(session, log, "b", 10);
    auto c = holdSession(session, log, "c", 0);
    co_await std::move(a);
    co_await std::move(b);
    co_await std::move(c);
    *done = true;
}

class DriverSessions : public testing::Test {
protected:
    // The factory captures the fixture and the preparer keeps a pointer to its tunnel service, so
    // neither the preparer nor a session made from it may outlive the test.
    ConnectionUriPreparer preparer()
    {
        ConnectionUriPreparer made([this](DatabaseType type) {
            ++driversMade;
            return DatabaseDriverFactory::makeDriver(type);
        });
        made.setSSHTunnelService(&tunnels);
        return made;
    }

    // The password goes into the in-memory keychain that the tests also hand to the session.
    std::shared_ptr<Connection> connection(DatabaseType type, const QString &url, const QString &password)
    {
        auto made = makeConnection(type, url);
        made->setPassword(keychain, password);
        return made;
    }

    // The password is a parameter of its own, so that a test can pair the right address with a
    // wrong password.
    std::shared_ptr<Connection> postgres(const TestServers::Address &pg, const QString &password)
    {
        return connection(DatabaseType::postgres, serverUrl(DatabaseType::postgres, pg), password);
    }

    // A second database of the test server, dropped afterwards.
    QString createDatabase(const TestServers::Address &pg)
    {
        extra = std::make_unique<ExtraPostgresDatabase>(pg, QStringLiteral("tavo_agent_"));
        return extra->name();
    }

    // PostgreSQL refuses to drop a database that still has connections, so the session goes first.
    // Leaving this to the destructors would do the reverse: extra is declared after session and
    // would be destroyed before it.
    void TearDown() override
    {
        session.reset();
        extra.reset();
    }

    // Declared before the tunnel service, so the changed SSH_AUTH_SOCK covers its whole life.
    ScopedEnvironmentVariable agent{"SSH_AUTH_SOCK", std::nullopt};
    KeychainHelper keychain{std::make_shared<InMemoryKeychainBackend>()};
    QTemporaryDir folder;
    // The wrapper is written into folder, which must therefore be declared earlier.
    SSHTunnelService tunnels{TestServers::writeSshWrapper(folder.path()), 62400, 62480};
    // Counts calls of the factory, so a driver whose connect fails is counted as well.
    int driversMade = 0;
    std::unique_ptr<DriverSession> session;
    std::unique_ptr<ExtraPostgresDatabase> extra;
};

// The session's key is the pair of keychain id and database name; the count of drivers rises only
// when that pair changes.
TEST_F(DriverSessions, ReusesItsDriverForTheSameKeyAndReconnectsForAnotherDatabase)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const QString second = createDatabase(pg);
    session = std::make_unique<DriverSession>(preparer(), keychain);
    const auto record = postgres(pg, pg.password);
    const QString statement = QStringLiteral("SELECT current_database()");

    EXPECT_FALSE(session->isConnected());
    // Before the first connect there is no driver to run on, and the error comes out of the
    // awaited task.
    const auto notConnected = caught<DriverSessionError>([&] { awaitTask(currentDatabase(*session, statement)); });
    ASSERT_TRUE(notConnected);
    EXPECT_EQ(notConnected->description(), "Not connected to database");

    awaitTask(session->connect(record, pg.database));
    EXPECT_EQ(awaitTask(currentDatabase(*session, statement)), pg.database);
    EXPECT_EQ(session->connectedKeychainId(), record->keychainId());
    EXPECT_EQ(session->connectedDatabaseName(), pg.database);
    awaitTask(session->connect(record, pg.database));
    EXPECT_EQ(driversMade, 1) << "the same key makes no driver";

    // Same connection, other database: half of the key differs, which is enough for a second
    // driver.
    awaitTask(session->connect(record, second));
    EXPECT_EQ(driversMade, 2);
    EXPECT_EQ(awaitTask(currentDatabase(*session, statement)), second);

    // No database named: the key is the keychain id and "|"; nothing is selected.
    awaitTask(session->connect(record, QString()));
    EXPECT_EQ(driversMade, 3);
    EXPECT_EQ(session->connectedDatabaseName(), "");
    // The session reports an empty name, yet the server still answers with the database the
    // connection opens by itself.
    EXPECT_EQ(awaitTask(currentDatabase(*session, statement)), pg.database);
}

// Starts on the second database rather than the default one, so a session that fell back to the
// connection's own database would be noticed.
TEST_F(DriverSessions, AFailedConnectOrDatabaseSelectionKeepsTheHeldDriver)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const QString second = createDatabase(pg);
    session = std::make_unique<DriverSession>(preparer(), keychain);
    const auto record = postgres(pg, pg.password);
    const QString statement = QStringLiteral("SELECT current_database()");
    awaitTask(session->connect(record, second));

    const auto selection = caught<DatabaseError>([&] { awaitTask(session->connect(record, "tavo_no_such_database")); });
    ASSERT_TRUE(selection) << "a failed selection fails the connect";
    EXPECT_EQ(session->connectedDatabaseName(), second);
    EXPECT_EQ(awaitTask(currentDatabase(*session, statement)), second);

    // Another connection to the same address. The server has to demand a password, otherwise this
    // login would succeed and the test would stop at the assertion below.
    const auto wrongPassword = postgres(pg, "wrong-password");
    const auto login = caught<DatabaseError>([&] { awaitTask(session->connect(wrongPassword, pg.database)); });
    ASSERT_TRUE(login);
    EXPECT_EQ(session->connectedKeychainId(), record->keychainId());
    EXPECT_EQ(awaitTask(currentDatabase(*session, statement)), second);
}

// DATABASE() is NULL while nothing is selected, which firstCell would give as "<null>", so getting
// the name back proves the selection.
TEST_F(DriverSessions, MariaDBSelectsTheNamedDatabase)
{
    TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
    session = std::make_unique<DriverSession>(preparer(), keychain);
    const auto record = serverConnection(keychain, DatabaseType::mysql, mysql, false);
    awaitTask(session->connect(record, mysql.database));
    EXPECT_EQ(awaitTask(currentDatabase(*session, "SELECT DATABASE()")), mysql.database);
    const auto missing = caught<DatabaseError>([&] { awaitTask(session->connect(record, "tavo_no_such_database")); });
    EXPECT_TRUE(missing);
    EXPECT_EQ(awaitTask(currentDatabase(*session, "SELECT DATABASE()")), mysql.database);
}

// The database name is left out of the key here: "main" and "anything else" both lead to the same
// single driver.
TEST_F(DriverSessions, SQLiteNeverSelectsADatabase)
{
    // Opening creates the file and fills in the XXXXXX, so fileName() is usable only afterwards.
    // After close() the empty file stays until this object goes, and SQLite takes an empty file as
    // an empty database.
    QTemporaryFile file(folder.filePath("agent-XXXXXX.db"));
    ASSERT_TRUE(file.open());
    file.close();
    session = std::make_unique<DriverSession>(preparer(), keychain);
    const auto record = connection(DatabaseType::sqlite, file.fileName(), QString());
    awaitTask(session->connect(record, "main"));
    EXPECT_EQ(session->connectedDatabaseName(), "");
    awaitTask(session->connect(record, "anything else"));
    EXPECT_EQ(driversMade, 1);
    EXPECT_EQ(awaitTask(currentDatabase(*session, "SELECT 6 * 7")), "42");
}

// Each driver has its own tunnel, so the tunnel service's count shows whether replaced, failed and
// dropped drivers all gave theirs back.
TEST_F(DriverSessions, ATunnelledConnectionGoesThroughATunnelOfItsOwnStoppedWithItsDriver)
{
    TAVO_REQUIRE_SERVER(ssh, "TAVO_TEST_SSH");
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const QString second = createDatabase(pg);
    session = std::make_unique<DriverSession>(preparer(), keychain);
    const auto record = postgres(pg, pg.password);
    useTestSSH(*record, ssh, keychain);
    const QString statement = QStringLiteral("SELECT current_database()");

    awaitTask(session->connect(record, pg.database));
    const auto first = session->tunnelID();
    ASSERT_TRUE(first);
    EXPECT_TRUE(tunnels.hasTunnel(*first));
    EXPECT_EQ(awaitTask(currentDatabase(*session, statement)), pg.database);

    awaitTask(session->connect(record, second));
    const auto next = session->tunnelID();
    ASSERT_TRUE(next);
    EXPECT_NE(*next, *first);
    EXPECT_FALSE(tunnels.hasTunnel(*first)) << "the replaced driver's tunnel stops with it";
    EXPECT_EQ(awaitTask(currentDatabase(*session, statement)), second);

    const auto failed = caught<DatabaseError>([&] { awaitTask(session->connect(record, "tavo_no_such_database")); });
    EXPECT_TRUE(failed);
    // The one left belongs to the driver held for the second database; a leftover from the failed
    // attempt would make it two.
    EXPECT_EQ(tunnels.tunnelCount(), 1) << "a failed connect's tunnel is stopped";

    session.reset();
    EXPECT_EQ(tunnels.tunnelCount(), 0);
}

// No connect is needed: turns are handed out by begin() whether or not there is a driver.
TEST_F(DriverSessions, ServesOneCallerAtATimeInTheOrderTheyCame)
{
    session = std::make_unique<DriverSession>(preparer(), keychain);
    QStringList order;
    bool done = false;
    awaitTask(threeCallers(session.get(), &order, &done));
    EXPECT_TRUE(done);
    EXPECT_EQ(order, (QStringList{"start a", "end a", "start b", "end b", "start c", "end c"}));
}

// Callers that come while it opens share the opening; asking for another pair meanwhile, or
// closing, leaves the earlier callers without a driver rather than with the wrong one.
TEST_F(DriverSessions, AnOpeningIsSharedAndAbandonedByAnotherPairOrAClose)
{
    // One control serves all the fake drivers of this test, so its counts run over every driver
    // made.
    const auto control = std::make_shared<FakeDriverControl>();
    ConnectionUriPreparer fakes([this, control](DatabaseType) {
        ++driversMade;
        return std::make_unique<FakeDriver>(control);
    });
    session = std::make_unique<DriverSession>(fakes, keychain);
    // The address is never contacted, as the fake driver answers in place of a server.
    const auto record = connection(DatabaseType::postgres, QStringLiteral("postgresql://ann@127.0.0.1:5432/main"), QString());

    // Keeps a connect unfinished until release(), which leaves time to add callers while it is
    // open.
    control->holdConnect = true;
    bool done[3] = {};
    std::exception_ptr errors[3];
    detail::runInto(session->connect(record, "main"), &errors[0], &done[0]);
    detail::runInto(session->connect(record, "main"), &errors[1], &done[1]);
    // Waits for the first opening to be truly under way; otherwise the request for "other" might
    // come before there is anything to abandon.
    ASSERT_TRUE(waitUntil([&] { return control->connectStarted.load(); }));
    detail::runInto(session->connect(record, "other"), &errors[2], &done[2]);
    control->release();
    for (bool &each : done)
        detail::pumpUntil(each);
    // One driver for "main", asked for twice, and one for "other".
    EXPECT_EQ(driversMade, 2) << "the two callers of the first pair shared one opening";
    for (int i : {0, 1})
        EXPECT_TRUE(caught<DriverSessionError>(errors[i])) << i;
    EXPECT_FALSE(errors[2]);
    EXPECT_EQ(session->connectedDatabaseName(), "other");
    EXPECT_TRUE(waitUntil([&] { return control->count("destroyed") == 1; })) << "the abandoned driver went";

    // The flag is still true from the earlier connects and would let the next wait pass at once.
    control->connectStarted = false;
    control->holdConnect = true;
    bool reopened = false;
    std::exception_ptr reopenError;
    detail::runInto(session->connect(record, "main"), &reopenError, &reopened);
    ASSERT_TRUE(waitUntil([&] { return control->connectStarted.load(); }));
    session->close();
    control->release();
    detail::pumpUntil(reopened);
    EXPECT_TRUE(caught<DriverSessionError>(reopenError));
    EXPECT_FALSE(session->isConnected()) << "a close drops the held driver and the opening";
    // Three have gone by now: the abandoned "main", the held "other" and the reopened "main" that
    // close() cut short.
    EXPECT_TRUE(waitUntil([&] { return control->count("destroyed") == 3; }));
}

TEST_F(DriverSessions, ACancelEndsTheStatementTheSessionRuns)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    session = std::make_unique<DriverSession>(preparer(), keychain);
    awaitTask(session->connect(postgres(pg, pg.password), pg.database));
    const auto started = std::chrono::steady_clock::now();
    // The timer fires from the event loop that turns while awaitTask waits, so the cancel arrives
    // in the middle of the statement.
    QTimer::singleShot(300, [this] { session->cancelRunningStatement(); });
    const auto cancelled = caught<DatabaseError>([&] { awaitTask(currentDatabase(*session, "SELECT pg_sleep(30)::text")); });
    ASSERT_TRUE(cancelled);
    // The statement would sleep for 30 seconds, so ending within 10 can only come from the cancel.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(awaitTask(currentDatabase(*session, "SELECT 'still here'")), "still here");
}

} // namespace
