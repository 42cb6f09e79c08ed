/*
 * Runs the PostgreSQL and MariaDB drivers through a relay that breaks the connection at a numbered
 * flight, then compares what the driver reports with what the server holds. The two cut tests
 * raise the flight number with a fresh driver each turn, until the action ends with no cut and so
 * has been tried at its whole length. An admin driver connected straight to the server resets the
 * table before each turn and reads the outcome after it, untouched by the cuts. lossThrownBy turns
 * an action's failure into a record whose empty message means success. The last test goes around
 * the relay and restarts a scratch server instead.
 */
#include "drivers/mysql/MySQLDriver.h"
#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/CellText.h"
#include "support/CuttingProxy.h"
#include "support/QStringPrinting.h"
#include "support/ScratchServer.h"
#include "support/TestServers.h"
#include "support/ThrownLoss.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The test parameter: driver, server address, URL scheme and schema are chosen from it. The
// mariadb value goes through MySQLDriver and the mysql scheme.
enum class CutEngine { postgres, mariadb };

// GoogleTest puts this text into the test's name, so it has to be unique for each value and made
// of plain letters and digits.
std::string cutEngineName(const ::testing::TestParamInfo<CutEngine> &info)
{
    return info.param == CutEngine::postgres ? "PostgreSQL" : "MariaDB";
}

// The driver comes back unconnected: the admin session, the relayed driver and the restart test
// each connect it to a different address.
std::unique_ptr<DatabaseDriver> newCutDriver(CutEngine engine)
{
    if (engine == CutEngine::postgres)
        return std::make_unique<PostgreSQLDriver>();
    return std::make_unique<MySQLDriver>();
}

// The driver goes through a relay that breaks every connection at a chosen flight of an action; an
// admin session beside it reads what the server holds.
class BrokenConnection : public ::testing::TestWithParam<CutEngine> {
protected:
    void SetUp() override
    {
        // The macro declares its variable inside the branch, so the address is copied to m_server
        // to outlive it.
        if (GetParam() == CutEngine::postgres) {
            TAVO_REQUIRE_SERVER(server, "TAVO_TEST_PG");
            m_server = server;
        } else {
            TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
            m_server = server;
        }
        const TestServers::Address &server = m_server;
        m_scheme = GetParam() == CutEngine::postgres ? QStringLiteral("postgres") : QStringLiteral("mysql");
        // The suffix keeps runs that share a server from meeting on one table.
        m_table = QStringLiteral("broken_") + TestServers::uniqueSuffix();
        m_admin = newCutDriver(GetParam());
        // The admin session takes the server's own address, not the relay's, so a cut never
        // reaches it and its counts can be believed.
        m_admin->connect(TestServers::url(server, m_scheme, TestServers::Password::included));
        // The table name is unqualified here while the driver calls pass schema(), so on
        // PostgreSQL the admin session has to create it in public.
        m_admin->executeRawQuery(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(20))").arg(m_table), std::nullopt);
        m_relay = std::make_unique<CuttingProxy>(server.port);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp ended early, as it can when no server is at
        // hand; m_admin is then still empty.
        if (m_admin)
            m_admin->executeRawQuery(QStringLiteral("DROP TABLE IF EXISTS %1").arg(m_table), std::nullopt);
    }

    // A new driver through the relay, connected before any cut; options end its URL.
    std::unique_ptr<DatabaseDriver> connectedDriver(const QString &options = {})
    {
        // The relay may still hold the cut of the turn before. Relaying everything first lets the
        // connect go through, and callers set their cut only after this method returns.
        m_relay->relayAll();
        TestServers::Address relayed = m_server;
        // Only host and port change in the copy; user, password and database stay the server's
        // own.
        relayed.host = QStringLiteral("127.0.0.1");
        relayed.port = m_relay->port();
        std::unique_ptr<DatabaseDriver> driver = newCutDriver(GetParam());
        // The options are appended as they are, so a caller brings the leading question mark, as
        // in "?sslmode=disable".
        driver->connect(TestServers::url(relayed, m_scheme, TestServers::Password::included) + options);
        return driver;
    }

    // Reads one value from the first row through the admin session. The query has to name its
    // column v, since that is the name looked up.
    QString held(const QString &query)
    {
        return firstCellText(m_admin->executeRawQuery(query, std::nullopt), 0, QStringLiteral("v"));
    }
    int rowsHeld() { return held(QStringLiteral("SELECT COUNT(*) AS v FROM %1").arg(m_table)).toInt(); }
    // MariaDB has no schema beside the connected database, so it gets none. The explicit
    // std::optional gives both arms of the choice a common type.
    std::optional<QString> schema() const
    {
        return GetParam() == CutEngine::postgres ? std::optional(QStringLiteral("public")) : std::nullopt;
    }

    // Stays the server's direct address for the whole test; connectedDriver alters a copy.
    TestServers::Address m_server;
    QString m_scheme;
    QString m_table;
    std::unique_ptr<DatabaseDriver> m_admin;
    std::unique_ptr<CuttingProxy> m_relay;
};

// At every flight of an action, cut before the flight reaches the server and after the server
// answered it: the action fails with the lost connection's message, which says the statement may
// have run wherever the server kept it, the server holds its rows before or after, and the next
// action works at once.
TEST_P(BrokenConnection, EveryFlightOfAWriteCutTellsWhetherItMayHaveRun)
{
    const QString insertOne = QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(m_table);
    // A single arg call fills the three places, because QString::arg replaces each occurrence of
    // the lowest numbered marker.
    const QString script = QStringLiteral("INSERT INTO %1 VALUES (1, 'a'); INSERT INTO %1 VALUES (2, 'b'); "
                                          "INSERT INTO %1 VALUES (3, 'c')")
                               .arg(m_table);
    const struct {
        const char *name;
        // Makes the table as the action starts; the driver's warm-up runs before the cut.
        QString setUp;
        // False for the first case alone, so that the cuts also fall on whatever the driver sends
        // along with its first statement after connect.
        bool warmDriver;
        std::function<void(DatabaseDriver &)> action;
        // What the server holds: the action's progress from 0 (nothing) to done.
        QString progressQuery;
        // The progress that means the whole action is held: 1 for a single write, 3 for the
        // script. The script can also stop at 1 or 2, which is why counts exists beside it.
        int done;
        // A script says how many statements had answered.
        bool counts;
    } cases[] = {
        {"the editor's INSERT, the first statement after connect", QString(), false,
         [&](DatabaseDriver &driver) { driver.executeRawQuery(insertOne, std::nullopt); },
         QStringLiteral("SELECT COUNT(*) AS v FROM %1").arg(m_table), 1, false},
        {"the editor's INSERT", QString(), true, [&](DatabaseDriver &driver) { driver.executeRawQuery(insertOne, std::nullopt); },
         QStringLiteral("SELECT COUNT(*) AS v FROM %1").arg(m_table), 1, false},
        {"a script of three INSERTs", QString(), true, [&](DatabaseDriver &driver) { driver.executeRawQuery(script, std::nullopt); },
         QStringLiteral("SELECT COUNT(*) AS v FROM %1").arg(m_table), 3, true},
        {"a row's Commit", QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(m_table), true,
         [&](DatabaseDriver &driver) {
             // The row starts as (1, 'a') and becomes (1, 'b'). Progress is counted on name = 'b',
             // 0 before and 1 after, because a plain row count would be 1 both times.
             driver.updateDocument(m_table, schema(), DatabaseRecordID{QStringLiteral("id"), DatabaseValue::makeInt(1)},
                                   {{QStringLiteral("name"), DatabaseValue::makeString(QStringLiteral("b"))}});
         },
         QStringLiteral("SELECT COUNT(*) AS v FROM %1 WHERE name = 'b'").arg(m_table), 1, false},
    };
    for (const auto &c : cases) {
        for (const CuttingProxy::Cut cut : {CuttingProxy::Cut::beforeForwarding, CuttingProxy::Cut::afterTheServerAnswered}) {
            const bool answered = cut == CuttingProxy::Cut::afterTheServerAnswered;
            bool cutAtLast = false;
            // An action of two flights is cut at 1 and 2 and runs whole at 3, which ends the loop.
            // The bound stops an action that never runs whole: one with eight flights is still cut
            // at 8, and the check after the loop fails.
            for (int flight = 1; !cutAtLast && flight <= 8; ++flight) {
                SCOPED_TRACE(std::string(c.name) + (answered ? ", cut after the server answered flight " : ", cut before flight ")
                             + std::to_string(flight));
                // The turn before may or may not have left its rows. Without the reset, inserting
                // id 1 again would break the primary key and hide the lost connection.
                m_admin->executeRawQuery(QStringLiteral("DELETE FROM %1").arg(m_table), std::nullopt);
                if (!c.setUp.isEmpty())
                    m_admin->executeRawQuery(c.setUp, std::nullopt);
                // A new driver each turn starts from the same state, not from one that has already
                // recovered from a cut.
                std::unique_ptr<DatabaseDriver> driver = connectedDriver();
                if (c.warmDriver)
                    driver->executeRawQuery(QStringLiteral("SELECT COUNT(*) AS v FROM %1").arg(m_table), std::nullopt);
                // Set after the connect and the warm-up, so that flight 1 is the action's own. Set
                // earlier, the cut could hit the warm-up, whose failure nothing here catches.
                m_relay->cutAt(flight, cut);
                const ThrownLoss failure = lossThrownBy([&] { c.action(*driver); });
                if (!m_relay->cut()) {
                    // The action took fewer flights: it ran whole.
                    EXPECT_EQ(failure.message.toStdString(), "");
                    // No cut at flight 1 means the relay saw nothing of the action, and the loop
                    // would otherwise pass without testing a single cut.
                    EXPECT_GT(flight, 1) << "the action never went through the relay";
                    cutAtLast = true;
                    continue;
                }
                // The driver has to connect again for the checks below, so cutting stops before it
                // is used.
                m_relay->relayAll();
                const int progress = held(c.progressQuery).toInt();
                // An assertion rather than an expectation, because the outcome checked next has a
                // meaning only for a lost connection.
                ASSERT_TRUE(failure.lost) << failure.message.toStdString();
                const std::string told = failure.message.toStdString();
                // The rule holds in one direction. With the work held, fully or for one script
                // statement, the driver must say it may have run; with nothing held it may still
                // say so, since it cannot know.
                if (progress == c.done || (c.counts && progress > 0)) {
                    EXPECT_EQ(failure.outcome, ConnectionLostError::Outcome::mayHaveRun) << told;
                }
                // The other direction: a driver that claims the statement was not sent must be
                // right, or a user would run it a second time.
                if (failure.outcome == ConnectionLostError::Outcome::notSent) {
                    EXPECT_EQ(progress, 0) << told;
                }
                // The text shown to the user has to agree with the outcome that code reads.
                EXPECT_TRUE(failure.message.contains(failure.outcome == ConnectionLostError::Outcome::mayHaveRun
                                                         ? QStringLiteral("may have run")
                                                         : QStringLiteral("did not run")))
                    << told;
                if (c.counts) {
                    // The server holds the statements that had answered, and perhaps the one after.
                    const QString counted = QStringLiteral("after %1 of 3 statements");
                    // With 2 rows held, the driver may have had both answers ("after 2 of 3") or
                    // lost the second one on its way ("after 1 of 3"). With 0 held, the second
                    // form would read -1 and cannot match.
                    EXPECT_TRUE(failure.message.contains(counted.arg(progress)) || failure.message.contains(counted.arg(progress - 1)))
                        << told << " with " << progress << " rows held";
                    // The message also has to quote the script, so the user can see which
                    // statement the loss concerns.
                    EXPECT_TRUE(failure.message.contains(QStringLiteral("INSERT INTO"))) << told;
                }
                // The next action works on a connection of its own.
                EXPECT_EQ(firstCellText(driver->executeRawQuery(QStringLiteral("SELECT COUNT(*) AS v FROM %1").arg(m_table),
                                                                std::nullopt),
                                        0, QStringLiteral("v")),
                          QString::number(rowsHeld()));
                // The read-only call is tried too, with a constant that needs no table, so a
                // failure here points at the connection.
                EXPECT_EQ(cellText(driver->executeReadOnlyQuery(QStringLiteral("SELECT 7 AS v"), std::nullopt, {}), 0,
                                   QStringLiteral("v")),
                          QStringLiteral("7"));
            }
            EXPECT_TRUE(cutAtLast) << c.name << ": the action was not cut at its every flight";
        }
    }
}

// At every flight of a read or a write, the server's answer reaches the driver short of its last
// bytes (one to twelve, half of it, all but its first): the action fails with the lost connection,
// never with fewer rows, a count of 0 or a write told done that the server does not hold, and the
// next read gives the table whole.
TEST_P(BrokenConnection, EveryAnswerCutShortOfItsEndIsALostConnection)
{
    // Joins the id column into one text, so that a result missing its last row reads "1,2" and
    // differs from "1,2,3".
    const auto ids = [](const QueryResult &result) { return columnText(result, QStringLiteral("id")); };
    const QString readAll = QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(m_table);
    // A filter with the rawQuery key hands findDocuments and countDocuments a whole statement in
    // place of column values.
    const DatabaseValueMap rawFilter{{QStringLiteral("rawQuery"), DatabaseValue::makeString(readAll)}};
    const DatabaseRecordID second{QStringLiteral("id"), DatabaseValue::makeInt(2)};
    const struct {
        const char *name;
        // A read gives what it read, which must be whole when it succeeds; a write gives nothing.
        std::function<QString(DatabaseDriver &)> action;
        // Stays empty for a write, whose action returns an empty text as well, so one comparison
        // serves both kinds.
        QString whole;
        // For a write: 1 once the server holds it, else 0.
        QString writtenQuery;
    } cases[] = {
        {"the editor's SELECT", [&](DatabaseDriver &driver) { return ids(driver.executeRawQuery(readAll, schema()).value(0)); },
         QStringLiteral("1,2,3"), {}},
        {"a script's second SELECT",
         [&](DatabaseDriver &driver) {
             // value(1) gives an empty result when the script returned fewer than two, so a lost
             // second result shows as missing ids instead of an index out of range.
             return ids(driver.executeRawQuery(QStringLiteral("SELECT 1 AS v; ") + readAll, schema()).value(1));
         },
         QStringLiteral("1,2,3"), {}},
        {"a read-only query", [&](DatabaseDriver &driver) { return ids(driver.executeReadOnlyQuery(readAll, schema())); },
         QStringLiteral("1,2,3"), {}},
        {"the agent's read",
         [&](DatabaseDriver &driver) {
             // The limit of 50 lies well above the three rows, so fewer ids can come only from a
             // lost answer.
             return ids(
                 driver.executeReadOnlyQuery(readAll, schema(), {.maxRows = 50, .author = ReadOnlyQueryAuthor::agent}));
         },
         QStringLiteral("1,2,3"), {}},
        {"a page",
         [&](DatabaseDriver &driver) {
             // This page asks for the order by id, while the filter's page below leaves it to the
             // ORDER BY in its own statement.
             return ids(driver.findDocuments(m_table, schema(), {}, 0, 50, QStringLiteral("id"), true));
         },
         QStringLiteral("1,2,3"), {}},
        {"a filter's page",
         [&](DatabaseDriver &driver) { return ids(driver.findDocuments(m_table, schema(), rawFilter, 0, 50, std::nullopt, true)); },
         QStringLiteral("1,2,3"), {}},
        {"the page count", [&](DatabaseDriver &driver) { return QString::number(driver.countDocuments(m_table, schema(), {})); },
         QStringLiteral("3"), {}},
        {"a filter's count", [&](DatabaseDriver &driver) { return QString::number(driver.countDocuments(m_table, schema(), rawFilter)); },
         QStringLiteral("3"), {}},
        {"a column's count",
         [&](DatabaseDriver &driver) {
             // Only row 2 is named 'b', so the right count is 1, which differs from both the 0 of
             // a lost answer and the 3 of an ignored filter.
             return QString::number(
                 driver.countDocuments(m_table, schema(), {{QStringLiteral("name"), DatabaseValue::makeString(QStringLiteral("b"))}}));
         },
         QStringLiteral("1"), {}},
        {"the table's columns",
         [&](DatabaseDriver &driver) {
             // An answer that lost its last column would give "id" in place of "id,name".
             QStringList names;
             for (const DatabaseSchemaInfo &column : driver.fetchTableSchema(m_table, schema()).columns)
                 names.append(column.columnName);
             return names.join(u',');
         },
         QStringLiteral("id,name"), {}},
        {"the list of tables",
         [&](DatabaseDriver &driver) {
             // A shared server may hold other tables, so the list is searched for this one instead
             // of being compared whole; a list cut before it gives "missing".
             for (const CollectionWrapper &table : driver.listCollections(schema())) {
                 if (table.name == m_table)
                     return QStringLiteral("listed");
             }
             return QStringLiteral("missing");
         },
         QStringLiteral("listed"), {}},
        {"the list of databases",
         [&](DatabaseDriver &driver) {
             // The relayed address keeps m_server's database, so that name has to be in the list.
             for (const DatabaseWrapper &database : driver.listDatabases()) {
                 if (database.name == m_server.database)
                     return QStringLiteral("listed");
             }
             return QStringLiteral("missing");
         },
         QStringLiteral("listed"), {}},
        {"the table's indexes", [&](DatabaseDriver &driver) { return QString::number(driver.listIndexes(m_table, schema()).size()); },
         QStringLiteral("1"), {}},
        {"a row's Commit",
         [&](DatabaseDriver &driver) {
             // No row starts with the name 'z', so the count goes from 0 to 1 exactly when the
             // server holds the write.
             driver.updateDocument(m_table, schema(), second, {{QStringLiteral("name"), DatabaseValue::makeString(QStringLiteral("z"))}});
             return QString();
         },
         QString(), QStringLiteral("SELECT COUNT(*) AS v FROM %1 WHERE name = 'z'").arg(m_table)},
        {"a row's insert",
         [&](DatabaseDriver &driver) {
             driver.insertDocument(m_table, schema(),
                                   {{QStringLiteral("id"), DatabaseValue::makeInt(4)},
                                    {QStringLiteral("name"), DatabaseValue::makeString(QStringLiteral("d"))}});
             return QString();
         },
         QString(), QStringLiteral("SELECT COUNT(*) AS v FROM %1 WHERE id = 4").arg(m_table)},
        {"a row's delete",
         [&](DatabaseDriver &driver) {
             // The query subtracts from the three rows filled in: 3 - 3 is 0 before the delete and
             // 3 - 2 is 1 after, the same scale as the other writes.
             driver.deleteDocument(m_table, schema(), second);
             return QString();
         },
         QString(), QStringLiteral("SELECT 3 - COUNT(*) AS v FROM %1").arg(m_table)},
        {"the editor's UPDATE",
         [&](DatabaseDriver &driver) {
             // The same change as the row's Commit, but sent as typed text, which takes the
             // editor's path through the driver.
             driver.executeRawQuery(QStringLiteral("UPDATE %1 SET name = 'z' WHERE id = 2").arg(m_table), schema());
             return QString();
         },
         QString(), QStringLiteral("SELECT COUNT(*) AS v FROM %1 WHERE name = 'z'").arg(m_table)},
    };
    const QString fill = QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b'), (3, 'c')").arg(m_table);
    for (const auto &c : cases) {
        const bool write = !c.writtenQuery.isEmpty();
        bool cutAtLast = false;
        // There is no warm-up here, so flight 1 is the driver's first after connect. An action of
        // up to nine flights can pass; a longer one fails the check after the loop.
        for (int flight = 1; !cutAtLast && flight <= 10; ++flight) {
            // Begins with one byte short, because the answer's length is not known until a first
            // turn has seen it.
            std::vector<int> bytesShort{1};
            // The list grows inside the body, so it is walked by index; a range loop's iterators
            // would be invalidated by push_back.
            for (size_t index = 0; !cutAtLast && index < bytesShort.size(); ++index) {
                SCOPED_TRACE(std::string(c.name) + ", the answer to flight " + std::to_string(flight) + " cut "
                             + std::to_string(bytesShort[index]) + " bytes short");
                m_admin->executeRawQuery(QStringLiteral("DELETE FROM %1").arg(m_table), std::nullopt);
                // The write cases change these rows, so the three are put back before each turn.
                m_admin->executeRawQuery(fill, std::nullopt);
                // Over TLS a cut record is lost whole: the answer's own bytes are cut on a plain link.
                std::unique_ptr<DatabaseDriver> driver = connectedDriver(QStringLiteral("?sslmode=disable"));
                // Set after the connect, as the answers to the connect itself must arrive whole.
                m_relay->cutAnswerShort(flight, bytesShort[index]);
                QString read;
                const ThrownLoss failure = lossThrownBy([&] { read = c.action(*driver); });
                // Taken before the relay is switched back to relaying everything, and used further
                // down to tell whether this was the last flight.
                const bool cut = m_relay->cut();
                m_relay->relayAll();
                if (index == 0) {
                    const int answer = m_relay->answerBytes();
                    // Keeps the list rising and without repeats. An answer of 100 bytes adds 2 to
                    // 12, 50 and 99; one of 9 bytes adds 2 to 8 and drops the rest, since its
                    // half, 4, is already there and 9 or more would leave nothing.
                    for (const int more : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, answer / 2, answer - 1}) {
                        if (more > bytesShort.back() && more < answer)
                            bytesShort.push_back(more);
                    }
                }
                // A read counts as nothing written, so the checks on the outcome below hold for it
                // without a case of their own.
                const int written = write ? held(c.writtenQuery).toInt() : 0;
                const std::string told = failure.message.toStdString();
                // Success is accepted even after a cut, as the missing bytes need not carry any of
                // the result; what matters is that the result is complete.
                if (failure.message.isEmpty()) {
                    // Whole, or at least told whole: a read's rows and a write the server holds.
                    EXPECT_EQ(read, c.whole);
                    if (write) {
                        EXPECT_EQ(written, 1) << "a write told done that the server does not hold";
                    }
                } else {
                    EXPECT_TRUE(failure.lost) << told;
                    // A failure may claim "not sent" only when the server lacks the write, and a
                    // write the server holds must be told as one that may have run. A write that
                    // is absent yet told as uncertain is accepted.
                    if (failure.outcome == ConnectionLostError::Outcome::notSent) {
                        EXPECT_EQ(written, 0) << told;
                    }
                    if (written == 1) {
                        EXPECT_EQ(failure.outcome, ConnectionLostError::Outcome::mayHaveRun) << told;
                    }
                }
                if (!cut) {
                    // The action took fewer flights: it ran whole.
                    EXPECT_EQ(told, "");
                    EXPECT_GT(flight, 1) << "the action never went through the relay";
                    // Ends both loops, since each of them tests it.
                    cutAtLast = true;
                    continue;
                }
                // The next read works on a connection of its own and sees what the server holds.
                EXPECT_EQ(driver->countDocuments(m_table, schema(), {}), rowsHeld());
            }
        }
        EXPECT_TRUE(cutAtLast) << c.name << ": the action was not cut at its every flight";
    }
}

// A server restarted between two actions closed every idle connection: the next editor run and
// read-only query work at once, without a failure first.
TEST_P(BrokenConnection, TheNextActionsWorkAtOnceAfterTheServerRestarted)
{
    // A server of the test's own, because stopping the shared one would break other sessions.
    ScratchServer server(GetParam() == CutEngine::postgres ? ScratchServer::Kind::postgres : ScratchServer::Kind::mariadb);
    // start gives an error text, empty on success, so a failed start prints its reason.
    ASSERT_EQ(server.start(), QString());
    std::unique_ptr<DatabaseDriver> driver = newCutDriver(GetParam());
    driver->connect(server.url(GetParam() == CutEngine::postgres ? QStringLiteral("postgres") : QStringLiteral("tavo_test")));
    // Both kinds of call run once before the restart, so that whatever connections they use are
    // open and idle when the server stops.
    EXPECT_EQ(firstCellText(driver->executeRawQuery(QStringLiteral("SELECT 1 AS v"), std::nullopt), 0, QStringLiteral("v")),
              QStringLiteral("1"));
    EXPECT_EQ(cellText(driver->executeReadOnlyQuery(QStringLiteral("SELECT 2 AS v"), std::nullopt, {}), 0, QStringLiteral("v")),
              QStringLiteral("2"));

    // The driver is neither told nor connected again, so it meets its dead connections in the
    // calls below. The server has to come back at the same address, as the driver keeps the URL it
    // had.
    server.stop();
    ASSERT_EQ(server.start(), QString());
    // Nothing catches an exception here, so a single failure before the recovery fails the test.
    // The new constants, 3 and 4, cannot be mistaken for earlier answers.
    EXPECT_EQ(firstCellText(driver->executeRawQuery(QStringLiteral("SELECT 3 AS v"), std::nullopt), 0, QStringLiteral("v")),
              QStringLiteral("3"));
    EXPECT_EQ(cellText(driver->executeReadOnlyQuery(QStringLiteral("SELECT 4 AS v"), std::nullopt, {}), 0, QStringLiteral("v")),
              QStringLiteral("4"));
}

// Each test above runs once for each of the two engines.
INSTANTIATE_TEST_SUITE_P(Engines, BrokenConnection, ::testing::Values(CutEngine::postgres, CutEngine::mariadb), cutEngineName);

} // namespace
