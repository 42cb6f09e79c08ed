/*
 * Runs the connection form's test action against live database and SSH servers and checks the
 * outcome it shows, the analytics events it sends and the tunnels it leaves. The fixture builds a
 * filled form per server, and runTest() follows one test from start to cleared outcome.
 * testConnection() finishes only after the outcome's display time has passed or the form is
 * closed, so the later tests hold the running task themselves to look at the states in between.
 */
#include "services/AnalyticsService.h"
#include "support/QStringPrinting.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"
#include "ui/connectionsetup/CreateConnectionFormModel.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace {

using State = CreateConnectionFormState;

// The form's Test button against the real servers: what it shows and what it reports.
class ConnectionFormTestButton : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the variable, ssh cannot find an agent of the machine running the tests, so a
        // key held there cannot make a wrong passphrase succeed. The change holds for the whole
        // process.
        qunsetenv("SSH_AUTH_SOCK");
        app.tunnels.setSshExecutable(TestServers::writeSshWrapper(app.folder.path()));
    }

    std::unique_ptr<CreateConnectionFormModel> form(DatabaseType type, const TestServers::Address &server)
    {
        auto model = std::make_unique<CreateConnectionFormModel>(CreateConnectionFormModel::Arguments{nullptr, type, QUrl()},
                                                                 app.environment);
        // runTest() waits through the display time, so it is kept short here. Tests that look at
        // the shown outcome raise it again.
        model->resultDisplayMilliseconds = 100;
        model->set(&State::hostname, server.host);
        model->set(&State::port, QString::number(server.port));
        model->set(&State::username, server.user);
        model->set(&State::password, server.password);
        model->set(&State::defaultDatabase, server.database);
        return model;
    }

    // Runs one test to its outcome; the outcome, or none when it never came.
    std::optional<bool> runTest(CreateConnectionFormModel &model)
    {
        // The outcome is gone from the state by the time testConnection() finishes, so it has to
        // be caught on the way through the changed signal.
        std::optional<bool> outcome;
        auto connection = QObject::connect(&model, &CreateConnectionFormModel::changed, [&] {
            // This asks whether the optional holds a value, not whether the value is true, so a
            // failed test is recorded as false.
            if (model.state().testSucceeded)
                outcome = model.state().testSucceeded;
        });
        QCoro::waitFor(model.testConnection());
        // The slot writes to a local by reference and must not stay connected after the return.
        QObject::disconnect(connection);
        // An empty optional is expected here; a failure still on show would be an optional holding
        // false, which also counts as present.
        EXPECT_FALSE(model.state().testSucceeded) << "the outcome is cleared after its time";
        EXPECT_FALSE(model.state().isTestingConnection);
        return outcome;
    }

    // last() needs a non-empty list, so call this after a test has sent something.
    AnalyticsService::Event lastEvent() const { return app.analytics.events().last(); }

    TestApplicationEnvironment app;
};

TEST_F(ConnectionFormTestButton, PostgreSQLSucceedsAndAWrongPasswordFails)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    auto model = form(DatabaseType::postgres, pg);
    EXPECT_EQ(runTest(*model), true);
    const auto events = app.analytics.events();
    ASSERT_GE(events.size(), 2);
    // The start event comes directly before the outcome event, hence the second to last position.
    EXPECT_EQ(events.at(events.size() - 2).name, "connection_attempt_started");
    EXPECT_EQ(events.at(events.size() - 2).properties.value("source"), "connection_form_test");
    EXPECT_EQ(lastEvent().name, "connection_attempt_succeeded");
    EXPECT_EQ(lastEvent().properties.value("is_reconnect"), false);
    EXPECT_EQ(lastEvent().properties.value("journey_version"), "retention_v1");
    EXPECT_TRUE(lastEvent().properties.contains("duration_ms"));

    // The same form is used again, so the second run also shows that an earlier success leaves
    // nothing behind that could hide the failure.
    model->set(&State::password, QStringLiteral("wrong-password"));
    EXPECT_EQ(runTest(*model), false);
    EXPECT_EQ(lastEvent().name, "connection_attempt_failed");
    EXPECT_EQ(lastEvent().properties.value("error_category").toString(), "authentication_error");
}

TEST_F(ConnectionFormTestButton, MariaDBSucceeds)
{
    TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
    auto model = form(DatabaseType::mysql, mysql);
    EXPECT_EQ(runTest(*model), true) << model->connectionURI()->toStdString();
    EXPECT_EQ(lastEvent().properties.value("database_type"), "mysql");
}

TEST_F(ConnectionFormTestButton, PostgreSQLThroughTheSSHTunnel)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TAVO_REQUIRE_SERVER(ssh, "TAVO_TEST_SSH");
    auto model = form(DatabaseType::postgres, pg);
    model->set(&State::sshEnabled, true);
    model->set(&State::sshHost, ssh.host);
    model->set(&State::sshPort, QString::number(ssh.port));
    model->set(&State::sshUsername, ssh.user);
    model->set(&State::sshAuthMethod, SSHAuthMethod::privateKey);
    model->set(&State::sshPrivateKeyPath, qEnvironmentVariable("TAVO_TEST_SSH_KEY"));
    model->set(&State::sshKeyPassphrase, qEnvironmentVariable("TAVO_TEST_SSH_KEY_PASSPHRASE"));
    EXPECT_EQ(runTest(*model), true);
    // The tunnel may close a little after the outcome is known, so the count is polled instead of
    // read once.
    EXPECT_TRUE(waitUntil([&] { return app.tunnels.tunnelCount() == 0; })) << "the test's tunnel is closed again";

    // The database password is still right, so the failure has to come from unlocking the SSH key.
    model->set(&State::sshKeyPassphrase, QStringLiteral("not the passphrase"));
    EXPECT_EQ(runTest(*model), false);
    EXPECT_EQ(lastEvent().name, "connection_attempt_failed");
    EXPECT_EQ(app.tunnels.tunnelCount(), 0);
}

// Closing the form in the middle of a test leaves no tunnel behind.
TEST_F(ConnectionFormTestButton, ClosingMidTestStopsItsTunnel)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TAVO_REQUIRE_SERVER(ssh, "TAVO_TEST_SSH");
    auto model = form(DatabaseType::postgres, pg);
    model->set(&State::sshEnabled, true);
    model->set(&State::sshHost, ssh.host);
    model->set(&State::sshPort, QString::number(ssh.port));
    model->set(&State::sshUsername, ssh.user);
    model->set(&State::sshAuthMethod, SSHAuthMethod::privateKey);
    model->set(&State::sshPrivateKeyPath, qEnvironmentVariable("TAVO_TEST_SSH_KEY"));
    model->set(&State::sshKeyPassphrase, qEnvironmentVariable("TAVO_TEST_SSH_KEY_PASSPHRASE"));
    auto running = model->testConnection();
    // The task runs up to its first suspension inside the call, so the state already says that a
    // test is running.
    ASSERT_TRUE(model->state().isTestingConnection);
    // Counted after the start, so an event sent by the start itself is not mistaken for an
    // outcome.
    const int before = int(app.analytics.events().size());
    // The form goes while its task is suspended. The task must still finish, or the wait on the
    // next line would not return.
    model.reset();
    QCoro::waitFor(std::move(running));
    EXPECT_TRUE(waitUntil([&] { return app.tunnels.tunnelCount() == 0; }, 10000));
    EXPECT_EQ(app.analytics.events().size(), before) << "a closed form reports no outcome";
}

// A form closed while it shows its outcome ends its test then, not when the program exits.
TEST_F(ConnectionFormTestButton, ClosingWhileTheOutcomeShowsEndsTheTest)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    auto model = form(DatabaseType::postgres, pg);
    // A minute on show is far longer than the 2 seconds allowed after closing, so finishing in
    // time can only come from the close.
    model->resultDisplayMilliseconds = 60000;
    auto running = model->testConnection();
    ASSERT_TRUE(waitUntil([&] { return model->state().testSucceeded.has_value(); }, 10000));
    // The outcome is known but the task is still sitting out the display time.
    EXPECT_FALSE(running.isReady());
    model.reset();
    EXPECT_TRUE(waitUntil([&] { return running.isReady(); }, 2000));
}

// A test started while an older one still shows its outcome owns the state: the older test's
// clearing changes nothing.
TEST_F(ConnectionFormTestButton, OnlyTheNewestTestClearsItsOutcome)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    auto model = form(DatabaseType::postgres, pg);
    // With the first outcome at about 0 ms, its clearing falls due near 1500. The second test
    // starts after 800, so its own clearing is not due before 2300, and the check after 1700 lies
    // between the two.
    model->resultDisplayMilliseconds = 1500;
    model->set(&State::password, QStringLiteral("wrong-password"));
    auto first = model->testConnection();
    ASSERT_TRUE(waitUntil([&] { return model->state().testSucceeded.has_value(); }, 10000));
    EXPECT_EQ(model->state().testSucceeded, false);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    waitUntil([&] { return sinceFirst.elapsed() > 800; }, 2000);
    // The right password makes the second outcome true, which tells it apart from the first one's
    // false.
    model->set(&State::password, pg.password);
    auto second = model->testConnection();
    EXPECT_TRUE(model->state().isTestingConnection);
    EXPECT_FALSE(model->state().testSucceeded) << "the running look at once";
    ASSERT_TRUE(waitUntil([&] { return model->state().testSucceeded == true; }, 10000));
    // Past the first test's clearing time, the second outcome still shows.
    waitUntil([&] { return sinceFirst.elapsed() > 1700; }, 3000);
    EXPECT_EQ(model->state().testSucceeded, true);
    // Both tasks are run to their end while the form still exists, and by then the second has
    // cleared its own outcome.
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_FALSE(model->state().testSucceeded);
}

} // namespace
