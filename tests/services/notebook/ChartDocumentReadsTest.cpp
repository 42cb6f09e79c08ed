/*
 * Checks how chart_reads turns documents into chart rows when the driver can only hand over pages
 * of them. DocumentDriver makes up the documents and writes down each request, and the fixture
 * supplies the driver with a source that tests may alter. The tests call chart_reads directly,
 * then compare the logged request with the rows and the cap flags that come back.
 */
#include "services/notebook/ChartReads.h"

#include "model/DatabaseError.h"

#include "support/FakeDriver.h"
#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <memory>

// The document road: MongoDB and Convex tables are read as documents and aggregated here.

namespace {

class DocumentDriver : public FakeDriver {
public:
    using FakeDriver::FakeDriver;

    // Logs the request as "table schema filterSize skip limit", with "-" for an absent schema. It
    // then returns documents numbered from 0, "even" and "odd" in turn, at most limit of them.
    // skip is logged but does not shift the numbering.
    QueryResult findDocuments(const QString &table, const std::optional<QString> &schema, const DatabaseValueMap &filter,
                              qint64 skip, qint64 limit, const std::optional<QString> &, bool) override
    {
        reads.append(QStringLiteral("%1 %2 %3 %4 %5").arg(table, schema.value_or("-")).arg(filter.size()).arg(skip).arg(limit));
        lastFilter = filter;
        QueryResult page;
        for (qint64 i = 0; i < std::min(limit, documentCount); ++i)
            page.appendRow({{"kind", QueryRowInfo(DatabaseValue::makeString(i % 2 ? "odd" : "even"), "text")},
                            {"n", QueryRowInfo(DatabaseValue::makeInt64(i), "int")}});
        return page;
    }

    qint64 documentCount = 0;
    QStringList reads;
    DatabaseValueMap lastFilter;
};

struct DocumentReads : ::testing::Test {
    // Declared before the driver, which is built from it, as members are initialised in order of
    // declaration.
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    DocumentDriver driver{control};
    ChartReadSource source{DatabaseType::mongodb, "events", "shop", {}};
};

TEST_F(DocumentReads, GroupsAreAggregatedOverEveryDocumentUpToTheCap)
{
    driver.documentCount = 5;
    const ChartReadResult read =
        chart_reads::fetchAggregatedRows(driver, source, {"kind"}, {{"n", AggregationFunction::sum}}, 500);
    // The limit of 500 applies to groups and is not what the driver is asked for. The documents
    // have a cap of their own.
    EXPECT_EQ(driver.reads, QStringList{"events shop 0 0 10001"});
    ASSERT_EQ(read.rows.rowCount(), 2);
    // The documents carry n from 0 to 4. "even" comes first with 0 + 2 + 4 = 6 and "odd" follows
    // with 1 + 3 = 4, as doubles although n is an integer.
    EXPECT_EQ(read.rows.cell(0, "n_sum")->value(), DatabaseValue::makeDouble(0 + 2 + 4));
    EXPECT_EQ(read.rows.cell(1, "n_sum")->value(), DatabaseValue::makeDouble(1 + 3));
    EXPECT_FALSE(read.documentCapReached);
    EXPECT_FALSE(read.rowCapReached);

    // The same five documents still form two groups. One is kept and the flag reports the other.
    const ChartReadResult oneGroup =
        chart_reads::fetchAggregatedRows(driver, source, {"kind"}, {{"n", AggregationFunction::sum}}, 1);
    EXPECT_EQ(oneGroup.rows.rowCount(), 1);
    EXPECT_TRUE(oneGroup.rowCapReached);

    // Five documents more than the cap: the count stops at the cap, and the flag marks it as a
    // lower bound.
    driver.documentCount = chart_reads::documentCap + 5;
    const chart_reads::ChartSingleValue count = chart_reads::fetchSingleValue(driver, source, "*", AggregationFunction::count);
    EXPECT_EQ(count.value, double(chart_reads::documentCap));
    EXPECT_TRUE(count.documentCapReached);
}

// With a limit of 5 the read asks for 6 and gets 6 of the 8 documents. The sixth is dropped from
// the rows and serves to set rowCapReached.
TEST_F(DocumentReads, RawRowsReadOnePastTheLimit)
{
    driver.documentCount = 8;
    const ChartReadResult read = chart_reads::fetchRows(driver, source, 5);
    EXPECT_EQ(driver.reads, QStringList{"events shop 0 0 6"});
    EXPECT_EQ(read.rows.rowCount(), 5);
    EXPECT_TRUE(read.rowCapReached);
}

TEST_F(DocumentReads, FiltersTheRoadCannotExpressFailTheRead)
{
    ChartFilterCondition filter;
    filter.field = "kind";
    filter.value = "odd";
    source.filters = {filter};
    // The read must throw before it touches the driver, as a chart over unfiltered documents would
    // show wrong numbers without a sign of it.
    try {
        chart_reads::fetchAggregatedRows(driver, source, {"kind"}, {{"*", AggregationFunction::count}}, 10);
        ADD_FAILURE() << "a filtered read ran unfiltered";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message.contains("filter")) << error.message.toStdString();
    }
    EXPECT_TRUE(driver.reads.isEmpty());

    // Convex applies them on the server, as its filter text.
    source.databaseType = DatabaseType::convex;
    // The schema is set but logged as "-", so it is not passed on for Convex. The filter map has
    // one entry, and the limit is 3 + 1.
    source.schema = "app";
    chart_reads::fetchRows(driver, source, 3);
    EXPECT_EQ(driver.reads, QStringList{"events - 1 0 4"});
    const QString filterText = driver.lastFilter.value("rawQuery").value_or(DatabaseValue()).description();
    EXPECT_TRUE(filterText.contains("kind") && filterText.contains("odd")) << filterText.toStdString();

    // An unusable filter (no value) is no filter.
    driver.reads.clear();
    // The condition stays in the list with an empty value, and the filter map sent to the driver
    // is then empty.
    source.filters.first().value.clear();
    chart_reads::fetchRows(driver, source, 3);
    EXPECT_EQ(driver.reads, QStringList{"events - 0 0 4"});
}

} // namespace
