/*
 * Renders a dashboard of four cards to PNG files, in three scenes and two appearances, so six
 * images. A query runs against a real SQLite database; the test waits for its result, applies the
 * scene's hover or drag, lets it settle and grabs the frame. The pictures are not compared with
 * others: the test asserts that the query finished, the image was saved and the background is
 * light or dark as asked.
 */
#include "ui/notebook/dashboards/DashboardFixture.h"

#include "model/Connection.h"
#include "model/notebook/QueryBlockConfig.h"
#include "support/RenderFolder.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/WaitUntil.h"
#include "ui/notebook/dashboards/DashboardQueryItem.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

struct DashboardScene {
    // Becomes part of the file name, so two scenes must not share one.
    const char *name;
    bool published;
    // What happens once the dashboard shows: a hover, a drag held over a target.
    std::function<void(DashboardFixture &)> arrange;
};

// A query, text, chart and single-value card in three rows, light and dark, editable with a hovered
// card, mid-drag, and published.
TEST(DashboardRender, TheCardsInBothAppearances)
{
    const DashboardScene scenes[] = {
        {"editable", false,
         [](DashboardFixture &d) {
             DashboardBaseItem *card = d.card("Notes");
             // Sent by hand, so the hover does not depend on where the real pointer is.
             QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), card->mapToGlobal(QPointF(5, 5)));
             QApplication::sendEvent(card, &enter);
         }},
        {"dragging", false,
         [](DashboardFixture &d) {
             // This is the frame of the first card, Orders. A quarter of its width past the centre
             // lies in its right half, and the drag is left unreleased so the grab catches it.
             const QRectF row = d.grid->gridLayout().frames()[0];
             d.drag("Notes", {row.center() + QPointF(row.width() / 4, 0)}, false);
         }},
        {"published", true, [](DashboardFixture &) {}},
    };
    SQLEngines::SQLiteUnderTest engine;
    engine.run(QStringLiteral("CREATE TABLE orders (region TEXT, total INTEGER)"));
    engine.run(QStringLiteral("INSERT INTO orders VALUES ('North', 1200), ('South', 860), ('East', 455)"));
    const auto connection = std::make_shared<Connection>(DatabaseType::sqlite, engine.connectionUrl(),
                                                         QStringLiteral("shop"), ConnectionColor::blue);
    // Runs on a block before the fixture saves it, choosing the kind by title; blocks start as
    // text, so Notes keeps its kind and Count falls to the last branch.
    const auto prepare = [&](NotebookBlock &block) {
        if (block.title() == "Orders") {
            block.setBlockType(NotebookBlockKind::query);
            QueryBlockConfig config;
            config.connectionKeychainId = connection->keychainId();
            config.connectionName = connection->name();
            config.databaseType = rawValue(DatabaseType::sqlite);
            config.queryText = QStringLiteral("SELECT region, total FROM orders ORDER BY total DESC");
            config.outputName = QStringLiteral("orders");
            config.rowLimit = 500;
            block.setQueryConfig(config);
            block.setBlockHeight(200);
        } else if (block.title() == "Notes") {
            block.setTextContent(QStringLiteral("## Weekly notes\nNorth is **ahead**; the *south* slowed.\n- check `returns`"));
            block.setBlockHeight(120);
        } else if (block.title() == "Revenue") {
            block.setBlockType(NotebookBlockKind::chart);
        } else {
            block.setBlockType(NotebookBlockKind::singleValue);
        }
    };
    for (const DashboardScene &scene : scenes) {
        for (bool dark : {false, true}) {
            SCOPED_TRACE(testing::Message() << scene.name << (dark ? " dark" : " light"));
            DashboardFixture dashboard("Orders:0.6 Notes:0.4|Revenue|Count:0.3", NotebookBlockKind::text, prepare,
                                       {960, 1000}, {connection});
            // The fixture's own service covers the environment scope; this one covers the
            // application scope, and both are set before the dashboard shows.
            AppearanceService application(AppearanceService::Scope::application, dashboard.app.notifications);
            application.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
            dashboard.appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
            dashboard.data->tabState().setViewingPublished(scene.published);
            dashboard.show();
            // The cast is unchecked and relies on prepare having made Orders a query block.
            auto *orders = static_cast<DashboardQueryItem *>(dashboard.card("Orders"));
            ASSERT_TRUE(waitUntil([&] { return orders->state() == DashboardQueryItem::State::result; }, 5000));
            scene.arrange(dashboard);
            // Gives fades and glides time to end; a grab in the middle of one could differ from
            // run to run.
            DashboardFixture::settle(400);
            const QImage image = dashboard.frame->grab().toImage();
            ASSERT_FALSE(image.isNull());
            const QString name = QStringLiteral("dashboard-%1-%2").arg(QLatin1String(scene.name), dark ? "dark" : "light");
            EXPECT_TRUE(image.save(renderFolder() + QLatin1Char('/') + name + QStringLiteral(".png")));
            // The appearance reaches the cards: the background under them follows it.
            const QColor corner = image.pixelColor(2, image.height() - 2);
            EXPECT_EQ(corner.lightness() < 128, dark);
        }
    }
}

} // namespace
