/*
 * Creates a throwaway login with a 500-row table on a real PostgreSQL or MySQL server, then floods
 * one table tab with overlapping page reads. Two connections work side by side: admin creates and
 * drops the login and counts its sessions, while instance logs in as that login and owns the tab
 * under test. Because they use different users, the count covers what the tab and its service open
 * and leaves out the admin's own session. Setup has to go from admin to login to table, and
 * teardown closes instance before anything is dropped.
 */
#include "support/ServicesTestSupport.h"
#include "support/CellText.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The name becomes the test's suffix and its printed form. The type selects the SQL dialect, and
// serverPrefix is the key under which TestServers looks up the address.
struct Engine {
    const char *name;
    DatabaseType type;
    const char *serverPrefix;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Engine; without it a failing parameter would be printed as raw bytes.
void PrintTo(const Engine &engine, std::ostream *out)
{
    *out << engine.name;
}

// 200 page reads of one table tab, started, superseded and cancelled in quick succession against
// the real server: only the last read reaches the view, and the sessions of the test's own login
// are back to their number before the storm once the reads have drained.
class PageReadStorm : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        const Engine engine = GetParam();
        const auto found = TestServers::find(engine.serverPrefix);
        // A missing server is an error under CI but only a skip on a developer's machine. Both
        // leave SetUp at this point, with admin still null and login still empty.
        if (!found) {
            if (TestServers::runningUnderCI())
                FAIL() << engine.serverPrefix << "_* is not set: the test server did not start";
            GTEST_SKIP() << engine.serverPrefix << "_* is not set; run scripts/test-servers start";
        }
        server = *found;
        // Id128 is plain hex without braces or dashes, so the 16-character name can stand unquoted
        // in SQL as role, schema or database. It must be set before address() is called, which
        // compares the user with it.
        login = QStringLiteral("storm_") + QUuid::createUuid().toString(QUuid::Id128).left(10);

        admin = std::make_unique<DatabaseService>(app.keychain, app.analytics, app.notifications);
        awaitTask(admin->connect(makeConnection(engine.type, address(server.user, server.password))));
        if (engine.type == DatabaseType::postgres) {
            // The role and its schema share one name, and arg() fills every %1 with it. The role
            // owns the schema, so it may create the table there later.
            adminRun(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'storm-pw'; CREATE SCHEMA %1 AUTHORIZATION %1").arg(login));
        } else {
            adminRun(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'storm-pw'").arg(login));
            adminRun(QStringLiteral("CREATE DATABASE %1").arg(login));
            adminRun(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO '%1'@'%'").arg(login));
        }

        // The URL carries no password; it is stored in the keychain under this record instead, and
        // that has to happen before the instance connects.
        auto record = makeConnection(engine.type, address(login, QString()));
        ASSERT_TRUE(record->setPassword(app.keychain, QStringLiteral("storm-pw")));
        instance = std::make_unique<ConnectionInstance>(app.environment, record);
        awaitTask(instance->connect(database()));
        awaitTask(instance->databaseService()->executeRawQuery(
            QStringLiteral("CREATE TABLE %1.items (id int primary key, name varchar(20))").arg(login)));
        // One INSERT carries all 500 rows; i = 1 gives (1, 'row 1'). The ids run without gaps from
        // 1 to 500, which the checks on the last page rely on.
        QStringList values;
        for (int i = 1; i <= 500; ++i)
            values.append(QStringLiteral("(%1, 'row %1')").arg(i));
        awaitTask(instance->databaseService()->executeRawQuery(
            QStringLiteral("INSERT INTO %1.items VALUES %2").arg(login, values.join(u','))));
    }

    // GoogleTest also runs this after a skipped or failed SetUp, hence the checks on admin and
    // login. The instance goes first so that its sessions are closed before their objects are
    // dropped.
    void TearDown() override
    {
        instance.reset();
        if (admin && !login.isEmpty()) {
            if (GetParam().type == DatabaseType::postgres) {
                // A session left over could still hold a lock on the table and make DROP SCHEMA
                // wait. The schema goes before the role because PostgreSQL refuses to drop a role
                // that still owns objects.
                adminRun(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '%1'").arg(login));
                adminRun(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; DROP ROLE IF EXISTS %1").arg(login));
            } else {
                adminRun(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(login));
                adminRun(QStringLiteral("DROP USER IF EXISTS '%1'@'%'").arg(login));
            }
        }
    }

    QString address(const QString &user, const QString &password) const
    {
        const QString scheme = GetParam().type == DatabaseType::postgres ? QStringLiteral("postgresql") : QStringLiteral("mysql");
        const QString secret = password.isEmpty() ? QString() : u':' + QString::fromLatin1(QUrl::toPercentEncoding(password));
        // The MySQL login may only use its own database.
        const QString database = GetParam().type == DatabaseType::mysql && user == login ? login : server.database;
        return QStringLiteral("%1://%2%3@%4:%5/%6").arg(scheme, user, secret, server.host).arg(server.port).arg(database);
    }
    QString database() const { return GetParam().type == DatabaseType::postgres ? server.database : login; }
    QList<QueryResult> adminRun(const QString &sql) { return awaitTask(admin->executeRawQuery(sql)); }

    // The server's sessions of the test's own login.
    qint64 sessions()
    {
        // Both queries name the column n, so one lookup reads either result.
        const QString sql = GetParam().type == DatabaseType::postgres
            ? QStringLiteral("SELECT count(*) AS n FROM pg_stat_activity WHERE usename = '%1'").arg(login)
            : QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.PROCESSLIST WHERE USER = '%1'").arg(login);
        const QList<QueryResult> results = adminRun(sql);
        return results.first().cell(0, QStringLiteral("n"))->value()->description().toLongLong();
    }

    // Members are destroyed in reverse order, so instance and admin go before app, whose keychain
    // and environment they were built with.
    TestServers::Address server;
    TestApplicationEnvironment app;
    QString login;
    std::unique_ptr<DatabaseService> admin;
    std::unique_ptr<ConnectionInstance> instance;
};

TEST_P(PageReadStorm, StaleReadsAreDroppedAndSessionsReturnToTheirCount)
{
    const QString schema = GetParam().type == DatabaseType::postgres ? login : QString();
    instance->openTableTab(QStringLiteral("items"), std::nullopt, std::nullopt,
                           schema.isEmpty() ? std::nullopt : std::optional(schema));
    auto *controller = qobject_cast<TableDataController *>(instance->tableDataControllerFor(instance->selectedTab()));
    ASSERT_TRUE(controller);
    // The count is taken only after the tab's first load, so it includes whatever sessions an
    // idle, loaded tab keeps.
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }, 30000));
    const qint64 before = sessions();
    ASSERT_GE(before, 1);

    // Read i sorts by name when i is odd and by id otherwise; the last one by id, descending.
    int shown = 0;
    QObject::connect(controller, &TableDataSource::dataChanged, [&] { ++shown; });
    for (int i = 0; i < 200; ++i) {
        controller->setSortColumn(i % 2 && i != 199 ? QStringLiteral("name") : QStringLiteral("id"));
        // Only read 199 sorts descending. If an older read by id reached the view last, its first
        // row would be 1 instead of 500.
        controller->setSortAscending(i != 199);
        controller->reload(TableDataSource::PageReload{});
        // Cancels reads 0, 3, 6 and so on up to 198, 67 in all. The last read must run to its end
        // because its result is checked below.
        if (i % 3 == 0 && i != 199)
            controller->cancelLoadingTask();
        // Up to a millisecond of event handling lets reads get under way and deliver results, so
        // later ones supersede reads in different stages.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    ASSERT_TRUE(waitUntil([&] { return !controller->isLoading(); }, 120000));
    // Nothing that was still on its way changes the view afterwards: a read on a session of its
    // own is over once the count is back, one on the service's session once a later call is.
    const int shownAtEnd = shown;
    EXPECT_TRUE(waitUntil([&] { return sessions() == before; }, 10000)) << sessions() << " sessions, " << before << " before";
    awaitTask(instance->databaseService()->executeReadOnlyQuery(QStringLiteral("SELECT 1")));
    // Delivers signals that are still queued, so a late dataChanged would be counted before the
    // comparison.
    runQueuedEvents();
    EXPECT_EQ(shown, shownAtEnd);

    const TableListViewState state = controller->viewState();
    ASSERT_EQ(state.kind, TableListViewState::Kind::loaded) << state.message.toStdString();
    ASSERT_TRUE(state.result);
    // A page holds 300 rows here: descending from 500, the last row is 500 - 299 = 201. These
    // numbers change together with the page size or the row count.
    ASSERT_EQ(state.result->rowCount(), 300);
    EXPECT_EQ(cellText(*state.result, 0, QStringLiteral("id")), QStringLiteral("500"));
    EXPECT_EQ(cellText(*state.result, 299, QStringLiteral("id")), QStringLiteral("201"));

    awaitTask(instance->databaseService()->disconnect());
    EXPECT_TRUE(waitUntil([&] { return sessions() == 0; }, 10000)) << sessions() << " sessions left after disconnecting";
}

INSTANTIATE_TEST_SUITE_P(Engines, PageReadStorm,
                         testing::Values(Engine{"PostgreSQL", DatabaseType::postgres, "TAVO_TEST_PG"},
                                         Engine{"MySQL", DatabaseType::mysql, "TAVO_TEST_MYSQL"}),
                         [](const testing::TestParamInfo<Engine> &info) { return std::string(info.param.name); });

} // namespace
