/*
 * Drives a single-value block from the choice of a source to the figure on screen, by way of its
 * controller, its view model and its configuration popover. The fixture stores a query block at
 * index 0; a test adds its single-value blocks behind it and then calls open(), which opens the
 * notebook and runs the query they can point at. Changes are made on the view model, and the block
 * or popover built on it follows. The popover rebuilds itself later in the event loop, so its
 * checks mostly wait for a visible sign of the change before reading the rest.
 */
#include "ui/notebook/singlevalue/SingleValueBlockController.h"

#include "ui/notebook/query/QueryBlockTestSupport.h"

#include "model/notebook/SingleValueBlockConfig.h"
#include "platform/NotificationCenter.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/RenderFolder.h"
#include "support/WaitUntil.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SourceDropdownButton.h"
#include "ui/kit/StyledDropdown.h"
#include "ui/notebook/blocks/BlockActionButton.h"
#include "ui/notebook/singlevalue/SingleValueConfigController.h"
#include "ui/notebook/singlevalue/SingleValueConfigPopoverController.h"
#include "ui/notebook/singlevalue/SingleValueDisplayView.h"
#include "model/Connection.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// A query block whose output has a column of each kind, and single-value blocks to point at it.
class SingleValueBlockTest : public ::testing::Test {
protected:
    // Stores the query block but leaves the notebook closed, so that a test can still add blocks.
    // The totals 10 and 32 make the sum 42 that the tests look for, and the four column types
    // stand for number, text, point in time and duration, which differ in the aggregations they
    // allow.
    void SetUp() override
    {
        warehouse = notebook.addConnection("warehouse", DatabaseType::postgres);
        QueryResult output({QueryColumnInfo{"total", "numeric", std::nullopt, 0}, QueryColumnInfo{"label", "text", std::nullopt, 1},
                            QueryColumnInfo{"placed", "timestamp", std::nullopt, 2},
                            QueryColumnInfo{"waited", "interval", std::nullopt, 3}});
        for (const double total : {10.0, 32.0})
            output.appendRow({{"total", QueryRowInfo(DatabaseValue::makeDouble(total), "numeric")},
                              {"label", QueryRowInfo(DatabaseValue::makeString("a"), "text")},
                              {"placed", QueryRowInfo(DatabaseValue::makeString("2026-01-01 10:00:00"), "timestamp")},
                              {"waited", QueryRowInfo(DatabaseValue::makeString("00:05:00"), "interval")}});
        notebook.control("warehouse")->rawResults = {output};
        notebook.storeQueryBlock(ScriptedNotebook::configOn(*warehouse, "SELECT * FROM orders", "orders"));
    }
    // Opens the notebook with a run query block and the single-value blocks stored so far.
    void open()
    {
        notebook.open();
        query = notebook.controller->blockModels().queryViewModel(notebook.at(0));
        // The run is awaited because the single-value tests take their columns and figures from
        // its result. The fatal check below needs a function returning void, and on failure it
        // ends just this helper.
        awaitTask(query->refresh());
        ASSERT_TRUE(query->queryResult());
    }
    // Index 0 is the query block, so single-value blocks start at 1. The caller owns the
    // controller, which must go before the fixture's notebook whose block and models it was given.
    std::unique_ptr<SingleValueBlockController> controllerFor(qsizetype index)
    {
        auto block = std::make_unique<SingleValueBlockController>(notebook.at(index), &notebook.controller->blockModels(),
                                                                  notebook.app.environment);
        block->resize(240, 128);
        block->show();
        return block;
    }
    // Takes the view model and not an index, so that a test can change the model while the popover
    // is open. The connections are handed over once, at construction, so the notebook must be open
    // by then.
    std::unique_ptr<SingleValueConfigPopoverController> popoverFor(SingleValueBlockViewModel *model)
    {
        auto popover = std::make_unique<SingleValueConfigPopoverController>(model, notebook.controller->document().connections(),
                                                                            &notebook.controller->blockModels());
        popover->show();
        return popover;
    }

    ScriptedNotebook notebook;
    std::shared_ptr<Connection> warehouse;
    // Null until open() sets it, and not owned here: it is the view model that blockModels() hands
    // out for the block at index 0.
    QueryBlockViewModel *query = nullptr;
};

TEST_F(SingleValueBlockTest, TheBodyFillsTheBlockAndShowsTheFigureOnceAConfigurationAppears)
{
    notebook.storeBlock(NotebookBlockKind::singleValue);
    open();
    auto block = controllerFor(1);
    auto again = controllerFor(1);
    EXPECT_EQ(block->viewModel(), again->viewModel()) << "one view model a block";
    // The two checks go from the outside in: the container fills the block, and the configuration
    // controller fills the container. Each geometry is in its parent's coordinates, hence the
    // comparison with the parent's rect().
    EXPECT_EQ(block->blockContainer()->geometry(), block->rect());
    EXPECT_EQ(block->configController()->geometry(), block->blockContainer()->rect());
    EXPECT_EQ(block->configController()->displayView(), nullptr) << "nothing to show without a configuration";

    block->viewModel()->selectQuerySource(notebook.at(0)->id(), "orders");
    // No aggregation is chosen here, yet the figure expected is 42 = 10 + 32: picking a numeric
    // column is enough to get a sum.
    block->viewModel()->selectColumn("total");
    ASSERT_NE(block->configController()->displayView(), nullptr);
    SingleValueDisplayView *display = block->configController()->displayView();
    EXPECT_TRUE(waitUntil([&] { return display->valueLabel()->isVisible() && display->valueLabel()->text() == "42"; }))
        << display->valueLabel()->text().toStdString();
    EXPECT_FALSE(display->labelField()->isReadOnly()) << "the caption is editable";
    // Clearing the source takes the configuration away but not the display view, so a pointer to
    // it taken earlier stays good.
    block->viewModel()->clearSource();
    EXPECT_EQ(block->configController()->displayView(), display) << "added once, kept";
}

TEST_F(SingleValueBlockTest, LettingGoOfTheSessionClosesItAndKeepsTheFigure)
{
    SingleValueBlockConfig config;
    config.connectionKeychainId = warehouse->keychainId();
    config.connectionName = "warehouse";
    config.databaseType = "postgres";
    config.tableName = "orders";
    config.column = QStringLiteral("total");
    config.aggregation = AggregationFunction::sum;
    auto stored = notebook.storeBlock(NotebookBlockKind::singleValue);
    stored->setSingleValueConfig(config);
    // The configuration was set after storeBlock(), so the block has to be saved again, and before
    // open(), for the opened notebook to find it.
    NotebookStore(*notebook.app.store).save(*stored);
    open();
    auto block = controllerFor(1);
    ASSERT_NE(block->configController()->displayView(), nullptr) << "configured: the figure shows at once";
    // Loading the figure is what opens the session. The check after it matters, since a release
    // without a session held would prove nothing.
    awaitTask(block->viewModel()->reload());
    ASSERT_TRUE(block->viewModel()->holdsSession());
    const std::optional<SingleValueBlockConfig> before = block->viewModel()->config();
    // The query block ran in open() and holds a session as well. Both must let go, or the count
    // below would not reach zero.
    query->releaseSession();
    block->releaseSession();
    EXPECT_FALSE(block->viewModel()->holdsSession());
    // The view model gives up its session at once, but closing it may take further turns of the
    // event loop, so the count is waited for.
    EXPECT_TRUE(waitUntil([&] { return notebook.controller->blockModels().openSessionCount() == 0; }));
    EXPECT_EQ(block->viewModel()->config(), before);
}

// Shows which types narrow the choice. Dates and timestamps lose sum and average, text and boolean
// lose min and max as well. Everything else in the table keeps the full list: numbers, intervals,
// a type with no rule of its own such as "point", and no type at all.
TEST(SingleValuePopoverAggregations, TheColumnsTypeDecidesWhatIsOffered)
{
    using A = AggregationFunction;
    // The order counts too, because QList compares element by element, and it is the order in
    // which the popover's menu lists the titles.
    const QList<A> all{A::sum, A::average, A::count, A::countDistinct, A::min, A::max, A::none};
    const struct {
        std::optional<QString> type;
        QList<A> offered;
    } cases[] = {
        {std::nullopt, all},
        {"numeric", all},
        {"bigint", all},
        {"interval", all},
        {"point", all},
        {"timestamp with time zone", {A::count, A::countDistinct, A::min, A::max, A::none}},
        {"date", {A::count, A::countDistinct, A::min, A::max, A::none}},
        {"text", {A::count, A::countDistinct, A::none}},
        {"boolean", {A::count, A::countDistinct, A::none}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SingleValueConfigPopoverController::offeredAggregations(c.type), c.offered) << c.type.value_or("none").toStdString();
}

TEST_F(SingleValueBlockTest, APopoverWithoutConfigurationOffersTheFirstChoices)
{
    notebook.storeBlock(NotebookBlockKind::singleValue);
    open();
    SingleValueBlockViewModel *model = notebook.controller->blockModels().singleValueViewModel(notebook.at(1));
    auto popover = popoverFor(model);
    EXPECT_EQ(popover->width(), SingleValueConfigPopoverController::popoverWidth);
    EXPECT_EQ(popover->headers(), (QStringList{"Data Source", "Table", "Column", "Aggregation"}));
    EXPECT_EQ(popover->sourceButton()->title(), "Select data source");
    EXPECT_EQ(popover->sourceButton()->iconName(), std::nullopt);
    // With no configuration there is nothing to reset, so the button does not exist at all, as
    // opposed to being disabled.
    EXPECT_EQ(popover->resetButton(), nullptr);
    EXPECT_TRUE(popover->dropdown("Column")->items().isEmpty());
    // With no column there is no type to narrow the list, so all seven aggregations are offered
    // although no column can be picked yet.
    EXPECT_EQ(popover->dropdown("Aggregation")->items().size(), 7);
    EXPECT_EQ(popover->dropdown("Aggregation")->selectedTitle(), std::nullopt);
}

// The button and the dropdowns are asked for again at each check and not kept in variables,
// because a rebuild can add or remove them: resetButton() goes from null to a widget once a source
// is chosen, and back to null after the reset.
TEST_F(SingleValueBlockTest, APopoverOnAQueryOutputFollowsTheChoicesAndRebuildsOnceATurn)
{
    notebook.storeBlock(NotebookBlockKind::singleValue);
    open();
    SingleValueBlockViewModel *model = notebook.controller->blockModels().singleValueViewModel(notebook.at(1));
    auto popover = popoverFor(model);
    model->selectQuerySource(notebook.at(0)->id(), "orders");
    ASSERT_TRUE(waitUntil([&] { return popover->resetButton() != nullptr; }));
    EXPECT_EQ(popover->sourceButton()->title(), "orders");
    EXPECT_EQ(popover->sourceButton()->iconName(), "doc.text") << "a query output, never a database icon";
    EXPECT_EQ(popover->dropdown("Column")->items(), (QStringList{"total", "label", "placed", "waited"}));

    const struct {
        const char *column;
        QStringList offered;
    } columns[] = {
        {"waited", {"Sum", "Average", "Count", "Count distinct", "Min", "Max", "No aggregation"}},
        {"placed", {"Count", "Count distinct", "Min", "Max", "No aggregation"}},
        {"label", {"Count", "Count distinct", "No aggregation"}},
    };
    // Waiting for the column's title shows that the rebuild has happened, so the aggregations read
    // next belong to that column. "label" comes last and stays selected, which gives the step
    // after the loop a text column that does not offer "Sum".
    for (const auto &c : columns) {
        model->selectColumn(c.column);
        ASSERT_TRUE(waitUntil([&] { return popover->dropdown("Column")->selectedTitle() == c.column; }));
        EXPECT_EQ(popover->dropdown("Aggregation")->items(), c.offered) << c.column;
    }
    // A stored aggregation the column does not offer still shows.
    model->setAggregation(AggregationFunction::sum);
    ASSERT_TRUE(waitUntil([&] { return popover->dropdown("Aggregation")->selectedTitle() == "Sum"; }));

    // Several changes in one turn: one rebuild.
    const int before = popover->rebuildCount();
    // The wait for "Sum" let the earlier rebuild finish, so the count was taken at rest. These
    // three calls run without a return to the event loop, so they can share one rebuild.
    model->selectColumn("total");
    model->setAggregation(AggregationFunction::max);
    model->setLabel("Biggest order");
    QApplication::processEvents();
    // A second pass would also run a rebuild queued during the first, so one too many would show
    // in the count.
    QApplication::processEvents();
    EXPECT_EQ(popover->rebuildCount(), before + 1);
    EXPECT_EQ(popover->dropdown("Aggregation")->selectedTitle(), "Max");

    // Choosing an aggregation from the menu stores it.
    QMenu *menu = popover->dropdown("Aggregation")->makeMenu();
    // Triggering the action does what a click would, without showing the menu. "Average" is on
    // offer because the column is now the numeric "total".
    for (QAction *action : menu->actions())
        if (action->text() == "Average")
            action->trigger();
    // makeMenu() leaves the menu to its caller, so it is deleted here.
    delete menu;
    // Read from the notebook's block and not from the view model, which shows that the choice went
    // all the way through.
    EXPECT_EQ(notebook.at(1)->singleValueConfig()->aggregation, AggregationFunction::average);

    // Reset: the configuration goes and so does the button.
    popover->resetButton()->click();
    ASSERT_TRUE(waitUntil([&] { return popover->resetButton() == nullptr; }));
    EXPECT_EQ(popover->sourceButton()->title(), "Select data source");
    EXPECT_FALSE(notebook.at(1)->singleValueConfig());
}

TEST_F(SingleValueBlockTest, AnUnknownStoredKindShowsTheConnectionWithoutIcon)
{
    SingleValueBlockConfig config;
    config.connectionKeychainId = warehouse->keychainId();
    config.connectionName = "warehouse";
    // Differs from the known kind by its capital letter alone: kinds are matched with case, so
    // this one counts as unknown. The title does not depend on the kind, as it comes from the
    // connection.
    config.databaseType = "Postgres";
    config.tableName = "orders";
    auto stored = notebook.storeBlock(NotebookBlockKind::singleValue);
    stored->setSingleValueConfig(config);
    NotebookStore(*notebook.app.store).save(*stored);
    // The second block differs from the first in this one field, so the icon can depend on nothing
    // else. Behind the query block they sit at index 1 and index 2.
    config.databaseType = "postgres";
    auto known = notebook.storeBlock(NotebookBlockKind::singleValue);
    known->setSingleValueConfig(config);
    NotebookStore(*notebook.app.store).save(*known);
    open();
    auto unknown = popoverFor(notebook.controller->blockModels().singleValueViewModel(notebook.at(1)));
    EXPECT_EQ(unknown->sourceButton()->title(), "warehouse");
    EXPECT_EQ(unknown->sourceButton()->iconName(), std::nullopt);
    auto postgres = popoverFor(notebook.controller->blockModels().singleValueViewModel(notebook.at(2)));
    EXPECT_EQ(postgres->sourceButton()->iconName(), "postgres");
    EXPECT_NE(postgres->resetButton(), nullptr);
}

TEST_F(SingleValueBlockTest, ThePopoverAndTheTileInLightAndDark)
{
    notebook.storeBlock(NotebookBlockKind::singleValue);
    open();
    SingleValueBlockViewModel *model = notebook.controller->blockModels().singleValueViewModel(notebook.at(1));
    model->selectQuerySource(notebook.at(0)->id(), "orders");
    model->selectColumn("total");
    // The figure is there before the first picture is set up, so both passes draw the same
    // finished value and no spinner.
    ASSERT_TRUE(waitUntil([&] { return model->singleValueResult() == 42.0; }));
    const QString folder = renderFolder();
    for (const bool dark : {false, true}) {
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QWidget page;
        page.setAutoFillBackground(true);
        auto *row = new QHBoxLayout(&page);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(16);
        auto *tile = new SingleValueBlockController(notebook.at(1), &notebook.controller->blockModels(), notebook.app.environment);
        tile->setFixedSize(240, 128);
        // Aligned to the top so that the tile and the popover keep their own heights. The layout
        // makes both children of the page, which deletes them at the end of the pass; the view
        // model belongs to the notebook and serves the next one.
        row->addWidget(tile, 0, Qt::AlignTop);
        auto *popover = new SingleValueConfigPopoverController(model, notebook.controller->document().connections(),
                                                               &notebook.controller->blockModels());
        row->addWidget(popover, 0, Qt::AlignTop);
        page.show();
        // displayView() can be used without a null check here, as the source chosen before the
        // loop has already given the block a configuration.
        ASSERT_TRUE(waitUntil([&] { return tile->configController()->displayView()->valueLabel()->isVisible(); }));
        QApplication::processEvents();
        const QImage image = page.grab().toImage();
        EXPECT_GT(renderedColourCount(image), 20) << dark;
        // The pixel lies in the 16-pixel margin, so it shows the page's background and not the
        // tile.
        EXPECT_EQ(qGray(image.pixel(4, 4)) < 110, dark);
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/single-value-popover-dark.png")
                                              : QStringLiteral("/single-value-popover-light.png"))));
    }
}

} // namespace
