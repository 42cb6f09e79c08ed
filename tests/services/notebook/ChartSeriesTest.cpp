/*
 * Checks how chart points are prepared for drawing: the order of series, the filling of gaps, the
 * turning of values into shares, and the shortening and thinning of axis labels. Lists are
 * compared in order, so a point in the wrong place fails just as a wrong value does. The tests
 * share no state.
 */
#include "services/notebook/ChartSeries.h"

#include "support/ChartFixture.h"
#include "support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace {

using chart_fixture::point;
using chart_fixture::Triple;
using chart_fixture::triples;

TEST(ChartSeries, SeriesNamesKeepFirstAppearance)
{
    EXPECT_EQ(orderedSeriesNames({point("a", 1, "B"), point("a", 1, "A"), point("b", 1, "B"), point("c", 1, "C")}),
              (QStringList{"B", "A", "C"}));
    // A point made without a series still counts, as a series named by the empty string.
    EXPECT_EQ(orderedSeriesNames({point("a", 1), point("a", 1, "x")}), (QStringList{"", "x"}));
    EXPECT_TRUE(orderedSeriesNames({}).isEmpty());
}

TEST(ChartSeries, ZeroFillingAppendsMissingPairsByCategoryThenSeries)
{
    const QList<ChartDataPoint> given{point("Jan", 5, "North"), point("Feb", 3, "South")};
    const QList<ChartDataPoint> filled = zeroFilledPoints(given);
    // Two categories and two series make four pairs. The two that were missing follow the given
    // points with the value 0, Jan before Feb.
    EXPECT_EQ(triples(filled), (QList<Triple>{{"Jan", 5, "North"}, {"Feb", 3, "South"}, {"Jan", 0, "South"}, {"Feb", 0, "North"}}));
    EXPECT_EQ(filled.at(0).id, given.at(0).id);
    EXPECT_EQ(filled.at(1).id, given.at(1).id);
    const QList<ChartDataPoint> whole{point("Jan", 1, "A"), point("Jan", 2, "B")};
    EXPECT_EQ(triples(zeroFilledPoints(whole)), triples(whole));
    EXPECT_TRUE(zeroFilledPoints({}).isEmpty());
}

TEST(ChartSeries, PercentStackingGivesFractionsOfTheCategory)
{
    const QList<ChartDataPoint> given{point("Jan", 1, "North"), point("Jan", 3, "South"), point("Feb", 0, "North"),
                                      point("Mar", -2, "South")};
    const QList<ChartDataPoint> stacked = percentStackedPoints(given);
    // Jan adds up to 4, so 1 and 3 become 0.25 and 0.75. Feb totals 0 and Mar is negative; both
    // give 0.
    EXPECT_EQ(triples(stacked), (QList<Triple>{{"Jan", 0.25, "North"}, {"Jan", 0.75, "South"}, {"Feb", 0, "North"},
                                                {"Mar", 0, "South"}, {"Feb", 0, "South"}, {"Mar", 0, "North"}}));
    // Unlike zero filling, which keeps the ids of the given points, stacking gives them new ones.
    for (qsizetype i = 0; i < given.size(); ++i)
        EXPECT_NE(stacked.at(i).id, given.at(i).id);
}

TEST(ChartSeries, LabelsShortenFromSeventeenCharacters)
{
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {"sixteen chars ok", "sixteen chars ok"},
        {"seventeen chars x", QStringLiteral("seventeen char\u2026")},
        // Characters as a reader counts them: a flag is one.
        {QStringLiteral("\U0001F1E9\U0001F1EA").repeated(17),
         QStringLiteral("\U0001F1E9\U0001F1EA").repeated(14) + QChar(0x2026)},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortenedCategoryLabel(c.text), c.shown) << c.text.toStdString();
}

TEST(ChartSeries, StrideThinsLabelsToTheWidth)
{
    const auto named = [](qsizetype count, const QString &text) {
        QList<ChartDataPoint> points;
        for (qsizetype i = 0; i < count; ++i)
            points.append(point(text, 1));
        return points;
    };
    // The stride counts points, not distinct names: twelve equal labels still give 3. With 120 per
    // label, 500 holds four whole ones, and 40 / 4 is 10. Where not even one label fits, one is
    // still shown, so ten points give 10.
    const struct {
        const char *name;
        QList<ChartDataPoint> points;
        double width;
        qsizetype stride;
    } cases[] = {
        {"no points", {}, 300, 1},
        {"no width", named(12, "January"), 0, 1},
        {"months", named(12, "January"), 300, 3},
        {"long names count as fifteen", named(40, QString(20, 'x')), 500, 10},
        {"sixteen count as sixteen", named(40, QString(16, 'x')), 500, 10}, // 120 room, fit 4
        {"fits", named(4, "January"), 300, 1},
        {"narrower than one label", named(10, "January"), 20, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(xAxisLabelStride(c.points, c.width), c.stride) << c.name;
}

} // namespace
