#include "support/CanvasDocumentText.h"
#include "support/ServerInstance.h"
#include "support/mongodb/MongoWireTestServer.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/erd/ERDSchemaReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

const ERDTableData &table(const CanvasDocument &document, const QString &name)
{
    for (const CanvasNode &node : document.nodes)
        if (node.kind.erdTableData()->tableName == name)
            return *node.kind.erdTableData();
    static const ERDTableData none;
    ADD_FAILURE() << "no card for " << name.toStdString();
    return none;
}

const CanvasNode *nodeOf(const CanvasDocument &document, const QString &name)
{
    for (const CanvasNode &node : document.nodes)
        if (node.kind.erdTableData()->tableName == name)
            return &node;
    return nullptr;
}

const ERDColumnInfo &column(const ERDTableData &data, const QString &name)
{
    for (const ERDColumnInfo &info : data.columns)
        if (info.name == name)
            return info;
    static const ERDColumnInfo none;
    ADD_FAILURE() << "no column " << name.toStdString();
    return none;
}

TEST(ERDSchemaReader, ReadsARealSchemaWithForeignKeysAcrossSchemas)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TestApplicationEnvironment app;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::postgres, pg));
    ConnectionInstance *instance = server.instance();
    ASSERT_EQ(server.connect(), QString());
    ASSERT_EQ(instance->connectionStatus(), ConnectionStatus::connected);
    DatabaseService *database = server.database();

    const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString a = QStringLiteral("erd_a_") + suffix;
    const QString b = QStringLiteral("erd_b_") + suffix;
    server.dropAtEnd(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; DROP SCHEMA IF EXISTS %2 CASCADE").arg(a, b));
    awaitTask(database->executeRawQuery(QStringLiteral(R"(
CREATE SCHEMA %1; CREATE SCHEMA %2;
CREATE TABLE %1.users (id serial PRIMARY KEY, name text);
CREATE TABLE %2.users (id serial PRIMARY KEY);
CREATE TABLE %2.orders (id serial PRIMARY KEY, note text NOT NULL,
    buyer_id int REFERENCES %1.users(id), seller_id int REFERENCES %2.users(id),
    parent_id int REFERENCES %2.orders(id));
CREATE TABLE %2.pair (a int, b int, PRIMARY KEY (a, b));
CREATE TABLE %2.line (x int, y int, FOREIGN KEY (x, y) REFERENCES %2.pair(a, b));
CREATE VIEW %2.open_orders AS SELECT id FROM %2.orders;
CREATE FUNCTION %2.answer() RETURNS int LANGUAGE sql AS 'SELECT 42';)")
                                            .arg(a, b)));

    const CanvasDocument document = awaitTask(ERDSchemaReader::generateDocument(instance, b));
    QStringList names;
    for (const CanvasNode &node : document.nodes)
        names << node.kind.erdTableData()->tableName;
    names.sort();
    EXPECT_EQ(names, (QStringList{"line", "open_orders", "orders", "pair", "users"})) << "the function is left out";

    // The buyer references the other schema's users: the column keeps its target, but no edge
    // goes to this schema's namesake. PostgreSQL names each column of a composite key's own
    // referenced column.
    EXPECT_EQ(canvasEdgeTexts(document), (QStringList{"line.x -> pair.a", "line.y -> pair.b", "orders.parent_id -> orders.id",
                                                "orders.seller_id -> users.id"}));
    const ERDTableData &orders = table(document, "orders");
    EXPECT_EQ(orders.schemaName, b);
    const ERDColumnInfo &buyer = column(orders, "buyer_id");
    EXPECT_TRUE(buyer.isForeignKey);
    ASSERT_TRUE(buyer.foreignKeyTarget);
    EXPECT_EQ(*buyer.foreignKeyTarget, (ForeignKeyRef{a, "users", "id"}));
    EXPECT_TRUE(buyer.isNullable);
    EXPECT_FALSE(column(orders, "note").isNullable);
    EXPECT_EQ(column(orders, "note").dataType, "text");
    EXPECT_FALSE(column(orders, "note").isForeignKey);

    const CanvasNode *ordersNode = nodeOf(document, "orders");
    ASSERT_NE(ordersNode, nullptr);
    EXPECT_EQ(ordersNode->size, (CanvasSize{280, 28 * 5 + 56}));
    EXPECT_EQ(ordersNode->zIndex, 0);
    // orders references itself and users: with no root in that component, orders starts it and
    // its self-reference lifts it into the column of users.
    EXPECT_EQ(nodeOf(document, "users")->position.x, 500);
    EXPECT_EQ(ordersNode->position.x, 500);
    EXPECT_EQ(nodeOf(document, "pair")->position.x, nodeOf(document, "line")->position.x + 380);
    EXPECT_EQ(document.viewport, (CanvasViewport{{0, 0}, 0.5}));
    for (const CanvasEdge &edge : document.edges)
        EXPECT_TRUE(edge.midXOffset == 0 && !edge.label);

    const CanvasDocument again = awaitTask(ERDSchemaReader::generateDocument(instance, b));
    EXPECT_NE(again.nodes[0].id, document.nodes[0].id) << "new ids on every generation";

    const CanvasDocument empty = awaitTask(ERDSchemaReader::generateDocument(instance, QStringLiteral("no_such_schema")));
    EXPECT_TRUE(empty.nodes.isEmpty() && empty.edges.isEmpty());
    EXPECT_EQ(empty.viewport.zoomLevel, 0.5);

    awaitTask(database->executeRawQuery(QStringLiteral("DROP SCHEMA %1 CASCADE; DROP SCHEMA %2 CASCADE").arg(a, b)));
    awaitTask(database->disconnect());
    EXPECT_EQ(failureOf(ERDSchemaReader::generateDocument(instance, b)), QStringLiteral("No active database connection"));
    server.close();
}

// A column in two keys is one row of its card, a key into a partitioned table one edge to that
// table, and a materialized view has its card.
TEST(ERDSchemaReader, APostgreSQLColumnOfTwoKeysAndAKeyIntoPartitionsAreDrawnOnce)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TestApplicationEnvironment app;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::postgres, pg));
    ConnectionInstance *instance = server.instance();
    ASSERT_EQ(server.connect(), QString());
    DatabaseService *database = server.database();
    const QString s = QStringLiteral("erd_k_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    server.dropAtEnd(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s));
    awaitTask(database->executeRawQuery(QStringLiteral(R"(
CREATE SCHEMA %1;
CREATE TABLE %1.team (id int PRIMARY KEY, lead_id int, UNIQUE (id, lead_id));
CREATE TABLE %1.membership (team_id int REFERENCES %1.team, lead_id int, note text,
    FOREIGN KEY (team_id, lead_id) REFERENCES %1.team (id, lead_id));
CREATE TABLE %1.orders (id int, placed date, PRIMARY KEY (id, placed)) PARTITION BY RANGE (placed);
CREATE TABLE %1.orders_2024 PARTITION OF %1.orders FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
CREATE TABLE %1.orders_2025 PARTITION OF %1.orders FOR VALUES FROM ('2025-01-01') TO ('2026-01-01');
CREATE TABLE %1.order_line (order_id int, placed date, FOREIGN KEY (order_id, placed) REFERENCES %1.orders (id, placed));
CREATE MATERIALIZED VIEW %1.team_sizes AS SELECT team_id, count(*) AS members FROM %1.membership GROUP BY team_id;)")
                                            .arg(s)));

    const CanvasDocument document = awaitTask(ERDSchemaReader::generateDocument(instance, s));
    QStringList names;
    for (const CanvasNode &node : document.nodes)
        names << node.kind.erdTableData()->tableName;
    names.sort();
    EXPECT_EQ(names, (QStringList{"membership", "order_line", "orders", "orders_2024", "orders_2025", "team", "team_sizes"}));
    const auto columnNames = [&](const QString &name) {
        QStringList texts;
        for (const ERDColumnInfo &info : table(document, name).columns)
            texts << info.name;
        return texts;
    };
    EXPECT_EQ(columnNames("membership"), (QStringList{"team_id", "lead_id", "note"}));
    EXPECT_EQ(columnNames("order_line"), (QStringList{"order_id", "placed"}));
    EXPECT_EQ(columnNames("team_sizes"), (QStringList{"team_id", "members"}));
    EXPECT_EQ(canvasEdgeTexts(document), (QStringList{"membership.lead_id -> team.lead_id", "membership.team_id -> team.id",
                                                "order_line.order_id -> orders.id", "order_line.placed -> orders.placed"}));
    server.close();
}

TEST(ERDSchemaReader, AMariaDBKeyIntoAnotherDatabaseGetsNoEdgeToItsNamesakeHere)
{
    TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
    TestApplicationEnvironment app;
    const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString other = QStringLiteral("erd_other_") + suffix;
    const QString here = QStringLiteral("erd_here_") + suffix;
    ServerInstance admin(app, serverConnection(app.keychain, DatabaseType::mysql, mysql));
    ASSERT_EQ(admin.connect(), QString());
    admin.dropAtEnd(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(here));
    admin.dropAtEnd(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(other));
    awaitTask(admin.database()->executeRawQuery(QStringLiteral(R"(
CREATE DATABASE %1; CREATE DATABASE %2;
CREATE TABLE %1.users (id int PRIMARY KEY);
CREATE TABLE %2.users (id int PRIMARY KEY);
CREATE TABLE %2.orders (id int PRIMARY KEY, buyer_id int, seller_id int,
    FOREIGN KEY (buyer_id) REFERENCES %1.users(id), FOREIGN KEY (seller_id) REFERENCES %2.users(id)) ENGINE=InnoDB;)")
                                                    .arg(other, here)));
    TestServers::Address inHere = mysql;
    inHere.database = here;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::mysql, inHere));
    ASSERT_EQ(server.connect(), QString());

    const CanvasDocument document = awaitTask(ERDSchemaReader::generateDocument(server.instance(), std::nullopt));
    EXPECT_EQ(canvasEdgeTexts(document), QStringList{"orders.seller_id -> users.id"});
    const ERDColumnInfo &buyer = column(table(document, "orders"), "buyer_id");
    ASSERT_TRUE(buyer.foreignKeyTarget);
    EXPECT_EQ(buyer.foreignKeyTarget->schema, other) << "the column keeps where it points";
}

// Every column of a composite primary key is a key column: region (country, code) marks both.
TEST(ERDSchemaReader, ASQLiteCompositeKeyMarksEveryColumnOfIt)
{
    TestApplicationEnvironment app;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("places.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE region (country TEXT, code TEXT, name TEXT, PRIMARY KEY (country, code));"
                           "CREATE TABLE city (id INTEGER PRIMARY KEY, country TEXT, code TEXT,"
                           " FOREIGN KEY (country, code) REFERENCES region(country, code));",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ServerInstance server(app, makeConnection(DatabaseType::sqlite, QStringLiteral("sqlite://") + path));
    ASSERT_EQ(server.connect(), QString());

    const CanvasDocument document = awaitTask(ERDSchemaReader::generateDocument(server.instance(), std::nullopt));
    const ERDTableData &region = table(document, "region");
    EXPECT_TRUE(column(region, "country").isPrimaryKey);
    EXPECT_TRUE(column(region, "code").isPrimaryKey);
    EXPECT_FALSE(column(region, "name").isPrimaryKey);
    const ERDTableData &city = table(document, "city");
    EXPECT_TRUE(column(city, "id").isPrimaryKey);
    EXPECT_FALSE(column(city, "code").isPrimaryKey);
}

// A MongoDB collection's card holds the fields of its sampled documents, _id as the key.
TEST(ERDSchemaReader, AMongoDBCollectionIsDrawnWithItsSampledFields)
{
    MongoWireTestServer wire;
    wire.insertJSON("shop", "people", R"({"_id": 1, "name": "Ada", "team": "core"})");
    wire.insertJSON("shop", "people", R"({"_id": 2, "name": "Linus", "age": 54})");
    wire.insertJSON("shop", "orders", R"({"_id": 7, "total": 12.5, "person": 1})");
    TestApplicationEnvironment app;
    ServerInstance server(app, makeConnection(DatabaseType::mongodb, wire.uri("shop")));
    ASSERT_EQ(server.connect(), QString());

    const CanvasDocument document = awaitTask(ERDSchemaReader::generateDocument(server.instance(), std::nullopt));
    ASSERT_EQ(document.nodes.size(), 2);
    const ERDTableData &people = table(document, "people");
    QStringList fields;
    for (const ERDColumnInfo &info : people.columns)
        fields.append(info.name + QLatin1Char(':') + info.dataType + (info.isNullable ? "?" : "") + (info.isPrimaryKey ? "*" : ""));
    EXPECT_EQ(fields, (QStringList{"_id:Int32*", "name:String", "team:String?", "age:Int32?"}));
    EXPECT_EQ(nodeOf(document, "people")->size, (CanvasSize{280, 28 * 4 + 56}));
    EXPECT_EQ(column(table(document, "orders"), "total").dataType, "Double");
    EXPECT_TRUE(document.edges.isEmpty());
}

} // namespace

