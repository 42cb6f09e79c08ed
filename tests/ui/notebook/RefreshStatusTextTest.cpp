/*
 * Checks, against one fixed clock, how compute turns a refresh date and a refreshing flag into an
 * indicator, a label, a stale flag and a delay until the next update, and how relativeText words a
 * distance in time. Both tests are tables whose dates are offsets from the shared now, so no
 * result depends on when they run.
 */
#include "ui/notebook/RefreshStatusText.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

using Indicator = RefreshStatusText::Indicator;

const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC);

struct StatusCase {
    const char *name;
    bool refreshing;
    // Empty means no refresh date at all; a negative value puts the date after now.
    std::optional<double> secondsAgo;
    Indicator indicator;
    std::optional<QString> label;
    bool stale;
    // Seconds until the text is due again, empty when no update is expected. Under a minute it is
    // 60 minus the age plus 1: 59.9 gives 1.1, and -10 gives 71.
    std::optional<double> next;
};

TEST(RefreshStatusText, FollowsTheAgeOfTheData)
{
    // The limits are the point here: exactly 86400 s is not yet stale, 86401 s is, though both
    // read "1 day ago".
    const StatusCase cases[] = {
        {"refreshing keeps the label", true, 30.0, Indicator::spinner, std::nullopt, false, std::nullopt},
        {"refreshing without a date", true, std::nullopt, Indicator::spinner, std::nullopt, false, std::nullopt},
        {"never refreshed", false, std::nullopt, Indicator::warning, QStringLiteral("Never refreshed"), false,
         std::nullopt},
        {"59.9 s", false, 59.9, Indicator::none, QStringLiteral("Just now"), false, 1.1},
        {"exactly a minute", false, 60.0, Indicator::none, QStringLiteral("1 min. ago"), false, 60.0},
        {"59 minutes", false, 59 * 60.0 + 30, Indicator::none, QStringLiteral("59 min. ago"), false, 60.0},
        {"an hour", false, 3600.0, Indicator::none, QStringLiteral("1 hr. ago"), false, 300.0},
        {"exactly a day", false, 86400.0, Indicator::none, QStringLiteral("1 day ago"), false, 300.0},
        {"a second past a day", false, 86401.0, Indicator::warning, QStringLiteral("1 day ago"), true, 300.0},
        {"three days", false, 3 * 86400.0, Indicator::warning, QStringLiteral("3 days ago"), true, 300.0},
        {"ten seconds ahead", false, -10.0, Indicator::none, QStringLiteral("Just now"), false, 71.0},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<QDateTime> date;
        // Goes through milliseconds so that the fraction in 59.9 survives; whole seconds would
        // lose it.
        if (c.secondsAgo)
            date = now.addMSecs(qint64(-*c.secondsAgo * 1000));
        const RefreshStatusText status = RefreshStatusText::compute(c.refreshing, date, now);
        EXPECT_EQ(status.indicator, c.indicator);
        EXPECT_EQ(status.label, c.label);
        EXPECT_EQ(status.stale, c.stale);
        // Stops here on a mismatch, since the next check dereferences the value.
        ASSERT_EQ(status.nextUpdateSeconds.has_value(), c.next.has_value());
        if (c.next) {
            EXPECT_NEAR(*status.nextUpdateSeconds, *c.next, 1e-6);
        }
    }
}

TEST(RefreshStatusText, RelativeWordingCountsWholeUnitsBothWays)
{
    const struct {
        qint64 seconds;
        const char *text;
    } cases[] = {
        {5, "5 sec. ago"},       {119 * 60, "1 hr. ago"},     {2 * 3600, "2 hr. ago"},  {8 * 86400, "1 wk. ago"},
        {40 * 86400, "1 mo. ago"}, {800 * 86400, "2 yr. ago"}, {-5 * 60, "in 5 min."},   {-86400, "in 1 day"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Positive seconds lie in the past. Units are cut, not rounded: 119 minutes is still "1
        // hr. ago".
        EXPECT_EQ(RefreshStatusText::relativeText(now.addSecs(-c.seconds), now), QString::fromUtf8(c.text));
    }
}

} // namespace
