/*
 * These tests drive the table picker of a chart block at three depths: the preview grid's model
 * alone, the controller over a view model that talks to a real PostgreSQL, and the controller over
 * hand-fed state for pictures. In the server tests a choice in the picker goes to the view model,
 * which loads in the background, and the picker then shows what the view model holds. The tests
 * therefore wait on the view model's state first and run the pending events before they read the
 * widgets. The fixture connects the view model before a picker is built on it.
 */
#include "ui/charts/ChartTablePickerController.h"

#include "services/notebook/FakeBlockHost.h"
#include "support/AwaitTask.h"
#include "support/QStringPrinting.h"
#include "support/RenderFolder.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/WaitUntil.h"

#include "drivers/DatabaseDriverFactory.h"
#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

using namespace SQLEngines;

// Builds a result of two columns in which the note cycles with the row number: row 0 holds the
// text "n0", row 1 an explicit NULL value, and row 2 no value at all. Three rows are thus enough
// to meet each kind once.
QueryResult numbered(int rows)
{
    QueryResult result({{QStringLiteral("id"), QStringLiteral("int4"), std::nullopt, 0},
                        {QStringLiteral("note"), QStringLiteral("text"), std::nullopt, 1}});
    for (int row = 0; row < rows; ++row) {
        QueryRowCells cells;
        cells.insert(QStringLiteral("id"), QueryRowInfo(DatabaseValue::makeInt(row), QStringLiteral("int4")));
        if (row % 3 == 1)
            cells.insert(QStringLiteral("note"), QueryRowInfo(DatabaseValue::makeNull(), QStringLiteral("text")));
        else if (row % 3 == 2)
            cells.insert(QStringLiteral("note"), QueryRowInfo(std::nullopt, QStringLiteral("text")));
        else
            cells.insert(QStringLiteral("note"), QueryRowInfo(DatabaseValue::makeString(QStringLiteral("n%1").arg(row)), QStringLiteral("text")));
        result.appendRow(cells);
    }
    result.totalCount = rows;
    return result;
}

TEST(ChartPreviewTableModel, ShowsAtMostAHundredRows)
{
    // The sizes sit on both sides of the limit: 100 rows are shown whole, while 150 are cut to
    // 100. A result without rows still has its two columns.
    for (const auto &[rows, shown] : {std::pair{0, 0}, std::pair{50, 50}, std::pair{100, 100}, std::pair{150, 100}}) {
        ChartPreviewTableModel model;
        model.setResult(numbered(rows));
        EXPECT_EQ(model.rowCount(), shown) << rows;
        EXPECT_EQ(model.columnCount(), 2);
    }
    // A model that was never given a result has no columns either, unlike one holding an empty
    // result.
    ChartPreviewTableModel empty;
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(empty.columnCount(), 0);
}

TEST(ChartPreviewTableModel, AMissingValueIsADimmedNull)
{
    ChartPreviewTableModel model;
    model.setResult(numbered(3));
    // The expected colours are looked up for the appearance of the default palette, so the test
    // holds whether the machine runs light or dark.
    const bool dark = AppearanceService::paletteIsDark(QPalette());
    const struct {
        int row;
        const char *text;
        SystemColor colour;
        const char *spoken;
    } cases[] = {
        {0, "n0", SystemColor::label, "n0"},
        {1, "NULL", SystemColor::tertiaryLabel, "NULL, no value"}, // SQLite's NULL, dimmed as the servers' is
        {2, "NULL", SystemColor::tertiaryLabel, "NULL, no value"},
    };
    for (const auto &c : cases) {
        // Column 1 is the note, and the row picks the kind of cell that numbered() put there.
        const QModelIndex index = model.index(c.row, 1);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QString::fromLatin1(c.text)) << c.row;
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), QString::fromLatin1(c.spoken))
            << c.row << ": a NULL does not sound like the text NULL";
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QColor>(), SystemColors::color(c.colour, dark)) << c.row;
    }
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("note"));
}

// The picker over the view model and a real PostgreSQL.
class ChartTablePickerServerTest : public ::testing::Test {
protected:
    // Leaves each test with a connected view model whose block is configured for the items table.
    // A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        startEngine(Engine::postgres, engine);
        // Everything below dereferences the engine, so the setup stops when none was started.
        if (!engine)
            return;
        engine->run(QStringLiteral("CREATE TABLE %1 (id INT, label TEXT)").arg(engine->qualified("items")));
        // The NULL label comes back in the preview test as the cell text "NULL".
        engine->run(QStringLiteral("INSERT INTO %1 VALUES (1, 'one'), (2, NULL), (3, 'three')").arg(engine->qualified("items")));
        // 120 rows are more than the view model reads for a preview, which makes the cut at 50
        // visible.
        engine->run(QStringLiteral("CREATE TABLE %1 AS SELECT generate_series(1, 120) AS n").arg(engine->qualified("many")));
        connection = host.addConnection(DatabaseType::postgres, "fixture", std::nullopt, engine->connectionUrl());
        // The host is a fake, but its drivers are the real ones for the connection's database
        // type, so queries reach the server.
        host.makeDriver = [](const Connection &on) { return DatabaseDriverFactory::makeDriver(on.databaseType()); };
        ChartBlockConfig config;
        config.connectionKeychainId = connection->keychainId();
        config.connectionName = connection->name();
        config.databaseType = rawValue(connection->databaseType());
        config.schemaName = engine->schema();
        config.tableName = QStringLiteral("items");
        block.setChartConfig(config);
        model = std::make_unique<ChartBlockViewModel>(&block, &host);
        // Connecting is asynchronous. Waiting here means the schema and table lists can be checked
        // as soon as a picker is shown.
        awaitTask(model->connectAndLoad(config));
        ASSERT_EQ(model->connectionError(), std::nullopt);
    }
    // Gives the names in the order the list shows them, so a position in the result is also a row
    // of the list. Callers that don't care about the order sort their copy.
    QStringList listedTables(const ChartTablePickerController &picker) const
    {
        QStringList names;
        QAbstractItemModel *list = picker.tableList()->model();
        for (int row = 0; row < list->rowCount(); ++row)
            names.append(list->index(row, 0).data().toString());
        return names;
    }

    std::unique_ptr<EngineUnderTest> engine;
    FakeBlockHost host;
    std::shared_ptr<Connection> connection;
    NotebookBlock block{QUuid::createUuid(), NotebookBlockKind::chart, 0};
    // The model gets the addresses of the block and the host. Being declared after both, it is
    // destroyed before them; keep that order.
    std::unique_ptr<ChartBlockViewModel> model;
};

TEST_F(ChartTablePickerServerTest, ListsPreviewsAndUsesATable)
{
    ChartTablePickerController picker(model.get());
    picker.show();
    ASSERT_TRUE(picker.schemaPopUp());
    EXPECT_EQ(picker.schemaPopUp()->currentText(), *engine->schema());
    EXPECT_GE(picker.schemaPopUp()->count(), 2) << "the schema under test and public";
    QStringList expected{"items", "many"};
    QStringList listed = listedTables(picker);
    // Sorted so that the check does not depend on the order of the list.
    listed.sort();
    EXPECT_EQ(listed, expected);
    // The block is already configured for items, yet the picker opens with nothing selected: no
    // preview and no table to use.
    EXPECT_FALSE(picker.useTableButton()->isEnabled());
    EXPECT_TRUE(picker.showsEmptyPreview());
    EXPECT_EQ(picker.previewTitle(), QStringLiteral("Select a table to preview data"));

    // The row the person clicks drives the preview.
    const int itemsRow = listedTables(picker).indexOf("items");
    picker.tableList()->setCurrentIndex(picker.tableList()->model()->index(itemsRow, 0));
    // The button follows the selection at once and does not wait for the preview.
    EXPECT_TRUE(picker.useTableButton()->isEnabled());
    // A cleared loading flag alone could also mean that the load has not begun, so the wait asks
    // for a result as well.
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingPreview() && model->previewResult(); }));
    runQueuedEvents();
    EXPECT_FALSE(picker.showsSpinner());
    EXPECT_FALSE(picker.showsEmptyPreview());
    EXPECT_EQ(picker.previewTitle(), QStringLiteral("items — %1 rows").arg(model->previewResult()->totalCount));
    // This pointer is read again after another table is chosen, so the picker has to refill the
    // same model and not replace it.
    ChartPreviewTableModel *grid = picker.previewModel();
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("id"));
    QStringList labels;
    for (int row = 0; row < 3; ++row)
        labels.append(grid->index(row, 1).data().toString());
    // The query order is not relied on. "NULL" comes first because capitals sort before small
    // letters.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"NULL", "one", "three"}));

    // The view model reads 50 rows of a bigger table.
    picker.selectTable(QStringLiteral("many"));
    // The three rows of items may still be there when the wait begins. Asking for another row
    // count keeps the old result from ending it too early.
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingPreview() && model->previewResult()
                                       && model->previewResult()->rowCount() != 3; }));
    runQueuedEvents();
    EXPECT_EQ(grid->rowCount(), 50);
    EXPECT_TRUE(picker.previewTitle().startsWith(QStringLiteral("many — ")));

    // A failed read says why.
    picker.selectTable(QStringLiteral("gone"));
    // A failed load drops the previous result too, so the rows of many do not linger under the
    // name of another table.
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadingPreview() && !model->previewResult(); }));
    runQueuedEvents();
    EXPECT_TRUE(picker.showsEmptyPreview());
    ASSERT_TRUE(model->connectionError());
    EXPECT_EQ(picker.emptyPreviewText(), *model->connectionError());
    EXPECT_TRUE(picker.emptyPreviewText().contains(QStringLiteral("gone")));

    picker.selectTable(QStringLiteral("many"));
    // Set by hand so that the false read after the click shows that the button cleared it.
    model->setIsShowingTablePicker(true);
    // There is no wait for the preview here: using a table needs the selection only.
    picker.useTableButton()->click();
    EXPECT_EQ(model->config()->tableName, QStringLiteral("many"));
    EXPECT_EQ(model->config()->schemaName, engine->schema());
    EXPECT_FALSE(model->isShowingTablePicker());
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(ChartTablePickerServerTest, AnotherSchemaListsItsTables)
{
    engine->run(QStringLiteral("CREATE TABLE public.chart_picker_probe (id INT)"));
    ChartTablePickerController picker(model.get());
    picker.show();
    const int publicIndex = picker.schemaPopUp()->findText(QStringLiteral("public"));
    ASSERT_GE(publicIndex, 0);
    picker.schemaPopUp()->setCurrentIndex(publicIndex);
    // QComboBox sends activated() only for a choice made by the person, not for setCurrentIndex(),
    // so the test emits it.
    emit picker.schemaPopUp()->activated(publicIndex);
    // Both are awaited because the schema can be set before its tables are listed.
    ASSERT_TRUE(waitUntil([&] { return model->selectedPickerSchema() == QStringLiteral("public")
                                       && listedTables(picker).contains("chart_picker_probe"); }));
    // The new schema's tables replace the earlier list; they are not added to it.
    EXPECT_FALSE(listedTables(picker).contains("items"));
    engine->run(QStringLiteral("DROP TABLE public.chart_picker_probe"));
    picker.cancelButton()->click();
    EXPECT_FALSE(picker.isVisible());
}

TEST(ChartTablePicker, RendersInBothAppearances)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    FakeBlockHost host;
    NotebookBlock block{QUuid::createUuid(), NotebookBlockKind::chart, 0};
    ChartBlockViewModel model(&block, &host);
    // No server takes part: schemas, tables and later the preview are put straight into the view
    // model.
    model.setAvailableSchemas({{"public"}, {"sales"}});
    model.setSelectedPickerSchema(QStringLiteral("public"));
    model.setAvailableCollections({{"orders", "orders"}, {"customers", "customers"}, {"refunds", "refunds"}});
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // A new picker is built after each switch of the mode, while the view model is shared by
        // both passes.
        ChartTablePickerController picker(&model);
        picker.resize(860, 560);
        picker.show();
        picker.tableList()->setCurrentIndex(picker.tableList()->model()->index(0, 0));
        model.setPreviewResult(numbered(12));
        ASSERT_TRUE(waitUntil([&] { return !picker.showsEmptyPreview(); }));
        // Handling one event can post others, such as layout and then paint, so a few rounds run
        // before the picture is taken.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QImage picture = picker.grab().toImage();
        EXPECT_GT(renderedColourCount(picture), 12);
        ASSERT_TRUE(picture.save(renderFolder() + (dark ? "/chart-table-picker-dark.png" : "/chart-table-picker-light.png")));
        // The view model outlives the picker. Without this the dark pass would start with the
        // light pass's preview, and its wait would prove nothing.
        model.setPreviewResult(std::nullopt);
    }
}

} // namespace
