/*
 * Checks the popover that lists earlier chats: how it groups them by date, cleans their titles,
 * reacts to the mouse, sizes itself and draws. "Now" is passed in as a fixed Berlin time, so
 * results depend neither on the clock nor on the machine's time zone. Grouping and titles are
 * tested through static functions, while the other tests build a popover and read its rows and
 * headings. Clicks and context menus are sent to a row as events, and the popover's callbacks
 * record which chat they concerned.
 */
#include "ui/agent/AgentChatHistoryPopoverController.h"

#include "model/chat/AgentChat.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "support/RenderFolder.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimeZone>

#include "ui/agent/AgentViewTesting.h"

#include <gtest/gtest.h>

namespace {

// The update time is set after construction, so it is this value and not the moment of creation
// that decides the group.
std::shared_ptr<AgentChat> chat(const QString &title, const QDateTime &updatedAt)
{
    auto made = std::make_shared<AgentChat>(QUuid::createUuid(), title);
    made->setUpdatedAt(updatedAt);
    return made;
}

// Summer time begins in Berlin on 29 March 2026: the week before "now" holds a 23-hour day.
const QTimeZone berlin("Europe/Berlin");
// The year is fixed at 2026, so that the clock change falls inside the week under test.
QDateTime berlinTime(int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), berlin);
}

TEST(AgentChatHistoryPopover, GroupsByCalendarDaysAcrossADaylightSavingChange)
{
    ASSERT_TRUE(berlin.isValid());
    const QDateTime now = berlinTime(4, 2, 10);
    // Today is 2 April, so the seven-day group reaches back to 26 March 00:00 and the thirty-day
    // group to 3 March 00:00. A time later than now counts as today. Subtracting 168 hours from
    // today's start would land on 25 March 23:00, because of the missing hour, and would wrongly
    // let 23:30 that day into the seven-day group.
    const struct {
        QDateTime updatedAt;
        const char *group;
    } cases[] = {
        {berlinTime(4, 2, 0), "Today"},
        {berlinTime(4, 9, 12), "Today"},
        {berlinTime(4, 1, 23, 59, 59), "Yesterday"},
        {berlinTime(4, 1, 0), "Yesterday"},
        {berlinTime(3, 31, 23, 59, 59), "Previous 7 Days"},
        {berlinTime(3, 26, 0), "Previous 7 Days"},
        // Within 7 × 24 hours of today's start, but on the eighth calendar day.
        {berlinTime(3, 25, 23, 30), "Previous 30 Days"},
        {berlinTime(3, 25, 23, 59, 59), "Previous 30 Days"},
        {berlinTime(3, 3, 0), "Previous 30 Days"},
        {berlinTime(3, 2, 23, 59, 59), "Older"},
        {QDateTime(QDate(2020, 1, 1), QTime(8, 0), QTimeZone::utc()), "Older"},
    };
    for (const auto &c : cases) {
        const auto groups = AgentChatHistoryPopoverController::groupChatsByDate({chat("x", c.updatedAt)}, now);
        // Has to stop the test on failure, as first() must not be called on an empty list.
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups.first().title, QString::fromUtf8(c.group)) << c.updatedAt.toString(Qt::ISODate).toStdString();
    }

    // Groups come in their fixed order without the empty ones; chats keep the order given.
    const auto newest = chat("newest created, updated earlier", berlinTime(4, 2, 8));
    const auto older = chat("older created, updated later", berlinTime(4, 2, 9));
    const auto old = chat("old", berlinTime(1, 5, 9));
    // The old chat goes in first yet its group comes out last. The chat updated at 8:00 stays
    // ahead of the one updated at 9:00, so there is no sorting by update time within a group.
    const auto groups = AgentChatHistoryPopoverController::groupChatsByDate({old, newest, older}, now);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).title, QStringLiteral("Today"));
    EXPECT_EQ(groups.at(0).chats, (QList<std::shared_ptr<AgentChat>>{newest, older}));
    EXPECT_EQ(groups.at(1).title, QStringLiteral("Older"));
}

TEST(AgentChatHistoryPopover, TitlesShowOnOneLine)
{
    // Runs of spaces, tabs and line breaks shrink to one space and the ends are trimmed. A title
    // with nothing left after that shows as "New Chat".
    const std::pair<const char *, const char *> cases[] = {
        {"  Revenue\n by   region \n", "Revenue by region"},
        {" \n\t \n", "New Chat"},
        {"", "New Chat"},
        {"Plain", "Plain"},
        {"tab\tand\r\nreturn", "tab and return"},
    };
    for (const auto &[title, shown] : cases)
        EXPECT_EQ(AgentChatHistoryPopoverController::historyDisplayTitle(QString::fromUtf8(title)), QString::fromUtf8(shown))
            << title;
}

TEST(AgentChatHistoryPopover, RowsSelectOnAReleaseInsideAndDeleteFromTheirMenu)
{
    const QDateTime now = berlinTime(4, 2, 10);
    const auto first = chat("First", berlinTime(4, 2, 9));
    const auto second = chat("Second", berlinTime(3, 1, 9));
    // Selection goes by id: the second chat is the current one, although it is listed under a
    // later heading.
    AgentChatHistoryPopoverController popover({first, second}, second->id(), now);
    QList<std::shared_ptr<AgentChat>> selected;
    QList<std::shared_ptr<AgentChat>> deleted;
    popover.onSelectChat = [&](const std::shared_ptr<AgentChat> &c) { selected << c; };
    popover.onDeleteChat = [&](const std::shared_ptr<AgentChat> &c) { deleted << c; };
    popover.show();
    EXPECT_EQ(popover.headings(), (QStringList{"Today", "Older"}));
    ASSERT_EQ(popover.rows().size(), 2);
    EXPECT_FALSE(popover.rows().at(0)->isSelected());
    EXPECT_TRUE(popover.rows().at(1)->isSelected());

    ChatHistoryRowView *row = popover.rows().at(0);
    // Presses at a fixed point inside the row and releases at the given one, so a drag off the row
    // differs from a click just in where it ends.
    const auto release = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &press);
        QMouseEvent up(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(row, &up);
    };
    // 20 pixels below the row's bottom edge, so this release must not select.
    release(QPointF(5, row->height() + 20));
    EXPECT_TRUE(selected.isEmpty()) << "dragged off before the release";
    release(QPointF(10, 10));
    EXPECT_EQ(selected, QList<std::shared_ptr<AgentChat>>{first});

    QStringList offered;
    // Replaces the running of the menu, which would otherwise wait for a person. Returning the
    // first action stands for choosing it.
    popover.rows().at(1)->runMenu = [&](QMenu &menu, const QPoint &) {
        for (QAction *action : menu.actions())
            offered << action->text();
        return menu.actions().first();
    };
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(5, 5), popover.rows().at(1)->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(popover.rows().at(1), &context);
    EXPECT_EQ(offered, QStringList{QStringLiteral("Delete")});
    EXPECT_EQ(deleted, QList<std::shared_ptr<AgentChat>>{second});
}

TEST(AgentChatHistoryPopover, HeightFollowsTheListBetweenItsBounds)
{
    const QDateTime now = berlinTime(4, 2, 10);
    AgentChatHistoryPopoverController none({}, std::nullopt, now);
    EXPECT_TRUE(none.rows().isEmpty());
    EXPECT_GE(none.height(), AgentChatHistoryPopoverController::minimumHeight);
    EXPECT_EQ(none.width(), AgentChatHistoryPopoverController::popoverWidth);

    // Both chats are from today, so one heading and two rows have to fit strictly between the two
    // bounds. The random id matches neither chat.
    AgentChatHistoryPopoverController two({chat("a", now), chat("b", now)}, QUuid::createUuid(), now);
    EXPECT_GT(two.height(), AgentChatHistoryPopoverController::minimumHeight);
    EXPECT_LT(two.height(), AgentChatHistoryPopoverController::maximumHeight);
    for (ChatHistoryRowView *row : two.rows())
        EXPECT_FALSE(row->isSelected()) << "the current chat is not in the list";

    QList<std::shared_ptr<AgentChat>> forty;
    // One chat a day going back: 0 is today, 1 yesterday, 2 to 7 the seven-day group, 8 to 30 the
    // thirty-day group and 31 to 39 older. That fills all five groups and is tall enough to reach
    // the maximum height.
    for (int i = 0; i < 40; ++i)
        forty << chat(QStringLiteral("chat %1").arg(i), now.addDays(-i));
    AgentChatHistoryPopoverController many(forty, forty.at(3)->id(), now);
    EXPECT_EQ(many.height(), AgentChatHistoryPopoverController::maximumHeight);
    EXPECT_EQ(many.headings(), (QStringList{"Today", "Yesterday", "Previous 7 Days", "Previous 30 Days", "Older"}));
}

TEST(AgentChatHistoryPopover, RendersInLightAndDark)
{
    const QDateTime now = berlinTime(4, 2, 10);
    const auto current = chat("Churn by plan and signup month", berlinTime(4, 2, 9));
    // Includes a title too long for the width and a blank one, so the saved pictures show both.
    const QList<std::shared_ptr<AgentChat>> chats{
        current, chat("Top customers", berlinTime(4, 1, 9)),
        chat("A title long enough to be cut at the edge of the popover", berlinTime(3, 28, 9)),
        chat(" ", berlinTime(1, 2, 9))};
    for (const bool dark : {false, true}) {
        const RenderAppearance appearance(dark);
        AgentChatHistoryPopoverController popover(chats, current->id(), now);
        popover.show();
        QApplication::processEvents();
        const QImage image = popover.grab().toImage();
        EXPECT_EQ(image.width(), AgentChatHistoryPopoverController::popoverWidth);
        // Comparing with the flag tests both directions: the corner must be dark in dark mode and
        // must not be in light mode.
        EXPECT_EQ(qGray(image.pixel(2, 2)) < 110, dark);
        EXPECT_TRUE(image.save(renderFolder() + (dark ? QStringLiteral("/agent-history-dark.png")
                                                      : QStringLiteral("/agent-history-light.png"))));
    }
}

} // namespace
