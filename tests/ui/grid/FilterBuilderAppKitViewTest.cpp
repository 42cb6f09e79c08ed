/*
 * Checks that a FilterBuilderAppKitView reports a height just when it changes, opens for filled
 * conditions but not for blank ones, and answers a toggle message only if it names the view's own
 * tab.
 */
#include "platform/NotificationCenter.h"
#include "ui/grid/FilterBuilderAppKitView.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterBuilderAppKitView, ReportsItsHeightOnlyWhenItMoves)
{
    FilterBuilderAppKitView bar;
    QList<qreal> reports;
    bar.onHeightChanged = [&](qreal h) { reports.append(h); };
    const auto condition = [](const QString &value) {
        return FilterCondition::make(FilterConjunction::whereClause, QStringLiteral("id"), FilterOperator::equals, value);
    };
    EXPECT_EQ(FilterBuilderAppKitView::heightFor(false, 3), 0);
    EXPECT_EQ(FilterBuilderAppKitView::heightFor(true, 0), 44);
    bar.update({}, {}, {condition(QStringLiteral(" "))});
    EXPECT_FALSE(bar.showFilterBuilder());
    bar.update({}, {}, {condition(QStringLiteral("1")), condition(QStringLiteral("2"))});
    EXPECT_TRUE(bar.showFilterBuilder());
    EXPECT_EQ(bar.rowViewCount(), 2);
    // Two rows make 44 + 36 = 80.
    EXPECT_EQ(reports.last(), 80);
    const int count = int(reports.size());
    bar.update({}, {}, bar.conditions);
    EXPECT_EQ(reports.size(), count) << "nothing moved";
    bar.close();
    EXPECT_EQ(reports.last(), 0);

    QUuid tab = QUuid::createUuid();
    bar.tabID = tab;
    // The view was given no center, so the message goes through the instance shared by the whole
    // process. Fresh random ids keep this test from toggling a view that belongs to another tab.
    NotificationCenter::instance().post(QStringLiteral("ToggleFilterBuilder"),
                                        {{QStringLiteral("tabID"), QVariant::fromValue(QUuid::createUuid())}});
    EXPECT_FALSE(bar.showFilterBuilder());
    NotificationCenter::instance().post(QStringLiteral("ToggleFilterBuilder"), {{QStringLiteral("tabID"), QVariant::fromValue(tab)}});
    EXPECT_TRUE(bar.showFilterBuilder());
}

} // namespace
