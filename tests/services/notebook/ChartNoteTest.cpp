/*
 * Checks that chartCutNote turns the counts and flags of a ChartCuts into one line of text, with
 * the parts joined by a middle dot and an empty text when nothing was cut.
 */
#include "services/notebook/ChartNote.h"

#include "support/QStringPrinting.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(ChartNote, NamesEveryCutInOneLine)
{
    const QLocale before;
    // The expected texts contain "5,000" and "10,000", and the grouping mark follows the default
    // locale. That default is shared by the whole process, so it is put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto with = [](auto change) {
        ChartCuts cuts;
        change(cuts);
        return cuts;
    };
    // 40 of 40 categories is no cut and gives no note. Counts choose the word form: "1 row" but "3
    // values".
    const struct {
        ChartCuts cuts;
        QString note;
    } cases[] = {
        {ChartCuts{}, ""},
        {with([](ChartCuts &c) { c.keptCategories = c.totalCategories = 40; }), ""},
        {with([](ChartCuts &c) { c.rowCapReached = true; c.rowLimit = 500; }), "Only the first 500 rows"},
        {with([](ChartCuts &c) { c.rowCapReached = c.grouped = true; c.rowLimit = 5000; }), "Only the first 5,000 groups"},
        {with([](ChartCuts &c) { c.documentCapReached = true; c.documentCap = 10000; }), "Computed over the first 10,000 documents"},
        {with([](ChartCuts &c) { c.keptCategories = 160; c.totalCategories = 500; }), "Showing 160 of 500 categories"},
        {with([](ChartCuts &c) { c.rowsWithoutX = 1; c.cellsWithoutNumber = 3; }),
         QStringLiteral("1 row without an x value left out \u00B7 3 values not a finite number left out")},
        {with([](ChartCuts &c) { c.sourceCut = true; c.filtersLeftOut = 2; }),
         QStringLiteral("The query output was cut at its cache limit \u00B7 2 filters not applied")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chartCutNote(c.cuts), c.note);
    QLocale::setDefault(before);
}

} // namespace
