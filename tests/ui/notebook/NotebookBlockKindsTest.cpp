#include "ui/notebook/NotebookBlockKinds.h"

#include "support/TestApplicationEnvironment.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "services/notebook/NotebookBlockModels.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/notebook/NotebookBlockController.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/blocks/NotebookHostingItem.h"
#include "ui/notebook/blocks/NotebookTextItem.h"
#include "ui/notebook/dashboards/DashboardBaseItem.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct KindCase {
    NotebookBlockKind kind;
    const char *item;
    const char *controller;
    const char *card;
    bool runs;
};

// Every kind of block has its row, and each row makes the notebook's card and controller and the
// dashboard's card of its own kind, and shows the block in them.
TEST(NotebookBlockKinds, EveryKindMakesItsCardsAndControllerInTheNotebookAndTheDashboard)
{
    const KindCase cases[] = {
        {NotebookBlockKind::chart, "NotebookChartItem", "ChartBlockController", "DashboardChartItem", true},
        {NotebookBlockKind::text, "NotebookTextItem", "TextBlockController", "DashboardTextItem", false},
        {NotebookBlockKind::singleValue, "NotebookSingleValueItem", "SingleValueBlockController", "DashboardSingleValueItem", true},
        {NotebookBlockKind::query, "NotebookQueryItem", "QueryBlockController", "DashboardQueryItem", true},
    };
    ASSERT_EQ(std::size(cases), EnumRawValues<NotebookBlockKind>::table.size()) << "a case for every kind";

    TestApplicationEnvironment app;
    AppearanceService appearance{AppearanceService::Scope::environment, app.notifications};
    InterfaceEnvironment interface;
    interface.appearance = &appearance;
    QWidget frame;
    interface.attach(&frame);
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    for (const KindCase &c : cases)
        NotebookStore(*app.store).save(NotebookBlock(notebook->id(), c.kind, static_cast<int>(&c - cases)));
    NotebookTabModels models(notebook->id(), app.environment);
    models.load();
    ASSERT_EQ(models.document().blocks().size(), std::size(cases));

    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.item);
        const NotebookBlockKindRow &row = notebookBlockKindRow(c.kind);
        EXPECT_EQ(row.kind, c.kind);
        std::shared_ptr<NotebookBlock> block;
        for (const std::shared_ptr<NotebookBlock> &each : models.document().blocks())
            if (each->blockType() == c.kind)
                block = each;
        ASSERT_TRUE(block);

        QWidget canvas(&frame);
        NotebookBaseItem *item = row.makeItem(&canvas);
        NotebookBlockController *controller = row.makeController(block, models, &canvas);
        EXPECT_EQ(std::string(item->metaObject()->className()), c.item);
        EXPECT_EQ(std::string(controller->metaObject()->className()), c.controller);
        row.configureItem(item, block.get(), controller);
        EXPECT_EQ(item->currentBlock(), block.get());
        if (auto *text = qobject_cast<NotebookTextItem *>(item))
            EXPECT_EQ(text->hostedController(), controller);
        else
            EXPECT_EQ(qobject_cast<NotebookHostingItem *>(item)->hostedController(), controller);

        QWidget grid(&frame);
        DashboardBaseItem *card = row.makeCard(app.notifications, &grid);
        EXPECT_EQ(std::string(card->metaObject()->className()), c.card);
        row.configureCard(card, block, models.blockModels(), false);
        EXPECT_EQ(card->currentBlock(), block.get());
        EXPECT_EQ(bool(card->onRun), c.runs);
        controller->releaseSession();
        delete controller;
    }
}

} // namespace
