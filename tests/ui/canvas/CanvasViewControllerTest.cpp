#include "ui/canvas/CanvasTestSupport.h"

#include "support/CanvasDocumentText.h"
#include "support/HeldDriver.h"
#include "support/RenderFolder.h"
#include "support/ServerInstance.h"
#include "support/WaitUntil.h"
#include "support/mongodb/MongoWireTestServer.h"

#include "model/DatabaseTab.h"
#include "ui/canvas/CanvasToolbarView.h"
#include "ui/canvas/CanvasViewController.h"
#include "ui/canvas/CanvasZoomOverlayView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using Json = nlohmann::ordered_json;

// One canvas tab over an open connection, shown at a fixed size.
struct CanvasTab {
    explicit CanvasTab(ConnectionInstance *instance) : controller(*instance->environment().notifications, instance)
    {
        QObject::connect(&controller, &CanvasViewController::generationFinished, [this] { ++generations; });
        controller.loadView();
        controller.view()->resize(1100, 700);
        controller.view()->show();
        controller.onShown();
    }
    // Waits until the given number of generations ended and none runs.
    bool generated(int count = 1)
    {
        return waitUntil([&] { return generations >= count && !controller.isGenerating(); }, 20000);
    }
    QStringList tables() const
    {
        QStringList names;
        for (const CanvasNode &node : controller.canvasView()->document().nodes)
            names << node.kind.erdTableData()->tableName;
        names.sort();
        return names;
    }
    const CanvasNode *node(const QString &table) const
    {
        for (const CanvasNode &node : controller.canvasView()->document().nodes)
            if (node.kind.erdTableData()->tableName == table)
                return &node;
        return nullptr;
    }
    QStringList edges() const { return canvasEdgeTexts(controller.canvasView()->document()); }
    // Drags a card by the mouse, by view points.
    void dragCard(const QString &table, double dx, double dy)
    {
        CanvasView &view = *controller.canvasView();
        const CanvasNode *card = node(table);
        ASSERT_NE(card, nullptr) << table.toStdString();
        const CanvasPoint start = view.toView({card->position.x + 30, card->position.y + 20});
        CanvasPointer pointer{view};
        pointer.press(start);
        pointer.drag({start.x + dx, start.y + dy});
        pointer.release({start.x + dx, start.y + dy});
        processEvents();
    }
    void selectSchema(const QString &schema)
    {
        QComboBox *picker = controller.toolbarView()->schemaPicker();
        picker->setCurrentIndex(picker->findText(schema));
    }

    CanvasViewController controller;
    int generations = 0;
};

// Runs an action once, when the watched widget is first shown.
class OnFirstShow : public QObject {
public:
    explicit OnFirstShow(std::function<void()> action) : m_action(std::move(action)) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !ran) {
            ran = true;
            m_action();
        }
        return false;
    }
    bool ran = false;

private:
    std::function<void()> m_action;
};

// Two fresh PostgreSQL schemas, dropped when the server fixture ends, and the statements that
// fill them, naming them %1 and %2.
std::pair<QString, QString> twoSchemas(ServerInstance &server, const QString &statements)
{
    const QString a = QStringLiteral("erd_a_") + TestServers::uniqueSuffix();
    const QString b = QStringLiteral("erd_b_") + TestServers::uniqueSuffix();
    server.dropAtEnd(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; DROP SCHEMA IF EXISTS %2 CASCADE").arg(a, b));
    awaitTask(server.database()->executeRawQuery(
        QStringLiteral("CREATE SCHEMA %1; CREATE SCHEMA %2;").arg(a, b) + statements.arg(a, b)));
    return {a, b};
}

TEST(CanvasViewControllerOnServers, PostgresOpensOnPublicAndKeepsLayoutsPerConnectionDatabaseAndSchema)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TestApplicationEnvironment app;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::postgres, pg));
    ASSERT_EQ(server.connect(), QString());
    const auto [a, b] = twoSchemas(server, QStringLiteral(R"(
CREATE TABLE %1.users (id serial PRIMARY KEY, name text);
CREATE TABLE %2.users (id serial PRIMARY KEY, email text NOT NULL);
CREATE TABLE %2.orders (id serial PRIMARY KEY, buyer_id int REFERENCES %1.users(id),
    seller_id int REFERENCES %2.users(id), parent_id int REFERENCES %2.orders(id));)"));

    CanvasTab tab(server.instance());
    ASSERT_TRUE(tab.generated());
    EXPECT_EQ(tab.controller.currentSchema(), QStringLiteral("public"));
    EXPECT_TRUE(tab.controller.schemas().contains(a) && tab.controller.schemas().contains(b));
    EXPECT_TRUE(tab.controller.toolbarView()->isVisible());
    EXPECT_EQ(tab.controller.toolbarView()->schemaPicker()->currentText(), "public");
    EXPECT_EQ(tab.controller.zoomOverlay()->zoomPercentButton()->text(), "50%");
    EXPECT_FALSE(tab.controller.loadingOverlay()->isVisible());

    tab.selectSchema(b);
    ASSERT_TRUE(tab.generated(2));
    EXPECT_EQ(tab.controller.currentSchema(), b);
    EXPECT_EQ(tab.tables(), (QStringList{"orders", "users"}));
    // The buyer points at the other schema's users: no edge to this schema's namesake.
    EXPECT_EQ(tab.edges(), (QStringList{"orders.parent_id -> orders.id", "orders.seller_id -> users.id"}));

    // A card drag saves every card's place under this connection, database and schema.
    const QString key = tab.controller.erdLayoutKey();
    // The names' underscores are escaped, so no other pair of database and schema shares the key.
    EXPECT_EQ(key, "erdLayout_" + server.instance()->connection()->keychainId() + "_" + pg.database + "_"
                       + QString(b).replace("_", "%5F"));
    const CanvasPoint usersBefore = tab.node("users")->position;
    tab.dragCard("users", 40, -20);
    const CanvasPoint usersAfter = tab.node("users")->position;
    EXPECT_EQ(usersAfter, (CanvasPoint{usersBefore.x + 80, usersBefore.y - 40})) << "view points at zoom 0.5";
    const std::optional<Json> saved = app.defaults->value(key);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["users"], (Json{{"x", usersAfter.x}, {"y", usersAfter.y}}));
    EXPECT_TRUE(saved->contains("orders"));

    // Zooming and panning save nothing.
    app.defaults->remove(key);
    tab.controller.zoomOverlay()->zoomInButton()->click();
    EXPECT_EQ(tab.controller.zoomOverlay()->zoomPercentButton()->text(), "70%");
    tab.controller.zoomOverlay()->zoomInButton()->click();
    EXPECT_EQ(tab.controller.zoomOverlay()->zoomPercentButton()->text(), "89%") << "truncated, not rounded";
    processEvents();
    EXPECT_FALSE(app.defaults->value(key));
    tab.dragCard("orders", 0, 0);
    EXPECT_TRUE(app.defaults->value(key)) << "a release without a move saves too";

    // Another tab of this connection restores the places; a second connection's tab does not.
    CanvasTab again(server.instance());
    ASSERT_TRUE(again.generated());
    again.selectSchema(b);
    ASSERT_TRUE(again.generated(2));
    EXPECT_EQ(again.node("users")->position, usersAfter);
    ServerInstance other(app, serverConnection(app.keychain, DatabaseType::postgres, pg));
    ASSERT_EQ(other.connect(), QString());
    CanvasTab stranger(other.instance());
    ASSERT_TRUE(stranger.generated());
    stranger.selectSchema(b);
    ASSERT_TRUE(stranger.generated(2));
    EXPECT_EQ(stranger.node("users")->position, usersBefore) << "the reader's own placement";
    EXPECT_NE(stranger.controller.erdLayoutKey(), key);

    // Reset Layout forgets the places and shows the reader's placement again.
    again.controller.toolbarView()->resetLayoutButton()->click();
    ASSERT_TRUE(again.generated(3));
    EXPECT_FALSE(app.defaults->value(key));
    EXPECT_EQ(again.node("users")->position, usersBefore);

    // A double-click on a card opens its table in a tab of its own, with its schema.
    CanvasView &view = *tab.controller.canvasView();
    const CanvasNode orders = *tab.node("orders");
    CanvasPointer{view}.doubleClick(view.toView({orders.position.x + 30, orders.position.y + 20}));
    ASSERT_TRUE(waitUntil([&] { return server.instance()->selectedTab() && server.instance()->selectedTab()->name() == u"orders"; }));
    DatabaseTab *opened = server.instance()->selectedTab();
    EXPECT_EQ(opened->type(), DatabaseTab::TabType::browse);
    EXPECT_EQ(opened->databaseSchema(), b);
}

TEST(CanvasViewControllerOnServers, ARequestDuringAGenerationRunsWhenItEndsTheLatestWinning)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    TestApplicationEnvironment app;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::postgres, pg));
    ASSERT_EQ(server.connect(), QString());
    const auto [a, b] = twoSchemas(server, QStringLiteral("CREATE TABLE %1.alpha (id int PRIMARY KEY);"
                                                          "CREATE TABLE %2.beta (id int PRIMARY KEY, up int REFERENCES %2.beta(id));"));

    CanvasTab tab(server.instance());
    // While "public" generates: a, then b; only b's diagram is shown, and the public result,
    // no longer current, is not. The requests are made as the spinner appears: a small schema
    // can be read whole within one turn of the event loop, so waiting for the generation to
    // be seen running could miss it.
    OnFirstShow requests([&] {
        ASSERT_TRUE(tab.controller.isGenerating());
        tab.controller.changeSchema(a);
        tab.controller.changeSchema(b);
    });
    tab.controller.loadingOverlay()->installEventFilter(&requests);
    ASSERT_TRUE(waitUntil([&] { return requests.ran; }, 20000));
    EXPECT_EQ(tab.controller.currentSchema(), b);
    ASSERT_TRUE(tab.generated(2));
    EXPECT_EQ(tab.generations, 2) << "the middle request was replaced";
    EXPECT_EQ(tab.tables(), QStringList{"beta"});
    EXPECT_EQ(tab.edges(), QStringList{"beta.up -> beta.id"});
    EXPECT_FALSE(tab.controller.loadingOverlay()->isVisible());

    // Reset during a generation removes the layout at once and generates again afterwards. The
    // held driver keeps the generation under way until the reset has been asked.
    app.defaults->set(tab.controller.erdLayoutKey(), Json::parse(R"({"beta":{"x":1,"y":2}})"));
    HeldDriver held(*server.database());
    tab.controller.changeSchema(b);
    ASSERT_TRUE(tab.controller.isGenerating());
    tab.controller.resetLayout();
    EXPECT_FALSE(app.defaults->value(tab.controller.erdLayoutKey()));
    held.release();
    ASSERT_TRUE(tab.generated(4));
    EXPECT_NE(tab.node("beta")->position, (CanvasPoint{1, 2}));
}

TEST(CanvasViewControllerOnServers, MariaDBShowsTheWholeDatabaseUnderItsOwnKey)
{
    TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
    TestApplicationEnvironment app;
    const QString first = QStringLiteral("erd_m1_") + TestServers::uniqueSuffix();
    const QString second = QStringLiteral("erd_m2_") + TestServers::uniqueSuffix();
    ServerInstance admin(app, serverConnection(app.keychain, DatabaseType::mysql, mysql));
    ASSERT_EQ(admin.connect(), QString());
    admin.dropAtEnd(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(second));
    admin.dropAtEnd(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(first));
    awaitTask(admin.database()->executeRawQuery(QStringLiteral(R"(
CREATE DATABASE %1; CREATE DATABASE %2;
CREATE TABLE %1.users (id int PRIMARY KEY);
CREATE TABLE %2.users (id int PRIMARY KEY, email varchar(80));
CREATE TABLE %2.orders (id int PRIMARY KEY, buyer_id int, seller_id int, parent_id int,
    FOREIGN KEY (buyer_id) REFERENCES %1.users(id), FOREIGN KEY (seller_id) REFERENCES %2.users(id),
    FOREIGN KEY (parent_id) REFERENCES %2.orders(id)) ENGINE=InnoDB;)")
                                                    .arg(first, second)));

    TestServers::Address inSecond = mysql;
    inSecond.database = second;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::mysql, inSecond));
    ASSERT_EQ(server.connect(), QString());
    CanvasTab tab(server.instance());
    ASSERT_TRUE(tab.generated());
    EXPECT_TRUE(tab.controller.schemas().isEmpty());
    EXPECT_EQ(tab.controller.currentSchema(), std::nullopt);
    EXPECT_FALSE(tab.controller.toolbarView()->isVisible()) << "no schemas to pick";
    EXPECT_EQ(tab.tables(), (QStringList{"orders", "users"}));
    // The buyer references the other database's users, not this one's namesake.
    EXPECT_EQ(tab.edges(), (QStringList{"orders.parent_id -> orders.id", "orders.seller_id -> users.id"}));
    EXPECT_EQ(tab.controller.erdLayoutKey(),
              "erdLayout_" + server.instance()->connection()->keychainId() + "_" + QString(second).replace("_", "%5F")
                  + "_all");
    tab.dragCard("orders", -30, 10);
    EXPECT_TRUE(app.defaults->value(tab.controller.erdLayoutKey()));

    // The same connection record on the other database keeps its own layout.
    TestServers::Address inFirst = mysql;
    inFirst.database = first;
    ServerInstance firstServer(app, serverConnection(app.keychain, DatabaseType::mysql, inFirst));
    ASSERT_EQ(firstServer.connect(), QString());
    CanvasTab firstTab(firstServer.instance());
    ASSERT_TRUE(firstTab.generated());
    EXPECT_EQ(firstTab.tables(), QStringList{"users"});
    EXPECT_FALSE(app.defaults->value(firstTab.controller.erdLayoutKey()));
}

// A shop of three tables with keys between them, in a file of its own.
QString sqliteShop(const QTemporaryDir &folder)
{
    const QString path = folder.filePath(QStringLiteral("shop.db"));
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, R"(
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT, referred_by INTEGER REFERENCES customers(id));
CREATE TABLE products (id INTEGER PRIMARY KEY, title TEXT NOT NULL, price REAL NOT NULL);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL REFERENCES customers(id),
    product_id INTEGER REFERENCES products(id), quantity INTEGER NOT NULL, placed_at TEXT);)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    return path;
}

TEST(CanvasViewControllerOnServers, SQLiteDrawsTheWholeFileAndRendersInLightAndDark)
{
    TestApplicationEnvironment app;
    QTemporaryDir folder;
    ServerInstance server(app, makeConnection(DatabaseType::sqlite, QStringLiteral("sqlite://") + sqliteShop(folder)));
    ASSERT_EQ(server.connect(), QString());
    CanvasTab tab(server.instance());
    ASSERT_TRUE(tab.generated());
    EXPECT_FALSE(tab.controller.toolbarView()->isVisible());
    EXPECT_TRUE(tab.controller.erdLayoutKey().endsWith("_all"));
    EXPECT_EQ(tab.tables(), (QStringList{"customers", "orders", "products"}));
    EXPECT_EQ(tab.edges(), (QStringList{"customers.referred_by -> customers.id", "orders.customer_id -> customers.id",
                                        "orders.product_id -> products.id"}));

    // Select orders (its edges march) and hover a row of customers, then look at it.
    // Frame the diagram: its lower-left card corner 60 points in from the view's corner.
    CanvasView &view = *tab.controller.canvasView();
    CanvasDocument framed = view.document();
    double minX = 1e9, minY = 1e9;
    for (const CanvasNode &node : framed.nodes) {
        minX = std::min(minX, node.position.x);
        minY = std::min(minY, node.position.y);
    }
    framed.viewport = {{60 - minX * 0.9, 60 - minY * 0.9}, 0.9};
    view.setDocument(framed);
    const CanvasNode orders = *tab.node("orders");
    CanvasPointer pointer{view};
    pointer.click(view.toView({orders.position.x + 30, orders.position.y + 20}));
    const CanvasNode customers = *tab.node("customers");
    pointer.move(view.toView({customers.position.x + 100, customers.position.y + customers.size.height - 48 - 40}));
    EXPECT_EQ(view.hoveredColumnIndex(), 1);

    const QString renders = renderFolder();
    QList<QImage> images;
    for (bool dark : {false, true}) {
        AppearanceService appearance{AppearanceService::Scope::application, *tab.controller.instance()->environment().notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        processEvents(5);
        const QImage image = tab.controller.view()->grab().toImage();
        EXPECT_TRUE(image.save(renders + (dark ? QStringLiteral("/canvas-dark.png") : QStringLiteral("/canvas-light.png"))));
        images.append(image);
        // The card body under the orders title is the appearance's own fill.
        const QPointF body = view.widgetPosition(view.toView({orders.position.x + 200, orders.position.y + 12}));
        const QColor sampled = image.pixelColor(body.toPoint());
        EXPECT_EQ(qGray(sampled.rgb()) < 80, dark) << sampled.name().toStdString();
    }
    EXPECT_NE(images[0], images[1]);
}

QLabel *shownNotice(const CanvasTab &tab)
{
    for (QLabel *label : tab.controller.view()->findChildren<QLabel *>())
        if (label->isVisible() && label->text().startsWith(QStringLiteral("The diagram could not be read")))
            return label;
    return nullptr;
}

TEST(CanvasViewControllerOnServers, MongoDBDrawsItsCollectionsWithTheirSampledFields)
{
    MongoWireTestServer wire;
    wire.insertJSON("shop", "people", R"({"_id": 1, "name": "Ada"})");
    wire.insertJSON("shop", "orders", R"({"_id": 7, "total": 12.5, "person": 1})");
    TestApplicationEnvironment app;
    ServerInstance server(app, makeConnection(DatabaseType::mongodb, wire.uri("shop")));
    ASSERT_EQ(server.connect(), QString());
    CanvasTab tab(server.instance());
    ASSERT_TRUE(tab.generated());
    EXPECT_EQ(tab.tables(), (QStringList{"orders", "people"}));
    EXPECT_EQ(tab.node("orders")->kind.erdTableData()->columns.size(), 3);
    EXPECT_EQ(shownNotice(tab), nullptr);
    EXPECT_EQ(tab.controller.failureNotice(), QString());
}

// A read that fails says why in the canvas, over the diagram it leaves as it was; the next
// diagram read takes the notice away.
TEST(CanvasViewControllerOnServers, AFailedReadIsToldInTheCanvas)
{
    TestApplicationEnvironment app;
    QTemporaryDir folder;
    ServerInstance server(app, makeConnection(DatabaseType::sqlite, QStringLiteral("sqlite://") + sqliteShop(folder)));
    ASSERT_EQ(server.connect(), QString());
    CanvasTab tab(server.instance());
    ASSERT_TRUE(tab.generated());
    EXPECT_EQ(shownNotice(tab), nullptr);

    // A view over a table that is gone cannot be read.
    awaitTask(server.database()->executeRawQuery(
        QStringLiteral("CREATE TABLE gone (id INTEGER); CREATE VIEW broken AS SELECT id FROM gone; DROP TABLE gone;")));
    tab.controller.resetLayout();
    ASSERT_TRUE(tab.generated(2));
    QLabel *notice = shownNotice(tab);
    ASSERT_NE(notice, nullptr) << "the canvas says nothing";
    EXPECT_EQ(notice->text(), tab.controller.failureNotice());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("gone"))) << notice->text().toStdString();
    EXPECT_EQ(notice->accessibleName(), notice->text());
    EXPECT_EQ(tab.tables(), (QStringList{"customers", "orders", "products"})) << "the diagram shown stays";
    EXPECT_TRUE(tab.controller.view()->rect().contains(notice->geometry()));

    awaitTask(server.database()->executeRawQuery(QStringLiteral("DROP VIEW broken")));
    tab.controller.resetLayout();
    ASSERT_TRUE(tab.generated(3));
    EXPECT_EQ(shownNotice(tab), nullptr) << tab.controller.failureNotice().toStdString();
    EXPECT_EQ(tab.controller.failureNotice(), QString());
}

} // namespace
