/*
 * Checks that the lookup by block kind gives each kind the right widgets and the right fixed
 * facts, and that popovers land where they fit. The first test stores one block per kind, loads
 * them through a tab's models and drives each row's factories and configure functions on live
 * widgets. The second compares the facts with literals, then compares what the grids, the drag
 * controller and the insert bar report with the same facts. The last one is plain geometry and
 * needs no application objects.
 */
#include "ui/notebook/NotebookBlockKindFacts.h"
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
#include "ui/notebook/BlockDragController.h"
#include "ui/notebook/blocks/NotebookActionBarView.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"
#include "ui/notebook/blocks/PopoverPlacement.h"
#include "ui/notebook/dashboards/DashboardBaseItem.h"
#include "ui/notebook/dashboards/DashboardGridLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Class names are kept as text because the factories return base pointers; the test compares these
// strings with the className() of the object's meta-object, which gives the most derived class
// that declares Q_OBJECT. The flag says whether the dashboard card must end up with a run
// callback.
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
    // Stops the test before anything is built when the enum has gained a kind without a line in
    // the table, so the loops below can't pass by leaving a kind out.
    ASSERT_EQ(std::size(cases), EnumRawValues<NotebookBlockKind>::table.size()) << "a case for every kind";

    TestApplicationEnvironment app;
    // Declaration order matters here: the interface keeps a pointer to the appearance and is
    // attached to the frame, so the frame goes first on the way out, then the interface, then the
    // appearance.
    AppearanceService appearance{AppearanceService::Scope::environment, app.notifications};
    InterfaceEnvironment interface;
    interface.appearance = &appearance;
    QWidget frame;
    interface.attach(&frame);
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    // The loop variable has to be a reference into the array, as its address minus the array's
    // start gives the block's position: 0 for chart, up to 3 for query. A copy would make that
    // subtraction meaningless.
    for (const KindCase &c : cases)
        NotebookStore(*app.store).save(NotebookBlock(notebook->id(), c.kind, static_cast<int>(&c - cases)));
    NotebookTabModels models(notebook->id(), app.environment);
    models.load();
    // One loaded block per case is the ground for the lookup by kind in the next loop.
    ASSERT_EQ(models.document().blocks().size(), std::size(cases));

    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.item);
        const NotebookBlockKindRow &row = notebookBlockKindRow(c.kind);
        EXPECT_EQ(row.kind, c.kind);
        // Found by kind and not by index, so the check doesn't depend on the order in which the
        // blocks were loaded.
        std::shared_ptr<NotebookBlock> block;
        for (const std::shared_ptr<NotebookBlock> &each : models.document().blocks())
            if (each->blockType() == c.kind)
                block = each;
        ASSERT_TRUE(block);

        // Canvas and grid live for one pass of the loop. Both are children of the frame but sit on
        // the stack, so they must be destroyed before it, which their narrower scope ensures; a
        // destroyed child takes itself off its parent's list.
        QWidget canvas(&frame);
        NotebookBaseItem *item = row.makeItem(&canvas);
        NotebookBlockController *controller = row.makeController(block, models, &canvas);
        EXPECT_EQ(std::string(item->metaObject()->className()), c.item);
        EXPECT_EQ(std::string(controller->metaObject()->className()), c.controller);
        // Configuring joins the three parts made separately: the item must afterwards report this
        // block as its current one and this controller as the one it hosts.
        row.configureItem(item, block.get(), controller);
        EXPECT_EQ(item->currentBlock(), block.get());
        // The hosted controller is reached through two different item types. Whatever isn't a text
        // item has to be a NotebookHostingItem, because the other branch uses the result of its
        // cast directly.
        if (auto *text = qobject_cast<NotebookTextItem *>(item))
            EXPECT_EQ(text->hostedController(), controller);
        else
            EXPECT_EQ(qobject_cast<NotebookHostingItem *>(item)->hostedController(), controller);

        QWidget grid(&frame);
        DashboardBaseItem *card = row.makeCard(app.notifications, &grid);
        EXPECT_EQ(std::string(card->metaObject()->className()), c.card);
        row.configureCard(card, block, models.blockModels(), false);
        EXPECT_EQ(card->currentBlock(), block.get());
        // The callback is tested for being set, not called: the text card must leave it empty, the
        // other three must fill it.
        EXPECT_EQ(bool(card->onRun), c.runs);
        // The session is released while the controller, its block and the models still exist.
        // Deleting the controller by hand before the canvas goes is fine under Qt ownership, since
        // a child deleted early is no longer deleted by its parent.
        controller->releaseSession();
        delete controller;
    }
}

// Every fact of a kind that the notebook, the dashboard, the drag and the insert bar show comes
// from the kind's one row.
TEST(NotebookBlockKindRows, HeightsSymbolsTitleAndLabelComeFromTheRow)
{
    // The insert symbol and the drag symbol are separate facts: chart and text use a filled
    // variant while dragged, whereas single value and query use the same symbol in both places.
    const struct {
        NotebookBlockKind kind;
        double minimumHeight;
        const char *title;
        const char *addSymbol;
        const char *dragSymbol;
        bool runs;
        bool configPopover;
    } cases[] = {
        {NotebookBlockKind::chart, 280, "Chart", "chart.bar", "chart.bar.fill", true, false},
        {NotebookBlockKind::text, 80, "Text", "doc.text", "doc.text.fill", false, false},
        {NotebookBlockKind::singleValue, 120, "Single Value", "numbers.rectangle", "numbers.rectangle", true, true},
        {NotebookBlockKind::query, 200, "Query", "terminal", "terminal", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const NotebookBlockKindRow &row = notebookBlockKindRow(c.kind);
        // The row and the facts come from two lookups, so the kind is checked on each; a table out
        // of step with the enum would show up there.
        const NotebookBlockKindFacts &facts = notebookBlockKindFacts(c.kind);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(facts.kind, c.kind);
        // Only this line ties the height to a number. The two grid layouts are then compared with
        // the fact itself, so a failure there means that a grid has departed from the shared
        // value.
        EXPECT_EQ(facts.minimumContentHeight, c.minimumHeight);
        EXPECT_EQ(NotebookGridLayout::minimumBlockHeight(c.kind), facts.minimumContentHeight);
        EXPECT_EQ(DashboardGridLayout::minimumContentHeight(c.kind), facts.minimumContentHeight);
        EXPECT_EQ(facts.titleText(), QString::fromLatin1(c.title));
        EXPECT_EQ(BlockDragController::fallbackTitle(c.kind), facts.titleText());
        // The untitled form puts a word before the kind's title, as in "Untitled Single Value".
        EXPECT_EQ(BlockDragController::untitledTitle(c.kind), QStringLiteral("Untitled ") + QString::fromLatin1(c.title));
        EXPECT_EQ(NotebookActionBarView::label(c.kind), facts.titleText());
        EXPECT_EQ(BlockDragController::symbolFor(c.kind), QString::fromLatin1(c.dragSymbol));
        EXPECT_EQ(NotebookActionBarView::symbolName(c.kind), QString::fromLatin1(c.addSymbol));
        EXPECT_EQ(facts.runs, c.runs);
        // The factory may be null, and that is how a kind without a configuration popover is
        // recognised; here only single value has one.
        EXPECT_EQ(row.makeConfigPopover != nullptr, c.configPopover);
    }
}

// A card's popover opens right of its control, left of it at the screen's right edge, and stays
// within the screen's height.
TEST(PopoverPlacement, BesideTheAnchorWithinTheScreen)
{
    // A QRect's right() and bottom() are one less than left plus width and top plus height, so
    // this screen ends at 999 and 799. That is why the case near the bottom expects 799 - 400 =
    // 399 and not 400.
    const QRect screen(0, 0, 1000, 800);
    const struct {
        const char *what;
        QRect anchor;
        QPoint origin;
    } cases[] = {
        {"room on the right", QRect(100, 200, 20, 20), QPoint(124, 194)},
        {"at the right edge", QRect(900, 200, 20, 20), QPoint(900 - 300 - 4, 194)},
        {"near the bottom", QRect(100, 700, 20, 20), QPoint(124, 799 - 400)},
        {"above the top", QRect(100, 2, 20, 20), QPoint(124, 0)},
    };
    // Traced for a 300 by 400 popover: the first anchor ends at 120, and a gap of 4 gives x 124,
    // while y is 200 - 6 = 194. At x 900 the right side would reach 1224, so it flips to 900 - 300
    // - 4 = 596. An anchor at y 2 would give -4 and is held at 0.
    for (const auto &c : cases)
        EXPECT_EQ(PopoverPlacement::beside(c.anchor, QSize(300, 400), screen, 6), c.origin) << c.what;
}

} // namespace
