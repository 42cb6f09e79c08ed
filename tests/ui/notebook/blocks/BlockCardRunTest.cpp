/*
 * Presses Run on real block cards over a fake driver and checks what reaches that driver. The
 * fixture stores one block with a cached result, scripts a different live answer, opens the
 * notebook on a canvas and polls the block's view model until the run leaves a result or an error.
 * Two parameterised tests count connects for query, chart and single value blocks; a separate test
 * checks which query text runs. The block and the driver's answer have to be set up before the
 * canvas opens, since opening an editable notebook already connects.
 */
#include "ui/notebook/blocks/NotebookBlocksController.h"

#include "ui/notebook/query/QueryBlockTestSupport.h"

#include "model/notebook/CachedBlockResults.h"
#include "model/notebook/CachedQueryData.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "services/notebook/SingleValueBlockViewModel.h"
#include "support/QStringPrinting.h"
#include "support/ShowActive.h"
#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"
#include "ui/editor/CodeEditorViewController.h"
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"
#include "ui/notebook/blocks/NotebookBaseItem.h"
#include "ui/notebook/query/QueryBlockController.h"
#include "model/Connection.h"

#include <gtest/gtest.h>

// A block card's Run takes the path every Run of the block takes: the text in the editor runs,
// and a block without a session yet connects first.
namespace {

// Builds a result with a single row. Each cell also makes a column, typed "text" whatever its
// value, and the column's position is the list's size before the append: 0 for the first, 1 for
// the second.
QueryResult oneRow(const QList<std::pair<QString, DatabaseValue>> &cells)
{
    QList<QueryColumnInfo> columns;
    QueryRowCells row;
    for (const auto &[name, value] : cells) {
        columns.append(QueryColumnInfo{name, "text", std::nullopt, columns.size()});
        row.insert(name, QueryRowInfo(value, "text"));
    }
    QueryResult result(columns);
    result.appendRow(row);
    // Kept equal to the number of rows appended; change both together.
    result.totalCount = 1;
    return result;
}

// The names here are the ones the chart and single value configs below refer to, so a change has
// to be made in both places.
DatabaseSchemaResult ordersSchema()
{
    DatabaseSchemaResult schema;
    schema.tableName = QStringLiteral("orders");
    for (const auto &[name, type] : {std::pair{"month", "text"}, std::pair{"amount", "numeric"}}) {
        DatabaseSchemaInfo info;
        info.columnName = QString::fromLatin1(name);
        info.dataType = QString::fromLatin1(type);
        schema.columns.append(info);
    }
    schema.totalCount = schema.columns.size();
    return schema;
}

// A notebook of one block of the kind over a scripted PostgreSQL connection, on the blocks controller.
class BlockCardRun : public ::testing::TestWithParam<NotebookBlockKind> {
protected:
    void SetUp() override
    {
        // The connection is added before its driver control is looked up by the same name. The
        // control then scripts the answers and counts the calls.
        connection = notebook.addConnection("warehouse", DatabaseType::postgres);
        control = notebook.control("warehouse");
        control->tableSchema = ordersSchema();
    }
    // A block of the kind reading orders, its run answered with one row, a cached result beside.
    std::shared_ptr<NotebookBlock> storeBlock(NotebookBlockKind kind)
    {
        // Every branch caches a figure that differs from the scripted answer, so that outcome can
        // tell a live run from the cache: "Old" against "Jan", 1 against 42, column old against
        // column n.
        switch (kind) {
        case NotebookBlockKind::chart: {
            ChartBlockConfig config;
            config.connectionKeychainId = connection->keychainId();
            config.connectionName = connection->name();
            config.databaseType = rawValue(DatabaseType::postgres);
            config.tableName = QStringLiteral("orders");
            config.fields = {{"xAxis", {"month"}}, {"yAxis", {"amount"}}};
            auto block = notebook.storeBlock(kind);
            block->setChartConfig(config);
            block->setCachedChartData(CachedChartData{{{"Old", 1, QString()}}, std::nullopt});
            // Config and cache are set on the block after it was created, so it is saved with both
            // before the notebook is opened.
            NotebookStore(*notebook.app.store).save(*block);
            // The answer carries the y value as amount_sum, though the config names the field
            // amount; the x column keeps its own name, and its "Jan" is what outcome looks for.
            control->rawResults = {oneRow({{"month", DatabaseValue::makeString("Jan")}, {"amount_sum", DatabaseValue::makeDouble(3)}})};
            return block;
        }
        case NotebookBlockKind::singleValue: {
            SingleValueBlockConfig config;
            config.connectionKeychainId = connection->keychainId();
            config.connectionName = connection->name();
            config.databaseType = rawValue(DatabaseType::postgres);
            config.tableName = QStringLiteral("orders");
            config.column = QStringLiteral("amount");
            config.aggregation = AggregationFunction::sum;
            auto block = notebook.storeBlock(kind);
            block->setSingleValueConfig(config);
            block->setCachedSingleValue(CachedSingleValue{1});
            NotebookStore(*notebook.app.store).save(*block);
            control->rawResults = {oneRow({{"metric_value", DatabaseValue::makeDouble(42)}})};
            return block;
        }
        // Leaves the switch for the query setup below. A text block would get that setup too, but
        // the suite passes only query, chart and single value.
        case NotebookBlockKind::query:
        case NotebookBlockKind::text: break;
        }
        control->rawResults = {oneRow({{"n", DatabaseValue::makeDouble(7)}})};
        auto block = notebook.storeQueryBlock(ScriptedNotebook::configOn(*connection, "select 1", "out"));
        block->setCachedQueryData(CachedQueryData::fromQueryResult(oneRow({{"old", DatabaseValue::makeDouble(1)}})));
        NotebookStore(*notebook.app.store).save(*block);
        return block;
    }
    void openCanvas(bool published = false)
    {
        notebook.open();
        // Set after open, which provides the controller, and before the canvas is built, so that
        // the cards start out in the chosen mode.
        notebook.controller->tabState().setViewingPublished(published);
        frame.resize(1000, 800);
        canvas = new NotebookBlocksController(notebook.controller.get(), nullptr, notebook.app.notifications, &frame);
        canvas->setGeometry(frame.rect());
        showActive(&frame);
        // Cards appear only once events have run, so the canvas is polled for the first one. A
        // failed assertion leaves this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return canvas->item(0) != nullptr; }));
    }
    void pressCardRun()
    {
        NotebookBaseItem *card = canvas->item(0);
        ASSERT_NE(card, nullptr);
        // Clicks the button on the card itself, so the whole way from the action bar to the driver
        // is covered.
        SyntheticInput::mouseClick(card->actionBar()->runButton(), Qt::LeftButton);
    }
    // What the block's run left: its live figure, or its error.
    QString outcome(NotebookBlockKind kind)
    {
        // Errors are looked at before results, the connection's first. An empty string means that
        // nothing conclusive is there yet, which lets a test poll for any outcome and then print
        // the error text instead of a bare timeout.
        const std::shared_ptr<NotebookBlock> block = notebook.at(0);
        switch (kind) {
        case NotebookBlockKind::chart: {
            const ChartBlockViewModel *model = notebook.controller->blockModels().chartViewModel(block);
            if (model->connectionError())
                return *model->connectionError();
            if (model->chartError())
                return *model->chartError();
            // One point named "Jan" can come only from the scripted answer; the cached chart also
            // has one point, but it is named "Old".
            return model->chartData().size() == 1 && model->chartData().first().x == "Jan" ? QStringLiteral("drawn") : QString();
        }
        case NotebookBlockKind::singleValue: {
            const SingleValueBlockViewModel *model = notebook.controller->blockModels().singleValueViewModel(block);
            if (model->connectionError())
                return *model->connectionError();
            if (model->singleValueError())
                return *model->singleValueError();
            // The cached figure is 1, so 42 proves that the value was read.
            return model->singleValueResult() == 42.0 ? QStringLiteral("drawn") : QString();
        }
        case NotebookBlockKind::query:
        case NotebookBlockKind::text: break;
        }
        const QueryBlockViewModel *model = notebook.controller->blockModels().queryViewModel(block);
        if (model->connectionError())
            return *model->connectionError();
        if (model->queryError())
            return *model->queryError();
        // The cached result has one row as well, so only the column name n tells the live result
        // apart.
        return model->queryResult() && model->queryResult()->rowCount() == 1 && model->queryResult()->columnNames() == QStringList{"n"}
                   ? QStringLiteral("drawn")
                   : QString();
    }

    // Declared before the frame and therefore destroyed after it: the canvas in the frame holds a
    // pointer to this notebook's controller.
    ScriptedNotebook notebook;
    std::shared_ptr<Connection> connection;
    std::shared_ptr<FakeDriverControl> control;
    QWidget frame;
    NotebookBlocksController *canvas = nullptr;
};

// Opened published, then edited: no block took a session; the card's Run connects first.
TEST_P(BlockCardRun, ACardOfAPublishedNotebookOpenedForEditingConnectsOnRun)
{
    storeBlock(GetParam());
    openCanvas(true);
    // Leaves time for an unwanted connect to show up; without the wait, a count of 0 would prove
    // little.
    SyntheticInput::wait(50);
    EXPECT_EQ(control->count("connect"), 0) << "a published notebook shows its cache";
    notebook.controller->tabState().setViewingPublished(false);
    pressCardRun();
    // Waits for any outcome, so a failing run ends the wait at once and its error appears in the
    // comparison below.
    ASSERT_TRUE(waitUntil([&] { return !outcome(GetParam()).isEmpty(); }, 5000));
    EXPECT_EQ(outcome(GetParam()), "drawn");
    // Exactly one: neither the switch to editing nor the press may open a second connection.
    EXPECT_EQ(control->count("connect"), 1);
}

// The first connect failed; the card's Run tries again before it reads.
TEST_P(BlockCardRun, ACardWhoseFirstConnectFailedConnectsOnRun)
{
    storeBlock(GetParam());
    // Has to be in place before the canvas opens, because the first connect happens without a
    // press.
    control->connectError = DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("server starting up"));
    openCanvas();
    // Waits for the error to reach the view model as well as for the connect to be counted, so the
    // first attempt is over before the driver is repaired.
    ASSERT_TRUE(waitUntil([&] { return control->count("connect") == 1 && !outcome(GetParam()).isEmpty(); }, 5000));
    control->connectError.reset();
    pressCardRun();
    // Polls for "drawn" and not just any outcome, because the old error may still be there right
    // after the press.
    ASSERT_TRUE(waitUntil([&] { return outcome(GetParam()) == "drawn"; }, 5000)) << outcome(GetParam()).toStdString();
    // One failed connect on opening plus one good connect on Run.
    EXPECT_EQ(control->count("connect"), 2);
}

// The empty first argument leaves the test names without a prefix, and the lambda ends them with
// the kind instead of an index. Text blocks are left out, as their cards show no Run button.
INSTANTIATE_TEST_SUITE_P(, BlockCardRun,
                         ::testing::Values(NotebookBlockKind::query, NotebookBlockKind::chart, NotebookBlockKind::singleValue),
                         [](const ::testing::TestParamInfo<NotebookBlockKind> &info) {
                             return info.param == NotebookBlockKind::query   ? std::string("Query")
                                    : info.param == NotebookBlockKind::chart ? std::string("Chart")
                                                                             : std::string("SingleValue");
                         });

// Pressed before the editor's text was saved, the card runs that text.
TEST(BlockCardRunOfAQuery, RunsTheTextJustTyped)
{
    ScriptedNotebook notebook;
    const auto connection = notebook.addConnection("warehouse", DatabaseType::postgres);
    const std::shared_ptr<FakeDriverControl> control = notebook.control("warehouse");
    const auto block = notebook.storeQueryBlock(ScriptedNotebook::configOn(*connection, "select 1", "out"));
    notebook.open();
    QWidget frame;
    frame.resize(1000, 800);
    auto *canvas = new NotebookBlocksController(notebook.controller.get(), nullptr, notebook.app.notifications, &frame);
    canvas->setGeometry(frame.rect());
    showActive(&frame);
    // Counts log entries that contain the text, so "select" matches both queries while "select 2"
    // matches only the typed one.
    const auto reads = [&](const QString &text) { return control->log().filter(QStringLiteral("readOnly ") + text).size(); };
    // Opening the notebook runs the stored query once. Waiting for that read keeps it from being
    // mistaken for the one the press causes.
    ASSERT_TRUE(waitUntil([&] { return reads("select 1") == 1; }, 5000)) << control->log().join('\n').toStdString();
    auto *controller = qobject_cast<QueryBlockController *>(canvas->existingBlockController(block->id()));
    ASSERT_NE(controller, nullptr);
    controller->editor()->setText(QStringLiteral("select 2"));
    // The test reports the change to the delegate itself, and that is what leaves a save pending.
    controller->editor()->delegate->didChangeText(controller->editor(), QStringLiteral("select 2"));
    ASSERT_TRUE(controller->hasPendingSave()) << "the text waits for its save";
    SyntheticInput::mouseClick(canvas->item(0)->actionBar()->runButton(), Qt::LeftButton);
    // Waits for a second read of either text, and the next check tells which one it was. Had the
    // stored text run again, "select 2" would count 0.
    ASSERT_TRUE(waitUntil([&] { return reads("select") == 2; }, 5000));
    EXPECT_EQ(reads("select 2"), 1) << control->log().join('\n').toStdString();
    // The press also has to settle the pending save, not just run the text.
    EXPECT_FALSE(controller->hasPendingSave());
}

} // namespace
