/*
 * Drives an AgentNotebookEditor with block requests and dashboard layouts and checks what it does
 * to a notebook held in memory. The editor receives that notebook and a scheduler that queues
 * delayed steps, so a test runs them by hand without waiting. Tests seed blocks directly, call the
 * editor, then read both the blocks and the record of saves, refreshes, reloads and dashboard
 * switches. Blocks are shared pointers, so a pointer kept from seeding shows the editor's later
 * changes.
 */
#include "services/agent/AgentNotebookEditor.h"

#include "model/UuidText.h"
#include "model/notebook/NotebookBlock.h"

#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// A notebook in memory that records what was asked of it.
class NotebookInMemory : public AgentNotebookBlocks {
public:
    // The list is returned by value but its entries point to the same blocks, so a change made
    // through the copy is seen by the test, while adding to the copy is not.
    AgentBlocks blocks() const override { return list; }
    // Appending goes through insertBlock, so both ways of creating a block leave their source in
    // the record.
    void addBlock(NotebookBlockKind kind, const QString &source) override { insertBlock(kind, list.size(), source); }
    void insertBlock(NotebookBlockKind kind, qsizetype position, const QString &source) override
    {
        sources.append(source);
        // Blocks behind the new one keep the position they were built with; the tests rely on the
        // order of the list instead.
        list.insert(position, std::make_shared<NotebookBlock>(notebookId, kind, position));
    }
    void saveBlock(const std::shared_ptr<NotebookBlock> &block) override { saved.append(block->id()); }
    void refreshDashboardBlocks() override { ++refreshes; }
    void saveAll() override { ++saves; }
    bool isShowingDashboard() const override { return dashboard; }
    // Counts every call, even when the dashboard already shows, so a needless second switch would
    // be visible in the count.
    void showDashboard() override
    {
        dashboard = true;
        ++switches;
    }
    void reloadBlockView(const QUuid &blockId) override { reloaded.append(blockId); }

    // Seeds a block without going through insertBlock, so sources holds only what came in through
    // the notebook interface. The returned pointer is the one in the list.
    std::shared_ptr<NotebookBlock> add(NotebookBlockKind kind, const QString &title = {})
    {
        auto block = std::make_shared<NotebookBlock>(notebookId, kind, list.size());
        block->setTitle(title);
        list.append(block);
        return block;
    }

    QUuid notebookId = QUuid::createUuid();
    AgentBlocks list;
    QStringList sources;
    // Ids in the order of the calls, repeats included, so a test can check both which blocks were
    // saved and that nothing else was.
    QList<QUuid> saved;
    QList<QUuid> reloaded;
    int refreshes = 0;
    int saves = 0;
    int switches = 0;
    bool dashboard = false;
};

// A clock the test turns by hand.
struct ManualClock {
    // Steps run in the order they were queued; the pause stored with each one is not used to sort
    // or delay them.
    std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;
    // Keeps each requested pause after its step has run, so the whole timing can be compared at
    // the end.
    QList<std::chrono::milliseconds> pauses;

    AgentNotebookEditor::Scheduler scheduler()
    {
        // Captures the clock's address, so the clock must outlive every editor that holds this
        // scheduler and must not be moved.
        return [this](std::chrono::milliseconds pause, std::function<void()> step) {
            pauses.append(pause);
            pending.emplace_back(pause, std::move(step));
        };
    }
    // Runs at most one step and returns false when none is waiting, which is how a test proves
    // that a sequence has ended.
    bool step()
    {
        if (pending.empty())
            return false;
        // The step leaves the queue before it runs, so anything it schedules itself joins a queue
        // that no longer contains it.
        auto next = std::move(pending.front());
        pending.pop_front();
        next.second();
        return true;
    }
};

class AgentNotebookEditorTest : public ::testing::Test {
protected:
    std::shared_ptr<NotebookInMemory> notebook = std::make_shared<NotebookInMemory>();
    // Must stay declared before the editor: members are built in this order and destroyed in
    // reverse, so the clock exists whenever the editor's scheduler could use it.
    ManualClock clock;
    AgentNotebookEditor editor{notebook, clock.scheduler()};
};

SingleValueBlockConfig valueConfig()
{
    SingleValueBlockConfig config;
    config.tableName = QStringLiteral("orders");
    return config;
}

TEST_F(AgentNotebookEditorTest, ValuesGoAfterTheLastValueAndOthersAtTheEnd)
{
    struct Case {
        QList<NotebookBlockKind> existing;
        qsizetype position;
        bool inlineBeside;
    };
    // The position is one past the last existing value: value, value, chart gives 1 + 1 = 2. With
    // no value present the new block goes to the front, position 0, and is not inline, since there
    // is no value to sit beside.
    const Case cases[] = {
        {{NotebookBlockKind::singleValue, NotebookBlockKind::singleValue, NotebookBlockKind::chart}, 2, true},
        {{NotebookBlockKind::chart, NotebookBlockKind::text}, 0, false},
        {{NotebookBlockKind::text, NotebookBlockKind::singleValue, NotebookBlockKind::chart}, 2, true},
        {{}, 0, false},
    };
    for (const Case &c : cases) {
        // Only the list is emptied between cases; sources keeps growing, which the check after the
        // loop depends on.
        notebook->list.clear();
        for (NotebookBlockKind kind : c.existing)
            notebook->add(kind);
        BlockCreationRequest request;
        request.kind = NotebookBlockKind::singleValue;
        request.title = QStringLiteral("Revenue");
        request.singleValueConfig = valueConfig();
        editor.applyBlockCreation(request);
        // Stops the test before the index below could run past the end of the list.
        ASSERT_EQ(notebook->list.size(), c.existing.size() + 1);
        const auto &made = notebook->list[c.position];
        EXPECT_EQ(made->blockType(), NotebookBlockKind::singleValue);
        EXPECT_EQ(made->title(), "Revenue");
        EXPECT_TRUE(made->isHiddenInDashboard());
        EXPECT_EQ(made->notebookInline(), c.inlineBeside) << c.position;
        EXPECT_EQ(made->singleValueConfig(), valueConfig());
    }
    // Four cases, one creation each; the seeded blocks add no entry.
    EXPECT_EQ(notebook->sources, QStringList(4, QStringLiteral("agent")));
}

TEST_F(AgentNotebookEditorTest, NewBlocksStartHiddenAndChartsFindTheirSourceQuery)
{
    const auto first = notebook->add(NotebookBlockKind::query);
    QueryBlockConfig query;
    query.outputName = QStringLiteral("orders");
    first->setQueryConfig(query);
    // A second query with the same output name: the chart must link to the first of the two.
    notebook->add(NotebookBlockKind::query)->setQueryConfig(query);

    BlockCreationRequest chart;
    chart.kind = NotebookBlockKind::chart;
    chart.title = QStringLiteral("By status");
    chart.config = ChartBlockConfig();
    chart.sourceQueryOutputName = QStringLiteral("orders");
    editor.applyBlockCreation(chart);
    EXPECT_EQ(notebook->list.last()->chartConfig()->sourceQueryBlockId, upperCaseUuidText(first->id()));
    EXPECT_TRUE(notebook->list.last()->isHiddenInDashboard());

    // A name that no query has still produces a chart, only without a source.
    chart.sourceQueryOutputName = QStringLiteral("nothing");
    editor.applyBlockCreation(chart);
    EXPECT_EQ(notebook->list.last()->chartConfig()->sourceQueryBlockId, std::nullopt);

    // No text content is given, yet the text block is titled and hidden like a configured one,
    // with empty content.
    BlockCreationRequest text;
    text.kind = NotebookBlockKind::text;
    text.title = QStringLiteral("Notes");
    editor.applyBlockCreation(text);
    EXPECT_EQ(notebook->list.last()->textContent(), "");
    EXPECT_EQ(notebook->list.last()->title(), "Notes");
    EXPECT_TRUE(notebook->list.last()->isHiddenInDashboard());

    BlockCreationRequest bare;
    bare.kind = NotebookBlockKind::query;
    bare.title = QStringLiteral("Unconfigured");
    editor.applyBlockCreation(bare);
    EXPECT_FALSE(notebook->list.last()->isHiddenInDashboard()) << "without a configuration the block keeps its defaults";
    EXPECT_EQ(notebook->list.last()->title(), "");
    // One refresh for each of the four creations, the unconfigured query included.
    EXPECT_EQ(notebook->refreshes, 4);
}

TEST_F(AgentNotebookEditorTest, UpdatesChangeOnlyABlockOfTheirKind)
{
    const auto notes = notebook->add(NotebookBlockKind::text, "Notes");
    notes->setTextContent(QStringLiteral("keep me"));
    const auto query = notebook->add(NotebookBlockKind::query, "Orders");

    BlockCreationRequest chartAtText;
    chartAtText.kind = NotebookBlockKind::chart;
    chartAtText.title = QStringLiteral("Chart");
    chartAtText.config = ChartBlockConfig();
    // A target id turns the request into an update. Here the kinds differ, chart against text, so
    // the block stays as it was and nothing is saved.
    chartAtText.targetBlockId = notes->id();
    editor.applyBlockCreation(chartAtText);
    EXPECT_EQ(notes->textContent(), "keep me");
    EXPECT_EQ(notes->title(), "Notes");
    EXPECT_TRUE(notebook->saved.isEmpty());

    BlockCreationRequest textUpdate;
    textUpdate.kind = NotebookBlockKind::text;
    textUpdate.title = QStringLiteral("Ignored");
    textUpdate.textContent = QStringLiteral("new");
    textUpdate.targetBlockId = notes->id();
    editor.applyBlockCreation(textUpdate);
    EXPECT_EQ(notes->textContent(), "new");
    EXPECT_EQ(notes->title(), "Notes") << "a text update never retitles";

    QueryBlockConfig config;
    config.queryText = QStringLiteral("SELECT 1");
    BlockCreationRequest queryUpdate;
    queryUpdate.kind = NotebookBlockKind::query;
    queryUpdate.queryBlockConfig = config;
    queryUpdate.targetBlockId = query->id();
    editor.applyBlockCreation(queryUpdate);
    EXPECT_EQ(query->title(), "Orders") << "an empty title keeps the old one";
    EXPECT_EQ(query->queryConfig(), config);
    EXPECT_EQ(notebook->reloaded, QList<QUuid>{query->id()}) << "the query view runs again";

    // An id that matches no block neither creates one nor saves anything, so the list stays at two
    // blocks.
    queryUpdate.targetBlockId = QUuid::createUuid();
    editor.applyBlockCreation(queryUpdate);
    EXPECT_EQ(notebook->saved, (QList<QUuid>{notes->id(), query->id()}));
    EXPECT_EQ(notebook->list.size(), 2);
    EXPECT_EQ(notebook->refreshes, 0) << "updates leave the dashboard list";
}

TEST_F(AgentNotebookEditorTest, ArrangementOrdersClampsAndRevealsOneAfterAnother)
{
    const auto a = notebook->add(NotebookBlockKind::chart);
    const auto b = notebook->add(NotebookBlockKind::chart);
    const auto c = notebook->add(NotebookBlockKind::chart);
    const auto d = notebook->add(NotebookBlockKind::chart);
    const auto e = notebook->add(NotebookBlockKind::chart);
    a->setIsHiddenInDashboard(true);
    c->setIsHiddenInDashboard(true);
    d->setIsHiddenInDashboard(true);
    e->setIsHiddenInDashboard(true);
    // Read before the arrangement, because a layout without a width must leave the block's current
    // one alone.
    const double width = b->blockWidthFraction();
    // Written without braces while the other ids keep them, so both spellings must be understood.
    const QString id = [](const auto &block) { return block->id().toString(QUuid::WithoutBraces); }(a);
    editor.applyDashboardArrangement({{id, 1.5, 40, true, std::nullopt},
                                      {b->id().toString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                                      {"not a uuid", 0.5, 300, false, false},
                                      {c->id().toString(), 0.05, 100, false, false},
                                      {d->id().toString(), std::nullopt, std::nullopt, std::nullopt, true},
                                      {e->id().toString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
                                     true);
    // Places count from 0 over the layouts as given: a 0, b 1, the unreadable id 2, c 3.
    EXPECT_EQ(a->dashboardSortOrder(), 0);
    EXPECT_EQ(b->dashboardSortOrder(), 1);
    EXPECT_EQ(c->dashboardSortOrder(), 3) << "a skipped layout still takes its place number";
    // Widths are held between 0.1 and 1.0, so 1.5 becomes 1.0 and 0.05 becomes 0.1; a height of 40
    // is raised to 80, while 100 passes unchanged.
    EXPECT_EQ(a->blockWidthFraction(), 1.0);
    EXPECT_EQ(c->blockWidthFraction(), 0.1);
    EXPECT_EQ(b->blockWidthFraction(), width);
    EXPECT_EQ(a->blockHeight(), 80);
    EXPECT_EQ(c->blockHeight(), 100);
    EXPECT_TRUE(a->dashboardInline());
    EXPECT_TRUE(d->isHiddenInDashboard()) << "hidden stays hidden";

    // The first revealed block shows at once, the next after 0.3 s, the last 0.2 s later.
    EXPECT_FALSE(a->isHiddenInDashboard());
    EXPECT_TRUE(c->isHiddenInDashboard());
    EXPECT_TRUE(e->isHiddenInDashboard());
    EXPECT_EQ(notebook->switches, 1);
    // The arrangement and the first reveal share one save; each of the two later reveals adds its
    // own, which makes three.
    EXPECT_EQ(notebook->saves, 1);
    ASSERT_TRUE(clock.step());
    EXPECT_FALSE(c->isHiddenInDashboard());
    EXPECT_TRUE(e->isHiddenInDashboard());
    ASSERT_TRUE(clock.step());
    EXPECT_FALSE(e->isHiddenInDashboard());
    EXPECT_FALSE(clock.step());
    EXPECT_EQ(clock.pauses, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(300), std::chrono::milliseconds(200)}));
    EXPECT_EQ(notebook->saves, 3);

    b->setIsHiddenInDashboard(false);
    // Hiding a visible block takes effect within the call and queues no step, unlike the staggered
    // reveals.
    editor.applyDashboardArrangement({{b->id().toString(), std::nullopt, std::nullopt, std::nullopt, true}}, true);
    EXPECT_TRUE(b->isHiddenInDashboard());
    EXPECT_EQ(notebook->switches, 1) << "already on the dashboard";
    EXPECT_FALSE(clock.step());
}

TEST_F(AgentNotebookEditorTest, AClosedNotebookTakesNothing)
{
    auto closed = std::make_shared<NotebookInMemory>();
    AgentNotebookEditor orphan{closed, clock.scheduler()};
    // Drops the test's only reference before either call; both must then return normally and leave
    // nothing queued on the clock.
    closed.reset();
    BlockCreationRequest text;
    text.kind = NotebookBlockKind::text;
    orphan.applyBlockCreation(text);
    orphan.applyDashboardArrangement({{QUuid::createUuid().toString(), 1.0, std::nullopt, std::nullopt, std::nullopt}}, true);
    EXPECT_FALSE(clock.step());
}

} // namespace
