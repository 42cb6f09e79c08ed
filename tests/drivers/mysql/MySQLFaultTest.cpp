#include "drivers/mysql/MySQLDriver.h"
#include "support/QStringPrinting.h"
#include "support/CellText.h"
#include "support/CuttingProxy.h"
#include "support/Failure.h"
#include "support/ScratchServer.h"
#include "support/ServerRestart.h"
#include "support/TestServers.h"
#include "support/ThrownLoss.h"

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

// Another session ends a grid Commit's session with KILL CONNECTION while one flight of the Commit,
// or the server's answer to it, is held, at each of its flights in turn: the Commit fails as a lost
// connection and the row stays as it was (or, its COMMIT answered, is told written), and the grid's
// next page reads what the server holds.
TEST(MySQLFault, ACommitWhoseSessionIsKilledAtAnyFlightTellsTheLoss)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
    MySQLDriver admin;
    admin.connect(tcpURL(server, server.database));
    const QString table = QStringLiteral("killed_") + TestServers::uniqueSuffix();
    admin.executeRawQuery(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(20))").arg(table), std::nullopt);
    admin.executeRawQuery(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(table), std::nullopt);
    CuttingProxy relay(server.port);
    TestServers::Address relayed = server;
    relayed.host = QStringLiteral("127.0.0.1");
    relayed.port = relay.port();
    const auto name = [&](DatabaseDriver &driver) {
        return cellText(driver.findDocuments(table, std::nullopt, {}, 0, 50, std::nullopt, true), 0, QStringLiteral("name"));
    };
    for (const CuttingProxy::Cut where : {CuttingProxy::Cut::beforeForwarding, CuttingProxy::Cut::afterTheServerAnswered}) {
        bool heldAtLast = false;
        for (int flight = 1; !heldAtLast && flight <= 10; ++flight) {
            SCOPED_TRACE("the session killed while " + std::string(where == CuttingProxy::Cut::beforeForwarding ? "" : "the answer to ")
                         + "flight " + std::to_string(flight) + " of the Commit is held");
            admin.executeRawQuery(QStringLiteral("UPDATE %1 SET name = 'a'").arg(table), std::nullopt);
            relay.relayAll();
            MySQLDriver driver;
            driver.connect(tcpURL(relayed, server.database));
            const QString session = firstCell(driver.executeRawQuery(QStringLiteral("SELECT CONNECTION_ID() AS v"), std::nullopt));
            ASSERT_EQ(name(driver), QStringLiteral("a"));
            relay.holdFlight(flight, where, [&] { admin.executeRawQuery(QStringLiteral("KILL CONNECTION ") + session, std::nullopt); });
            const ThrownLoss failure = lossThrownBy([&] {
                driver.updateDocument(table, std::nullopt, DatabaseRecordID{QStringLiteral("id"), DatabaseValue::makeInt(1)},
                                      {{QStringLiteral("name"), DatabaseValue::makeString(QStringLiteral("z"))}});
            });
            const bool held = relay.cut();
            relay.relayAll();
            const QString kept = name(admin);
            if (!held) {
                // The Commit took fewer flights: it ran whole.
                EXPECT_EQ(failure.message.toStdString(), "");
                EXPECT_EQ(kept, QStringLiteral("z"));
                heldAtLast = true;
                continue;
            }
            if (failure.message.isEmpty()) {
                // The COMMIT had answered before the session ended.
                EXPECT_EQ(kept, QStringLiteral("z"));
            } else {
                EXPECT_TRUE(failure.lost) << failure.message.toStdString();
                EXPECT_EQ(kept, QStringLiteral("a")) << failure.message.toStdString();
            }
            EXPECT_EQ(name(driver), kept);
        }
        EXPECT_TRUE(heldAtLast) << "the Commit was not held at its every flight";
    }
    admin.executeRawQuery(QStringLiteral("DROP TABLE %1").arg(table), std::nullopt);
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
