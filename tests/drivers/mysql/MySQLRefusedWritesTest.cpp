/*
 * Creates an account with narrow grants on one table, connects a driver as that account and tries
 * an insert, an update and a delete that the grants do not cover. The engine under test does the
 * setup and checks the rows with its own account, while the reader only attempts the writes. A
 * last update of the granted column runs on the same session after the refusals.
 */
#include "support/QStringPrinting.h"
#include "support/Failure.h"
#include "support/SQLEnginesUnderTest.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

// Row writes of an account that may not make them are refused with the server's own reason: the
// table or the column it may not write, and nothing is written.

namespace {

TEST(MySQLRefusedWrites, ARefusalForLackOfPrivilegeKeepsTheServersReason)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
    SQLEngines::MariaDBUnderTest engine(server);
    // The URL's path starts with a slash, which mid(1) drops: "/shop" gives "shop".
    const QString database = QUrl(engine.connectionUrl()).path().mid(1);
    const QString account = QStringLiteral("reader_") + TestServers::uniqueSuffix();
    engine.run("CREATE TABLE people (id INT PRIMARY KEY, name TEXT, secret TEXT); INSERT INTO people VALUES (1, 'a', 's1')");
    engine.run(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'pw-%1'; GRANT SELECT, UPDATE (name) ON `%2`.people TO '%1'@'%'")
                   .arg(account, database));
    // Drops the account however the test ends. Declared after the engine it uses and before the
    // reader, it runs once the reader is destroyed and while the engine still exists.
    struct DropAccount {
        SQLEngines::MariaDBUnderTest &engine;
        QString account;
        ~DropAccount() { engine.run(QStringLiteral("DROP USER '%1'@'%'").arg(account)); }
    } dropAccount{engine, account};

    TestServers::Address as = server;
    as.user = account;
    // Must match the 'pw-%1' the account was created with above.
    as.password = QStringLiteral("pw-") + account;
    MySQLDriver reader;
    reader.connect(TestServers::url(as, QStringLiteral("mysql"), TestServers::Password::included, database));
    const struct {
        const char *what;
        std::function<void()> write;
        const char *reason;
    } refusals[] = {
        {"an insert", [&] { reader.insertDocument("people", std::nullopt, {{"id", DatabaseValue::makeInt(2)}}); }, "INSERT command denied to user"},
        {"an update of a column it may not update",
         [&] { reader.updateDocument("people", std::nullopt, {"id", DatabaseValue::makeInt(1)}, {{"secret", DatabaseValue::makeString("x")}}); },
         "UPDATE command denied to user"},
        {"a delete", [&] { reader.deleteDocument("people", std::nullopt, {"id", DatabaseValue::makeInt(1)}); }, "DELETE command denied to user"},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        const QString told = failureOf(refusal.write);
        EXPECT_TRUE(told.contains(QString::fromUtf8(refusal.reason))) << told.toStdString();
        // Read through the engine's account: 2 rows would mean the insert went through, 0 the
        // delete.
        EXPECT_EQ(engine.run("SELECT id FROM people").front().rowCount(), 1);
    }
    // The grant covers this column, so the write must pass; a refusal would throw and fail the
    // test.
    reader.updateDocument("people", std::nullopt, {"id", DatabaseValue::makeInt(1)}, {{"name", DatabaseValue::makeString("b")}});
    reader.disconnect();
}

} // namespace
