/*
 * Tests the button that shows how old a notebook's data is, together with the popover it opens. A
 * fixed clock makes the age, the label and the delay to the next update exact. The button is
 * checked off screen, on screen, during a refresh and for a notebook that has no record.
 */
#include "ui/notebook/NotebookTabTestSupport.h"

#include "ui/notebook/NotebookToolbar.h"
#include "ui/notebook/NotebookToolbarControls.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace {

// A tab with a refresh button whose clock stands still. The clock callback reads now through this,
// so the object must not move. now is declared before tab, so it outlives the page that owns the
// button.
struct Clocked {
    explicit Clocked(std::optional<qint64> refreshedSecondsAgo)
    {
        // Set before the button is built, so the button finds the age in place from the start.
        // Without a value the notebook counts as never refreshed.
        if (refreshedSecondsAgo)
            tab.data->document().notebook()->setLastRefreshedAt(now.addSecs(-*refreshedSecondsAgo));
        button = new RefreshStatusButton(tab.data, [this] { return now; }, tab.page);
    }
    QDateTime now = QDateTime(QDate(2026, 5, 6), QTime(9, 30), Qt::UTC);
    NotebookTab tab;
    RefreshStatusButton *button = nullptr;
};

struct ButtonCase {
    const char *name;
    std::optional<qint64> secondsAgo;
    bool warning;
    QString label;
    std::optional<int> nextMs;
};

TEST(RefreshStatusButton, ShowsTheAgeAndSchedulesItsNextUpdateOnlyOnScreen)
{
    // At 20 seconds the next update is due in 41000 ms, when the age reaches 61 seconds and is
    // past the first minute. Minutes update every 60000 ms and days every 300000 ms. The warning
    // starts beyond 86400 seconds: exactly one day is still fine, one second more is stale, though
    // the label is the same.
    const ButtonCase cases[] = {
        {"never refreshed", std::nullopt, true, QStringLiteral("Never refreshed"), std::nullopt},
        {"just now", 20, false, QStringLiteral("Just now"), 41000},
        {"minutes", 5 * 60, false, QStringLiteral("5 min. ago"), 60000},
        {"a day exactly", 86400, false, QStringLiteral("1 day ago"), 300000},
        {"stale", 86401, true, QStringLiteral("1 day ago"), 300000},
    };
    for (const ButtonCase &c : cases) {
        SCOPED_TRACE(c.name);
        Clocked clocked(c.secondsAgo);
        RefreshStatusButton *button = clocked.button;
        EXPECT_EQ(button->nextUpdateMs(), std::nullopt) << "nothing is timed off screen";
        clocked.tab.show();
        button->show();
        NotebookTab::settle();
        EXPECT_EQ(button->isWarningShown(), c.warning);
        EXPECT_FALSE(button->isSpinnerShown());
        EXPECT_EQ(button->timeLabel()->text(), c.label);
        EXPECT_EQ(button->nextUpdateMs(), c.nextMs);
        button->hide();
        // Read straight after hiding, so the pending update has to be dropped at once.
        EXPECT_EQ(button->nextUpdateMs(), std::nullopt);
    }
}

TEST(RefreshStatusButton, ARefreshShowsTheSpinnerBeforeTheOldLabelAndClosesThePopover)
{
    Clocked clocked(120);
    clocked.tab.show();
    clocked.button->show();
    NotebookTab::settle();
    const QString before = clocked.button->timeLabel()->text();
    clocked.button->showPopover();
    auto *popover = qobject_cast<RefreshPopoverController *>(clocked.button->popover());
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->titleLabel()->text(), QStringLiteral("Data refreshed:  2 min. ago"));
    EXPECT_TRUE(popover->refreshButton()->isEnabled());

    clocked.tab.data->tabState().setRefreshing(true);
    NotebookTab::settle();
    EXPECT_TRUE(clocked.button->isSpinnerShown());
    EXPECT_FALSE(clocked.button->isWarningShown());
    // The old age stays readable beside the spinner, but it is not timed while the refresh runs.
    EXPECT_EQ(clocked.button->timeLabel()->text(), before);
    EXPECT_EQ(clocked.button->nextUpdateMs(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return clocked.button->popover() == nullptr; }, 2000));

    clocked.button->showPopover();
    // The earlier popover has closed, so its pointer must be fetched anew. This one was opened
    // during the refresh and stays open when it ends, with its button enabled again.
    popover = qobject_cast<RefreshPopoverController *>(clocked.button->popover());
    ASSERT_NE(popover, nullptr);
    EXPECT_FALSE(popover->refreshButton()->isEnabled());
    EXPECT_EQ(popover->refreshButton()->text(), QStringLiteral("Refreshing\u2026"));
    clocked.tab.data->tabState().setRefreshing(false);
    NotebookTab::settle();
    EXPECT_TRUE(popover->refreshButton()->isEnabled());
    EXPECT_EQ(popover->refreshButton()->text(), QStringLiteral("Refresh data now"));
}

TEST(RefreshStatusButton, WithoutANotebookRecordItReadsNever)
{
    TestApplicationEnvironment app;
    // A random id matches no stored notebook, so load() finds no record. The button and the
    // popover must both cope with that and read as never refreshed.
    NotebookTabModels data(QUuid::createUuid(), app.environment);
    data.load();
    RefreshStatusButton button(&data, [] { return QDateTime::currentDateTimeUtc(); });
    EXPECT_TRUE(button.isWarningShown());
    EXPECT_EQ(button.timeLabel()->text(), QStringLiteral("Never refreshed"));
    RefreshPopoverController popover(&data, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(popover.titleLabel()->text(), QStringLiteral("Data refreshed:  never"));
}

} // namespace
