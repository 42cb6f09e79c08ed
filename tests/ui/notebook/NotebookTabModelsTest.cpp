/*
 * Exercises a notebook tab's models without any widgets, over a real store and a fake database
 * driver. Tests first write the notebook and its blocks to the store, then open the models, which
 * load them, and finally act on the models and read the tab state, the document and the block
 * models. What is checked is mostly agreement between these parts: publishing, refreshing and the
 * agent's actions must show up in the tab's own state.
 */
#include "ui/notebook/NotebookTabModels.h"

#include "support/FakeDriver.h"
#include "support/QStringPrinting.h"
#include "support/SignalCounter.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "model/notebook/QueryBlockConfig.h"
#include "services/ConnectionStore.h"
#include "services/notebook/QueryBlockViewModel.h"

#include <gtest/gtest.h>

namespace {

// A notebook tab's models over a real store.
class NotebookTabModelsTest : public testing::Test {
protected:
    void SetUp() override { notebook = NotebookStore(*app.store).createNotebook(); }

    // Gives the blocks positions from 0 to count - 1. It writes to the store only, so it comes
    // before open(), which does the loading.
    void storeBlocks(int count, NotebookBlockKind kind = NotebookBlockKind::text)
    {
        for (int i = 0; i < count; ++i)
            NotebookStore(*app.store).save(NotebookBlock(notebook->id(), kind, i));
    }
    // Opening again replaces the earlier models, so a test can see how a changed record loads. The
    // driver factory is set before the load, so that queries go to the fake driver; all drivers it
    // makes share one control.
    void open()
    {
        models = std::make_unique<NotebookTabModels>(notebook->id(), app.environment);
        models->blockModels().setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(control); });
        models->load();
    }

    // The environment comes first and the models last, so the models are destroyed while the
    // environment and its store still exist.
    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    std::unique_ptr<NotebookTabModels> models;
};

TEST_F(NotebookTabModelsTest, APublishedNotebookOpensOnItsPublishedDashboard)
{
    storeBlocks(3);
    // The same notebook is saved and opened twice, as the starting view follows from the stored
    // record: unpublished opens the notebook view, published the dashboard.
    for (const bool published : {false, true}) {
        SCOPED_TRACE(published);
        notebook->setIsPublished(published);
        NotebookStore(*app.store).save(*notebook);
        open();
        EXPECT_EQ(models->tabState().viewMode(), published ? NotebookViewMode::dashboard : NotebookViewMode::notebook);
        EXPECT_EQ(models->tabState().isViewingPublished(), published);
        EXPECT_EQ(models->blockModels().isViewingPublished(), published) << "the blocks read the tab's view";
    }
}

TEST_F(NotebookTabModelsTest, PublishingShowsThePublishedDashboardAndHidesTheAgent)
{
    storeBlocks(2);
    open();
    // The sidebar is opened first so that publishing has something to hide.
    models->tabState().setRightSidebarVisible(true);
    models->publish();
    EXPECT_TRUE(models->document().isPublished());
    EXPECT_TRUE(models->tabState().isViewingPublished());
    EXPECT_FALSE(models->tabState().isRightSidebarVisible());

    // Without a notebook record nothing is published or shown.
    models = std::make_unique<NotebookTabModels>(QUuid::createUuid(), app.environment);
    models->load();
    // Set on the new models so that a sidebar still visible after publish() shows that it changed
    // nothing.
    models->tabState().setRightSidebarVisible(true);
    models->publish();
    EXPECT_FALSE(models->document().isPublished());
    EXPECT_FALSE(models->tabState().isViewingPublished());
    EXPECT_TRUE(models->tabState().isRightSidebarVisible());
}

TEST_F(NotebookTabModelsTest, TheTabShowsARefreshUntilItsPassEnds)
{
    storeBlocks(1);
    open();
    // Connected before the refresh starts, so it counts both changes: to true at the start and
    // back to false at the end.
    SignalCounter flags(&models->tabState(), &NotebookTabState::isRefreshingChanged);
    models->refreshAll();
    EXPECT_TRUE(models->tabState().isRefreshing());
    // The flag is already set when refreshAll() returns, but the pass ends later, so the test has
    // to wait for it.
    ASSERT_TRUE(waitUntil([&] { return !models->tabState().isRefreshing(); }));
    EXPECT_EQ(flags.count(), 2);
    EXPECT_TRUE(models->document().lastRefreshedAt());
}

// The agent's turns see the tab through its models: the streaming flag is the tab's, a changed
// configuration reaches the block's view model, the dashboard is the tab's view mode; and it all
// goes with the tab.
TEST_F(NotebookTabModelsTest, TheAgentsViewOfTheNotebookIsTheTabsAndGoesWithIt)
{
    Connection connection(DatabaseType::postgres, QStringLiteral("postgresql://ann@127.0.0.1/shop"), "shop",
                          ConnectionColor::pink);
    ConnectionStore(*app.store).save(connection);
    NotebookBlock query(notebook->id(), NotebookBlockKind::query, 0);
    QueryBlockConfig config;
    // The block refers to its connection by this id, which is why the connection is saved to the
    // store before the models are opened.
    config.connectionKeychainId = connection.keychainId();
    config.databaseType = "postgres";
    config.queryText = "SELECT 1";
    query.setQueryConfig(config);
    NotebookStore(*app.store).save(query);
    open();
    const std::shared_ptr<NotebookBlock> block = models->document().blocks().first();
    // The view model is fetched before the configuration changes, so it starts out with "SELECT
    // 1".
    QueryBlockViewModel *model = models->blockModels().queryViewModel(block);

    AgentNotebookData &agent = models->agentData();
    SignalCounter streaming(&agent, &AgentNotebookData::isAgentStreamingChanged);
    agent.setAgentStreaming(true);
    EXPECT_TRUE(models->tabState().isAgentStreaming());
    EXPECT_EQ(streaming.count(), 1);
    EXPECT_EQ(agent.blocks(), models->document().blocks());

    // Held weakly, since a shared pointer kept here would itself keep the object alive and defeat
    // the last check. Each lock() below lasts for its own statement only.
    const std::weak_ptr<AgentNotebookBlocks> agentBlocks = models->agentBlocks();
    config.queryText = "SELECT 2";
    block->setQueryConfig(config);
    agentBlocks.lock()->saveBlock(block);
    // Changing and saving the block doesn't touch the view model by itself; only the explicit
    // reload brings in "SELECT 2".
    EXPECT_EQ(model->config()->queryText, "SELECT 1");
    agentBlocks.lock()->reloadBlockView(block->id());
    EXPECT_EQ(model->config()->queryText, "SELECT 2");
    EXPECT_FALSE(agentBlocks.lock()->isShowingDashboard());
    agentBlocks.lock()->showDashboard();
    EXPECT_EQ(models->tabState().viewMode(), NotebookViewMode::dashboard);

    // Destroys the tab's models, after which the agent reference and the view model pointer taken
    // from them must not be used.
    models.reset();
    EXPECT_TRUE(agentBlocks.expired());
}

} // namespace
