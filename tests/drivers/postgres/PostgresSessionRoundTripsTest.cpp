#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/FlightCountingProxy.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

// The editor's runs and the grid's pages over a relay that counts round trips: each takes its few,
// and the session comes out as it went in, whatever the statement was and however it ended.
// Statements the server runs only outside a transaction block or a pipeline still run.

namespace {

class PostgresSessionRoundTrips : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        address = pg;
        schema = QStringLiteral("trips_") + TestServers::uniqueSuffix();
        admin.connect(TestServers::url(pg, QStringLiteral("postgres"), TestServers::Password::included));
        admin.executeRawQuery(QStringLiteral("CREATE SCHEMA %1; CREATE TABLE %1.items (id int PRIMARY KEY, label text);"
                                             "INSERT INTO %1.items VALUES (1, 'a'), (2, 'b');"
                                             "CREATE TABLE %1.other (n int);"
                                             "CREATE PROCEDURE %1.add_and_commit() LANGUAGE plpgsql AS $$ BEGIN "
                                             "INSERT INTO items VALUES (20, 'first'); COMMIT; INSERT INTO items VALUES (21, 'second'); END $$")
                                  .arg(schema),
                              std::nullopt);
        relay.emplace(pg.port, std::chrono::milliseconds(3));
        TestServers::Address relayed = pg;
        relayed.host = QStringLiteral("127.0.0.1");
        relayed.port = relay->port();
        driver.connect(TestServers::url(relayed, QStringLiteral("postgres"), TestServers::Password::included));
        plainPath = sessionPath();
    }

    void TearDown() override
    {
        driver.disconnect();
        if (!schema.isEmpty())
            admin.executeRawQuery(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema), std::nullopt);
    }

    QString sessionPath() { return firstCell(driver.executeRawQuery(QStringLiteral("SELECT current_setting('search_path') AS v"), std::nullopt)); }
    QString committed(const QString &sql) { return firstCell(admin.executeRawQuery(sql.arg(schema), std::nullopt)); }
    // Runs the editor's text with the schema picked; the round trips it took in flights.
    QString run(const QString &text, int &flights)
    {
        relay->reset();
        const QString sql = text.contains(QLatin1String("%1")) ? text.arg(schema) : text;
        const QString failure = failureOf([&] { driver.executeRawQuery(sql, schema); });
        flights = relay->flights();
        return failure;
    }

    std::optional<TestServers::Address> address;
    std::optional<FlightCountingProxy> relay;
    PostgreSQLDriver admin;
    PostgreSQLDriver driver;
    QString schema;
    QString plainPath;
};

TEST_F(PostgresSessionRoundTrips, EachEditorRunPutsTheSessionsPathBackInItsRoundTrips)
{
    const struct {
        const char *text;
        int flights;
        const char *failure; // a part of the message; none: it runs
        const char *check;   // a count that shows what ran, and once
        const char *checked;
    } cases[] = {
        {"SELECT label FROM items WHERE id = 1", 1, nullptr, nullptr, nullptr},
        {"INSERT INTO items VALUES (3, 'c')", 1, nullptr, "SELECT count(*)::text AS v FROM %1.items WHERE id = 3", "1"},
        {"SELECT 1/0", 1, "division by zero", nullptr, nullptr},
        {"SELECT nothing FROM items", 1, "nothing", nullptr, nullptr},
        // The second fails: the first stays written, and the path comes back with the second.
        {"INSERT INTO items VALUES (4, 'd'); INSERT INTO items VALUES (4, 'e')", 2, "duplicate key",
         "SELECT string_agg(label, ',')::text AS v FROM %1.items WHERE id = 4", "d"},
        {"CALL add_and_commit()", 1, nullptr, "SELECT count(*)::text AS v FROM %1.items WHERE id IN (20, 21)", "2"},
        // What the server runs only on its own still runs, in the schema picked.
        {"VACUUM items", 1, nullptr, nullptr, nullptr},
        {"CREATE INDEX CONCURRENTLY items_label ON items (label)", 1, nullptr,
         "SELECT count(*)::text AS v FROM pg_indexes WHERE schemaname = '%1' AND indexname = 'items_label'", "1"},
        {"DROP INDEX CONCURRENTLY items_label; ANALYZE items", 2, nullptr,
         "SELECT count(*)::text AS v FROM pg_indexes WHERE schemaname = '%1' AND indexname = 'items_label'", "0"},
        {"CREATE DATABASE %1_db; DROP DATABASE %1_db", 2, nullptr,
         "SELECT count(*)::text AS v FROM pg_database WHERE datname = '%1_db'", "0"},
        {"COPY items TO STDOUT", 3, "COPY to or from the client is not supported", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int flights = 0;
        const QString failure = run(QString::fromUtf8(c.text), flights);
        if (c.failure) {
            EXPECT_TRUE(failure.contains(QString::fromUtf8(c.failure))) << failure.toStdString();
        } else {
            EXPECT_EQ(failure, QString());
        }
        EXPECT_LE(flights, c.flights);
        if (c.check) {
            EXPECT_EQ(committed(QString::fromUtf8(c.check)), c.checked);
        }
        EXPECT_EQ(sessionPath(), plainPath);
    }
}

// A statement that fails undoes what its round trip set; the run still comes back to the path the
// session has now, not to one an earlier run found.
TEST_F(PostgresSessionRoundTrips, AFailedRunComesBackToThePathTheSessionHasNow)
{
    int flights = 0;
    EXPECT_EQ(run(QStringLiteral("SELECT label FROM items WHERE id = 1"), flights), QString());
    driver.executeRawQuery(QStringLiteral("SET search_path TO public"), std::nullopt);
    const QString changed = sessionPath();
    ASSERT_NE(changed, plainPath);
    EXPECT_TRUE(run(QStringLiteral("SELECT 1/0"), flights).contains("division by zero"));
    EXPECT_EQ(flights, 1);
    EXPECT_EQ(sessionPath(), changed);
    EXPECT_EQ(run(QStringLiteral("SELECT label FROM items WHERE id = 2"), flights), QString());
    EXPECT_EQ(flights, 1);
    EXPECT_EQ(sessionPath(), changed);
}

// Inside the user's block each statement resolves in the schema picked, and nothing of its frame
// stays behind it: the block's next statement without a schema sees the session's own path.
TEST_F(PostgresSessionRoundTrips, TheUsersBlockTakesThePathPickedForEachStatementOnly)
{
    for (const char *end : {"COMMIT", "ROLLBACK"}) {
        SCOPED_TRACE(end);
        int flights = 0;
        EXPECT_EQ(run(QStringLiteral("BEGIN"), flights), QString());
        EXPECT_EQ(flights, 1);
        EXPECT_EQ(run(QStringLiteral("INSERT INTO other VALUES (7)"), flights), QString());
        EXPECT_EQ(flights, 1);
        EXPECT_EQ(sessionPath(), plainPath) << "inside the block";
        EXPECT_EQ(run(QString::fromLatin1(end), flights), QString());
        EXPECT_EQ(flights, 1);
        EXPECT_EQ(sessionPath(), plainPath);
    }
    EXPECT_EQ(committed(QStringLiteral("SELECT count(*)::text AS v FROM %1.other")), "1");
}

// With a schema picked, each statement of a script goes in one Query message of its own, as psql
// sends it, with the schema in front of the session's path: a name the schema and the path both
// hold is the schema's, one only the path holds is found there, and a statement that sets the
// session's path moves what the next ones find behind the schema.
TEST_F(PostgresSessionRoundTrips, AScriptWithASchemaPickedRunsEachStatementInOneQueryMessage)
{
    admin.executeRawQuery(QStringLiteral("CREATE TABLE %1.shared (source text); INSERT INTO %1.shared VALUES ('picked');"
                                         "CREATE SCHEMA %1_path; CREATE TABLE %1_path.shared (source text);"
                                         "INSERT INTO %1_path.shared VALUES ('path'); CREATE TABLE %1_path.on_path (n int);"
                                         "CREATE SCHEMA %1_later; CREATE TABLE %1_later.set_later (n int)")
                              .arg(schema),
                          std::nullopt);
    driver.executeRawQuery(QStringLiteral("SET search_path TO %1_path, public").arg(schema), std::nullopt);
    const QStringList script{
        QStringLiteral("INSERT INTO items VALUES (30, 'x')"),
        QStringLiteral("INSERT INTO items VALUES (31, 'y')"),
        QStringLiteral("INSERT INTO on_path VALUES (1)"),
        QStringLiteral("SELECT source FROM shared"),
        QStringLiteral("SELECT set_config('search_path', '%1_later', false)"),
        QStringLiteral("INSERT INTO set_later VALUES (2)"),
        QStringLiteral("SELECT source FROM shared"),
    };
    relay->reset();
    QList<QueryResult> results;
    const QString failure = failureOf([&] { results = driver.executeRawQuery(script.join(QStringLiteral(";\n")).arg(schema), schema); });
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(relay->flights(), script.size());
    EXPECT_EQ(relay->flightOpenings(), std::string(size_t(script.size()), 'Q'));
    ASSERT_EQ(results.size(), script.size());
    EXPECT_EQ(cellText(results.at(3), 0, QStringLiteral("source")), "picked");
    EXPECT_EQ(cellText(results.at(6), 0, QStringLiteral("source")), "picked");
    EXPECT_EQ(committed(QStringLiteral("SELECT string_agg(label, ',' ORDER BY id) AS v FROM %1.items WHERE id >= 30")), "x,y");
    EXPECT_EQ(committed(QStringLiteral("SELECT count(*)::text AS v FROM %1_path.on_path")), "1");
    EXPECT_EQ(committed(QStringLiteral("SELECT count(*)::text AS v FROM %1_later.set_later")), "1");
    EXPECT_EQ(sessionPath(), schema + QStringLiteral("_later"));
    admin.executeRawQuery(QStringLiteral("DROP SCHEMA %1_path CASCADE; DROP SCHEMA %1_later CASCADE").arg(schema), std::nullopt);
}

// A server's error points into the statement itself, whether the frame in front of it reads the
// session's path or sets it, with a schema whose name holds characters of two UTF-16 units.
TEST_F(PostgresSessionRoundTrips, AnErrorsPositionIsTheStatementsOwnWhateverTheSchemasName)
{
    const QString wide = schema + QStringLiteral("_\u00e9\U0001F600");
    admin.executeRawQuery(QStringLiteral("CREATE SCHEMA \"%1\"; CREATE TABLE \"%1\".wide_items (name text)").arg(wide), std::nullopt);
    for (const char *text : {"SELECT nme FROM wide_items", "SELECT 1; SELECT nme FROM wide_items"}) {
        SCOPED_TRACE(text);
        const DatabaseError error = databaseErrorOf([&] { driver.executeRawQuery(QString::fromUtf8(text), wide); });
        EXPECT_TRUE(error.message.contains(QStringLiteral("nme"))) << error.message.toStdString();
        EXPECT_EQ(error.position, 8);
    }
    admin.executeRawQuery(QStringLiteral("DROP SCHEMA \"%1\" CASCADE").arg(wide), std::nullopt);
}

// A page reads its key and form from the description cached with the table's schema, in one round
// trip. A column another session changed to a type without a binary reading shows the cached form
// stale: the page is read again in the form the type needs; inside the user's block the page comes
// in text, which no type refuses, so the block is never aborted.
TEST_F(PostgresSessionRoundTrips, APageReadsInOneRoundTripAndOpensAfterAnotherSessionChangedAColumn)
{
    const auto page = [&] { return driver.findDocuments(QStringLiteral("items"), schema, {}, 0, 100, std::nullopt, true); };
    const auto alter = [&](const QString &type, const QString &value) {
        admin.executeRawQuery(QStringLiteral("ALTER TABLE %1.items ALTER label TYPE %2 USING %3").arg(schema, type, value), std::nullopt);
    };
    // The label a text again, its binary form cached with the schema.
    const auto cacheTextLabel = [&] {
        alter(QStringLiteral("text"), QStringLiteral("'b'"));
        driver.invalidateSchemaCache(QStringLiteral("items"), schema);
        driver.fetchTableSchema(QStringLiteral("items"), schema);
    };
    cacheTextLabel();
    relay->reset();
    QueryResult read = page();
    EXPECT_EQ(relay->flights(), 1);
    ASSERT_EQ(read.rowCount(), 2);
    EXPECT_EQ(cellText(read, 1, QStringLiteral("label")), "b");
    EXPECT_EQ(read.columns().at(1).format, "binary");

    // aclitem has no binary form at all; tsvector has one, which the driver does not read.
    const struct {
        const char *type;
        const char *value;
        const char *shown;
    } changes[] = {{"aclitem[]", "'{=r/tavo}'", "{=r/tavo}"}, {"tsvector", "'cat'", "'cat'"}};
    for (const auto &change : changes) {
        SCOPED_TRACE(change.type);
        cacheTextLabel();
        alter(QString::fromUtf8(change.type), QString::fromUtf8(change.value));
        read = page();
        ASSERT_EQ(read.rowCount(), 2);
        EXPECT_EQ(cellText(read, 0, QStringLiteral("label")), change.shown);
        EXPECT_EQ(cellText(read, 1, QStringLiteral("label")), change.shown);
    }

    cacheTextLabel();
    int flights = 0;
    EXPECT_EQ(run(QStringLiteral("BEGIN; INSERT INTO other VALUES (1)"), flights), QString());
    alter(QStringLiteral("aclitem[]"), QStringLiteral("'{=r/tavo}'"));
    read = page();
    EXPECT_EQ(cellText(read, 0, QStringLiteral("label")), "{=r/tavo}");
    EXPECT_EQ(run(QStringLiteral("COMMIT"), flights), QString()) << "the block was not aborted";
    EXPECT_EQ(committed(QStringLiteral("SELECT count(*)::text AS v FROM %1.other")), "1");
}

} // namespace
