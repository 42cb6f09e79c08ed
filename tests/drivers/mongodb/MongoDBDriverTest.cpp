/*
 * Runs a MongoDBDriver against a test server that speaks MongoDB's wire protocol and records the
 * commands it receives. A typical test seeds documents straight into the server, connects, calls
 * the driver, then checks both the returned value and the recorded command. The fixture's
 * connect() empties the record, so later counts cover just the operations under test. Errors are
 * checked by kind, code or message, often together with proof that nothing was sent. The last
 * tests go further: one cancels a read from a second thread, and one puts a relay between driver
 * and server that cuts answers short.
 */
#include "support/mongodb/MongoTestSupport.h"
#include "support/CellText.h"
#include "support/CuttingProxy.h"
#include "support/Failure.h"
#include "support/ThrownLoss.h"
#include "support/mongodb/MongoWireTestServer.h"

#include "drivers/mongodb/MongoDBDriver.h"
#include "drivers/mongodb/MongoError.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// A loopback port on which nothing listens.
int closedPort()
{
    // The address is zero-initialised, so its port is 0 and bind() lets the system pick a free
    // one. listen() is not called, and the socket is closed before the port is returned.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    // getsockname() needs the buffer size on entry. It fills in the port that bind() picked, which
    // is not known before this call.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(listener);
    // The port is held in network byte order and must be turned into the host's order before it is
    // printed into an address.
    return ntohs(address.sin_port);
}

// One member of a recorded command in canonical Extended JSON.
std::string member(const BsonDocument &command, const char *key)
{
    bson_iter_t iter;
    // "<missing>" cannot equal the JSON of a document, which starts with a brace, so a test can
    // assert that a member was not sent.
    if (!bson_iter_init_find(&iter, command.get(), key))
        return "<missing>";
    // The member is copied into a document of its own, which is why expected strings hold the key
    // as well as the value, as in { "find" : "people" }.
    BsonDocument holder = makeBsonDocument();
    bson_append_iter(holder.get(), key, -1, &iter);
    return canonical(holder);
}

// Runs the operation and gives the kind of the MongoError it throws. Another exception, or none,
// is recorded as a test failure with its text.
MongoError::Kind mongoErrorKind(const std::function<void()> &operation)
{
    const std::exception_ptr thrown = exceptionOf(operation);
    if (const std::optional<MongoError> error = caught<MongoError>(thrown))
        return error->kind;
    ADD_FAILURE() << (thrown ? "other error: " + failureOf(thrown).toStdString() : std::string("no error"));
    // Just a value to return: the failure is already recorded, and ADD_FAILURE does not stop the
    // test.
    return MongoError::Kind::invalidWrapper;
}

// Builds the filter shape in which the driver looks for a query typed as JSON text. Page reads and
// counts ignore other keys, while an insert stores "rawQuery" like an ordinary field.
DatabaseValueMap rawQuery(const QString &text)
{
    DatabaseValueMap filter;
    filter.insert(QStringLiteral("rawQuery"), DatabaseValue::makeString(text));
    return filter;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own server and
// a driver that is not connected.
class MongoDBDriverTest : public ::testing::Test {
protected:
    // The assertion inside returns from this helper and not from the test that called it; the
    // failure is still recorded.
    void connect()
    {
        const DatabaseWrapper database = driver.connect(server.uri());
        ASSERT_EQ(database.name, "testdb");
        // Connecting sends a ping of its own. Without clearing it here, checks such as "no command
        // was sent" would fail.
        server.clearCommands();
    }

    // The page of a collection in the server's order.
    QueryResult all(const QString &collection)
    {
        // The two zeros are skip and limit. A limit of 0 means no limit, so the whole collection
        // comes back, with no filter and no sort.
        return driver.findDocuments(collection, std::nullopt, {}, 0, 0, std::nullopt, true);
    }

    // The row's _id cell as the grid and the cards hand it back.
    DatabaseRecordID recordOf(const QueryResult &result, qint64 row)
    {
        // If the row gives no id, the failure is recorded and an empty id is returned, so the test
        // goes on without dereferencing an empty optional.
        const std::optional<DatabaseRecordID> id = DatabaseRecordID::forRow(row, result);
        EXPECT_TRUE(id.has_value());
        return id.value_or(DatabaseRecordID{});
    }

    // The server is declared before the driver, so the driver is destroyed first, while the server
    // it may still be connected to exists.
    MongoWireTestServer server;
    MongoDBDriver driver;
};

// How a field cell is shown: the display form its metadata carries (the cell's value is the field's own).
QString shown(const QueryResult &page, qint64 row, const QString &field)
{
    // Each link from cell to metadata to payload may be absent. The fixed text then shows up in
    // the failed comparison, where a plain dereference would crash the test run.
    const std::optional<QueryRowInfo> cell = page.cell(row, field);
    if (!cell || !cell->metadata() || !cell->metadata()->fieldPayload())
        return QStringLiteral("(no display form)");
    return cell->metadata()->fieldPayload()->formattedValue.value;
}

} // namespace

// Follows one driver through its states: unconnected, connected with a single ping, and
// unconnected again after disconnect(), when operations report databaseNotInitialized.
TEST_F(MongoDBDriverTest, ConnectsWithAPingAndReportsTheServerVersion)
{
    EXPECT_FALSE(driver.connectedDatabase().has_value());
    const DatabaseWrapper database = driver.connect(server.uri());
    EXPECT_EQ(database.name, "testdb");
    EXPECT_EQ(driver.connectedDatabase(), QStringLiteral("testdb"));
    ASSERT_EQ(server.commands("ping").size(), 1u);

    const auto [version, type] = driver.serverVersion();
    EXPECT_EQ(version, "6.0.5");
    EXPECT_EQ(type, DatabaseType::mongodb);
    const std::vector<BsonDocument> buildInfo = server.commands("buildInfo");
    ASSERT_EQ(buildInfo.size(), 1u);
    // buildInfo goes to the admin database, although the driver is connected to testdb.
    EXPECT_EQ(member(buildInfo[0], "$db"), R"({ "$db" : "admin" })");

    // With no version set on the server, serverVersion() must throw an error that mentions the
    // version and not hand back an empty string.
    server.setBuildInfoVersion(std::nullopt);
    EXPECT_TRUE(databaseErrorOf([&] { driver.serverVersion(); }).message.contains("version"));

    driver.disconnect();
    EXPECT_FALSE(driver.connectedDatabase().has_value());
    EXPECT_EQ(mongoErrorKind([&] { driver.serverVersion(); }), MongoError::Kind::databaseNotInitialized);
}

TEST_F(MongoDBDriverTest, ConnectAndPingFailuresShowAtOnce)
{
    // The client waits up to 30 seconds for a server by default. The 300 ms in the address keeps
    // this refusal quick.
    const QString unreachable = QStringLiteral("mongodb://127.0.0.1:%1/testdb?serverSelectionTimeoutMS=300").arg(closedPort());
    const DatabaseError refused = databaseErrorOf([&] { driver.connect(unreachable); });
    EXPECT_EQ(refused.code, DatabaseError::Code::connectionFailed);
    EXPECT_FALSE(driver.connectedDatabase().has_value());

    // The port is the live server's, so the failure can come from nothing but the missing database
    // name. It is reported as a bad connection string, unlike the refused connection above.
    const DatabaseError noDatabase = databaseErrorOf([&] { driver.connect(QStringLiteral("mongodb://127.0.0.1:%1").arg(server.port())); });
    EXPECT_EQ(noDatabase.code, DatabaseError::Code::invalidConnectionString);
    const DatabaseError badScheme = databaseErrorOf([&] { driver.connect(QStringLiteral("http://127.0.0.1/testdb")); });
    EXPECT_EQ(badScheme.code, DatabaseError::Code::invalidConnectionString);
    // Three failed connects in a row must leave no database name behind, or the driver would look
    // connected.
    EXPECT_FALSE(driver.connectedDatabase().has_value());

    // ping() shares the connectionFailed code with connect() but puts its own prefix before the
    // message.
    const DatabaseError ping = databaseErrorOf([&] { driver.ping(unreachable); });
    EXPECT_EQ(ping.code, DatabaseError::Code::connectionFailed);
    EXPECT_TRUE(ping.message.startsWith("Ping failed: ")) << ping.message.toStdString();

    // A good ping opens its own client and leaves the driver's state alone.
    EXPECT_NO_THROW(driver.ping(server.uri()));
    EXPECT_FALSE(driver.connectedDatabase().has_value());
    // The same check again, now with a connection open: pinging the "other" database must not move
    // the driver off testdb.
    connect();
    EXPECT_NO_THROW(driver.ping(server.uri(QStringLiteral("other"))));
    EXPECT_EQ(driver.connectedDatabase(), QStringLiteral("testdb"));
}

// Checks the order of refusals. Without a connection the missing connection is reported, and with
// one the unsupported operation is, in both cases before anything reaches the server.
TEST_F(MongoDBDriverTest, RefusesWhatItDoesNotDoAndNeedsAConnectionFirst)
{
    // renameTable is in this list and in the one below. Unconnected it must report
    // databaseNotInitialized, connected it must report notImplemented, so the connection has to be
    // checked first.
    const std::function<void()> needConnection[] = {
        [&] { driver.serverVersion(); },
        [&] { driver.selectDatabase("x"); },
        [&] { driver.listDatabases(); },
        [&] { driver.listCollections(std::nullopt); },
        [&] { driver.createDatabase("x", {}); },
        [&] { all("c"); },
        [&] { driver.countDocuments("c", std::nullopt, {}); },
        [&] { driver.insertDocument("c", std::nullopt, {}); },
        [&] { driver.updateDocument("c", std::nullopt, {"_id", DatabaseValue::makeString("a")}, {}); },
        [&] { driver.deleteDocument("c", std::nullopt, {"_id", DatabaseValue::makeString("a")}); },
        [&] { driver.executeRawQuery("select 1", std::nullopt); },
        [&] { driver.createTable("c"); },
        [&] { driver.renameTable(std::nullopt, "a", "b"); },
    };
    for (const auto &operation : needConnection)
        EXPECT_EQ(mongoErrorKind(operation), MongoError::Kind::databaseNotInitialized);
    // listIndexes is the exception: without a connection it gives an empty list and does not
    // throw.
    EXPECT_TRUE(driver.listIndexes("c", std::nullopt).isEmpty());
    EXPECT_TRUE(server.commandNames().isEmpty());

    connect();
    const struct {
        std::function<void()> operation;
        QString message;
    } refusals[] = {
        // Reconnecting is what calls testConnection, so its refusal names reconnection.
        {[&] { driver.testConnection(); }, "MongoDB driver reconnect not yet implemented"},
        {[&] { driver.listDatabasesWithMetadata(); }, "MongoDB driver not yet implemented"},
        {[&] { driver.fetchTableSchema("c", std::nullopt); }, "MongoDB schema introspection not yet implemented"},
        {[&] { driver.listSchemas(); }, "MongoDB driver not yet implemented"},
        {[&] { driver.renameTable(std::nullopt, "a", "b"); }, "MongoDB collection rename not yet implemented"},
        {[&] { driver.dropTable("c", std::nullopt); }, "MongoDB driver not yet implemented"},
        {[&] { driver.createSchema("s"); }, DatabaseDriver::createSchemaNotSupported},
        {[&] { driver.addColumn("c", std::nullopt, {}); }, DatabaseDriver::schemaModificationNotSupported},
    };
    // The messages are compared in full, so a changed wording in the driver has to be changed here
    // too.
    for (const auto &refusal : refusals) {
        const DatabaseError error = databaseErrorOf(refusal.operation);
        EXPECT_EQ(error.code, DatabaseError::Code::notImplemented);
        EXPECT_EQ(error.message, refusal.message);
    }
    // connect() emptied the record, so an empty one here shows that the refusals were made without
    // asking the server.
    EXPECT_TRUE(server.commandNames().isEmpty());

    // SQL is answered with one explanatory row that echoes the query, and not with an error. The
    // column order is part of the check.
    const QList<QueryResult> explanation = driver.executeRawQuery("SELECT * FROM users", std::nullopt);
    ASSERT_EQ(explanation.size(), 1);
    EXPECT_EQ(explanation[0].totalCount, 1);
    EXPECT_EQ(explanation[0].columnNames(), (QStringList{"message", "query", "note"}));
    EXPECT_EQ(explanation[0].cell(0, "query")->value(), DatabaseValue::makeString("SELECT * FROM users"));
    EXPECT_EQ(explanation[0].cell(0, "message")->value(),
              DatabaseValue::makeString("MongoDB uses document-based queries, not SQL"));
}

TEST_F(MongoDBDriverTest, ListsDatabasesAndCollectionsInPlainOrder)
{
    // The names are created out of order and differ in case. By character code "O" comes before
    // "c", so "Orders" must come first; an order that ignores case would put "customers" first.
    server.createCollection("testdb", "customers");
    server.createCollection("testdb", "Orders");
    server.createCollection("analytics", "events");
    connect();

    QStringList databases;
    for (const DatabaseWrapper &database : driver.listDatabases())
        databases.append(database.name);
    EXPECT_EQ(databases, (QStringList{"analytics", "testdb"}));
    ASSERT_EQ(server.commands("listDatabases").size(), 1u);
    // Listing databases is a command for the admin database, whatever database is selected.
    EXPECT_EQ(member(server.commands("listDatabases")[0], "$db"), R"({ "$db" : "admin" })");

    const QList<CollectionWrapper> collections = driver.listCollections(std::nullopt);
    ASSERT_EQ(collections.size(), 2);
    EXPECT_EQ(collections[0].name, "Orders");
    EXPECT_EQ(collections[1].name, "customers");
    EXPECT_EQ(collections[0].type, "collection");
    EXPECT_FALSE(collections[0].schema.has_value());
    // The two wrappers need different ids, or a list keyed by id would mix them up.
    EXPECT_NE(collections[0].id, collections[1].id);

    // Selecting sends nothing; the next operation asks the other database.
    server.clearCommands();
    driver.selectDatabase("nowhere");
    EXPECT_TRUE(server.commandNames().isEmpty());
    // A database that does not exist lists as empty and is not an error.
    EXPECT_TRUE(driver.listCollections(std::nullopt).isEmpty());
    EXPECT_EQ(member(server.commands("listCollections")[0], "$db"), R"({ "$db" : "nowhere" })");
    // "customers" exists in testdb, so a count of 0 shows that page reads follow the selected
    // database too.
    EXPECT_EQ(all("customers").totalCount, 0);
}

TEST_F(MongoDBDriverTest, CreatesDatabasesAndCollections)
{
    connect();
    // MongoDB has no command to create a database: one comes into being with its first collection.
    // The driver therefore creates a temporary collection and drops it again, which is what the
    // two recorded commands show.
    driver.createDatabase("fresh", {});
    const std::vector<BsonDocument> creates = server.commands("create");
    const std::vector<BsonDocument> drops = server.commands("drop");
    ASSERT_EQ(creates.size(), 1u);
    ASSERT_EQ(drops.size(), 1u);
    const std::string created = member(creates[0], "create");
    // The name ends in a UUID in upper-case hex, so it is most unlikely to meet an existing
    // collection.
    EXPECT_TRUE(QString::fromStdString(created).contains(
        QRegularExpression("\"_tavo_temp_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\"")))
        << created;
    // Both strings are cut at the colon after the key: { "drop" takes 8 characters and { "create"
    // takes 10, each followed by a space. What is left, from the colon on, must match, so the
    // collection dropped is the one created.
    EXPECT_EQ(member(drops[0], "drop").substr(9), created.substr(11));
    EXPECT_EQ(member(creates[0], "$db"), R"({ "$db" : "fresh" })");
    // The temporary collection must not stay behind, and creating a database must not select it,
    // as the check after the next one shows.
    EXPECT_TRUE(server.collectionNames("fresh").isEmpty());
    EXPECT_EQ(driver.connectedDatabase(), QStringLiteral("testdb"));

    driver.createTable("things");
    EXPECT_EQ(server.collectionNames("testdb"), QStringList{"things"});
    // A second create with the same name must surface as an error that gives the full name, with
    // the database in front.
    const DatabaseError exists = databaseErrorOf([&] { driver.createTable("things"); });
    EXPECT_EQ(exists.message, "Collection testdb.things already exists.");
}

TEST_F(MongoDBDriverTest, FindsAFilteredSortedPage)
{
    // Gives five documents with ages 10, 20, 30, 40 and 50 and names p10 to p50.
    for (int age = 10; age <= 50; age += 10)
        server.insertJSON("testdb", "people", QStringLiteral(R"({"name": "p%1", "age": %1, "tags": ["a"], "meta": {"n": 1}})").arg(age));
    connect();

    // Skip 1, limit 2, descending. Ages above 25 are 30, 40 and 50; sorted downwards that is 50,
    // 40, 30, and skipping one leaves 40 and 30.
    const QueryResult page = driver.findDocuments("people", std::nullopt, rawQuery(R"({"age": {"$gt": 25}})"), 1, 2, QStringLiteral("age"), false);
    // totalCount is the number of rows on this page, 2, and not the 3 documents that match. The
    // full number comes from countDocuments().
    ASSERT_EQ(page.totalCount, 2);
    ASSERT_EQ(page.rowCount(), 2);
    EXPECT_EQ(shown(page, 0, "age"), "40");
    EXPECT_EQ(shown(page, 1, "age"), "30");
    // One field is checked in three forms: the display text above, the typed cell value with its
    // type name, and the raw row.
    EXPECT_EQ(page.cell(0, "age")->value(), DatabaseValue::makeInt(40));
    EXPECT_EQ(page.cell(0, "age")->dataType(), "Int32");
    EXPECT_EQ(page.rawRows()[0].value("age"), std::optional<DatabaseValue>(DatabaseValue::makeInt(40)));
    EXPECT_EQ(page.rawRows()[0].value("name"), std::optional<DatabaseValue>(DatabaseValue::makeString("p40")));
    // No columns are listed for a document page, so fields have to be found by name through cell()
    // or the raw rows.
    EXPECT_TRUE(page.columns().isEmpty());

    const std::vector<BsonDocument> finds = server.commands("find");
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(member(finds[0], "find"), R"({ "find" : "people" })");
    // The 25 in the filter text goes out as a 32-bit integer, while skip and limit below are sent
    // as 64-bit ones.
    EXPECT_EQ(member(finds[0], "filter"), R"({ "filter" : { "age" : { "$gt" : { "$numberInt" : "25" } } } })");
    EXPECT_EQ(member(finds[0], "sort"), R"({ "sort" : { "age" : { "$numberInt" : "-1" } } })");
    EXPECT_EQ(member(finds[0], "skip"), R"({ "skip" : { "$numberLong" : "1" } })");
    EXPECT_EQ(member(finds[0], "limit"), R"({ "limit" : { "$numberLong" : "2" } })");
    EXPECT_EQ(member(finds[0], "$db"), R"({ "$db" : "testdb" })");

    const QueryResult ascending = driver.findDocuments("people", std::nullopt, {}, 0, 2, QStringLiteral("age"), true);
    EXPECT_EQ(ascending.rawRows()[0].value("age"), std::optional<DatabaseValue>(DatabaseValue::makeInt(10)));
    EXPECT_EQ(member(server.commands("find")[1], "sort"), R"({ "sort" : { "age" : { "$numberInt" : "1" } } })");

    // No text, an empty text, or other keys: the whole collection, with no sort sent.
    DatabaseValueMap otherKeys;
    // "age" is a real field with a matching value, so if the driver took plain keys as a filter,
    // one document would come back and not five.
    otherKeys.insert("age", DatabaseValue::makeInt(10));
    for (const DatabaseValueMap &filter : {DatabaseValueMap(), rawQuery(QString()), otherKeys}) {
        server.clearCommands();
        EXPECT_EQ(driver.findDocuments("people", std::nullopt, filter, 0, 50, std::nullopt, true).totalCount, 5);
        EXPECT_EQ(member(server.commands("find")[0], "filter"), R"({ "filter" : {  } })");
        EXPECT_EQ(member(server.commands("find")[0], "sort"), "<missing>");
    }
}

// Covers filter text that cannot be turned into a query, for the page read and for the count, and
// one that parses but that the server refuses.
TEST_F(MongoDBDriverTest, AFilterThatDoesNotParseIsAnError)
{
    server.insertJSON("testdb", "people", R"({"age": 1})");
    connect();
    // Three different failures: text that ends too early, a bad value deep inside well-formed
    // JSON, where the message must give the key path, and valid JSON whose root is an array.
    const struct {
        QString filter;
        QString contains;
    } cases[] = {
        {R"({"age": {"$gt": 2)", "Failed to parse JSON"},
        {R"({"_id": {"$oid": "nothex"}})", "at key path \"_id.$oid\""},
        {R"([{"age": 1}])", "Root is not a JSON object"},
    };
    // The page and its count read the filter alike.
    const std::function<void(const QString &)> reads[] = {
        [&](const QString &filter) { driver.findDocuments("people", std::nullopt, rawQuery(filter), 0, 50, std::nullopt, true); },
        [&](const QString &filter) { driver.countDocuments("people", std::nullopt, rawQuery(filter)); },
    };
    for (const auto &read : reads) {
        for (const auto &c : cases) {
            // The driver puts the same prefix before each parser message, so the tests look for
            // the detail inside the text and not for the whole of it.
            const DatabaseError error = databaseErrorOf([&] { read(c.filter); });
            EXPECT_EQ(error.code, DatabaseError::Code::operationFailed);
            EXPECT_TRUE(error.message.startsWith("Failed to parse MongoDB filter: ")) << error.message.toStdString();
            EXPECT_TRUE(error.message.contains(c.contains)) << error.message.toStdString();
        }
    }
    // None of the six attempts reached the server: the text is parsed before a command is sent.
    EXPECT_TRUE(server.commandNames().isEmpty());

    // An operator the server does not know comes back as the server's own error.
    for (const auto &read : reads)
        EXPECT_EQ(databaseErrorOf([&] { read(R"({"age": {"$near": 1}})"); }).message, "unknown operator: $near");
}

TEST_F(MongoDBDriverTest, CountsEveryDocumentTheFilterLetsThrough)
{
    // Documents 0 to 319, with "even" true for every second one. This gives the expected counts:
    // 160 even ones, and 20 from 300 to 319.
    for (int i = 0; i < 320; ++i)
        server.insertJSON("testdb", "many", QStringLiteral(R"({"i": %1, "even": %2})").arg(i).arg(i % 2 == 0 ? "true" : "false"));
    connect();
    DatabaseValueMap otherKeys;
    otherKeys.insert("i", DatabaseValue::makeInt(1));
    const struct {
        DatabaseValueMap filter;
        qint64 count;
    } cases[] = {
        {{}, 320},
        {rawQuery(QString()), 320},
        {otherKeys, 320},
        {rawQuery(R"({"even": true})"), 160},
        {rawQuery(R"({"i": {"$gte": 300}})"), 20},
        {rawQuery(R"({"i": {"$lt": 0}})"), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(driver.countDocuments("many", std::nullopt, c.filter), c.count);
    // A collection that does not exist counts as 0 and gives no error.
    EXPECT_EQ(driver.countDocuments("absent", std::nullopt, {}), 0);

    // One aggregate per count, matching with the filter a page read sends.
    const std::vector<BsonDocument> aggregates = server.commands("aggregate");
    // Six cases and the absent collection make seven. The list of names below shows that no other
    // command was sent with them.
    ASSERT_EQ(aggregates.size(), 7u);
    EXPECT_EQ(server.commandNames(), QStringList(7, "aggregate"));
    EXPECT_EQ(member(aggregates[0], "aggregate"), R"({ "aggregate" : "many" })");
    // Index 2 is the filter with a foreign key. Its pipeline must equal that of the empty filter,
    // so the key is ignored and not matched.
    EXPECT_EQ(member(aggregates[2], "pipeline"), member(aggregates[0], "pipeline"));
    // $group puts all documents under one constant _id and adds 1 for each. With no match it
    // yields no document at all, so the driver has to read an empty answer as 0, as the "$lt 0"
    // case needs.
    EXPECT_EQ(member(aggregates[4], "pipeline"),
              R"({ "pipeline" : [ { "$match" : { "i" : { "$gte" : { "$numberInt" : "300" } } } }, )"
              R"({ "$group" : { "_id" : { "$numberInt" : "1" }, "n" : { "$sum" : { "$numberInt" : "1" } } } } ] })");
}

TEST_F(MongoDBDriverTest, ReadsPagesLargerThanOneBatchAndShowsEveryDocument)
{
    for (int i = 0; i < 150; ++i)
        server.insertJSON("testdb", "many", QStringLiteral(R"({"i": %1})").arg(i));
    connect();
    // Takes 120 of the 150 documents. Numbering starts at 0, so the last row must hold 119.
    const QueryResult page = driver.findDocuments("many", std::nullopt, {}, 0, 120, std::nullopt, true);
    EXPECT_EQ(page.totalCount, 120);
    EXPECT_EQ(page.rawRows().last().value("i"), std::optional<DatabaseValue>(DatabaseValue::makeInt(119)));
    // At least one getMore proves that the page really came in several batches. Without it the
    // test would pass without joining any.
    EXPECT_FALSE(server.commands("getMore").empty());
}

TEST_F(MongoDBDriverTest, MakesRowsWithDisplayPayloadsAndTheRealId)
{
    // The four rows have an _id of four types: ObjectId, number, UUID and a string. The string has
    // the same 24 hex digits as the ObjectId, so the two must be told apart by type.
    server.insertJSON("testdb", "mixed", R"({"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "when": {"$date": "2024-03-05T14:07:09.123Z"}, "blob": {"$binary": {"base64": "AQID", "subType": "00"}}, "inner": {"re": {"$regex": {"pattern": "a", "options": ""}}}})");
    server.insertJSON("testdb", "mixed", R"({"_id": 42, "price": {"$numberDecimal": "1.50"}})");
    server.insertJSON("testdb", "mixed", R"({"_id": {"$binary": {"base64": "EjRWeJASNFZ4kBI0VniQEg==", "subType": "04"}}})");
    server.insertJSON("testdb", "mixed", R"({"_id": "5f1f0e2a9c1d4b3a2e1f0a9b"})");
    connect();
    const QueryResult page = all("mixed");
    ASSERT_EQ(page.rowCount(), 4);

    // The whole document is offered as one extra cell beside the fields. Its value and its payload
    // carry the same JSON text, which the update test below edits and sends back.
    const std::optional<QueryRowInfo> document = page.cell(0, "__formattedDocument");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->dataType(), "FormattedDocument");
    ASSERT_TRUE(document->metadata() && document->metadata()->documentPayload());
    const MongoFormattedDocumentPayload &payload = *document->metadata()->documentPayload();
    EXPECT_EQ(payload.id, "5f1f0e2a9c1d4b3a2e1f0a9b");
    EXPECT_EQ(document->value(), DatabaseValue::makeString(payload.jsonString));
    // The JSON keeps the field order and the milliseconds of the date. The field's display form,
    // checked below, drops them: 14:07:09.123 is shown as 14:07:09.
    EXPECT_TRUE(payload.jsonString.startsWith("{\n    \"_id\": { \"$oid\": \"5f1f0e2a9c1d4b3a2e1f0a9b\" },\n    \"when\": { \"$date\": \"2024-03-05T14:07:09.123Z\" },"))
        << payload.jsonString.toStdString();
    EXPECT_EQ(page.cell(0, "_id")->value(), DatabaseValue::makeObjectID("5f1f0e2a9c1d4b3a2e1f0a9b"));
    EXPECT_EQ(page.cell(0, "_id")->dataType(), "ObjectId");
    EXPECT_EQ(shown(page, 0, "when"), "2024-03-05T14:07:09Z");
    EXPECT_EQ(page.cell(0, "when")->dataType(), "Date");
    EXPECT_EQ(shown(page, 0, "blob"), "Binary.createFromBase64(AQID,  generic)");
    ASSERT_TRUE(page.cell(0, "inner")->metadata()->fieldPayload());
    // A field inside an embedded document has a display form of its own, reached through
    // nestedFields.
    EXPECT_EQ(page.cell(0, "inner")->metadata()->fieldPayload()->nestedFields->at(0).formattedValue.value,
              "RegularExpression(pattern: \"a\", options: \"\")");
    // The raw row keeps the bytes themselves, while the display form of the same field shows their
    // base64 text.
    EXPECT_EQ(page.rawRows()[0].value("blob"), std::optional<DatabaseValue>(DatabaseValue::makeData(QByteArray("\x01\x02\x03"))));
    // The key must be there although it has no value: a missing key would hide the field, a key
    // without a value says that it exists but cannot be shown as a value.
    ASSERT_TRUE(page.rawRows()[0].contains("inner"));
    EXPECT_FALSE(page.rawRows()[0].value("inner")->has_value()); // a regular expression has no cell value

    EXPECT_EQ(page.cell(1, "_id")->value(), DatabaseValue::makeInt(42));
    EXPECT_EQ(page.cell(1, "_id")->dataType(), "Int32");
    // The decimal is carried as text, so the trailing zero of 1.50 survives; a double would lose
    // it.
    EXPECT_EQ(page.rawRows()[1].value("price"), std::optional<DatabaseValue>(DatabaseValue::makeDecimalString("1.50")));
    EXPECT_EQ(page.cell(2, "_id")->value(), DatabaseValue::makeUuid(QUuid("12345678-9012-3456-7890-123456789012")));
    // Still a string, although its digits would make a valid ObjectId. Guessing the type from the
    // text would make later writes miss this document.
    EXPECT_EQ(page.cell(3, "_id")->value(), DatabaseValue::makeString("5f1f0e2a9c1d4b3a2e1f0a9b"));
}

TEST_F(MongoDBDriverTest, InsertsDocumentsKeepingBSONTypes)
{
    connect();
    // One value for each kind that an insert has to translate, with an array and an embedded
    // object among them.
    DatabaseValueMap values;
    values.insert("name", DatabaseValue::makeString("Ada"));
    values.insert("count", DatabaseValue::makeInt(3));
    values.insert("ratio", DatabaseValue::makeDouble(0.5));
    values.insert("price", DatabaseValue::makeDecimalString("1.50"));
    values.insert("token", DatabaseValue::makeUuid(QUuid("12345678-9012-3456-7890-123456789012")));
    // The length is given because the first byte is zero. Without it the constructor would stop
    // there and make an empty array.
    values.insert("bytes", DatabaseValue::makeData(QByteArray("\x00\xff", 2)));
    values.insert("when", DatabaseValue::makeDate(QDateTime::fromMSecsSinceEpoch(1709647629123, Qt::UTC)));
    values.insert("ref", DatabaseValue::makeObjectID("5f1f0e2a9c1d4b3a2e1f0a9b"));
    values.insert("list", DatabaseValue::makeArray({DatabaseValue::makeBool(true), DatabaseValue()}));
    values.insert("nested", DatabaseValue::makeObject({{"k", DatabaseValue::makeString("v")}}));
    // In an insert this key has no special meaning: it must be stored as a field and not taken for
    // a filter.
    values.insert("rawQuery", DatabaseValue::makeString("kept"));
    driver.insertDocument("people", std::nullopt, values);

    const std::vector<BsonDocument> stored = server.documents("testdb", "people");
    ASSERT_EQ(stored.size(), 1u);
    bson_iter_t id;
    // The values hold no _id, yet the stored document must have one. It is new for each insert, so
    // it is left out of the comparison below.
    ASSERT_TRUE(bson_iter_init_find(&id, stored[0].get(), "_id"));
    BsonDocument withoutId = makeBsonDocument();
    // The "noinit" form appends to a document that is already initialised, as the one from
    // makeBsonDocument() is.
    bson_copy_to_excluding_noinit(stored[0].get(), withoutId.get(), "_id", nullptr);
    // The integer 3 is stored as a 64-bit number, the decimal as a decimal and the UUID as binary
    // subtype 04. Comparing canonical text checks types along with values.
    EXPECT_EQ(canonical(withoutId), canonicalOf(R"({"name": "Ada", "count": {"$numberLong": "3"}, "ratio": {"$numberDouble": "0.5"},
        "price": {"$numberDecimal": "1.50"}, "token": {"$binary": {"base64": "EjRWeJASNFZ4kBI0VniQEg==", "subType": "04"}},
        "bytes": {"$binary": {"base64": "AP8=", "subType": "00"}}, "when": {"$date": {"$numberLong": "1709647629123"}},
        "ref": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "list": [true, null], "nested": {"k": "v"}, "rawQuery": "kept"})"));
    ASSERT_EQ(server.commands("insert").size(), 1u);
    EXPECT_EQ(member(server.commands("insert")[0], "insert"), R"({ "insert" : "people" })");

    DatabaseValueMap duplicate;
    bson_iter_t stringId;
    // Put into the server directly, so that the driver's insert of the same _id is the second one
    // and has to fail.
    server.insertJSON("testdb", "people", R"({"_id": "same"})");
    duplicate.insert("_id", DatabaseValue::makeString("same"));
    const DatabaseError error = databaseErrorOf([&] { driver.insertDocument("people", std::nullopt, duplicate); });
    EXPECT_TRUE(error.message.contains("E11000 duplicate key error")) << error.message.toStdString();
    (void)stringId;

    DatabaseValueMap badObjectId;
    // Text that is not a valid ObjectId is reported as invalidData and is not stored as a plain
    // string.
    badObjectId.insert("ref", DatabaseValue::makeObjectID("not hex"));
    EXPECT_EQ(mongoErrorKind([&] { driver.insertDocument("people", std::nullopt, badObjectId); }), MongoError::Kind::invalidData);
}

TEST_F(MongoDBDriverTest, UpdatesChangedFieldsAndKeepsTheRest)
{
    // The document has a 64-bit integer, a decimal and a binary with subtype 80, types that are
    // easily lost when values pass through text. None of them may change in the updates below.
    server.insertJSON("testdb", "items", R"({"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "name": "a", "age": 30, "big": {"$numberLong": "7"},
        "price": {"$numberDecimal": "1.50"}, "blob": {"$binary": {"base64": "AQID", "subType": "80"}}, "extra": "keep"})");
    connect();
    QueryResult page = all("items");
    const DatabaseRecordID id = recordOf(page, 0);
    EXPECT_EQ(id.columnName, "_id");

    // The grid sends only the changed cells, as text.
    DatabaseValueMap changes;
    changes.insert("name", DatabaseValue::makeString("b"));
    // The stored age is a 32-bit integer, so the text "31" must be written as a 32-bit integer too
    // and not as a string.
    changes.insert("age", DatabaseValue::makeString("31"));
    changes.insert("big", DatabaseValue::makeInt(7)); // unchanged
    driver.updateDocument("items", std::nullopt, id, changes);

    const std::vector<BsonDocument> updates = server.commands("update");
    ASSERT_EQ(updates.size(), 1u);
    // The query has the _id as stored, and $set has the two changed fields and nothing else. "big"
    // is missing because 7 equals the stored 64-bit 7.
    EXPECT_EQ(member(updates[0], "updates"),
              canonicalOf(R"({"updates": [{"q": {"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}},
                  "u": {"$set": {"name": "b", "age": {"$numberInt": "31"}}}}]})"));
    // The rest of the document is compared with its types, which a replacement built from the sent
    // cells alone would have lost.
    EXPECT_EQ(canonical(server.documents("testdb", "items")[0]),
              canonicalOf(R"({"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "name": "b", "age": {"$numberInt": "31"}, "big": {"$numberLong": "7"},
                  "price": {"$numberDecimal": "1.50"}, "blob": {"$binary": {"base64": "AQID", "subType": "80"}}, "extra": "keep"})"));

    // The card sends the whole edited text: changed fields set, removed ones unset.
    page = all("items");
    // Starts from the text the driver itself produced, since the edits below rely on its exact
    // spacing.
    QString edited = page.cell(0, "__formattedDocument")->value()->text();
    edited.replace(QStringLiteral("\"name\": \"b\""), QStringLiteral("\"name\": \"c\""));
    // "extra" is the last field, so the comma before it is removed as well; otherwise the text
    // would no longer be valid JSON.
    edited.replace(QRegularExpression(",\\n    \"extra\": \"keep\""), QString());
    DatabaseValueMap document;
    // This key tells updateDocument() that the value is the text of the whole document and not a
    // field of that name.
    document.insert(MongoDBDriver::formattedDocumentKey, DatabaseValue::makeString(edited));
    server.clearCommands();
    driver.updateDocument("items", std::nullopt, recordOf(page, 0), document);
    // "age", "big", "price" and "blob" went out as text and came back, and must still compare
    // equal to what is stored. If one lost its type on the way, it would appear under $set here.
    EXPECT_EQ(member(server.commands("update")[0], "updates"),
              canonicalOf(R"({"updates": [{"q": {"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}},
                  "u": {"$set": {"name": "c"}, "$unset": {"extra": ""}}}]})"));
    EXPECT_EQ(canonical(server.documents("testdb", "items")[0]),
              canonicalOf(R"({"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "name": "c", "age": {"$numberInt": "31"}, "big": {"$numberLong": "7"},
                  "price": {"$numberDecimal": "1.50"}, "blob": {"$binary": {"base64": "AQID", "subType": "80"}}})"));

    // Nothing different, a changed _id or a text that does not parse: nothing is written.
    server.clearCommands();
    // "c" is what the previous update stored, so there is nothing left to write, and that counts
    // as success.
    DatabaseValueMap same;
    same.insert("name", DatabaseValue::makeString("c"));
    EXPECT_NO_THROW(driver.updateDocument("items", std::nullopt, id, same));
    DatabaseValueMap sameText;
    sameText.insert(MongoDBDriver::formattedDocumentKey,
                    DatabaseValue::makeString(all("items").cell(0, "__formattedDocument")->value()->text()));
    // Sending back untouched text must find no difference in any field, which holds only if the
    // text keeps every type of this document.
    EXPECT_NO_THROW(driver.updateDocument("items", std::nullopt, id, sameText));
    // The text also leaves out all other fields. The refusal has to come first, or they would be
    // unset before the changed _id is noticed.
    DatabaseValueMap newId;
    newId.insert(MongoDBDriver::formattedDocumentKey, DatabaseValue::makeString(R"({"_id": {"$oid": "000000000000000000000000"}})"));
    EXPECT_EQ(databaseErrorOf([&] { driver.updateDocument("items", std::nullopt, id, newId); }).message,
              "The _id of a document cannot be changed");
    DatabaseValueMap broken;
    broken.insert(MongoDBDriver::formattedDocumentKey, DatabaseValue::makeString(R"({"name": )"));
    EXPECT_EQ(databaseErrorOf([&] { driver.updateDocument("items", std::nullopt, id, broken); }).message, "Failed to parse JSON");
    // Covers the four calls above together. They may read the document, but no update command may
    // be sent.
    EXPECT_TRUE(server.commands("update").empty());

    // This id differs from the stored one in its last digit. An update that finds no document is
    // an error, so an edit cannot be lost unnoticed.
    const DatabaseRecordID missing{"_id", DatabaseValue::makeObjectID("5f1f0e2a9c1d4b3a2e1f0a9c")};
    EXPECT_TRUE(databaseErrorOf([&] { driver.updateDocument("items", std::nullopt, missing, same); }).message.startsWith("The document was not found"));
}

TEST_F(MongoDBDriverTest, DeletesByTheRealIdOfAnyType)
{
    // The first two documents share the same 24 hex digits, once as an ObjectId and once as a
    // string. Addressing by text alone would hit the wrong one or both.
    server.insertJSON("testdb", "ids", R"({"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "kind": "objectId"})");
    server.insertJSON("testdb", "ids", R"({"_id": "5f1f0e2a9c1d4b3a2e1f0a9b", "kind": "hex string"})");
    server.insertJSON("testdb", "ids", R"({"_id": 42, "kind": "number"})");
    server.insertJSON("testdb", "ids", R"({"_id": {"$binary": {"base64": "EjRWeJASNFZ4kBI0VniQEg==", "subType": "04"}}, "kind": "uuid"})");
    server.insertJSON("testdb", "ids", R"({"_id": "plain", "kind": "string"})");
    connect();

    // The hex string goes first, while the ObjectId with the same digits is still there, so a
    // mix-up of the two would show at once.
    const QStringList order = {"hex string", "number", "uuid", "objectId", "string"};
    for (const QString &kind : order) {
        // The page is read again in each round because a delete moves the rows after it.
        const QueryResult page = all("ids");
        qint64 row = -1;
        for (qint64 i = 0; i < page.rawRows().size(); ++i) {
            if (page.rawRows()[i].value("kind") == std::optional<DatabaseValue>(DatabaseValue::makeString(kind)))
                row = i;
        }
        // A row of -1 means that the document is already gone, for instance because an earlier
        // round deleted the wrong one.
        ASSERT_GE(row, 0) << kind.toStdString();
        const qsizetype before = page.rowCount();
        driver.deleteDocument("ids", std::nullopt, recordOf(page, row));
        const QueryResult after = all("ids");
        // Exactly one row fewer, and the loop below checks that it was the right one.
        EXPECT_EQ(after.rowCount(), before - 1) << kind.toStdString();
        for (const QueryRawRowMap remaining : after.rawRows())
            EXPECT_NE(remaining.value("kind"), std::optional<DatabaseValue>(DatabaseValue::makeString(kind)));
    }
    const std::vector<BsonDocument> deletes = server.commands("delete");
    ASSERT_EQ(deletes.size(), 5u);
    // The _id is sent as a string, since the first round deletes the hex string, and the limit of
    // 1 keeps the delete to a single document.
    EXPECT_EQ(member(deletes[0], "deletes"),
              canonicalOf(R"({"deletes": [{"q": {"_id": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "limit": {"$numberInt": "1"}}]})"));
    // The stored _id, exactly: 42 was stored as a 32-bit number.
    EXPECT_EQ(member(deletes[1], "deletes"),
              canonicalOf(R"({"deletes": [{"q": {"_id": {"$numberInt": "42"}}, "limit": {"$numberInt": "1"}}]})"));

    // A row without a usable id addresses nothing.
    EXPECT_EQ(mongoErrorKind([&] { driver.deleteDocument("ids", std::nullopt, {"_id", DatabaseValue::makeObjectID("")}); }),
              MongoError::Kind::invalidData);
    // An empty ObjectId and a malformed one are refused alike as invalidData.
    EXPECT_EQ(mongoErrorKind([&] { driver.deleteDocument("ids", std::nullopt, {"_id", DatabaseValue::makeObjectID("xyz")}); }),
              MongoError::Kind::invalidData);
    // Deleting what is not there is an error, not a success.
    const DatabaseError gone = databaseErrorOf([&] { driver.deleteDocument("ids", std::nullopt, {"_id", DatabaseValue::makeString("gone")}); });
    EXPECT_TRUE(gone.message.contains("not found")) << gone.message.toStdString();
}

// The row's value of an embedded-document _id does not keep the field order, but the server
// compares documents field by field in order: the writes must name the _id as stored.
TEST_F(MongoDBDriverTest, WritesAddressAnEmbeddedDocumentIdAsStored)
{
    // The fields are in no alphabetical order, neither outside nor within "key", so sorting them
    // anywhere on the way would change the text and fail the comparison.
    const char *storedId = R"({"_id": {"zone": "eu", "key": {"y": 2, "x": 1}, "at": 7}})";
    server.insertJSON("testdb", "keyed", R"({"_id": {"zone": "eu", "key": {"y": 2, "x": 1}, "at": 7}, "name": "a"})");
    // Differs from the first _id in "zone" alone, so a match on just part of the _id would reach
    // this document as well.
    server.insertJSON("testdb", "keyed", R"({"_id": {"zone": "us", "key": {"y": 2, "x": 1}, "at": 7}, "name": "b"})");
    connect();
    // Finds a row by its "name" and gives its record id. If there is none, it records a failure
    // and returns an empty id.
    const auto rowNamed = [&](const QueryResult &page, const QString &name) {
        for (qint64 i = 0; i < page.rawRows().size(); ++i) {
            if (page.rawRows()[i].value("name") == std::optional<DatabaseValue>(DatabaseValue::makeString(name)))
                return recordOf(page, i);
        }
        ADD_FAILURE() << "no row named " << name.toStdString();
        return DatabaseRecordID{};
    };
    // Taken once and used for the update, the delete and both repeated writes. It stays valid
    // because an update does not change the _id.
    const DatabaseRecordID id = rowNamed(all("keyed"), "a");

    DatabaseValueMap rename;
    rename.insert("name", DatabaseValue::makeString("renamed"));
    driver.updateDocument("keyed", std::nullopt, id, rename);
    const std::vector<BsonDocument> updates = server.commands("update");
    ASSERT_EQ(updates.size(), 1u);
    bson_iter_t statement;
    ASSERT_TRUE(bson_iter_init_find(&statement, updates[0].get(), "updates"));
    bson_iter_t query;
    // "updates" is an array: the iterator steps into it, and the path "0.q" leads to the query of
    // its first statement.
    ASSERT_TRUE(bson_iter_recurse(&statement, &query) && bson_iter_find_descendant(&query, "0.q", &query));
    BsonDocument sentQuery = makeBsonDocument();
    // The query is copied under the key "q", so both sides of the comparison below have the form
    // {"q": {"_id": ...}}.
    bson_append_iter(sentQuery.get(), "q", -1, &query);
    EXPECT_EQ(canonical(sentQuery), canonicalOf((std::string(R"({"q": )") + storedId + "}").c_str()));
    EXPECT_EQ(canonical(server.documents("testdb", "keyed")[0]),
              canonicalOf(R"({"_id": {"zone": "eu", "key": {"y": 2, "x": 1}, "at": 7}, "name": "renamed"})"));

    driver.deleteDocument("keyed", std::nullopt, id);
    // One document must be left, and the next check shows that it is the one with zone "us".
    ASSERT_EQ(server.documents("testdb", "keyed").size(), 1u);
    EXPECT_EQ(canonical(server.documents("testdb", "keyed")[0]),
              canonicalOf(R"({"_id": {"zone": "us", "key": {"y": 2, "x": 1}, "at": 7}, "name": "b"})"));

    // Once the document is gone, both writes say so.
    for (const DatabaseError &error :
         {databaseErrorOf([&] { driver.updateDocument("keyed", std::nullopt, id, rename); }),
          databaseErrorOf([&] { driver.deleteDocument("keyed", std::nullopt, id); })}) {
        EXPECT_EQ(error.code, DatabaseError::Code::operationFailed);
        EXPECT_TRUE(error.message.contains("not found")) << error.message.toStdString();
    }
    // The two failed writes must not have fallen back to the remaining document, whose _id is so
    // similar.
    EXPECT_EQ(server.documents("testdb", "keyed").size(), 1u);

    // Two ids that differ only in field order show as the same value: neither is touched.
    server.insertJSON("testdb", "twins", R"({"_id": {"p": 1, "q": 2}, "name": "first"})");
    // For the server these are two different ids, since it compares fields in order, so both
    // inserts are kept.
    server.insertJSON("testdb", "twins", R"({"_id": {"q": 2, "p": 1}, "name": "second"})");
    // The row's value cannot say which of the two documents is meant. The delete fails with a
    // message about the field orders and does not pick one.
    const DatabaseError ambiguous = databaseErrorOf([&] { driver.deleteDocument("twins", std::nullopt, recordOf(all("twins"), 0)); });
    EXPECT_TRUE(ambiguous.message.contains("different field orders")) << ambiguous.message.toStdString();
    EXPECT_EQ(server.documents("testdb", "twins").size(), 2u);
}

TEST_F(MongoDBDriverTest, DescribesACollectionForTheAssistant)
{
    // Both texts go into a prompt, so without a connection they describe the problem and do not
    // throw as the other operations do.
    EXPECT_EQ(driver.sampleSchemaText("people"), "No database connection available");
    EXPECT_TRUE(driver.quickActionPrompt().contains("No collections available (connection error)"));

    // One field for each type name. Both integer sizes are called "Number", a double is "Double",
    // and a binary falls under "Unknown".
    server.insertJSON("testdb", "people", R"({"_id": {"$oid": "5f1f0e2a9c1d4b3a2e1f0a9b"}, "name": "Ada", "age": 36,
        "big": {"$numberLong": "1"}, "score": 1.5, "tags": [], "meta": {}, "ok": true, "when": {"$date": "2024-01-01T00:00:00Z"},
        "nothing": null, "blob": {"$binary": {"base64": "", "subType": "00"}}})");
    // Has a field the first document lacks. "other" must not appear in the expected text, since a
    // single document is sampled, as the limit of 1 below confirms.
    server.insertJSON("testdb", "people", R"({"other": 1})");
    // The upper-case "E" puts this collection before "people" in the prompt's list, although it
    // was created last.
    server.createCollection("testdb", "Empty");
    connect();
    EXPECT_EQ(driver.sampleSchemaText("people"),
              "Collection: people\nSample Document Structure:\n_id: ObjectId\nname: String\nage: Number\nbig: Number\n"
              "score: Double\ntags: Array\nmeta: Object\nok: Boolean\nwhen: Date\nnothing: Null\nblob: Unknown");
    EXPECT_EQ(member(server.commands("find")[0], "limit"), R"({ "limit" : { "$numberLong" : "1" } })");
    // An empty collection has no sample, so the text says so and names common fields in its place.
    EXPECT_EQ(driver.sampleSchemaText("Empty"),
              "Collection: Empty\nStatus: Empty collection (no documents found)\nNote: Common MongoDB fields include: _id, "
              "createdAt, updatedAt, name, status, etc.");

    const QString quick = driver.quickActionPrompt();
    EXPECT_TRUE(quick.contains("The database contains the following collections:\n- Empty (collection)\n- people (collection)\n\n## Context Handling"))
        << quick.toStdString();
    EXPECT_TRUE(quick.contains("IMPORTANT: If you need detailed schema information about specific tables, use the get_table_schema tool."));

    const QString prompt = driver.naturalLanguageQueryPrompt("people", std::nullopt);
    EXPECT_TRUE(prompt.startsWith("You are a MongoDB query assistant. Your primary task is to convert natural language user queries into valid MongoDB JSON filter queries."));
    EXPECT_TRUE(prompt.contains("The current collection structure is:\nCollection: people\nSample Document Structure:\n_id: ObjectId"));
    // Captures two dates: the start of the example's range and the current date that ends the
    // prompt. [\s\S]* is used between them because it also matches line breaks.
    const QRegularExpression dates("\\{ \"\\$gte\": \\{ \"\\$date\": \"(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)\" \\} \\}[\\s\\S]*Current Date: (\\S+)$");
    const QRegularExpressionMatch match = dates.match(prompt);
    // Stops the test here if the prompt has changed its form, since the captures below would be
    // empty.
    ASSERT_TRUE(match.hasMatch()) << prompt.toStdString();
    const QDateTime weekAgo = QDateTime::fromString(match.captured(1), Qt::ISODate);
    const QDateTime now = QDateTime::fromString(match.captured(2), Qt::ISODate);
    ASSERT_TRUE(weekAgo.isValid() && now.isValid());
    // Seven days of 86,400 seconds make 604,800. The match is exact, so both dates must rest on
    // the same moment.
    EXPECT_EQ(weekAgo.secsTo(now), 604800);
    // The clock is read here a little after the prompt was built, hence the five seconds of
    // tolerance.
    EXPECT_LE(std::abs(now.secsTo(QDateTime::currentDateTimeUtc())), 5);
}

// Every read goes out with the caller's time limit as maxTimeMS; the statement's own may lower it.
TEST_F(MongoDBDriverTest, AReadCarriesTheCallersTimeLimitToTheServer)
{
    server.insertJSON("testdb", "orders", R"({"_id": 1, "status": "open"})");
    connect();
    using std::chrono::milliseconds;
    const std::optional<milliseconds> agentLimit = milliseconds(30000);
    // The smaller limit wins: 500 against 30000 gives 500, and 90000 against 30000 gives 30000. To
    // MongoDB 0 means no limit, so a 0 in the statement must not lift the caller's. With neither
    // limit set, the member is not sent.
    const struct {
        const char *read;
        std::optional<milliseconds> callerLimit;
        const char *sentMaxTimeMS; // canonical Extended JSON of the member, or "<missing>"
    } cases[] = {
        {R"({"find": "orders"})", agentLimit, R"({ "maxTimeMS" : { "$numberLong" : "30000" } })"},
        {R"({"find": "orders", "maxTimeMS": 0})", agentLimit, R"({ "maxTimeMS" : { "$numberLong" : "30000" } })"},
        {R"({"find": "orders", "maxTimeMS": 500})", agentLimit, R"({ "maxTimeMS" : { "$numberLong" : "500" } })"},
        {R"({"find": "orders", "maxTimeMS": 90000.0})", agentLimit, R"({ "maxTimeMS" : { "$numberLong" : "30000" } })"},
        {R"({"aggregate": "orders", "pipeline": [{"$match": {}}]})", agentLimit,
         R"({ "maxTimeMS" : { "$numberLong" : "30000" } })"},
        {R"({"aggregate": "orders", "pipeline": [{"$match": {}}], "maxTimeMS": 0})", agentLimit,
         R"({ "maxTimeMS" : { "$numberLong" : "30000" } })"},
        {R"({"find": "orders", "maxTimeMS": 250})", std::nullopt, R"({ "maxTimeMS" : { "$numberLong" : "250" } })"},
        {R"({"find": "orders"})", std::nullopt, "<missing>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.read);
        server.clearCommands();
        const QueryResult rows =
            driver.executeReadOnlyQuery(QString::fromUtf8(c.read), std::nullopt, ReadOnlyQueryLimits{.timeLimit = c.callerLimit});
        EXPECT_EQ(rows.rowCount(), 1);
        // The text between the first two quotation marks is the command's name, so {"find": ...}
        // gives find, under which the server recorded it.
        const std::string verb = QString::fromUtf8(c.read).section(QLatin1Char('"'), 1, 1).toStdString();
        const std::vector<BsonDocument> sent = server.commands(verb);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(member(sent.front(), "maxTimeMS"), c.sentMaxTimeMS);
    }
    // A negative number, a fraction and a number in quotes are refused. 90000.0 above is accepted
    // because it is whole, although it is written as a double.
    for (const char *refused : {R"({"find": "orders", "maxTimeMS": -1})", R"({"find": "orders", "maxTimeMS": 1.5})",
                                R"({"find": "orders", "maxTimeMS": "10"})"})
        EXPECT_EQ(failureOf([&] { driver.executeReadOnlyQuery(QString::fromUtf8(refused), std::nullopt); }),
                  "The maxTimeMS of a read-only query is a whole number of milliseconds, 0 or more")
            << refused;

    // A script that never ends stops on the server at the limit.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(failureOf([&] {
                  // The $where script loops without end, so the read can finish only by being
                  // stopped. The error text is the one for an exceeded time limit.
                  driver.executeReadOnlyQuery(QStringLiteral(R"({"find": "orders", "filter": {"$where": "while (true) {}"}})"),
                                              std::nullopt, ReadOnlyQueryLimits{.timeLimit = milliseconds(300)});
              }),
              "operation exceeded time limit");
    // Far above the 300 ms limit to allow for a slow machine, yet low enough to catch a read that
    // ran on.
    EXPECT_LT(timer.elapsed(), 5000);
}

// Stop ends the read on the server: a second connection kills the read's session.
TEST_F(MongoDBDriverTest, StopEndsTheRunningReadOnTheServer)
{
    server.insertJSON("testdb", "orders", R"({"_id": 1})");
    connect();
    // Neither read has a time limit, as a maxTimeMS of 0 sets none, so the scripts would run on
    // unless the cancel ends them.
    const char *reads[] = {R"({"find": "orders", "filter": {"$where": "while (true) {}"}, "maxTimeMS": 0})",
                           R"({"aggregate": "orders", "pipeline": [{"$match": {"$expr": {"$function": {"body": "while (true) {}", )"
                           R"("args": [], "lang": "js"}}}}]})"};
    for (const char *read : reads) {
        SCOPED_TRACE(read);
        server.clearCommands();
        QString failure;
        std::atomic<bool> finished = false;
        // The call blocks until the read ends, so it runs on its own thread and leaves this one
        // free to cancel it.
        std::thread reading([&] {
            failure = failureOf([&] { driver.executeReadOnlyQuery(QString::fromUtf8(read), std::nullopt); });
            finished = true;
        });
        const std::string verb = QString::fromUtf8(read).section(QLatin1Char('"'), 1, 1).toStdString();
        const auto started = std::chrono::steady_clock::now();
        // Waits until the server has received the read. A cancel sent earlier would find nothing
        // running, and the endless read would then start after it. The ten seconds keep a broken
        // read from blocking the loop.
        while (server.commands(verb).empty() && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Called while the other thread is still inside executeReadOnlyQuery() on the same driver,
        // so the driver has to allow this one call from a second thread.
        driver.cancelRunningStatement();
        // failure is written by the other thread without a lock. It may be read only after the
        // join.
        reading.join();
        EXPECT_EQ(failure, "operation was interrupted");
        const std::vector<BsonDocument> sent = server.commands(verb);
        const std::vector<BsonDocument> kills = server.commands("killSessions");
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(kills.size(), 1u);
        // The session id the read was sent with. The kill must name this one, or it would end some
        // other work or nothing.
        const std::string sessionId = member(sent.front(), "lsid");
        ASSERT_NE(sessionId, "<missing>");
        // {"lsid": {...}} and {"killSessions": [{...}]} name the same session.
        const std::string named = sessionId.substr(std::string(R"({ "lsid" : )").size());
        // Cutting off the { "lsid" : prefix leaves the inner document followed by " }". Without
        // those last two characters it is the bare session, which is then wrapped in the array
        // that killSessions takes.
        EXPECT_EQ(member(kills.front(), "killSessions"), R"({ "killSessions" : [ )" + named.substr(0, named.size() - 2) + " ] }");
    }
    // Nothing is left running: a cancel now changes nothing and the driver reads on.
    server.clearCommands();
    driver.cancelRunningStatement();
    EXPECT_EQ(driver.executeReadOnlyQuery(QStringLiteral(R"({"find": "orders"})"), std::nullopt).rowCount(), 1);
    // With no read running, the cancel sends no command, so it cannot hit the session of the next
    // read.
    EXPECT_TRUE(server.commands("killSessions").empty());
}

// At every flight of a read or a write, the server's answer reaches the driver short of its last
// byte, of half of it or of all but its first: a read gives every document (the client
// reads once more on a new connection) or fails, a write told done is held by the server, and a
// write whose answer was lost is a lost connection after which the server may hold it, never a
// failure that leaves that unsaid. The next read gives the collection whole.
TEST_F(MongoDBDriverTest, EveryAnswerCutShortOfItsEndIsALostConnection)
{
    // Joins the _id column to text such as "1,2,3", so one comparison covers the number of rows,
    // their values and their order.
    const auto ids = [](const QueryResult &result) { return columnText(result, QStringLiteral("_id")); };
    CuttingProxy relay(server.port());
    // The drivers under test connect to the relay's port. The checks ask the server object
    // directly, so a cut connection cannot disturb them.
    const QString address = QStringLiteral("mongodb://127.0.0.1:%1/testdb").arg(relay.port());
    const DatabaseRecordID second{QStringLiteral("_id"), DatabaseValue::makeInt(2)};
    // Changes with each attempt. The lambdas hold it by reference and read it when called, so the
    // cases are built once and still work on the current collection.
    std::string collection;
    const auto named = [&] { return QString::fromStdString(collection); };
    const auto held = [&] { return server.documents("testdb", collection); };
    // Each case is a read, with its complete result in "whole", or a write, with a check of the
    // server in "written". An empty "written" marks a read.
    const struct {
        const char *name;
        // A read gives what it read, which must be whole when it succeeds; a write gives nothing.
        std::function<QString(DatabaseDriver &)> action;
        QString whole;
        // For a write: whether the server holds it.
        std::function<bool()> written;
    } cases[] = {
        {"a page", [&](DatabaseDriver &d) { return ids(d.findDocuments(named(), std::nullopt, {}, 0, 0, std::nullopt, true)); },
         QStringLiteral("1,2,3"), {}},
        {"the page count", [&](DatabaseDriver &d) { return QString::number(d.countDocuments(named(), std::nullopt, {})); },
         QStringLiteral("3"), {}},
        {"a read-only query",
         [&](DatabaseDriver &d) {
             return ids(d.executeReadOnlyQuery(QStringLiteral(R"({"find": "%1", "filter": {}})").arg(named()), std::nullopt));
         },
         QStringLiteral("1,2,3"), {}},
        {"the list of collections",
         [&](DatabaseDriver &d) {
             for (const CollectionWrapper &listed : d.listCollections(std::nullopt)) {
                 if (listed.name == named())
                     return QStringLiteral("listed");
             }
             return QStringLiteral("missing");
         },
         QStringLiteral("listed"), {}},
        {"a row's insert",
         [&](DatabaseDriver &d) {
             // Three documents are there beforehand, so holding four means that the insert
             // arrived.
             d.insertDocument(named(), std::nullopt, {{QStringLiteral("_id"), DatabaseValue::makeInt(4)}});
             return QString();
         },
         QString(), [&] { return held().size() == 4; }},
        {"a row's Commit",
         [&](DatabaseDriver &d) {
             // Changes the name of document 2 from "a" to "z". The check looks at index 1, the
             // second document in the order of insertion.
             d.updateDocument(named(), std::nullopt, second, {{QStringLiteral("name"), DatabaseValue::makeString(QStringLiteral("z"))}});
             return QString();
         },
         QString(), [&] { return canonical(held().at(1)).find("\"z\"") != std::string::npos; }},
        {"a row's delete",
         [&](DatabaseDriver &d) {
             d.deleteDocument(named(), std::nullopt, second);
             return QString();
         },
         QString(), [&] { return held().size() == 2; }},
    };
    // Numbers the collections, so each attempt works on three untouched documents, whatever the
    // cut writes before it have done.
    int made = 0;
    for (const auto &c : cases) {
        // Becomes true once an attempt runs through without being cut, which means that flight
        // lies beyond the action's last one. It ends both loops.
        bool cutAtLast = false;
        // The limit of 8 keeps the loop finite. An action that is still being cut at flight 8
        // fails the check after the loop.
        for (int flight = 1; !cutAtLast && flight <= 8; ++flight) {
            // Begins with one byte short, because the length of the answer is known only after a
            // first attempt. The loop body then adds the other cuts.
            std::vector<int> bytesShort{1};
            // The vector grows inside the loop, so its size is read anew each time and an index is
            // used where an iterator could become invalid.
            for (size_t index = 0; !cutAtLast && index < bytesShort.size(); ++index) {
                SCOPED_TRACE(std::string(c.name) + ", the answer to flight " + std::to_string(flight) + " cut "
                             + std::to_string(bytesShort[index]) + " bytes short");
                collection = "cut" + std::to_string(++made);
                server.createCollection("testdb", collection);
                for (int id = 1; id <= 3; ++id)
                    server.insertJSON("testdb", collection, QStringLiteral(R"({"_id": %1, "name": "a"})").arg(id));
                relay.relayAll();
                // A new driver for each attempt, so no connection damaged by an earlier cut is
                // carried over.
                MongoDBDriver cutDriver;
                cutDriver.connect(address);
                // Set after connect(), so the handshake and the ping pass whole and the cut falls
                // on an answer to the action itself.
                relay.cutAnswerShort(flight, bytesShort[index]);
                QString read;
                // An action that does not throw gives an empty message, which the branches below
                // take as success.
                const ThrownLoss failure = lossThrownBy([&] { read = c.action(cutDriver); });
                // Read before relayAll() ends the cutting, since the result of this attempt
                // depends on it.
                const bool cut = relay.cut();
                relay.relayAll();
                if (index == 0) {
                    const int answer = relay.answerBytes();
                    // A reply is read by the length it starts with: one byte short, half of it and its
                    // first byte alone stand for every cut.
                    for (const int more : {answer / 2, answer - 1}) {
                        // Keeps the cuts growing and shorter than the answer. An answer of 100
                        // bytes gives 1, 50 and 99; one of 2 bytes adds nothing, since half of it
                        // is the 1 already tried.
                        if (more > bytesShort.back() && more < answer)
                            bytesShort.push_back(more);
                    }
                }
                const std::string told = failure.message.toStdString();
                if (failure.message.isEmpty()) {
                    // A read must be complete, because a partial result without an error would
                    // pass for the whole collection. For a write both sides are empty.
                    EXPECT_EQ(read, c.whole);
                    if (c.written) {
                        EXPECT_TRUE(c.written()) << "a write told done that the server does not hold";
                    }
                } else if (c.written) {
                    // The lost flag must be set on each failed write, so that a caller can tell a
                    // broken connection from a refusal by the server.
                    EXPECT_TRUE(failure.lost) << told;
                    // If the server holds the write, the outcome must say that it may have run;
                    // otherwise a user might repeat it. If the server does not hold it, the
                    // outcome is left unchecked.
                    if (c.written()) {
                        EXPECT_EQ(failure.outcome, ConnectionLostError::Outcome::mayHaveRun) << told;
                    }
                } else {
                    // The message is not empty in this branch, so a read that threw fails here,
                    // and the comparison prints its text.
                    EXPECT_EQ(told, "") << "a read that the client could read once more on a new connection";
                }
                if (!cut) {
                    // The action took fewer flights: it ran whole.
                    EXPECT_EQ(told, "");
                    // Flight 1 must have been cut before this point is reached. If it was not, the
                    // action's traffic went past the relay and the attempts proved nothing.
                    EXPECT_GT(flight, 1) << "the action never went through the relay";
                    cutAtLast = true;
                    continue;
                }
                // The same driver must work again after the cut without a new connect(), and its
                // count must match what the server holds, whether or not the write arrived.
                EXPECT_EQ(cutDriver.countDocuments(named(), std::nullopt, {}), qint64(held().size()));
            }
        }
        EXPECT_TRUE(cutAtLast) << c.name << ": the action was not cut at its every flight";
    }
}

