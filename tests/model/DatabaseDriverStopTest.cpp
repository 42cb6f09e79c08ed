#include "support/FakeDriver.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The held Stop against a server that forgets a cancel which reaches it before the statement has
// begun, as PostgreSQL and MariaDB do while they still read it.

namespace {

using namespace std::chrono_literals;

// The statements' server: each waits to be let in once it has arrived, then runs until a cancel
// that comes while it runs ends it, or until the test finishes it (unstopped, far longer than the
// test waits).
struct ForgetfulServer {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool letIn = false;
    bool running = false;
    bool finished = false;
    int cancelsHeard = 0;
    int cancelsForgotten = 0;
    // A network that stopped carrying the connection: cancels hang, and no answer comes until the
    // link is closed.
    bool unanswering = false;
    int linksClosed = 0;
    int cancelsHanging = 0;

    void cancel()
    {
        std::unique_lock lock(mutex);
        if (unanswering) {
            ++cancelsHanging;
            changed.wait_for(lock, 20s, [&] { return finished; });
            --cancelsHanging;
            changed.notify_all();
            return;
        }
        if (running) {
            ++cancelsHeard;
            changed.notify_all();
        } else {
            ++cancelsForgotten;
            changed.notify_all();
        }
    }
    void runStatement()
    {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait(lock, [&] { return letIn; });
        running = true;
        const int heardBefore = cancelsHeard;
        changed.wait_for(lock, 20s, [&] { return finished || cancelsHeard > heardBefore || linksClosed > 0; });
        running = false;
        if (linksClosed > 0)
            throw DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("server closed the connection unexpectedly"));
        if (cancelsHeard > heardBefore && !unanswering)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("canceling statement due to user request"));
    }
    void closeLink()
    {
        std::lock_guard lock(mutex);
        ++linksClosed;
        changed.notify_all();
    }
    void waitForArrivals(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 20s, [&] { return arrived >= count; });
    }
    void waitForForgottenCancels(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 20s, [&] { return cancelsForgotten >= count; });
    }
    void letStatementsIn()
    {
        std::lock_guard lock(mutex);
        letIn = true;
        changed.notify_all();
    }
    // Also lets every hanging cancel return.
    void finishStatement()
    {
        std::unique_lock lock(mutex);
        finished = true;
        changed.notify_all();
        changed.wait_for(lock, 20s, [&] { return cancelsHanging == 0; });
    }
};

// Runs each statement of a script on the server, as the server engines' drivers do.
class DriverOfAForgetfulServer : public FakeDriver {
public:
    explicit DriverOfAForgetfulServer(ForgetfulServer &server) : FakeDriver(std::make_shared<FakeDriverControl>()), m_server(server) { }
    void cancelRunningStatement() override
    {
        holdStopOnServer([server = &m_server] { server->cancel(); }, [server = &m_server] { server->closeLink(); });
    }
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &) override
    {
        runScript(query.split(QLatin1Char(';')), [&](const QString &) { m_server.runStatement(); }, [] { return false; });
        return {};
    }
    void rollingBack(const std::function<void()> &body)
    {
        const RollingBack frame(*this);
        body();
    }

private:
    ForgetfulServer &m_server;
};

// The Stop comes while the statement is on its way: the server forgets it, and hears it again once
// the statement runs. The statement after it never arrives.
TEST(DatabaseDriverStop, AStopTheServerForgotReachesTheStatementOnceItRuns)
{
    ForgetfulServer server;
    DriverOfAForgetfulServer driver(server);
    std::optional<DatabaseError> failure;
    std::thread call([&] {
        driver.callStarts();
        failure = databaseErrorOf([&] { driver.executeRawQuery(QStringLiteral("long; write"), std::nullopt); });
        driver.callEnds();
    });
    server.waitForArrivals(1);
    driver.cancelRunningStatement();
    server.waitForForgottenCancels(1);
    server.letStatementsIn();
    call.join();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, QStringLiteral("The query was stopped after 0 of 2 statements"));
    std::lock_guard lock(server.mutex);
    EXPECT_GE(server.cancelsForgotten, 1);
    EXPECT_EQ(server.cancelsHeard, 1);
    EXPECT_EQ(server.arrived, 1) << "the write after the stopped statement never started";
    EXPECT_EQ(server.linksClosed, 0) << "a Stop the server answered leaves its connection open";
}

// The network stopped carrying the connection: the cancel hangs and the statement never answers.
// The Stop returns at once all the same; a few seconds later the connection is closed, and the
// script fails as a lost connection that may have run its statement.
TEST(DatabaseDriverStop, AStopThatGetsNoAnswerClosesTheConnectionAndTellsItLost)
{
    ForgetfulServer server;
    server.unanswering = true;
    server.letStatementsIn();
    DriverOfAForgetfulServer driver(server);
    std::optional<DatabaseError> failure;
    std::optional<ConnectionLostError::Outcome> outcome;
    std::thread call([&] {
        driver.callStarts();
        try {
            driver.executeRawQuery(QStringLiteral("long; write"), std::nullopt);
        } catch (const ConnectionLostError &lost) {
            outcome = lost.outcome;
            failure = lost;
        } catch (const DatabaseError &error) {
            failure = error;
        }
        driver.callEnds();
    });
    server.waitForArrivals(1);
    const auto stopped = std::chrono::steady_clock::now();
    driver.cancelRunningStatement();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 500ms) << "the Stop does not wait on the cancel";
    call.join();
    const auto waited = std::chrono::steady_clock::now() - stopped;
    server.finishStatement();
    EXPECT_GE(waited, 4s) << "the server had a few seconds to answer";
    EXPECT_LT(waited, 10s);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(outcome, ConnectionLostError::Outcome::mayHaveRun);
    EXPECT_EQ(failure->message, QStringLiteral("The connection to the server was lost after 0 of 2 statements: the server may "
                                               "have run statement 1, long"));
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.linksClosed, 1);
    EXPECT_EQ(server.arrived, 1) << "the write after the lost statement never started";
}

// Calls lease one connection after another, as a pool: the one open now, or a new one where the last
// was closed. A held statement runs until it is let answer or its connection closes; any other
// runs a little while, long enough for a close meant for another call to reach it.
struct LeasedLinks {
    std::mutex mutex;
    std::condition_variable changed;
    int current = 1;
    std::vector<int> closed;
    bool heldAnswers = false;
    int started = 0;

    bool isClosed(int link) const { return std::find(closed.begin(), closed.end(), link) != closed.end(); }
    void runStatement(bool held)
    {
        std::unique_lock lock(mutex);
        if (isClosed(current))
            ++current;
        const int link = current;
        ++started;
        changed.notify_all();
        if (held)
            changed.wait_for(lock, 20s, [&] { return heldAnswers || isClosed(link); });
        else
            changed.wait_for(lock, 1500ms, [&] { return isClosed(link); });
        if (isClosed(link))
            throw DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("server closed the connection unexpectedly"));
    }
    // The held statement answers just as its link is closed.
    void close(int link)
    {
        std::unique_lock lock(mutex);
        heldAnswers = true;
        changed.notify_all();
        // What the call that answered does next, if it can: end, and let the next call start.
        changed.wait_for(lock, 1s, [&] { return started > 1; });
        closed.push_back(link);
        changed.notify_all();
    }
};

class DriverOfLeasedLinks : public FakeDriver {
public:
    explicit DriverOfLeasedLinks(LeasedLinks &links) : FakeDriver(std::make_shared<FakeDriverControl>()), m_links(links) { }
    void cancelRunningStatement() override
    {
        int link = 0;
        {
            std::lock_guard lock(m_links.mutex);
            link = m_links.current;
        }
        // The server never answers the cancel.
        holdStopOnServer([] {}, [links = &m_links, link] { links->close(link); });
    }
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &) override
    {
        runScript({query}, [&](const QString &statement) { m_links.runStatement(statement == QLatin1String("held")); }, [] { return false; });
        return {};
    }

private:
    LeasedLinks &m_links;
};

// A Stop the server never answers closes the call's connection at its limit, just as the statement
// answers: the close reaches that call's connection alone, and the next call, on a new one, works.
TEST(DatabaseDriverStop, AStopsCloseAtItsLimitNeverReachesTheNextCall)
{
    LeasedLinks links;
    DriverOfLeasedLinks driver(links);
    std::thread stopping([&] {
        {
            std::unique_lock lock(links.mutex);
            links.changed.wait_for(lock, 20s, [&] { return links.started > 0; });
        }
        driver.cancelRunningStatement();
    });
    driver.callStarts();
    const QString stopped = failureOf([&] { driver.executeRawQuery(QStringLiteral("held"), std::nullopt); });
    driver.callEnds();
    stopping.join();
    driver.callStarts();
    EXPECT_EQ(failureOf([&] { driver.executeRawQuery(QStringLiteral("next"), std::nullopt); }).toStdString(), "")
        << "the next call is not told its connection was lost";
    driver.callEnds();
    EXPECT_TRUE(stopped.isEmpty() || stopped.startsWith(QStringLiteral("The connection to the server was lost"))) << stopped.toStdString();
    std::lock_guard lock(links.mutex);
    EXPECT_EQ(links.closed, std::vector<int>{1}) << "only the stopped call's connection was closed";
    EXPECT_EQ(links.current, 2) << "the next call ran on a new connection";
}

// A frame rolling back after a Stop runs whole: the Stop neither refuses its statement nor sends
// the server a cancel for it.
TEST(DatabaseDriverStop, AFrameRollingBackIsNeitherRefusedNorCancelled)
{
    ForgetfulServer server;
    server.letStatementsIn();
    DriverOfAForgetfulServer driver(server);
    driver.callStarts();
    driver.cancelRunningStatement();
    std::thread stopping([&] {
        server.waitForArrivals(1);
        driver.cancelRunningStatement();
        server.finishStatement();
    });
    EXPECT_EQ(failureOf([&] { driver.rollingBack([&] { driver.executeRawQuery(QStringLiteral("ROLLBACK"), std::nullopt); }); }),
              QString());
    stopping.join();
    driver.callEnds();
    std::lock_guard lock(server.mutex);
    EXPECT_EQ(server.cancelsForgotten, 1) << "the Stop given before the frame reached the idle server";
    EXPECT_EQ(server.cancelsHeard, 0) << "no cancel reached the rollback";
}

} // namespace
