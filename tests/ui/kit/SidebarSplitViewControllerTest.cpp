/*
 * Puts the sidebar split into a shown window and checks the width it gives the sidebar, what it
 * stores in the settings and how it collapses, expands and shows its divider. A Page ties one
 * controller to settings and notifications that outlive it, so a second Page over the same
 * settings stands for the next launch, and two at once for two windows. A toggle travels as a
 * notification that names a window, and only the split in that window may act on it. Events must
 * be processed after a resize or toggle before the result is read. The configuration decides
 * whether a width is kept under a key or a whole layout under an autosave name.
 */
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/kit/HoverDividerSplitView.h"
#include "ui/kit/SidebarSplitViewController.h"
#include "ui/kit/WindowReader.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString widthKey = QStringLiteral("TavoSidebarWidth");

// A window page holding one split over real geometry.
struct Page {
    Page(UserDefaults &defaults, NotificationCenter &notifications,
         const SidebarSplitViewController::Configuration &configuration, int width = 1200)
    {
        WindowReader::markAsWindow(&window);
        split =
            new SidebarSplitViewController(new QWidget, new QWidget, configuration, &defaults, notifications, &window);
        auto *layout = new QHBoxLayout(&window);
        // Without margins the split gets the full window width. At 1200 the divider takes 2, which
        // leaves 1198 for the two panes, and the setSizes calls in the tests add up to that.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(split);
        window.resize(width, 700);
        window.show();
        settle();
    }
    // Runs several rounds because handling one event can post another, as a resize does with
    // layout. It does not wait for timers that are not yet due.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    QWidget window;
    SidebarSplitViewController *split = nullptr;
};

// Leaves the autosave name unset, which selects the mode that keeps a single width under widthKey.
SidebarSplitViewController::Configuration manual(double minWidth = 330)
{
    SidebarSplitViewController::Configuration configuration;
    configuration.minWidth = minWidth;
    configuration.widthPersistenceKey = widthKey;
    return configuration;
}

// The parameter is a plain QObject pointer so that the variant holds that type, whatever widget is
// passed in. The events are processed before returning, so callers can check the new state at
// once.
void toggle(NotificationCenter &notifications, QObject *window)
{
    notifications.post(AppNotification::toggleLeftSidebar,
                       {{AppNotification::Key::object, QVariant::fromValue(window)}});
    Page::settle();
}

class SidebarSplit : public testing::Test {
protected:
    // Declared first because the settings file lives in it. Members are destroyed in reverse, so
    // the folder is removed after the settings object is gone.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.json"))};
    NotificationCenter notifications;
};

TEST_F(SidebarSplit, ManualModeRestoresTheWidthFromBeforeTheCollapseAndAcrossLaunches)
{
    {
        Page page(defaults, notifications, manual());
        EXPECT_EQ(page.split->sidebarWidth(), 330) << "no width stored yet";
        page.split->splitView()->setSizes({500, 698});
        Page::settle();
        EXPECT_EQ(defaults.doubleValue(widthKey), 500);
        toggle(notifications, &page.window);
        EXPECT_TRUE(page.split->isCollapsed());
        EXPECT_TRUE(page.split->sidebarWidget()->isHidden());
        EXPECT_EQ(page.split->splitView()->handleWidth(), 0);
        // Changes the setting behind the collapsed controller's back. Had it read the setting
        // again on expanding, the width would be 420 and not 500.
        defaults.set(widthKey, 420.0);
        toggle(notifications, &page.window);
        EXPECT_EQ(page.split->sidebarWidth(), 500) << "the controller's own width wins over the setting";
        EXPECT_EQ(page.split->splitView()->handleWidth(), HoverDividerSplitView::dividerThickness);
    }
    // This controller has no width of its own to remember, so its 500 comes from the settings. The
    // 420 written above must therefore have been replaced before the first page was gone.
    Page relaunched(defaults, notifications, manual());
    EXPECT_EQ(relaunched.split->sidebarWidth(), 500);
}

TEST_F(SidebarSplit, ExpansionLeavesTheContentItsMinimumButNeverGoesBelowTheSidebarMinimum)
{
    defaults.set(widthKey, 500.0);
    Page narrow(defaults, notifications, manual(), 700);
    // 700 - 400 - 2 = 298, raised to the minimum.
    EXPECT_EQ(narrow.split->sidebarWidth(), 330);
    EXPECT_EQ(defaults.doubleValue(widthKey), 500) << "a squeezed content pane stores nothing";

    // Here 1000 - 400 - 2 = 598 is available, more than the stored 500, so that width is used
    // unchanged.
    Page wide(defaults, notifications, manual(), 1000);
    EXPECT_EQ(wide.split->sidebarWidth(), 500);
}

TEST_F(SidebarSplit, ADragNeverCollapsesTheSidebar)
{
    Page page(defaults, notifications, manual());
    // Setting the sizes stands in for the drag. The 10 asked for is far below the minimum, and the
    // sidebar stops at 330 instead of closing.
    page.split->splitView()->setSizes({10, 1188});
    Page::settle();
    EXPECT_FALSE(page.split->isCollapsed());
    EXPECT_EQ(page.split->sidebarWidth(), 330);
}

TEST_F(SidebarSplit, EachToggleAnnouncesItselfInOrderForItsOwnPageOnly)
{
    Page first(defaults, notifications, manual());
    Page second(defaults, notifications, manual());
    struct Post {
        QString name;
        QObject *object;
        QVariantMap info;
    };
    QList<Post> posts;
    // Both pages post through this one object, so a post from the second page would be recorded as
    // well and fail the check on its object.
    auto connection = QObject::connect(&notifications, &NotificationCenter::notified,
                                       [&](const QString &name, const QVariantMap &info) {
                                           if (name.startsWith(QLatin1String("Sidebar")))
                                               posts.append({name, info.value(AppNotification::Key::object).value<QObject *>(), info});
                                       });
    toggle(notifications, &first.window);
    // Stops recording here, so the later toggle for the stranger cannot add to the list.
    QObject::disconnect(connection);

    ASSERT_GE(posts.size(), 3);
    EXPECT_EQ(posts.first().name, AppNotification::sidebarAnimationWillStart);
    EXPECT_EQ(posts.first().info.value(AppNotification::Key::isCollapsing), true);
    // Keeps the first visibility change and the last end of animation, with -1 for none. Requiring
    // visibility > 0 rules out both a missing post and one ahead of the start at index 0, and a
    // missing end fails because -1 is not greater.
    int visibility = -1;
    int didEnd = -1;
    for (int i = 0; i < posts.size(); ++i) {
        EXPECT_EQ(posts[i].object, &first.window) << posts[i].name.toStdString();
        if (posts[i].name == AppNotification::sidebarVisibilityChanged && visibility < 0)
            visibility = i;
        if (posts[i].name == AppNotification::sidebarAnimationDidEnd)
            didEnd = i;
    }
    ASSERT_GT(visibility, 0);
    EXPECT_GT(didEnd, visibility);
    EXPECT_EQ(posts[visibility].info.value(AppNotification::Key::isVisible), false);
    EXPECT_TRUE(first.split->isCollapsed());
    EXPECT_FALSE(second.split->isCollapsed());

    // This widget is no page's window. The first split is collapsed by now, so if it wrongly took
    // the toggle it would expand.
    QWidget stranger;
    toggle(notifications, &stranger);
    EXPECT_TRUE(first.split->isCollapsed()) << "another window's toggle changes nothing";
}

TEST_F(SidebarSplit, TheDividerShowsAfterTheRestAndHidesAtOnce)
{
    Page page(defaults, notifications, manual());
    HoverDividerSplitView *view = page.split->splitView();
    const QRect divider = view->dividerRect();
    ASSERT_EQ(divider.width(), 2);
    QWidget *content = page.split->contentWidget();
    // Takes a point in the split's coordinates but sends the move to the content pane, as the pane
    // would receive it under a real pointer. The point is mapped for the pane, so to the left of
    // it the local x is negative. The split has to notice moves that go to its pane.
    const auto moveTo = [&](QPoint inView) {
        QMouseEvent move(QEvent::MouseMove, content->mapFrom(view, QPointF(inView)), view->mapToGlobal(QPointF(inView)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(content, &move);
    };
    // Eight points into the content pane is still in the zone.
    moveTo(QPoint(divider.right() + 8, 300));
    EXPECT_TRUE(view->isShowPending());
    EXPECT_FALSE(view->isDividerVisible());
    moveTo(QPoint(divider.right() + 40, 300));
    EXPECT_FALSE(view->isShowPending()) << "leaving early cancels the show";
    runTimersStartedWithin(HoverDividerSplitView::showDelayMs); // the cancelled show would have fired
    EXPECT_FALSE(view->isDividerVisible());

    // The zone reaches into the sidebar as well. This time the pointer stays, so the delay runs
    // out and the divider shows.
    moveTo(QPoint(divider.left() - 5, 300));
    EXPECT_TRUE(waitUntil([&] { return view->isDividerVisible(); }, 1000));
    // Hiding is checked with no wait, because leaving the zone takes effect while the move is
    // handled.
    moveTo(QPoint(divider.left() - 30, 300));
    EXPECT_FALSE(view->isDividerVisible());

    page.split->setCollapsed(true);
    EXPECT_EQ(view->dividerRect().width(), 0);
    // A point at the very edge, next to where the collapsed divider lies, must not start the
    // delay.
    moveTo(QPoint(1, 300));
    EXPECT_FALSE(view->isShowPending());
}

TEST_F(SidebarSplit, AnExpansionThatMeetsAZeroWidthCompletesAtTheNextLayout)
{
    Page page(defaults, notifications, manual());
    page.split->setCollapsed(true);
    page.window.resize(0, 700);
    Page::settle();
    page.split->setCollapsed(false);
    // The two checks differ on purpose: isCollapsed() already gives the state asked for, while the
    // sidebar widget stays hidden until there is a width to divide.
    EXPECT_FALSE(page.split->isCollapsed());
    EXPECT_TRUE(page.split->sidebarWidget()->isHidden()) << "nothing to lay out yet";
    page.window.resize(1200, 700);
    Page::settle();
    EXPECT_FALSE(page.split->sidebarWidget()->isHidden());
    EXPECT_EQ(page.split->sidebarWidth(), 330);
}

TEST_F(SidebarSplit, AutosaveModeKeepsTheLayoutUnderItsName)
{
    SidebarSplitViewController::Configuration notebook;
    notebook.minWidth = 240;
    notebook.autosaveName = QStringLiteral("NotebookSidebarSplit");
    // Both a name and a key are set, which shows that the name takes precedence: the layout is
    // stored and the key is never written.
    notebook.widthPersistenceKey = widthKey;
    {
        Page page(defaults, notifications, notebook);
        page.split->splitView()->setSizes({360, 838});
        Page::settle();
        EXPECT_FALSE(defaults.stringValue(QStringLiteral("NotebookSidebarSplit")).isEmpty());
        EXPECT_FALSE(defaults.contains(widthKey)) << "autosave mode keeps no width by key";
    }
    notebook.startsCollapsed = true;
    Page page(defaults, notifications, notebook);
    EXPECT_TRUE(page.split->isCollapsed());
    EXPECT_EQ(page.split->splitView()->handleWidth(), 0);
    toggle(notifications, &page.window);
    EXPECT_FALSE(page.split->isCollapsed());
    // The 360 can only come from the saved layout, since the minimum here is 240. Starting
    // collapsed must not overwrite it.
    EXPECT_EQ(page.split->sidebarWidth(), 360);
}

TEST(SidebarSplitViewController, AStoredWidthBelowTheMinimumIsIgnored)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("s.json")));
    NotificationCenter notifications;
    const QString key = QStringLiteral("TestSidebarWidth");
    // Against a minimum of 330, a stored 200 is dropped and the sidebar opens at 330, while 420 is
    // large enough to be used as it is.
    for (const auto &[stored, expected] : {std::pair{200.0, 330}, std::pair{420.0, 420}}) {
        defaults.set(key, stored);
        SidebarSplitViewController::Configuration configuration;
        configuration.minWidth = 330;
        configuration.widthPersistenceKey = key;
        SidebarSplitViewController split(new QWidget, new QWidget, configuration, &defaults, notifications);
        split.resize(1200, 700);
        split.show();
        QApplication::processEvents();
        EXPECT_EQ(split.sidebarWidth(), expected) << stored;
        split.setCollapsed(true);
        // A collapsed sidebar reports 0, so the width to remember has to be taken before the
        // collapse. In the first round that replaces the stored 200 with 330.
        EXPECT_EQ(split.sidebarWidth(), 0);
        // The width in place just before collapsing is the one remembered.
        EXPECT_EQ(defaults.doubleValue(key), expected) << stored;
    }
}

} // namespace
