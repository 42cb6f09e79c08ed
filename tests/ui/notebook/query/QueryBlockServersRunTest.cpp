/*
 * Takes a query block through a real database from button press to grid. The engine creates and
 * fills a table directly, a notebook connection is pointed at its URL, and the notebook is opened
 * with the real drivers. The final count again goes through the engine and not the block, so it is
 * independent of what the block reports.
 */
#include "ui/notebook/query/QueryBlockController.h"

#include "ui/notebook/query/QueryBlockTestSupport.h"

#include "model/notebook/CachedQueryData.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/WaitUntil.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/grid/TableListViewController.h"
#include "ui/notebook/query/QueryStateViews.h"
#include "ui/notebook/query/QueryToolbarButtons.h"
#include "ui/notebook/query/QueryToolbarView.h"

#include <QAbstractItemModel>

#include <gtest/gtest.h>

// A query block on each real engine, run from its toolbar: the rows reach the grid and the status
// line, and a statement that writes is refused by the server and changes nothing.
namespace {

using namespace SQLEngines;

// Holds no state: the parameter picks the engine, and everything else lives in the test body.
class QueryBlockServersRunTest : public ::testing::TestWithParam<Engine> { };

TEST_P(QueryBlockServersRunTest, ARunFromTheToolbarShowsTheRowsAndARefusedWriteShowsTheServersError)
{
    std::unique_ptr<EngineUnderTest> engine;
    // In GoogleTest a skip or fatal failure inside a helper leaves only that helper, so the body
    // has to look at the pointer itself.
    startEngine(GetParam(), engine);
    // Without a server the test is skipped, or failed under CI, already.
    if (!engine)
        return;
    const QString items = engine->qualified("items");
    engine->run(QStringLiteral("CREATE TABLE %1 (id INT, label VARCHAR(20))").arg(items));
    engine->run(QStringLiteral("INSERT INTO %1 VALUES (1, 'one'), (2, 'two'), (3, 'three')").arg(items));
    // MariaDB is driven as mysql. The last branch catches whatever remains, so another engine
    // would need a branch of its own here.
    const DatabaseType type = GetParam() == Engine::postgres ? DatabaseType::postgres
        : GetParam() == Engine::mariadb                      ? DatabaseType::mysql
                                                             : DatabaseType::sqlite;
    // Locals are destroyed in reverse order: the block, then the notebook it points into, then the
    // engine they were connected to.
    ScriptedNotebook notebook;
    auto connection = notebook.addConnection("fixture", type, engine->connectionUrl());
    QueryBlockConfig config = ScriptedNotebook::configOn(*connection, "SELECT id, label FROM items WHERE id > 1 ORDER BY id", "items");
    // The block's statement says plain items, unlike the qualified name used for the setup, so the
    // schema is given separately.
    config.schemaName = engine->schema();
    notebook.storeQueryBlock(config);
    // True leaves the scripted driver factory uninstalled.
    notebook.open(true);

    QueryBlockController block(notebook.at(0), &notebook.controller->document(), &notebook.controller->blockModels(),
                               notebook.app.environment);
    block.resize(640, 320);
    block.show();
    block.toggleResultsCollapsed();
    ASSERT_TRUE(block.toolbar()->runButton()->isEnabled());
    block.toolbar()->runButton()->click();
    // Ends on an error too, so a failing server is reported at once and not after the full wait.
    ASSERT_TRUE(waitUntil([&] { return block.viewModel()->queryResult() || block.viewModel()->queryError(); }, 15000));
    ASSERT_FALSE(block.viewModel()->queryError()) << block.viewModel()->queryError()->toStdString();
    ASSERT_TRUE(waitUntil([&] { return block.resultsGrid()->isVisible(); }));
    QAbstractItemModel *grid = block.resultsGrid()->coordinator()->model();
    EXPECT_EQ(grid->rowCount(), 2);
    // Ids 2 and 3 pass the filter; ordered by id, the first row's second column is "two".
    EXPECT_EQ(grid->index(0, 1).data().toString(), "two");
    // The duration after this prefix differs from run to run.
    EXPECT_TRUE(waitUntil([&] { return block.toolbar()->collapseButton()->status().startsWith("2 rows returned in "); }))
        << block.toolbar()->collapseButton()->status().toStdString();
    ASSERT_TRUE(notebook.at(0)->cachedQueryData()) << "the result is cached in the block";

    // A write the server itself refuses: the table keeps its rows and the block shows why.
    block.editor()->setText(QStringLiteral("SELECT 1; DELETE FROM items"));
    // The text begins with SELECT and its write comes second, so the first word does not give it
    // away.
    block.editor()->delegate->didChangeText(block.editor(), QStringLiteral("SELECT 1; DELETE FROM items"));
    block.runQuery();
    ASSERT_TRUE(waitUntil([&] { return block.errorState()->isVisible(); }, 15000));
    EXPECT_FALSE(block.errorState()->message().isEmpty());
    EXPECT_TRUE(block.resultsGrid()->isHidden());
    // All three inserted rows must still be there.
    EXPECT_EQ(engine->run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(items)).front().value(0, 0)->description(), "3");
}

INSTANTIATE_TEST_SUITE_P(, QueryBlockServersRunTest, ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
