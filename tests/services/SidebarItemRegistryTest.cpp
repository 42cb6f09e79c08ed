/*
 * Runs the sidebar registry through registering and unregistering, checking both the resulting
 * list and the change posts. One test is table driven: each row prepares a fresh registry,
 * performs a step under observation, then compares post count, items and titles. The other looks
 * at what an observer reads from the registry during the post, which shows that the list is
 * changed before the notice goes out.
 */
#include "services/SidebarItemRegistry.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the step and gives the number of "SidebarItemsDidChange" posts it made, and the list an
// observer saw at the first post.
struct Observed {
    // Also tells the first post from later ones, since seen is filled while this is still 0.
    int posts = 0;
    QList<SidebarItem> seen;
};

// Counts by listening on the notification center while step runs, so anything posted during set-up
// is left out. The lambda holds references to the locals; receiver is declared after observed and
// so is destroyed first, which ends the connection.
Observed observe(NotificationCenter &notifications, SidebarItemRegistry &registry, const std::function<void()> &step)
{
    Observed observed;
    QObject receiver;
    QObject::connect(&notifications, &NotificationCenter::notified, &receiver,
                     [&](const QString &name, const QVariantMap &) {
                         // Other notices on the same center must not count.
                         if (name != AppNotification::sidebarItemsDidChange)
                             return;
                         // Reads the registry from inside the notification, not after the step, so
                         // a post sent ahead of the change would be caught with the old list.
                         if (observed.posts++ == 0)
                             observed.seen = registry.items();
                     });
    step();
    return observed;
}

const QUuid a = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
const QUuid b = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));
const QUuid c = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000c}"));

} // namespace

TEST(SidebarItemRegistryTest, OperationsChangeTheListAndPostAsTheyShould)
{
    using Step = std::function<void(SidebarItemRegistry &)>;
    // what labels a failure, setUp runs unobserved, and posts and after are what is expected once
    // step is done.
    const struct {
        const char *what;
        Step setUp;
        Step step;
        int posts;
        QList<SidebarItem> after;
    } cases[] = {
        {"a new connection is appended",
         [](auto &r) { r.registerNotebook(a, QStringLiteral("N")); }, [](auto &r) { r.registerConnection(b); }, 1,
         {SidebarItem::notebook(a, QStringLiteral("N")), SidebarItem::connection(b)}},
        {"a listed connection changes nothing", [](auto &r) { r.registerConnection(a); },
         [](auto &r) { r.registerConnection(a); }, 0, {SidebarItem::connection(a)}},
        {"a listed notebook keeps its first title", [](auto &r) { r.registerNotebook(a, QStringLiteral("First")); },
         [](auto &r) { r.registerNotebook(a, QStringLiteral("Second")); }, 0,
         {SidebarItem::notebook(a, QStringLiteral("First"))}},
        {"the same UUID as connection and notebook: both listed", [](auto &r) { r.registerConnection(a); },
         [](auto &r) { r.registerNotebook(a, QStringLiteral("N")); }, 1,
         {SidebarItem::connection(a), SidebarItem::notebook(a, QStringLiteral("N"))}},
        {"unregistering an unlisted id still posts", [](auto &r) { r.registerConnection(a); },
         [](auto &r) { r.unregisterConnection(b); }, 1, {SidebarItem::connection(a)}},
        {"unregisterNotebook leaves a connection of that id",
         [](auto &r) {
             // Connection and notebook share one UUID here, so removal has to match on the kind as
             // well as the id.
             r.registerConnection(a);
             r.registerNotebook(a, QStringLiteral("N"));
         },
         [](auto &r) { r.unregisterNotebook(a); }, 1, {SidebarItem::connection(a)}},
        {"unregisterConnection leaves a notebook of that id",
         [](auto &r) {
             r.registerConnection(a);
             r.registerNotebook(a, QStringLiteral("N"));
         },
         [](auto &r) { r.unregisterConnection(a); }, 1, {SidebarItem::notebook(a, QStringLiteral("N"))}},
        {"removing from the middle keeps the order, a new one goes last",
         [](auto &r) {
             r.registerConnection(a);
             r.registerConnection(b);
             r.registerNotebook(c, QStringLiteral("N"));
         },
         [](auto &r) {
             // Two changes give two posts. From a, b, c the list goes to a, c and then a, c, b, so
             // a returning item does not get its old place back.
             r.unregisterConnection(b);
             r.registerConnection(b);
         },
         2, {SidebarItem::connection(a), SidebarItem::notebook(c, QStringLiteral("N")), SidebarItem::connection(b)}},
    };
    for (const auto &t : cases) {
        NotificationCenter notifications;
        SidebarItemRegistry registry{notifications};
        t.setUp(registry);
        const Observed observed = observe(notifications, registry, [&] { t.step(registry); });
        EXPECT_EQ(observed.posts, t.posts) << t.what;
        EXPECT_EQ(registry.items(), t.after) << t.what;
        // Titles take no part in equality: compare them apart.
        for (qsizetype i = 0; i < qMin(registry.items().size(), t.after.size()); ++i)
            EXPECT_EQ(registry.items().at(i).title(), t.after.at(i).title()) << t.what;
    }
}

TEST(SidebarItemRegistryTest, ObserversReadTheChangedList)
{
    NotificationCenter notifications;
    SidebarItemRegistry registry{notifications};
    registry.registerConnection(a);
    // With a as the sole item, a post made before the removal would still show one entry.
    const Observed removed = observe(notifications, registry, [&] { registry.unregisterConnection(a); });
    EXPECT_TRUE(removed.seen.isEmpty());
    const Observed added = observe(notifications, registry, [&] { registry.registerNotebook(b, QStringLiteral("N")); });
    EXPECT_EQ(added.seen, QList<SidebarItem>{SidebarItem::notebook(b, QStringLiteral("N"))});
}
