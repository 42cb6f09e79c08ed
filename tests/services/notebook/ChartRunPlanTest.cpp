/*
 * Checks the decisions taken before a chart reads anything: whether its configuration is complete,
 * and what the read will then ask for. configurationProblem gives the text shown for an incomplete
 * configuration, and isReadyToRender gives the matching yes or no. chart_run::plan turns a
 * configuration and a table schema, which may be missing, into a row cap, the filters that pass,
 * the kind of read and the columns to group and aggregate. No database is used; schemas and
 * configurations are built in the tests.
 */
#include "services/notebook/ChartRunPlan.h"

#include "support/ChartFixture.h"
#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

using chart_fixture::schemaOf;
using chart_fixture::filterOn;
using chart_fixture::configOf;

TEST(ChartRunPlan, ConfigurationProblemsStopTheRunWithTheirText)
{
    const QString noAxes = QStringLiteral("Select X and Y axes to render chart");
    const QString noX = QStringLiteral("Select an X-axis to render chart");
    // No problem is written as nullopt. A missing configuration asks for both axes, but one
    // without an X-axis asks for that first, and an empty column list counts as missing. A
    // histogram needs no Y-axis. A pivot table with rows and values filled still gets the X-axis
    // text.
    const struct {
        std::optional<ChartBlockConfig> config;
        std::optional<QString> problem;
    } cases[] = {
        {std::nullopt, noAxes},
        {configOf(ChartType::groupedColumn, {}), noX},
        {configOf(ChartType::groupedColumn, {{"xAxis", {}}, {"yAxis", {"n"}}}), noX},
        {configOf(ChartType::groupedColumn, {{"xAxis", {"month"}}}), noAxes},
        {configOf(ChartType::line, {{"xAxis", {"month"}}, {"yAxis", {}}}), noAxes},
        {configOf(ChartType::histogram, {{"xAxis", {"month"}}}), std::nullopt},
        {configOf(ChartType::pivotTable, {{"rows", {"a"}}, {"values", {"b"}}}), noX},
        {configOf(ChartType::pie, {{"xAxis", {"kind"}}, {"yAxis", {"n"}}}), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chart_run::configurationProblem(c.config), c.problem)
            << (c.config ? rawValue(c.config->chartType).toStdString() : "none");
}

TEST(ChartRunPlan, ReadinessMatchesTheGuards)
{
    // A histogram is ready with its X-axis alone, and a Y-axis does not replace it. A pivot table
    // is not made ready by the two axes that suffice for a column chart.
    const struct {
        ChartBlockConfig config;
        bool ready;
    } cases[] = {
        {configOf(ChartType::groupedColumn, {{"xAxis", {"m"}}, {"yAxis", {"n"}}}), true},
        {configOf(ChartType::groupedColumn, {{"xAxis", {"m"}}}), false},
        {configOf(ChartType::histogram, {{"xAxis", {"m"}}}), true},
        {configOf(ChartType::histogram, {{"yAxis", {"m"}}}), false},
        {configOf(ChartType::pivotTable, {{"xAxis", {"m"}}, {"yAxis", {"n"}}}), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.config.isReadyToRender(), c.ready) << rawValue(c.config.chartType).toStdString();
}

TEST(ChartRunPlan, RowCapFiltersAndReadFollowTheConfiguration)
{
    // The column types matter in two ways: a filter passes only on a column listed here, and a Y
    // column without a chosen function is summed when numeric and counted when text.
    const DatabaseSchemaResult schema = schemaOf({{"month", "text"}, {"amount", "numeric(10,2)"}, {"status", "varchar"}});
    const struct {
        const char *name;
        ChartBlockConfig config;
        std::optional<DatabaseSchemaResult> schema;
        qint64 rowCap;
        QStringList filterFields;
        // Counts the filters the plan dropped, so that this number and the length of filterFields
        // add up to the filters configured.
        qsizetype filtersLeftOut;
        ChartRunPlan::Read read;
        // One entry per Y column, in the configured order. A pie counts even the numeric amount, a
        // scatter chart uses just the first Y column, and a histogram has none.
        QList<AggregatedField> valueFields;
    } cases[] = {
        {"default limit asks 200, numeric sums", [&] {
             // Of the five filters two stay: isNull needs no value, and a single blank counts as a
             // value. The empty value, the column missing from the schema and the empty field name
             // are left out, which makes three.
             ChartBlockConfig c = configOf(ChartType::groupedColumn, {{"xAxis", {"month"}}, {"yAxis", {"amount"}}});
             c.filters = {filterOn("status", ChartFilterOperator::isNull, ""), filterOn("status", ChartFilterOperator::equals, ""),
                          filterOn("missing", ChartFilterOperator::equals, "x"), filterOn("", ChartFilterOperator::equals, "x"),
                          filterOn("status", ChartFilterOperator::equals, " ")};
             return c;
         }(),
         schema, 200, {"status", "status"}, 3, ChartRunPlan::Read::aggregated, {{"amount", AggregationFunction::sum}}},
        {"small limit kept, text counted", [&] {
             // A row limit below 200 is kept as it is, so the cap is 50.
             ChartBlockConfig c = configOf(ChartType::line, {{"xAxis", {"month"}}, {"yAxis", {"status", "amount"}}});
             c.rowLimit = 50;
             return c;
         }(),
         schema, 50, {}, 0, ChartRunPlan::Read::aggregated,
         {{"status", AggregationFunction::count}, {"amount", AggregationFunction::sum}}},
        {"no schema: no filter passes, defaults count", [&] {
             // Without a schema no column can be confirmed, so even a null test is left out, and
             // amount falls back to a count because its type is unknown.
             ChartBlockConfig c = configOf(ChartType::groupedColumn, {{"xAxis", {"month"}}, {"yAxis", {"amount"}}});
             c.filters = {filterOn("status", ChartFilterOperator::isNotNull, "")};
             return c;
         }(),
         std::nullopt, 200, {}, 1, ChartRunPlan::Read::aggregated, {{"amount", AggregationFunction::count}}},
        {"none everywhere reads raw", [&] {
             ChartBlockConfig c = configOf(ChartType::groupedColumn, {{"xAxis", {"month"}}, {"yAxis", {"amount"}}});
             // The function is set for a slot and a column together. With none on the sole Y
             // column nothing is left to aggregate, so the rows are read as they are.
             c.setAggregation(AggregationFunction::none, "yAxis", "amount");
             return c;
         }(),
         schema, 200, {}, 0, ChartRunPlan::Read::raw, {{"amount", AggregationFunction::none}}},
        {"pie counts", configOf(ChartType::pie, {{"xAxis", {"status"}}, {"yAxis", {"amount"}}}), schema, 200, {}, 0,
         ChartRunPlan::Read::aggregated, {{"amount", AggregationFunction::count}}},
        {"single slots feed their first column", configOf(ChartType::scatter, {{"xAxis", {"month", "status"}}, {"yAxis", {"amount", "status"}}}),
         schema, 200, {}, 0, ChartRunPlan::Read::aggregated, {{"amount", AggregationFunction::sum}}},
        {"histogram counts in the database", configOf(ChartType::histogram, {{"xAxis", {"amount"}}}), schema, 200, {}, 0,
         ChartRunPlan::Read::histogram, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ChartRunPlan plan = chart_run::plan(c.config, c.schema);
        EXPECT_EQ(plan.rowCap, c.rowCap);
        // Just the field names are compared, in order; two filters on one column therefore appear
        // as the same name twice.
        QStringList fields;
        for (const ChartFilterCondition &f : plan.filters)
            fields.append(f.field);
        EXPECT_EQ(fields, c.filterFields);
        EXPECT_EQ(plan.filtersLeftOut, c.filtersLeftOut);
        EXPECT_EQ(plan.read, c.read);
        EXPECT_EQ(plan.valueFields, c.valueFields);
        // The first X column alone becomes the dimension, so the scatter case with month and
        // status groups by month.
        EXPECT_EQ(plan.xColumn, c.config.fields.value("xAxis").value(0));
        EXPECT_EQ(plan.dimensionColumns, QStringList{plan.xColumn});
    }
}

TEST(ChartRunPlan, PivotValuesAreAggregatedAndRowsAndColumnsGroup)
{
    ChartBlockConfig config = configOf(ChartType::pivotTable, {{"rows", {"region"}}, {"columns", {"year", "q"}}, {"values", {"amount"}}});
    // Without this choice an int4 column would get a default function; the chosen max must win
    // over it.
    config.setAggregation(AggregationFunction::max, "values", "amount");
    const ChartRunPlan plan = chart_run::plan(config, schemaOf({{"amount", "int4"}}));
    // Row columns come before column columns, each in its configured order. Neither region, year
    // nor q is in the schema, and they are still grouped.
    EXPECT_EQ(plan.dimensionColumns, (QStringList{"region", "year", "q"}));
    EXPECT_EQ(plan.valueFields, (QList<AggregatedField>{{"amount", AggregationFunction::max}}));
}

} // namespace
