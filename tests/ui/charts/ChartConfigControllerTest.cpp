/*
 * Drives the chart editor the way a notebook would, with a view model over one block and a fake
 * host, and checks what the widgets show and what reaches the stored configuration. A test opens
 * the editor, changes the view model or works a control, lets queued events run, and then reads
 * the widgets. Changes to the view model are gathered and applied on a later turn of the event
 * loop, so reading too early sees the old rows. Applying them can replace the row widgets, which
 * is why the tests look rows, chips and pills up again instead of keeping pointers. Edits made in
 * the editor reach the view model at once.
 */
#include "ui/charts/ChartConfigController.h"
#include "ui/charts/ChartConfigPanel.h"
#include "ui/charts/ChartConfigSidebar.h"

#include "ui/charts/MenuPick.h"

#include "services/notebook/FakeBlockHost.h"
#include "support/ChartFixture.h"
#include "support/AwaitTask.h"
#include "support/RenderFolder.h"
#include "support/QStringPrinting.h"
#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"

#include "model/AppNotification.h"
#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ChartFilterPopover.h"
#include "ui/charts/ChartPreviewView.h"
#include "ui/charts/ChartTablePickerController.h"
#include "ui/charts/ChartTypePickerButton.h"
#include "ui/charts/CollapsibleSplitView.h"
#include "ui/charts/ConnectionPickerDropdown.h"
#include "ui/charts/FieldColumnChipView.h"
#include "ui/charts/FilterChipViews.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/FilterTextField.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StyledDropdown.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {

using chart_fixture::point;
using chart_fixture::schemaOf;
using chart_fixture::filterOn;

// The column types matter to the tests: the numeric column offers all aggregations, the timestamp
// leaves out Sum and Average, and the text columns count only, except in a pie.
const DatabaseSchemaResult ordersSchema =
    schemaOf({{"month", "text"}, {"amount", "numeric"}, {"placed", "timestamp"}, {"status", "text"}});

template <typename T>
QList<T *> childrenOf(QWidget *widget)
{
    return widget->findChildren<T *>();
}

// Members are destroyed in reverse order, so at the end of a test the editor goes before the view
// model it points to, and the view model before the block and host it was built on. Keep that
// order when adding members.
class ChartConfigControllerTest : public ::testing::Test {
protected:
    // The result names a connection and a table but has no fields, aggregations or filters, so a
    // test adds just what it is about.
    ChartBlockConfig tableConfig(ChartType type = ChartType::groupedColumn) const
    {
        ChartBlockConfig config;
        config.connectionKeychainId = QStringLiteral("shop-key");
        config.connectionName = QStringLiteral("Shop");
        config.databaseType = QStringLiteral("postgres");
        config.tableName = QStringLiteral("orders");
        config.chartType = type;
        return config;
    }
    // The view model and its editor; the view model keeps what the test gives it.
    ChartConfigController &open(const std::optional<ChartBlockConfig> &config,
                                const std::optional<DatabaseSchemaResult> &schema = ordersSchema)
    {
        // The block lives as long as the fixture, so without the else branch a second call would
        // still find the configuration of the first.
        if (config)
            block.setChartConfig(*config);
        else
            block.setConfigJSON(QString());
        model = std::make_unique<ChartBlockViewModel>(&block, &host);
        // The schema is set before the editor is built, so its first rows already offer columns
        // and tests can read them without running events.
        model->setSchemaResult(schema);
        editor = std::make_unique<ChartConfigController>(model.get(), host.connections, nullptr, &notifications);
        editor->resize(900, 380);
        return *editor;
    }
    QStringList rowKeys() const
    {
        QStringList keys;
        for (QWidget *row : editor->panel()->fieldRows())
            keys.append(row->objectName());
        return keys;
    }
    // Rows carry their field key as object name. The result is null for a slot the chart type does
    // not have, and it must be fetched again after a rebuild.
    QWidget *row(const QString &key) const
    {
        for (QWidget *row : editor->panel()->fieldRows())
            if (row->objectName() == key)
                return row;
        return nullptr;
    }
    // The placeholder tells the dropdowns of a row apart: "Select column" for a slot of one
    // column, "Add column" for a slot of several, "Aggregation" for the menu beside a column. The
    // search goes through nested widgets too.
    static StyledDropdown *dropdownWithPlaceholder(QWidget *row, const QString &placeholder)
    {
        for (StyledDropdown *dropdown : row->findChildren<StyledDropdown *>())
            if (dropdown->placeholder() == placeholder)
                return dropdown;
        return nullptr;
    }
    static QList<StyledDropdown *> aggregationDropdowns(QWidget *row)
    {
        QList<StyledDropdown *> found;
        for (StyledDropdown *dropdown : row->findChildren<StyledDropdown *>())
            if (dropdown->placeholder() == QLatin1String("Aggregation"))
                found.append(dropdown);
        return found;
    }

    FakeBlockHost host;
    NotificationCenter notifications;
    NotebookBlock block{QUuid::createUuid(), NotebookBlockKind::chart, 0};
    std::unique_ptr<ChartBlockViewModel> model;
    std::unique_ptr<ChartConfigController> editor;
};

TEST_F(ChartConfigControllerTest, AFirstConfigurationFadesTheEmptyFaceOutOnce)
{
    ChartConfigController &controller = open(std::nullopt, std::nullopt);
    controller.show();
    ASSERT_TRUE(controller.isShowingEmptyState());
    EXPECT_TRUE(controller.splitView()->isHidden());
    ASSERT_TRUE(controller.pickerDropdown());
    EXPECT_TRUE(controller.pickerDropdown()->showsPlaceholder());
    // The guarded pointer turns null when the face is deleted, which is how the end of the fade is
    // observed below.
    QPointer<QWidget> face = controller.emptyStateView();

    model->setConfig(tableConfig());
    runQueuedEvents(1);
    EXPECT_FALSE(controller.isShowingEmptyState());
    ASSERT_TRUE(face) << "the face fades before it goes";
    EXPECT_TRUE(qobject_cast<QGraphicsOpacityEffect *>(face->graphicsEffect()));
    EXPECT_EQ(controller.pickerDropdown()->title(), QStringLiteral("Shop"));
    // This second change arrives while the first fade is still running; one that started its own
    // would leave two animations under the face.
    model->setConfig(tableConfig(ChartType::line));
    runQueuedEvents(1);
    EXPECT_EQ(face->findChildren<QPropertyAnimation *>().size(), 1) << "a second change starts no second fade";

    ASSERT_TRUE(waitUntil([&] { return face.isNull(); }, 2000));
    EXPECT_FALSE(controller.splitView()->isHidden());
    // A configuration that goes away later does not bring the face back.
    model->setConfig(std::nullopt);
    runQueuedEvents();
    EXPECT_FALSE(controller.isShowingEmptyState());
    EXPECT_FALSE(controller.splitView()->isHidden());
}

TEST_F(ChartConfigControllerTest, TheCaptionChainShowsTheRowsOfTheSource)
{
    // Environment and Schema appear when their lists are not empty, in that order and above Table.
    // A query source drops all three captions even though the last row supplies both lists.
    const struct {
        const char *name;
        QStringList environments;
        QList<InformationSchema> schemas;
        bool querySource;
        QStringList captions;
    } cases[] = {
        {"plain", {}, {}, false, {"Table", "Fields"}},
        {"environments", {"dev", "prod"}, {}, false, {"Environment", "Table", "Fields"}},
        {"schemas", {}, {{"public"}}, false, {"Schema", "Table", "Fields"}},
        {"both", {"dev"}, {{"public"}, {"sales"}}, false, {"Environment", "Schema", "Table", "Fields"}},
        {"query output", {"dev"}, {{"public"}}, true, {"Fields"}},
    };
    for (const auto &c : cases) {
        ChartBlockConfig config = tableConfig();
        if (c.querySource)
            config.sourceQueryBlockId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        ChartConfigController &controller = open(config);
        model->setAvailableEnvironments(c.environments);
        model->setAvailableSchemas(c.schemas);
        runQueuedEvents();
        EXPECT_EQ(controller.sidebar()->visibleCaptions(), c.captions) << c.name;
        EXPECT_EQ(controller.sidebar()->connectionDropdown()->title(), QStringLiteral("Shop")) << c.name;
        // The connection keeps its title in either case, so the icon is what tells query output
        // from a database table.
        EXPECT_EQ(controller.sidebar()->connectionDropdown()->iconName(),
                  c.querySource ? QStringLiteral("tablecells") : QStringLiteral("postgres"))
            << c.name;
    }
}

TEST_F(ChartConfigControllerTest, SeveralChangesInOneTurnRunEachLoopOnce)
{
    ChartConfigController &controller = open(tableConfig());
    // Building the editor may already have run the loops, so the counts are compared with this
    // baseline and not with zero.
    std::array<int, size_t(ChartConfigController::Loop::count)> before{};
    for (size_t loop = 0; loop < before.size(); ++loop)
        before[loop] = controller.loopRuns(ChartConfigController::Loop(loop));
    ChartBlockConfig config = tableConfig();
    // Three configurations in one turn must cost one pass, and the last one, "placed", is what the
    // row shows afterwards.
    for (const char *column : {"month", "status", "placed"}) {
        config.fields["xAxis"] = {column};
        model->setConfig(config);
    }
    model->setSchemaResult(schemaOf({{"month", "text"}}));
    // The schema ends up equal to the one it started with, and a pass still runs: it is queued by
    // the change itself, not by comparing the final value with the old one.
    model->setSchemaResult(ordersSchema);
    model->setAvailableCollections({{"orders", "orders"}});
    model->setAvailableCollections({{"orders", "orders"}, {"refunds", "refunds"}});
    runQueuedEvents();
    using Loop = ChartConfigController::Loop;
    // The filters loop is expected to run once although no filter changed, because both the
    // configuration and the schema did. The loops at 0 show that a change elsewhere does not wake
    // them.
    const struct {
        Loop loop;
        int runs;
    } expected[] = {{Loop::config, 1},     {Loop::schema, 1},      {Loop::collections, 1}, {Loop::filters, 1},
                    {Loop::connecting, 0}, {Loop::environments, 0}, {Loop::chartState, 0}};
    for (const auto &e : expected)
        EXPECT_EQ(controller.loopRuns(e.loop) - before[size_t(e.loop)], e.runs) << int(e.loop);
    EXPECT_EQ(controller.sidebar()->tableDropdown()->items(), (QStringList{"orders", "refunds"}));
    EXPECT_TRUE(controller.sidebar()->tableDropdown()->isEnabled());
    ASSERT_NE(row("xAxis"), nullptr);
    EXPECT_EQ(dropdownWithPlaceholder(row("xAxis"), "Select column")->selectedTitle(), QStringLiteral("placed"));
}

TEST_F(ChartConfigControllerTest, APassQueuedForAControllerThatIsGoneDoesNothing)
{
    open(tableConfig());
    QPointer<ChartConfigController> watched = editor.get();
    ChartBlockConfig config = tableConfig();
    config.filters = {filterOn("status", ChartFilterOperator::equals, "paid")};
    model->setConfig(config);
    model->setSchemaResult(std::nullopt);
    // The editor is destroyed after the changes were queued and before events run, so a pass that
    // still reached for it would touch freed memory.
    editor.reset();
    runQueuedEvents();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(model->config()->filters.size(), 1);
}

TEST_F(ChartConfigControllerTest, FieldRowsFollowTheChartType)
{
    // The keys stand in display order, which must match the order of the type's field definitions
    // because both are read by the same index below. Pie keeps the axis keys and changes the
    // labels alone.
    const struct {
        ChartType type;
        QStringList keys;
        QStringList labels;
        QStringList aggregated; // keys whose chosen columns carry an aggregation menu
    } cases[] = {
        {ChartType::groupedColumn, {"xAxis", "yAxis"}, {"X-axis", "Y-axis"}, {"yAxis"}},
        {ChartType::line, {"xAxis", "yAxis"}, {"X-axis", "Y-axis"}, {"yAxis"}},
        {ChartType::histogram, {"xAxis"}, {"X-axis"}, {}},
        {ChartType::scatter, {"xAxis", "yAxis"}, {"X-axis", "Y-axis"}, {"yAxis"}},
        {ChartType::pie, {"xAxis", "yAxis"}, {"Label", "Size"}, {"yAxis"}},
        {ChartType::pivotTable, {"rows", "columns", "values"}, {"Rows", "Columns", "Values"}, {"values"}},
    };
    for (const auto &c : cases) {
        ChartBlockConfig config = tableConfig(c.type);
        // Two columns go into every slot, even one that takes a single column, to show that such a
        // slot displays the first and ignores the rest.
        for (const QString &key : c.keys)
            config.fields[key] = {"month", "amount"};
        open(config);
        const std::string name = rawValue(c.type).toStdString();
        // This has to stop the test on a mismatch: row() would return null for a missing key and
        // the lookups below would follow it.
        ASSERT_EQ(rowKeys(), c.keys) << name;
        for (int index = 0; index < c.keys.size(); ++index) {
            QWidget *slot = row(c.keys[index]);
            EXPECT_EQ(slot->accessibleName(), c.labels[index]) << name;
            const QList<FieldColumnChipView *> chips = slot->findChildren<FieldColumnChipView *>();
            StyledDropdown *single = dropdownWithPlaceholder(slot, "Select column");
            const bool multiple = fieldDefinitions(c.type)[index].cardinality == ChartFieldDefinition::Cardinality::multiple;
            if (multiple) {
                ASSERT_EQ(chips.size(), 2) << name;
                EXPECT_EQ(chips[0]->currentTitle(), QStringLiteral("month"));
                EXPECT_EQ(chips[1]->currentTitle(), QStringLiteral("amount"));
                StyledDropdown *add = dropdownWithPlaceholder(slot, "Add column");
                ASSERT_TRUE(add) << name;
                // Of the four schema columns, the two already chosen are not offered again.
                EXPECT_EQ(add->items(), (QStringList{"placed", "status"})) << name;
                EXPECT_EQ(single, nullptr);
            } else {
                EXPECT_TRUE(chips.isEmpty()) << name;
                ASSERT_TRUE(single) << name;
                EXPECT_EQ(single->selectedTitle(), QStringLiteral("month")) << "only the first of several";
            }
            const int menus = aggregationDropdowns(slot).size();
            // A slot of several columns has one menu per chip, here two; a slot of one column has
            // one menu for the column it shows, and a slot that is not aggregated has none.
            EXPECT_EQ(menus, c.aggregated.contains(c.keys[index]) ? (multiple ? 2 : 1) : 0) << name << c.keys[index].toStdString();
        }
    }
}

TEST_F(ChartConfigControllerTest, SlotsOfferNothingBeforeTheTableIsKnownAndHideAddWhenFull)
{
    ChartBlockConfig config = tableConfig();
    open(config, std::nullopt);
    EXPECT_TRUE(dropdownWithPlaceholder(row("xAxis"), "Select column")->items().isEmpty());
    EXPECT_FALSE(dropdownWithPlaceholder(row("xAxis"), "Select column")->selectedTitle());
    // Without a schema there is nothing to add, so the dropdown is missing altogether; the slot of
    // one column keeps its dropdown with an empty list.
    EXPECT_EQ(dropdownWithPlaceholder(row("yAxis"), "Add column"), nullptr);
    EXPECT_TRUE(row("yAxis")->findChildren<FieldColumnChipView *>().isEmpty());

    config.fields["yAxis"] = {"month", "amount", "placed", "status"};
    open(config);
    EXPECT_EQ(row("yAxis")->findChildren<FieldColumnChipView *>().size(), 4);
    // All four columns are taken, so nothing is left to offer.
    EXPECT_EQ(dropdownWithPlaceholder(row("yAxis"), "Add column"), nullptr);
}

TEST_F(ChartConfigControllerTest, AggregationMenusOfferByColumnAndChartType)
{
    const QStringList all{"Sum", "Average", "Count", "Count distinct", "Min", "Max", "No aggregation"};
    const struct {
        const char *column;
        ChartType type;
        std::optional<AggregationFunction> stored;
        QStringList items;
        const char *shown;
    } cases[] = {
        {"amount", ChartType::groupedColumn, std::nullopt, all, "Sum"},
        {"amount", ChartType::pie, std::nullopt, all, "Count"},
        {"placed", ChartType::groupedColumn, std::nullopt, {"Count", "Count distinct", "Min", "Max", "No aggregation"}, "Count"},
        {"status", ChartType::groupedColumn, std::nullopt, {"Count", "Count distinct", "No aggregation"}, "Count"},
        {"status", ChartType::pie, std::nullopt, {"Sum", "Count", "Count distinct", "No aggregation"}, "Count"},
        {"amount", ChartType::groupedColumn, AggregationFunction::max, all, "Max"},
        // A stored choice the type does not offer still shows.
        {"status", ChartType::groupedColumn, AggregationFunction::average, {"Count", "Count distinct", "No aggregation"}, "Average"},
        {"gone", ChartType::groupedColumn, std::nullopt, {"Count", "Count distinct", "No aggregation"}, "Count"},
    };
    for (const auto &c : cases) {
        ChartBlockConfig config = tableConfig(c.type);
        config.fields["yAxis"] = {c.column};
        if (c.stored)
            config.setAggregation(*c.stored, "yAxis", c.column);
        open(config);
        const QList<StyledDropdown *> menus = aggregationDropdowns(row("yAxis"));
        ASSERT_EQ(menus.size(), 1) << c.column;
        EXPECT_EQ(menus[0]->items(), c.items) << c.column << rawValue(c.type).toStdString();
        // What is shown and what is offered are checked apart, since a stored Average stays
        // visible on a text column whose menu does not list it.
        EXPECT_EQ(menus[0]->shownText(), QString::fromLatin1(c.shown)) << c.column << rawValue(c.type).toStdString();
        EXPECT_EQ(menus[0]->width(), 90);
    }
}

TEST_F(ChartConfigControllerTest, EditsGoToTheViewModelAndTheRowsFollow)
{
    // A pivot table has three slots, which lets the same column sit in two of them with different
    // aggregations.
    ChartBlockConfig config = tableConfig(ChartType::pivotTable);
    config.fields = {{"values", {"amount"}}, {"rows", {"month"}}};
    open(config);

    // "No aggregation" in one slot leaves the same column's choice in another slot alone.
    config = *model->config();
    config.fields["columns"] = {"amount"};
    config.setAggregation(AggregationFunction::max, "columns", "amount");
    model->setConfig(config);
    runQueuedEvents();
    // "No aggregation" is the last entry of the menu. Triggering the action runs the edit without
    // opening the menu, and the view model has it before any event is processed.
    aggregationDropdowns(row("values"))[0]->makeMenu()->actions().last()->trigger();
    EXPECT_EQ(model->config()->fieldAggregations["values"]["amount"], AggregationFunction::none);
    EXPECT_EQ(model->config()->fieldAggregations["columns"]["amount"], AggregationFunction::max);
    EXPECT_EQ(aggregationDropdowns(row("values"))[0]->shownText(), QStringLiteral("No aggregation"));

    // A chip replaced moves its new column to the end; one already there only leaves the old.
    config = *model->config();
    config.fields["rows"] = {"month", "placed", "status"};
    model->setConfig(config);
    runQueuedEvents();
    // Replacing the first chip removes "month" and appends "amount", so the list becomes placed,
    // status, amount and not amount, placed, status.
    row("rows")->findChildren<FieldColumnChipView *>()[0]->menuItemSelected("amount");
    EXPECT_EQ(model->config()->fields["rows"], (QStringList{"placed", "status", "amount"}));
    // The rebuild has to happen first: until then the first chip is still the one for "month", and
    // the next pick must act on "placed".
    runQueuedEvents();
    row("rows")->findChildren<FieldColumnChipView *>()[0]->menuItemSelected("status");
    // "status" is already in the slot, so "placed" is dropped and nothing is appended, which keeps
    // the columns free of duplicates.
    EXPECT_EQ(model->config()->fields["rows"], (QStringList{"status", "amount"}));
    runQueuedEvents();
    const QList<FieldColumnChipView *> chips = row("rows")->findChildren<FieldColumnChipView *>();
    ASSERT_EQ(chips.size(), 2) << "the rows are rebuilt on the next turn";
    EXPECT_EQ(chips[1]->currentTitle(), QStringLiteral("amount"));

    // "amount" is already chosen here, so the first column offered is "month", and it goes after
    // the existing one.
    dropdownWithPlaceholder(row("columns"), "Add column")->makeMenu()->actions().first()->trigger();
    EXPECT_EQ(model->config()->fields["columns"], (QStringList{"amount", "month"}));
    EXPECT_GT(host.blockSaves, 0);
}

// The picks come from menus that belong to the very rows they change, so a rebuild during the
// menu's own call would delete the dropdown under it. After each pick the rows are already new,
// without running events here, and are looked up afresh.
TEST_F(ChartConfigControllerTest, AColumnPickedFromAMenuRebuildsTheRowsOnceTheMenuHasReturned)
{
    ChartBlockConfig config = tableConfig();
    open(config);
    editor->show();

    ASSERT_TRUE(pickFromMenu(dropdownWithPlaceholder(row("xAxis"), "Select column"), "month"));
    EXPECT_EQ(model->config()->fields["xAxis"], QStringList{"month"});
    EXPECT_EQ(dropdownWithPlaceholder(row("xAxis"), "Select column")->selectedTitle(), QStringLiteral("month"));

    ASSERT_TRUE(pickFromMenu(dropdownWithPlaceholder(row("yAxis"), "Add column"), "amount"));
    EXPECT_EQ(model->config()->fields["yAxis"], QStringList{"amount"});
    ASSERT_EQ(row("yAxis")->findChildren<FieldColumnChipView *>().size(), 1);
    // No choice is stored yet, so this is the default for a numeric column on a column chart.
    EXPECT_EQ(aggregationDropdowns(row("yAxis"))[0]->shownText(), QStringLiteral("Sum"));

    ASSERT_TRUE(pickFromMenu(aggregationDropdowns(row("yAxis"))[0], "Max"));
    EXPECT_EQ(model->config()->fieldAggregations["yAxis"]["amount"], AggregationFunction::max);
    EXPECT_EQ(aggregationDropdowns(row("yAxis"))[0]->shownText(), QStringLiteral("Max"));

    // The replaced column was the only one, so removing and appending leaves a list of one.
    ASSERT_TRUE(pickFromMenu(row("yAxis")->findChildren<FieldColumnChipView *>()[0], "placed"));
    EXPECT_EQ(model->config()->fields["yAxis"], QStringList{"placed"});
    EXPECT_EQ(row("yAxis")->findChildren<FieldColumnChipView *>()[0]->currentTitle(), QStringLiteral("placed"));
}

TEST_F(ChartConfigControllerTest, ClearFieldsKeepsTheSourceTypeAndFilters)
{
    ChartBlockConfig config = tableConfig(ChartType::line);
    config.fields = {{"xAxis", {"month"}}, {"yAxis", {"amount"}}};
    config.setAggregation(AggregationFunction::max, "yAxis", "amount");
    config.filters = {filterOn("status", ChartFilterOperator::equals, "paid")};
    ChartConfigController &controller = open(config);
    model->setChartData({point("Jan", 3)});
    // Opening the editor and setting points may save as well, so only saves after this count for
    // the button.
    const int saves = host.blockSaves;
    controller.panel()->resetButton()->click();
    EXPECT_TRUE(model->config()->fields.isEmpty());
    EXPECT_TRUE(model->config()->fieldAggregations.isEmpty());
    EXPECT_EQ(model->config()->filters, config.filters);
    EXPECT_EQ(model->config()->chartType, ChartType::line);
    EXPECT_EQ(model->config()->tableName, QStringLiteral("orders"));
    // Points read for the old fields must go with them, or the preview would show a chart that the
    // configuration no longer describes.
    EXPECT_TRUE(model->chartData().isEmpty());
    EXPECT_GT(host.blockSaves, saves);
    EXPECT_FALSE(dropdownWithPlaceholder(row("xAxis"), "Select column")->selectedTitle());
}

TEST_F(ChartConfigControllerTest, ATypeChangeRunsAReadyChartAndEmptiesAnotherOne)
{
    ChartBlockConfig config = tableConfig();
    config.fields = {{"xAxis", {"month"}}, {"yAxis", {"amount"}}};
    ChartConfigController &controller = open(config);
    model->setChartData({point("Jan", 3)});
    controller.panel()->changeChartType(ChartType::histogram);
    // A histogram needs only its X axis: the chart runs again (and, without a session, fails).
    EXPECT_EQ(model->config()->chartType, ChartType::histogram);
    // The error is the sign that a run was really started: there is no session to read from, so a
    // started run ends in failure.
    ASSERT_TRUE(waitUntil([&] { return model->chartError().has_value(); }));
    EXPECT_EQ(rowKeys(), QStringList{"xAxis"});

    // Error and points are put back first, so the empty points below can only come from the next
    // change of type.
    model->setChartError(std::nullopt);
    model->setChartData({point("Jan", 3)});
    // A pivot table reads rows, columns and values, none of which are filled, so the chart is not
    // ready. It is emptied and no run starts, while the axis fields stay stored and are there
    // again for a type that uses them.
    controller.panel()->changeChartType(ChartType::pivotTable);
    EXPECT_TRUE(model->chartData().isEmpty()) << "no chart shows points read for another type";
    EXPECT_FALSE(model->isLoadingChart());
    EXPECT_EQ(model->config()->fields["yAxis"], QStringList{"amount"}) << "fields stay under hidden slots";
    runQueuedEvents();
    EXPECT_EQ(controller.panel()->chartTypeButton()->selectedType(), ChartType::pivotTable);
}

TEST_F(ChartConfigControllerTest, TheFilterRowShowsTheFiltersOrNothing)
{
    // The starting configuration shows the filter row, and each change takes away one thing it
    // needs, so a hidden row can be put down to that change. The first call changes nothing and
    // proves the starting point.
    const auto hiddenFor = [&](const std::function<void(ChartBlockConfig &)> &change) {
        ChartBlockConfig config = tableConfig();
        config.filters = {filterOn("status", ChartFilterOperator::equals, "paid")};
        change(config);
        open(config);
        return editor->panel()->filterContainer()->isHidden();
    };
    EXPECT_FALSE(hiddenFor([](ChartBlockConfig &) {}));
    EXPECT_TRUE(hiddenFor([](ChartBlockConfig &config) { config.sourceQueryBlockId = QUuid::createUuid().toString(); }));
    EXPECT_TRUE(hiddenFor([](ChartBlockConfig &config) { config.connectionKeychainId.clear(); }));
    EXPECT_TRUE(hiddenFor([](ChartBlockConfig &config) { config.databaseType = QStringLiteral("MongoDB"); }));
    open(std::nullopt);
    EXPECT_TRUE(editor->panel()->filterContainer()->isHidden());

    open(tableConfig());
    QList<QWidget *> controls = editor->panel()->filterRowControls();
    ASSERT_EQ(controls.size(), 1);
    auto *chip = qobject_cast<FilterChipView *>(controls[0]);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->title(), QStringLiteral("Add filter"));
    EXPECT_FALSE(chip->isAccent());

    ChartBlockConfig config = tableConfig();
    // The schema has no column "nowhere", which makes the second pill invalid while the first
    // stays valid.
    config.filters = {filterOn("status", ChartFilterOperator::equals, "paid"), filterOn("nowhere", ChartFilterOperator::equals, "x")};
    model->setConfig(config);
    runQueuedEvents();
    controls = editor->panel()->filterRowControls();
    // The four controls are the chip with the number of filters, one pill for each of the two
    // filters, and an add chip without a title. Later tests rely on this order when they index
    // pills from 1.
    ASSERT_EQ(controls.size(), 4);
    chip = qobject_cast<FilterChipView *>(controls[0]);
    EXPECT_EQ(chip->title(), QStringLiteral("2"));
    EXPECT_TRUE(chip->isAccent());
    EXPECT_TRUE(qobject_cast<FilterPillView *>(controls[1])->isValid());
    EXPECT_FALSE(qobject_cast<FilterPillView *>(controls[2])->isValid());
    EXPECT_EQ(qobject_cast<FilterChipView *>(controls[3])->title(), std::nullopt);
    // Focus policies are bit sets, and a policy such as Qt::StrongFocus contains the tab bit, so
    // the test masks it instead of comparing the whole value.
    for (QWidget *control : controls)
        EXPECT_EQ(control->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

    // While the schema loads every pill is invalid.
    model->setSchemaResult(std::nullopt);
    runQueuedEvents();
    controls = editor->panel()->filterRowControls();
    EXPECT_FALSE(qobject_cast<FilterPillView *>(controls[1])->isValid());
}

// Filters are matched by id and not by position or content, because the list can change while a
// form is open. The test goes through edit, append, a late edit and removal, and the number of
// filters runs 2, 2, 3, 2, 1.
TEST_F(ChartConfigControllerTest, TheFilterFormAddsUpdatesAndRemovesById)
{
    ChartBlockConfig config = tableConfig();
    const ChartFilterCondition paid = filterOn("status", ChartFilterOperator::equals, "paid");
    const ChartFilterCondition june = filterOn("month", ChartFilterOperator::equals, "June");
    // The order fixes the indexes used below: the pill for "paid" is control 1 and the one for
    // "June" is control 2.
    config.filters = {paid, june};
    ChartConfigController &controller = open(config, std::nullopt);
    controller.show();
    // Forms open over an active window, as a person's click makes it.
    controller.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return controller.isActiveWindow(); }));
    // No columns, no form.
    controller.panel()->showFilterPopover(controller.panel()->filterRowControls().front(), std::nullopt);
    EXPECT_EQ(controller.panel()->filterForm(), nullptr);

    model->setSchemaResult(ordersSchema);
    runQueuedEvents();
    SyntheticInput::mousePress(controller.panel()->filterRowControls().front(), Qt::LeftButton);
    ChartFilterPopoverController *first = controller.panel()->filterForm();
    ASSERT_TRUE(first);
    // Closing may delete the panel or only hide it, and the guarded pointer lets the check below
    // accept both.
    QPointer<QWidget> firstPanel = first->parentWidget();
    // Editing a pill closes the open form first.
    auto *pill = qobject_cast<FilterPillView *>(controller.panel()->filterRowControls()[2]);
    // Passing a condition opens the form on that filter and keeps its id; passing none, as further
    // down, starts a new one.
    controller.panel()->showFilterPopover(pill, pill->filter());
    EXPECT_TRUE(firstPanel.isNull() || firstPanel->isHidden());
    ChartFilterPopoverController *form = controller.panel()->filterForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->selectedField(), QStringLiteral("month"));
    form->valueField()->setText(QStringLiteral("July"));
    form->apply();
    ASSERT_EQ(model->config()->filters.size(), 2);
    EXPECT_EQ(model->config()->filters[1].id, june.id) << "replaced in place";
    EXPECT_EQ(model->config()->filters[1].value, QStringLiteral("July"));
    EXPECT_EQ(controller.panel()->filterForm(), nullptr) << "applying closes the form";

    // A new condition is appended.
    runQueuedEvents();
    controller.panel()->showFilterPopover(controller.panel()->filterRowControls().back(), std::nullopt);
    form = controller.panel()->filterForm();
    ASSERT_TRUE(form);
    form->setSelectedField(QStringLiteral("amount"));
    form->valueField()->setText(QStringLiteral("  10 "));
    form->apply();
    ASSERT_EQ(model->config()->filters.size(), 3);
    EXPECT_EQ(model->config()->filters[2].field, QStringLiteral("amount"));

    // An edit applied after its filter was removed changes nothing.
    runQueuedEvents();
    pill = qobject_cast<FilterPillView *>(controller.panel()->filterRowControls()[1]);
    // The condition is copied because the pill may be gone once the filter is removed, and its id
    // is still needed for the checks.
    const ChartFilterCondition edited = pill->filter();
    controller.panel()->showFilterPopover(pill, edited);
    form = controller.panel()->filterForm();
    ASSERT_TRUE(form);
    // No events run between the removal and applying the form, so the form is still open on a
    // filter that no longer exists. Its id is not found, and the condition must not come back as a
    // new one.
    model->removeFilter(edited.id);
    form->valueField()->setText(QStringLiteral("refunded"));
    form->apply();
    ASSERT_EQ(model->config()->filters.size(), 2);
    for (const ChartFilterCondition &filter : model->config()->filters)
        EXPECT_NE(filter.id, edited.id);

    // The remove button needs no form.
    runQueuedEvents();
    pill = qobject_cast<FilterPillView *>(controller.panel()->filterRowControls()[1]);
    pill->removeButton()->click();
    EXPECT_EQ(model->config()->filters.size(), 1);
}

TEST_F(ChartConfigControllerTest, CollapsingMovesTheSourceIntoTheHeader)
{
    ChartConfigController &controller = open(tableConfig());
    controller.show();
    runQueuedEvents();
    ASSERT_EQ(controller.splitView()->sizes().value(0), ChartConfigController::columnPanelWidth);
    // Kept to check that collapsing and expanding again brings the filters back to the same place.
    const int filterLeadingExpanded = controller.panel()->filterContainer()->x();
    EXPECT_EQ(filterLeadingExpanded, 8);

    // The state, the divider and the header controls change at once; only the width of the column
    // panel is animated, so it alone is waited for.
    controller.sidebar()->collapseButton()->click();
    EXPECT_TRUE(controller.isColumnPanelCollapsed());
    EXPECT_TRUE(controller.splitView()->hideDivider());
    EXPECT_EQ(controller.splitView()->handleWidth(), 0);
    EXPECT_FALSE(controller.panel()->expandButton()->isHidden());
    EXPECT_FALSE(controller.panel()->headerConnectionDropdown()->isHidden());
    EXPECT_EQ(controller.panel()->headerConnectionDropdown()->title(), QStringLiteral("Shop"));
    ASSERT_TRUE(waitUntil([&] { return controller.splitView()->sizes().value(0) == 0; }, 2000));
    runQueuedEvents();
    // With the source in the header, the filters must start to the right of it or the two would
    // overlap.
    EXPECT_GE(controller.panel()->filterContainer()->x(), controller.panel()->headerConnectionDropdown()->geometry().right());

    controller.panel()->expandButton()->click();
    ASSERT_TRUE(waitUntil([&] { return controller.splitView()->sizes().value(0) == ChartConfigController::columnPanelWidth; }, 2000));
    EXPECT_FALSE(controller.splitView()->hideDivider());
    EXPECT_TRUE(controller.panel()->expandButton()->isHidden());
    EXPECT_TRUE(controller.panel()->headerConnectionDropdown()->isHidden());
    runQueuedEvents();
    EXPECT_EQ(controller.panel()->filterContainer()->x(), filterLeadingExpanded);
}

TEST_F(ChartConfigControllerTest, OnlyTheSpinnerOfTheShownPaneTurnsWhileConnecting)
{
    const auto connection = host.addConnection(DatabaseType::postgres, "Shop");
    const auto control = host.control(connection->keychainId(), QString());
    ChartConfigController &controller = open(tableConfig());
    controller.show();
    // The connect stays open until the test lets it go.
    control->holdConnect = true;
    model->selectConnection(connection);
    runQueuedEvents();
    ASSERT_TRUE(model->isConnecting());
    EXPECT_FALSE(controller.sidebar()->connectionDropdown()->isEnabled());
    EXPECT_TRUE(controller.sidebar()->connectionSpinner()->isRunning());
    EXPECT_FALSE(controller.panel()->headerSpinner()->isRunning());

    // Collapsing in the middle of a connect hands the spinner over from the sidebar to the header,
    // so a hidden one does not go on animating.
    controller.toggleColumnPanel();
    EXPECT_FALSE(controller.sidebar()->connectionSpinner()->isRunning());
    EXPECT_TRUE(controller.panel()->headerSpinner()->isRunning());
    EXPECT_FALSE(controller.panel()->headerSpinner()->isHidden());
    runQueuedEvents();
    EXPECT_GE(controller.panel()->filterContainer()->x(), controller.panel()->headerSpinner()->geometry().right());
    // Lets the pending connect finish; the spinner goes and the dropdown is usable again after the
    // next turn.
    control->release();
    ASSERT_TRUE(waitUntil([&] { return !model->isConnecting(); }));
    runQueuedEvents();
    EXPECT_TRUE(controller.panel()->headerSpinner()->isHidden());
    EXPECT_TRUE(controller.sidebar()->connectionDropdown()->isEnabled());
}

TEST_F(ChartConfigControllerTest, AConnectionErrorIsShownWhereTheSourceIs)
{
    const auto connection = host.addConnection(DatabaseType::postgres, "Shop");
    // The failure is prepared on the fake before connecting, so that awaiting the selection below
    // ends with the error already in the view model.
    host.control(connection->keychainId(), QString())->connectError =
        DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("connection refused"));
    ChartConfigController &controller = open(tableConfig());
    controller.show();
    EXPECT_TRUE(controller.sidebar()->connectionErrorLabel()->isHidden());
    awaitTask(model->selectConnection(connection));
    runQueuedEvents();
    ASSERT_TRUE(model->connectionError());
    EXPECT_FALSE(controller.sidebar()->connectionErrorLabel()->isHidden());
    EXPECT_EQ(controller.sidebar()->connectionErrorLabel()->text(), *model->connectionError());
    EXPECT_TRUE(controller.sidebar()->connectionErrorLabel()->text().contains(QStringLiteral("connection refused")));
    EXPECT_FALSE(controller.sidebar()->connectionSpinner()->isRunning());
    // The message follows the source into the header: the sidebar label hides and the header label
    // shows the same text.
    controller.toggleColumnPanel();
    EXPECT_TRUE(controller.sidebar()->connectionErrorLabel()->isHidden());
    EXPECT_FALSE(controller.panel()->headerErrorLabel()->isHidden());
    EXPECT_EQ(controller.panel()->headerErrorLabel()->text(), *model->connectionError());
}

TEST_F(ChartConfigControllerTest, SplitMinimumsHoldAgainstDrags)
{
    ChartConfigController &controller = open(tableConfig());
    controller.resize(1000, 380);
    controller.show();
    runQueuedEvents();
    // Handle 1 is the divider between the first two panes; Qt keeps handle 0 hidden. Positions are
    // relative to the handle, which moves while it is dragged, so a single move carries the whole
    // distance.
    const auto drag = [](QSplitter *split, int by) {
        QSplitterHandle *handle = split->handle(1);
        const QPoint start = handle->rect().center();
        SyntheticInput::mousePress(handle, Qt::LeftButton, {}, start);
        SyntheticInput::mouse(handle, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {}, start + QPoint(by, 0));
        SyntheticInput::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(by, 0));
    };
    drag(controller.innerSplitView(), -200);
    EXPECT_EQ(controller.innerSplitView()->sizes().value(0), ChartConfigController::minimumPaneWidth);
    drag(controller.innerSplitView(), 120);
    // A few pixels are allowed for the width of the handle and rounding; the clamped positions
    // have to match exactly.
    EXPECT_NEAR(controller.innerSplitView()->sizes().value(0), ChartConfigController::minimumPaneWidth + 120, 3);
    // The panel starts at its default width, so the drag to the left must leave it unchanged: that
    // width is also its minimum, and dragging does not collapse it.
    drag(controller.splitView(), -240);
    EXPECT_EQ(controller.splitView()->sizes().value(0), ChartConfigController::columnPanelWidth);
    drag(controller.splitView(), 60);
    EXPECT_NEAR(controller.splitView()->sizes().value(0), ChartConfigController::columnPanelWidth + 60, 3);
}

// The freeze pair: each step is a freeze or an unfreeze for this window, another one or none.
TEST_F(ChartConfigControllerTest, TheFreezeCounterFollowsThisWindowsNotifications)
{
    enum Target { mine, other, none };
    struct Step {
        bool freeze;
        Target target;
        int depth;
        bool snapshot;
    };
    // Depth and snapshot are the state expected after each step. Freezes nest, so the live preview
    // returns when the depth is back at 0. An unfreeze at 0 stays at 0 instead of going to -1;
    // otherwise the next freeze would not take effect.
    const struct {
        const char *name;
        QList<Step> steps;
    } cases[] = {
        {"nested", {{true, mine, 1, true}, {true, mine, 2, true}, {false, mine, 1, true}, {false, mine, 0, false}}},
        {"another window", {{true, other, 0, false}, {false, other, 0, false}}},
        {"no window", {{true, none, 0, false}}},
        {"unfreeze first", {{false, mine, 0, false}, {true, mine, 1, true}, {false, mine, 0, false}}},
    };
    QWidget otherWindow;
    for (const auto &c : cases) {
        ChartBlockConfig config = tableConfig();
        config.fields = {{"xAxis", {"month"}}, {"yAxis", {"amount"}}};
        ChartConfigController &controller = open(config);
        // The notebook names the window the editor sits in.
        QWidget window;
        // The editor compares the notification's object with its own window, so it has to sit in a
        // window before anything is posted.
        controller.setParent(&window);
        window.resize(900, 380);
        controller.resize(900, 380);
        window.show();
        model->setChartData({point("Jan", 3), point("Feb", 5)});
        // Freezing swaps in a snapshot that already exists, so without this wait the first step
        // could find none and keep the live preview.
        ASSERT_TRUE(waitUntil([&] { return controller.panel()->hasCachedSnapshot(); }, 2000)) << c.name;
        for (const Step &step : c.steps) {
            QVariantMap info;
            // For a step without a target the key is left out entirely, and such a notification
            // must not count for any window.
            if (step.target != none)
                info.insert(AppNotification::Key::object,
                            QVariant::fromValue<QObject *>(step.target == mine ? &window : &otherWindow));
            notifications.post(step.freeze ? AppNotification::notebookChartFreeze : AppNotification::notebookChartUnfreeze, info);
            EXPECT_EQ(controller.panel()->freezeDepth(), step.depth) << c.name;
            EXPECT_EQ(controller.panel()->isShowingSnapshot(), step.snapshot) << c.name;
            EXPECT_EQ(controller.panel()->livePreview()->isHidden(), step.snapshot) << c.name;
        }
        // The editor is owned by the fixture. Left as a child, it would be deleted by the local
        // window first and by the fixture a second time.
        controller.setParent(nullptr);
    }
}

TEST_F(ChartConfigControllerTest, OnlyASettledChartIsFrozenToItsSnapshot)
{
    ChartBlockConfig config = tableConfig();
    config.fields = {{"xAxis", {"month"}}, {"yAxis", {"amount"}}};
    ChartConfigController &controller = open(config);
    controller.show();
    // No snapshot yet: the live preview stays.
    model->setChartData({point("Jan", 3)});
    // No events have run since the points were set, so the snapshot has not been captured. The
    // unfreeze below brings the depth back to 0 for the cases that follow.
    controller.panel()->freezeChartPreview();
    EXPECT_FALSE(controller.panel()->isShowingSnapshot());
    controller.panel()->unfreezeChartPreview();
    ASSERT_TRUE(waitUntil([&] { return controller.panel()->hasCachedSnapshot(); }, 2000));

    // Each change spoils one condition of a settled chart: not loading, no error, and some points.
    const struct {
        const char *name;
        std::function<void()> change;
    } unsettled[] = {
        {"loading", [&] { model->setIsLoadingChart(true); }},
        {"failed", [&] { model->setChartError(QStringLiteral("relation does not exist")); }},
        {"empty", [&] { model->setChartData({}); }},
    };
    for (const auto &c : unsettled) {
        c.change();
        // The freeze comes before queued events run, when the earlier snapshot may still be
        // cached, so the state of the chart itself must prevent it from being shown.
        controller.panel()->freezeChartPreview();
        EXPECT_FALSE(controller.panel()->isShowingSnapshot()) << c.name;
        controller.panel()->unfreezeChartPreview();
        runQueuedEvents();
        EXPECT_FALSE(controller.panel()->hasCachedSnapshot()) << c.name << ": an unsettled chart drops its snapshot";
        // Settles the chart again and waits for a new snapshot, so the next case starts with one
        // to lose.
        model->setIsLoadingChart(false);
        model->setChartError(std::nullopt);
        model->setChartData({point("Jan", 3)});
        ASSERT_TRUE(waitUntil([&] { return controller.panel()->hasCachedSnapshot(); }, 2000)) << c.name;
    }
    // A preview of no size is not captured; the earlier snapshot stays.
    controller.panel()->livePreview()->resize(0, 0);
    controller.panel()->captureChartSnapshot();
    EXPECT_TRUE(controller.panel()->hasCachedSnapshot());
}

TEST_F(ChartConfigControllerTest, TheTableButtonShowsThePickerWhileTheViewModelAsks)
{
    ChartConfigController &controller = open(tableConfig());
    controller.show();
    EXPECT_EQ(controller.tablePicker(), nullptr);
    // The click only sets a flag on the view model; the picker is created on the next turn and,
    // after cancelling, removed in the same way.
    controller.sidebar()->tablePickerButton()->click();
    EXPECT_TRUE(model->isShowingTablePicker());
    runQueuedEvents();
    ASSERT_TRUE(controller.tablePicker());
    EXPECT_TRUE(controller.tablePicker()->isVisible());
    EXPECT_EQ(controller.tablePicker()->windowModality(), Qt::WindowModal);
    controller.tablePicker()->cancel();
    EXPECT_FALSE(model->isShowingTablePicker());
    runQueuedEvents();
    EXPECT_EQ(controller.tablePicker(), nullptr);
}

TEST_F(ChartConfigControllerTest, RendersItsFacesInBothAppearances)
{
    NotificationCenter appearanceNotifications;
    AppearanceService appearance{AppearanceService::Scope::application, appearanceNotifications};
    // Counting colours tells a drawn widget from a blank one without depending on exact pixels.
    // The ASSERT leaves only this lambda, so a picture that cannot be saved fails the test but
    // does not stop it.
    const auto save = [](QWidget &widget, const QString &name, bool dark) {
        // One round of events can post more, such as a rebuild followed by a layout, so several
        // are run before the picture is taken.
        for (int i = 0; i < 8; ++i)
            QApplication::processEvents();
        const QImage picture = widget.grab().toImage();
        EXPECT_GT(renderedColourCount(picture), 12) << name.toStdString() << " is drawn";
        ASSERT_TRUE(picture.save(renderFolder() + QStringLiteral("/chart-editor-") + name
                                 + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    };
    host.addConnection(DatabaseType::postgres, "Shop");
    for (const bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        {
            QWidget frame;
            frame.setAutoFillBackground(true);
            frame.resize(900, 380);
            open(std::nullopt, std::nullopt);
            editor->setParent(&frame);
            frame.show();
            save(frame, QStringLiteral("empty"), dark);
            // Detached before the frame goes out of scope, since the frame would otherwise delete
            // an editor that the fixture owns.
            editor->setParent(nullptr);
        }
        ChartBlockConfig config = tableConfig(ChartType::groupedColumn);
        config.fields = {{"xAxis", {"month"}}, {"yAxis", {"amount", "status"}}};
        // "region" is not in the schema, so the pictures hold a valid and an invalid pill side by
        // side.
        config.filters = {filterOn("status", ChartFilterOperator::equals, "paid"), filterOn("region", ChartFilterOperator::equals, "north")};
        QWidget frame;
        frame.setAutoFillBackground(true);
        frame.resize(900, 380);
        open(config);
        editor->setParent(&frame);
        editor->resize(900, 380);
        model->setAvailableCollections({{"orders", "orders"}, {"refunds", "refunds"}});
        model->setAvailableSchemas({{"public"}});
        model->setSelectedPickerSchema(QStringLiteral("public"));
        QList<ChartDataPoint> points;
        // The size is read before each append, so the values run 40, 53, 66, 79, 40, 53 and the
        // columns differ in height.
        for (const char *month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun"})
            points.append(point(month, 40 + 13 * double(points.size() % 4)));
        model->setChartData(points);
        frame.show();
        save(frame, QStringLiteral("expanded"), dark);

        editor->toggleColumnPanel();
        // The panel must be fully closed before the picture is taken, or it would catch the
        // animation part of the way.
        ASSERT_TRUE(waitUntil([&] { return editor->splitView()->sizes().value(0) == 0; }, 2000));
        save(frame, QStringLiteral("collapsed"), dark);
        editor->toggleColumnPanel();
        ASSERT_TRUE(waitUntil([&] { return editor->splitView()->sizes().value(0) == 250; }, 2000));

        editor->panel()->showFilterPopover(editor->panel()->filterRowControls().front(), std::nullopt);
        ASSERT_TRUE(editor->panel()->filterForm());
        // The form sits in a panel of its own, so that panel is rendered instead of the frame. It
        // is closed before the editor is detached and replaced.
        QWidget *panel = editor->panel()->filterForm()->parentWidget();
        save(*panel, QStringLiteral("filter-form"), dark);
        panel->close();
        editor->setParent(nullptr);
    }
}

} // namespace
