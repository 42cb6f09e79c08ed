#include "drivers/mysql/MySQLDriver.h"
#include "support/QStringPrinting.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/ScratchServer.h"
#include "support/ServerRestart.h"
#include "support/TestServers.h"

#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

QString tcpURL(const TestServers::Address &server, const QString &database)
{
    return TestServers::url(server, QStringLiteral("mysql"), TestServers::Password::included, database);
}

TEST(MySQLFault, SessionKilledDuringAStatementFailsClearlyAndTheNextCallWorks)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
    MySQLDriver admin;
    MySQLDriver driver;
    admin.connect(tcpURL(server, server.database));
    driver.connect(tcpURL(server, server.database));
    const QString marker = QStringLiteral("tavo_fault_%1").arg(QDateTime::currentMSecsSinceEpoch());

    QElapsedTimer timer;
    timer.start();
    std::optional<DatabaseError> error;
    std::thread statement([&] {
        error = databaseErrorOf([&] {
            driver.executeRawQuery(QStringLiteral("SELECT SLEEP(20) AS %1").arg(marker), std::nullopt);
        });
    });
    QString session;
    while (session.isEmpty() && timer.elapsed() < 15000) {
        QThread::msleep(20);
        session = firstCell(admin.executeRawQuery(
            QStringLiteral("SELECT ID AS v FROM information_schema.PROCESSLIST WHERE INFO LIKE '%%1%' "
                           "AND ID <> CONNECTION_ID()").arg(marker),
            std::nullopt));
        if (session == QLatin1String("<missing>"))
            session.clear();
    }
    ASSERT_FALSE(session.isEmpty()) << "the statement never reached the server";
    admin.executeRawQuery(QStringLiteral("KILL ") + session, std::nullopt);
    statement.join();

    EXPECT_LT(timer.elapsed(), 15000) << "the statement ran on instead of failing";
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->description().isEmpty());

    // The next call opens a new session.
    EXPECT_EQ(firstCell(driver.executeRawQuery(QStringLiteral("SELECT 40 + 2 AS v"), std::nullopt)), QStringLiteral("42"));
    EXPECT_NE(firstCell(driver.executeRawQuery(QStringLiteral("SELECT CONNECTION_ID() AS v"), std::nullopt)), session);
}

TEST(MySQLRestart, ServerStoppedAndStartedBetweenTwoCalls)
{
    // The scratch server uses the programs the shared one needs; CI requires those.
    TAVO_REQUIRE_SERVER(shared, "TAVO_TEST_MYSQL");
    (void)shared;
    ScratchServer server(ScratchServer::Kind::mariadb);
    ASSERT_EQ(server.start(), QString());
    MySQLDriver driver;
    driver.connect(server.url(QStringLiteral("tavo_test")));
    EXPECT_EQ(firstCell(driver.executeRawQuery(QStringLiteral("SELECT 1 AS v"), std::nullopt)), QStringLiteral("1"));

    ASSERT_NO_FATAL_FAILURE(stopAndRestartUnder(server, driver));
    EXPECT_EQ(firstCell(driver.executeRawQuery(QStringLiteral("SELECT DATABASE() AS v"), std::nullopt)),
              QStringLiteral("tavo_test"));
}

} // namespace
