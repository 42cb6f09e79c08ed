#include "support/ServerConnections.h"
#include "support/FakeDriver.h"
#include "support/CellText.h"
#include "support/SSHProcesses.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "services/ConnectionInstance.h"
#include "services/AnalyticsService.h"
#include "services/DatabaseService.h"
#include "services/SSHTunnelService.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QString answer(ConnectionInstance &instance)
{
    const QList<QueryResult> results = awaitTask(instance.databaseService()->executeRawQuery(QStringLiteral("SELECT 6 * 7 AS v")));
    return firstCellText(results, 0, QStringLiteral("v"));
}

// The ssh of a live tunnel killed: the instance shows the connection as lost, a query fails at
// once with a clear error, the next connect starts a new tunnel, and no ssh is left behind.
TEST(SSHTunnelFault, KilledTunnelShowsTheConnectionLostAndTheNextConnectStartsANewOne)
{
    TAVO_REQUIRE_SERVER(ssh, "TAVO_TEST_SSH");
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    // Askpass folders go to a folder of the test's own, so they can be counted.
    QTemporaryDir temp;
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    qunsetenv("SSH_AUTH_SOCK");
    TestApplicationEnvironment app;
    app.tunnels.setSshExecutable(TestServers::writeSshWrapper(app.folder.path()));

    auto record = serverConnection(app.keychain, DatabaseType::postgres, pg);
    useTestSSH(*record, ssh, app.keychain);

    SSHTunnelService &tunnels = app.tunnels;
    QList<qint64> processes;
    {
        ConnectionInstance instance(app.environment, record);
        awaitTask(instance.connect());
        ASSERT_EQ(instance.connectionStatus(), ConnectionStatus::connected);
        const std::optional<QUuid> first = instance.databaseService()->activeSSHTunnelID();
        ASSERT_TRUE(first);
        const std::optional<qint64> sshProcess = tunnels.processId(*first);
        ASSERT_TRUE(sshProcess);
        processes.append(*sshProcess);
        EXPECT_EQ(answer(instance), QStringLiteral("42"));

        ASSERT_EQ(::kill(pid_t(*sshProcess), SIGKILL), 0);
        ASSERT_TRUE(waitUntil([&] { return instance.connectionStatus() == ConnectionStatus::error; }, 10000));
        EXPECT_TRUE(instance.lastErrorMessage().value_or(QString()).startsWith(QStringLiteral("The SSH tunnel closed")))
            << instance.lastErrorMessage().value_or(QString()).toStdString();
        EXPECT_EQ(instance.readiness(), ConnectionReadiness::errored());
        EXPECT_EQ(tunnels.tunnelCount(), 0);
        EXPECT_FALSE(instance.databaseService()->activeSSHTunnelID());
        EXPECT_FALSE(instance.databaseService()->activeDriverBox());
        EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("tavo-ssh-*")}, QDir::Dirs).isEmpty());
        // Nothing waits on the dead forward.
        EXPECT_FALSE(failureOf(instance.databaseService()->executeRawQuery(QStringLiteral("SELECT 1"))).isEmpty());

        // The next use opens a new tunnel and works.
        awaitTask(instance.connect());
        ASSERT_EQ(instance.connectionStatus(), ConnectionStatus::connected);
        EXPECT_FALSE(instance.lastErrorMessage());
        const std::optional<QUuid> second = instance.databaseService()->activeSSHTunnelID();
        ASSERT_TRUE(second);
        EXPECT_NE(*second, *first);
        EXPECT_EQ(answer(instance), QStringLiteral("42"));
        EXPECT_EQ(tunnels.tunnelCount(), 1);
        ASSERT_TRUE(tunnels.processId(*second));
        processes.append(*tunnels.processId(*second));
        awaitTask(instance.databaseService()->disconnect());
    }
    EXPECT_EQ(tunnels.tunnelCount(), 0);
    // No ssh of either tunnel is left: the killed one was reaped, the second one stopped.
    for (const qint64 pid : processes)
        EXPECT_TRUE(waitUntil([pid] { return !runsSSH(pid); }, 5000)) << "ssh " << pid << " is still running";
    EXPECT_TRUE(QDir(temp.path()).entryList({QStringLiteral("tavo-ssh-*")}, QDir::Dirs).isEmpty());
    qputenv("TMPDIR", previousTemp);
}

// The tunnel's ssh killed while the driver connects through it: the connect fails as a lost
// tunnel instead of leaving a connection that points at a closed port.
TEST(SSHTunnelFault, TunnelEndedWhileTheDriverConnectsFailsTheConnect)
{
    TAVO_REQUIRE_SERVER(ssh, "TAVO_TEST_SSH");
    QTemporaryDir temp;
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    qunsetenv("SSH_AUTH_SOCK");
    TestApplicationEnvironment app;
    app.tunnels.setSshExecutable(TestServers::writeSshWrapper(app.folder.path()));
    auto control = std::make_shared<FakeDriverControl>();
    control->holdConnect = true;
    DatabaseService service(app.keychain, app.analytics, app.notifications);
    service.setSSHTunnelService(&app.tunnels);
    service.setDriverFactory([control](DatabaseType) { return std::make_unique<FakeDriver>(control); });
    auto record = makeConnection(DatabaseType::mysql, QStringLiteral("mysql://app@127.0.0.1:3306/shop"));
    useTestSSH(*record, ssh, app.keychain);
    int lost = 0;
    QObject::connect(&service, &DatabaseService::connectionLost, [&lost] { ++lost; });

    bool done = false;
    std::exception_ptr error;
    detail::runInto(service.connect(record), &error, &done);
    ASSERT_TRUE(waitUntil([&] { return control->connectStarted.load(); }, 20000));
    const QList<qint64> processes = childSSHProcesses();
    ASSERT_EQ(processes.size(), 1);
    ASSERT_EQ(::kill(pid_t(processes.first()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return app.tunnels.tunnelCount() == 0; }, 10000));
    control->release();
    detail::pumpUntil(done);

    ASSERT_TRUE(error);
    EXPECT_EQ(describeException(error), QStringLiteral("The SSH tunnel closed"));
    EXPECT_EQ(lost, 0) << "a connect that fails reports its own error";
    EXPECT_FALSE(service.activeDriverBox());
    EXPECT_FALSE(service.activeSSHTunnelID());
    EXPECT_EQ(control->count("disconnect"), 1);
    EXPECT_TRUE(childSSHProcesses().isEmpty());
    qputenv("TMPDIR", previousTemp);
}

} // namespace
