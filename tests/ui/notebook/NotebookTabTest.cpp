/*
 * Tests a whole notebook tab in a real window over a real store: its keys, inspector, main pane,
 * headers and toolbar. In each test a NotebookTab fixture is built and shown, then the tab state,
 * the document or a control is changed, and the widgets or the state are read back. Values that
 * the state holds are often read at once, while the widgets are mostly read after settle() has run
 * the event loop or waitUntil() has seen a slide end. Table tests that need a fresh start build a
 * new tab for each row.
 */
#include "ui/notebook/NotebookTabTestSupport.h"

#include "support/RenderFolder.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/HoverDividerSplitView.h"
#include "ui/notebook/EmptyStateInputControls.h"
#include "ui/notebook/NotebookContentController.h"
#include "ui/notebook/NotebookEmptyStateController.h"
#include "ui/notebook/NotebookHeaderView.h"
#include "ui/notebook/NotebookMainPaneController.h"
#include "ui/notebook/blocks/NotebookBlocksController.h"
#include "ui/notebook/NotebookToolbar.h"
#include "ui/notebook/dashboards/DashboardGridController.h"
#include "ui/notebook/NotebookToolbarControls.h"
#include "ui/kit/Spinner.h"
#include "model/Connection.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

namespace {

NotebookMainPaneController *mainPane(const NotebookTab &tab) { return tab.tab->contentController()->mainPaneController(); }
NotebookInnerSplitController *innerSplit(const NotebookTab &tab) { return tab.tab->contentController()->innerSplitController(); }

// Delivers the key press synchronously to the given widget, whichever widget has the focus, so a
// caller can read the tab state on the next line.
bool sendKey(QWidget *receiver, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString());
    // A new key event starts out accepted. Clearing that first means the result is true only when
    // some handler took the key.
    press.setAccepted(false);
    QApplication::sendEvent(receiver, &press);
    return press.isAccepted();
}

// The modes map onto two separate flags of the tab state: previewing sets one, published sets the
// other, and editing leaves both false.
enum class Mode { editing, previewing, published };

// One press of E with the given modifiers in the given mode. toggles says whether the inspector
// flag is expected to react at all.
struct KeyCase {
    const char *name;
    Qt::KeyboardModifiers modifiers;
    Mode mode;
    bool toggles;
};

TEST(NotebookTabKeys, CtrlETogglesTheInspectorOnlyWithExactlyCtrlWhileEditing)
{
    // The shortcut needs the modifiers to equal Ctrl, not merely to contain it, so even the keypad
    // modifier, which marks where a key sits on the keyboard, makes the press a different one.
    const KeyCase cases[] = {
        {"ctrl", Qt::ControlModifier, Mode::editing, true},
        {"ctrl+shift", Qt::ControlModifier | Qt::ShiftModifier, Mode::editing, false},
        {"ctrl+alt", Qt::ControlModifier | Qt::AltModifier, Mode::editing, false},
        {"ctrl+meta", Qt::ControlModifier | Qt::MetaModifier, Mode::editing, false},
        {"ctrl+keypad", Qt::ControlModifier | Qt::KeypadModifier, Mode::editing, false},
        {"no modifier", Qt::NoModifier, Mode::editing, false},
        {"ctrl in the preview", Qt::ControlModifier, Mode::previewing, false},
        {"ctrl in the published view", Qt::ControlModifier, Mode::published, false},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        NotebookTab tab;
        tab.show();
        tab.data->tabState().setPublishPreviewing(c.mode == Mode::previewing);
        tab.data->tabState().setViewingPublished(c.mode == Mode::published);
        QWidget *title = mainPane(tab)->headerController()->titleField();
        // Two presses cover both directions: in the plain Ctrl row the flag is true after press 1
        // and false again after press 2. In the other rows it stays false both times.
        for (int press = 1; press <= 2; ++press) {
            sendKey(title, Qt::Key_E, c.modifiers);
            // Read before any events are run, so the key handler has to write the flag during the
            // delivery of the press itself.
            EXPECT_EQ(tab.data->tabState().isRightSidebarVisible(), c.toggles && press == 1) << "press " << press;
            NotebookTab::settle();
            // Lets the slide finish, so that the second press meets an inspector at rest and not
            // one still moving.
            waitUntil([&] { return !innerSplit(tab)->isAnimating(); }, 2000);
        }
    }
}

TEST(NotebookTabKeys, CtrlEOfAnotherPageOrAPopupPasses)
{
    NotebookTab tab;
    tab.show();
    // A popup of the tab has a window of its own.
    QWidget popup(tab.tab, Qt::Popup);
    popup.resize(100, 100);
    popup.show();
    // The popup is a child of the tab, so parentage alone would not tell its keys from the tab's
    // own. The window that the receiver belongs to has to decide.
    sendKey(&popup, Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(tab.data->tabState().isRightSidebarVisible());
    popup.close();

    // Another page of the same frame.
    auto *other = new QWidget(tab.frame.get());
    // The frame then holds two pages marked as windows, the tab's and this one. The key goes to a
    // field inside the second, although both share one top-level widget.
    WindowReader::markAsWindow(other);
    auto *field = new QLineEdit(other);
    // A child added to a parent that is already visible stays hidden until it is shown, and
    // showing the page shows the field in it as well.
    other->show();
    sendKey(field, Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(tab.data->tabState().isRightSidebarVisible());

    // Hidden, the tab listens to no key at all.
    tab.tab->hide();
    EXPECT_FALSE(tab.tab->isKeyFilterInstalled());
    tab.tab->show();
    EXPECT_TRUE(tab.tab->isKeyFilterInstalled());
    // The flag was still false here, so reading true afterwards shows that the filter works again
    // once the tab is back and that one press toggles once.
    sendKey(mainPane(tab)->headerController()->titleField(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(tab.data->tabState().isRightSidebarVisible());
}

TEST(NotebookTabKeys, ReadsTheConnectionsAgainWhenItsPageBecomesActive)
{
    NotebookTab tab(0, false, {QStringLiteral("first")});
    tab.show();
    ASSERT_EQ(tab.data->document().connections().size(), 1);
    Connection later(DatabaseType::mysql, std::nullopt, QStringLiteral("saved elsewhere"), ConnectionColor::red);
    // Saved straight into the store that the tab uses, without going through its document, as
    // another part of the application would do it.
    ConnectionStore(*tab.app.store).save(later);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    // activateWindow() only asks the window system, which may answer late or not at all. Setting
    // the active window directly makes the change of activation certain for the test.
    QApplication::setActiveWindow(&elsewhere);
    NotebookTab::settle();
    // Neither the save nor the loss of activation makes the document read the store again, so it
    // still lists only the first connection.
    EXPECT_EQ(tab.data->document().connections().size(), 1);
    QApplication::setActiveWindow(tab.frame.get());
    waitUntil([&] { return tab.data->document().connections().size() == 2; }, 2000);
    EXPECT_EQ(tab.data->document().connections().size(), 2);
}

// Records the freeze and unfreeze posts of one window.
struct FreezeLog {
    explicit FreezeLog(NotificationCenter &notifications)
    {
        // The name is captured by value because the list being looped over is gone when a post
        // arrives. The captured this ties the log to its address, so it must stay where it was
        // built. The test declares it after the tab, so it is destroyed before the notification
        // center.
        for (const QString &name : {AppNotification::notebookChartFreeze, AppNotification::notebookChartUnfreeze})
            notifications.observe(&receiver, name, [this, name](const QVariantMap &info) {
                posts.append({name, info.value(AppNotification::Key::object).value<QObject *>()});
            });
    }
    QObject receiver;
    QList<QPair<QString, QObject *>> posts;
};

TEST(NotebookInspector, OpensAndClosesWithTheFlagAndAppliesAFlagChangedMidway)
{
    NotebookTab tab;
    tab.show();
    FreezeLog log(tab.app.notifications);
    NotebookInnerSplitController *split = innerSplit(tab);
    EXPECT_TRUE(split->isInspectorCollapsed());
    EXPECT_EQ(split->lastExpandedWidth(), 350);
    EXPECT_EQ(mainPane(tab)->cornerRadius(), 16);

    tab.data->tabState().setRightSidebarVisible(true);
    // Two turns of the event loop instead of the usual six: enough for the slide to start, but not
    // to end, which the next line insists on.
    NotebookTab::settle(2);
    ASSERT_TRUE(split->isAnimating());
    // Hidden again before the slide ends: the split follows once it has ended.
    tab.data->tabState().setRightSidebarVisible(false);
    // Both conditions are needed. When the opening slide ends, the split may be at rest for a
    // moment while it is still expanded, and only the closing slide that follows leaves it
    // collapsed.
    ASSERT_TRUE(waitUntil([&] { return !split->isAnimating() && split->isInspectorCollapsed(); }, 3000));
    NotebookTab::settle();
    EXPECT_TRUE(split->isInspectorCollapsed());
    EXPECT_FALSE(split->inspector()->isVisible());
    EXPECT_EQ(mainPane(tab)->cornerRadius(), 16);
    const auto insets = tab.tab->contentController()->currentInsets();
    EXPECT_DOUBLE_EQ(insets.top, NotebookContentController::hiddenInsets.top);

    tab.data->tabState().setRightSidebarVisible(true);
    ASSERT_TRUE(waitUntil([&] { return !split->isAnimating() && !split->isInspectorCollapsed(); }, 3000));
    EXPECT_EQ(split->inspector()->width(), 350);
    // The pane's corner radius goes with the inspector: 16 while it is collapsed, 10 while it is
    // shown. The insets switch in the same way between hiddenInsets and shownInsets.
    EXPECT_EQ(mainPane(tab)->cornerRadius(), 10);
    EXPECT_DOUBLE_EQ(tab.tab->contentController()->currentInsets().trailing, NotebookContentController::shownInsets.trailing);

    // Each freeze is followed by one unfreeze, all for this tab's page.
    ASSERT_EQ(log.posts.size(), 6);
    for (int i = 0; i < log.posts.size(); ++i) {
        EXPECT_EQ(log.posts[i].first, i % 2 == 0 ? AppNotification::notebookChartFreeze : AppNotification::notebookChartUnfreeze);
        EXPECT_EQ(log.posts[i].second, tab.page);
    }
}

TEST(NotebookInspector, RemembersADraggedWidthWithinItsLimits)
{
    NotebookTab tab;
    tab.show();
    NotebookInnerSplitController *split = innerSplit(tab);
    tab.data->tabState().setRightSidebarVisible(true);
    ASSERT_TRUE(waitUntil([&] { return !split->isAnimating() && !split->isInspectorCollapsed(); }, 3000));
    const struct {
        int dragged;
        double remembered;
    } drags[] = {{500, 500}, {800, 600}, {100, 350}};
    for (const auto &drag : drags) {
        SCOPED_TRACE(drag.dragged);
        HoverDividerSplitView *view = split->splitView();
        view->setSizes({view->width() - drag.dragged, drag.dragged});
        // Setting the sizes from code does not emit the signal that a mouse drag would, so it is
        // emitted by hand. The 1 is the index of the handle between the two panes.
        emit view->splitterMoved(view->width() - drag.dragged, 1);
        EXPECT_DOUBLE_EQ(split->lastExpandedWidth(), drag.remembered);
        EXPECT_GE(split->inspector()->width(), 350) << "a drag never collapses the inspector";
        tab.data->tabState().setRightSidebarVisible(false);
        ASSERT_TRUE(waitUntil([&] { return !split->isAnimating() && split->isInspectorCollapsed(); }, 3000));
        tab.data->tabState().setRightSidebarVisible(true);
        ASSERT_TRUE(waitUntil([&] { return !split->isAnimating() && !split->isInspectorCollapsed(); }, 3000));
        // Closing and opening again shows that the remembered width is really applied to the
        // inspector, and not just reported by the getter.
        EXPECT_EQ(split->inspector()->width(), int(drag.remembered));
    }
}

// The last three fields say which of the three contents is visible. Exactly one is true in each
// row.
struct PaneCase {
    int blocks;
    NotebookViewMode mode;
    bool prompt;
    bool blockList;
    bool dashboard;
};

TEST(NotebookMainPane, ShowsThePromptTheBlocksOrTheDashboard)
{
    // The number of blocks matters only in notebook mode, where none means the prompt and some
    // mean the block list. The dashboard shows in its mode even for a notebook without blocks.
    const PaneCase cases[] = {
        {0, NotebookViewMode::notebook, true, false, false},
        {2, NotebookViewMode::notebook, false, true, false},
        {0, NotebookViewMode::dashboard, false, false, true},
        {2, NotebookViewMode::dashboard, false, false, true},
    };
    for (const PaneCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.blocks << " blocks, " << rawValue(c.mode).toStdString());
        NotebookTab tab(c.blocks);
        tab.show();
        tab.data->tabState().setViewMode(c.mode);
        NotebookTab::settle();
        NotebookMainPaneController *pane = mainPane(tab);
        EXPECT_EQ(pane->emptyStateController()->isVisible(), c.prompt);
        EXPECT_EQ(pane->blocksController()->isVisible(), c.blockList);
        EXPECT_EQ(pane->dashboardController()->isVisible(), c.dashboard);
        // The content starts below the toolbar.
        EXPECT_EQ(pane->blocksController()->topInset(), NotebookToolbarController::toolbarHeight);
        EXPECT_EQ(pane->emptyStateController()->y(), NotebookToolbarController::toolbarHeight);
    }
}

TEST(NotebookMainPane, TheFirstBlockHidesThePromptAndTheLastBringsItBack)
{
    NotebookTab tab;
    tab.show();
    NotebookMainPaneController *pane = mainPane(tab);
    ASSERT_TRUE(pane->emptyStateController()->isVisible());
    tab.data->document().addBlock(NotebookBlockKind::text, QStringLiteral("manual"));
    NotebookTab::settle();
    EXPECT_FALSE(pane->emptyStateController()->isVisible());
    EXPECT_TRUE(pane->blocksController()->isVisible());
    // The added block is the only one, so deleting the first empties the document and the prompt
    // has to return without a reload.
    tab.data->document().deleteBlock(tab.data->document().blocks().first());
    NotebookTab::settle();
    EXPECT_TRUE(pane->emptyStateController()->isVisible());
}

TEST(NotebookMainPane, ScrollingReportsWhetherTheContentLeftItsTop)
{
    NotebookTab tab(1);
    tab.show();
    NotebookScrollPane *blocks = mainPane(tab)->blocksController();
    // The offset 0 between two positive ones shows that the flag is cleared as well as set. An
    // offset of 1 already counts as scrolled, so there is no larger threshold.
    for (const auto &[offset, scrolled] : {std::pair{12.0, true}, std::pair{0.0, false}, std::pair{1.0, true}}) {
        blocks->onScrollOffsetChanged(offset);
        EXPECT_EQ(tab.data->tabState().isScrolled(), scrolled) << offset;
    }
}

struct ReadOnlyCase {
    const char *name;
    bool previewing;
    bool published;
    bool readOnly;
};

// Either flag alone is enough to lock the title, the description and the status button, and this
// holds for the notebook's header and the dashboard's alike.
TEST(NotebookHeader, IsReadOnlyWhilePreviewingOrPublished)
{
    const ReadOnlyCase cases[] = {
        {"editing", false, false, false},
        {"previewing", true, false, true},
        {"published", false, true, true},
        {"both", true, true, true},
    };
    for (const ReadOnlyCase &c : cases) {
        SCOPED_TRACE(c.name);
        NotebookTab tab(1);
        tab.show();
        tab.data->tabState().setPublishPreviewing(c.previewing);
        tab.data->tabState().setViewingPublished(c.published);
        NotebookTab::settle();
        for (NotebookHeaderViewController *header :
             {mainPane(tab)->headerController(), mainPane(tab)->dashboardHeaderController()}) {
            EXPECT_EQ(header->titleField()->isReadOnly(), c.readOnly);
            EXPECT_EQ(header->descriptionField()->textView()->isReadOnly(), c.readOnly);
            // isHidden() reports whether the button itself was hidden. isVisible() would also be
            // false for a header whose pane is not on screen, and so could not tell the two apart.
            EXPECT_EQ(header->statusButton()->isHidden(), c.readOnly);
        }
    }
}

TEST(NotebookHeader, APublishedNotebookOpensReadOnly)
{
    // The published mark is saved with the notebook before the tab loads it. No flag is set by the
    // test, so the view must take its opening mode from the record.
    NotebookTab tab(1, true);
    tab.show();
    EXPECT_TRUE(tab.data->tabState().isViewingPublished());
    EXPECT_TRUE(mainPane(tab)->headerController()->titleField()->isReadOnly());
    EXPECT_TRUE(mainPane(tab)->dashboardController()->isVisible());
    EXPECT_TRUE(mainPane(tab)->toolbarController()->publishedToolbar()->isVisible());
}

TEST(NotebookHeader, WritesTheTitleWhenEditingEndsAndTheOtherHeaderFollows)
{
    NotebookTab tab(1);
    tab.show();
    QLineEdit *title = mainPane(tab)->headerController()->titleField();
    QLineEdit *other = mainPane(tab)->dashboardHeaderController()->titleField();
    title->setFocus();
    title->setText(QString());
    // Setting the text from code does not emit editingFinished, so the test emits it as leaving
    // the field would. An empty title is a legal value and reaches the document, the other header
    // and the store as it is.
    emit title->editingFinished();
    NotebookTab::settle();
    EXPECT_EQ(tab.data->document().title(), QString());
    EXPECT_EQ(other->text(), QString());
    EXPECT_EQ(NotebookStore::storedTitle(*tab.app.store, tab.notebook->id()), QString());

    // A title written elsewhere does not replace what the user is typing.
    title->setText(QStringLiteral("typing"));
    tab.data->document().updateTitle(QStringLiteral("from the agent"));
    NotebookTab::settle();
    EXPECT_EQ(title->text(), QStringLiteral("typing"));
    EXPECT_EQ(other->text(), QStringLiteral("from the agent"));
}

TEST(NotebookHeader, SavesTheDescriptionAtEveryKeystroke)
{
    NotebookTab tab(1);
    tab.show();
    DescriptionTextView *description = mainPane(tab)->headerController()->descriptionField();
    int changes = 0;
    QObject::connect(&tab.data->document(), &NotebookDocument::notebookDescriptionChanged, tab.data, [&] { ++changes; });
    description->textView()->setFocus();
    for (const char *typed : {"a", "ab", "abc"}) {
        description->textView()->setPlainText(QString::fromUtf8(typed));
        EXPECT_TRUE(description->placeholderLabel()->isHidden());
    }
    // One signal for each of the three texts. The count is read before the field is cleared below,
    // so that change plays no part in it.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(tab.data->document().notebookDescription(), QStringLiteral("abc"));
    description->textView()->clear();
    EXPECT_FALSE(description->placeholderLabel()->isHidden());
}

// One toolbar action with the full tab state before and after it, so a row also catches an action
// that changes a flag it should leave alone.
struct ActionCase {
    const char *name;
    void (NotebookToolbarController::*action)();
    // The state before: view mode, previewing, published, inspector.
    NotebookViewMode mode;
    bool previewing, published, inspector;
    NotebookViewMode modeAfter;
    bool previewingAfter, publishedAfter, inspectorAfter;
};

TEST(NotebookToolbar, EachActionWritesTheTabsMode)
{
    using T = NotebookToolbarController;
    using V = NotebookViewMode;
    // Starting the preview and confirming it both begin with the inspector open and must close it.
    // Confirming also trades the previewing flag for the published one and stays on the dashboard,
    // while cancelling and editing go back to notebook mode.
    const ActionCase cases[] = {
        {"dashboard segment", &T::selectDashboard, V::notebook, false, false, false, V::dashboard, false, false, false},
        {"notebook segment", &T::selectNotebook, V::dashboard, false, false, false, V::notebook, false, false, false},
        {"publish starts the preview", &T::publishTapped, V::notebook, false, false, true, V::dashboard, true, false, false},
        {"cancel returns to the document", &T::cancelPublishTapped, V::dashboard, true, false, false, V::notebook, false,
         false, false},
        {"confirm publishes", &T::confirmPublishTapped, V::dashboard, true, false, true, V::dashboard, false, true, false},
        {"edit leaves the published view", &T::editTapped, V::dashboard, false, true, false, V::notebook, false, false,
         false},
        {"chat opens the inspector", &T::chatTapped, V::notebook, false, false, false, V::notebook, false, false, true},
        {"chat closes it", &T::chatTapped, V::notebook, false, false, true, V::notebook, false, false, false},
    };
    for (const ActionCase &c : cases) {
        SCOPED_TRACE(c.name);
        NotebookTab tab(1);
        tab.show();
        tab.data->tabState().setViewMode(c.mode);
        tab.data->tabState().setPublishPreviewing(c.previewing);
        tab.data->tabState().setViewingPublished(c.published);
        tab.data->tabState().setRightSidebarVisible(c.inspector);
        NotebookToolbarController *toolbar = mainPane(tab)->toolbarController();
        (toolbar->*c.action)();
        // The state is compared before any events run, so the action must write it directly. The
        // toolbars are compared only after settling.
        EXPECT_EQ(tab.data->tabState().viewMode(), c.modeAfter);
        EXPECT_EQ(tab.data->tabState().isPublishPreviewing(), c.previewingAfter);
        EXPECT_EQ(tab.data->tabState().isViewingPublished(), c.publishedAfter);
        EXPECT_EQ(tab.data->tabState().isRightSidebarVisible(), c.inspectorAfter);
        NotebookTab::settle();
        // Exactly one toolbar shows, as the mode says.
        EXPECT_EQ(toolbar->previewToolbar()->isVisible(), c.previewingAfter);
        // Previewing takes precedence over published, and the normal toolbar is left for when
        // neither is set.
        EXPECT_EQ(toolbar->publishedToolbar()->isVisible(), !c.previewingAfter && c.publishedAfter);
        EXPECT_EQ(toolbar->normalToolbar()->isVisible(), !c.previewingAfter && !c.publishedAfter);
        EXPECT_EQ(toolbar->segmentControl()->isDashboardActive(), c.modeAfter == V::dashboard);
    }
}

TEST(NotebookToolbar, TheCompactTitleFollowsScrollingAndRenames)
{
    NotebookTab tab(1);
    tab.show();
    NotebookToolbarController *toolbar = mainPane(tab)->toolbarController();
    EXPECT_FALSE(toolbar->scrolledTitleContainer()->isVisible());
    tab.data->tabState().setScrolled(true);
    NotebookTab::settle();
    EXPECT_TRUE(toolbar->scrolledTitleContainer()->isVisible());
    EXPECT_TRUE(toolbar->scrolledBackground()->isVisible());
    tab.data->document().updateTitle(QString());
    tab.data->document().updateStatus(NotebookStatus::approved);
    NotebookTab::settle();
    // The empty title stays empty in the document. The replacement text belongs to this label
    // alone.
    EXPECT_EQ(toolbar->scrolledTitleLabel()->text(), QStringLiteral("Untitled Notebook"));
    EXPECT_EQ(toolbar->scrolledStatusLabel()->text(), QStringLiteral("Approved"));
    tab.data->tabState().setScrolled(false);
    NotebookTab::settle();
    EXPECT_FALSE(toolbar->scrolledTitleContainer()->isVisible());
    // The background may stay a little longer than the title, so its end is waited for, while the
    // title must be gone after settling.
    ASSERT_TRUE(waitUntil([&] { return toolbar->scrolledBackground()->isHidden(); }, 2000));
}

TEST(NotebookToolbar, RunAllShowsTheSpinnerInPlaceOfTheIcon)
{
    NotebookTab tab(1);
    tab.show();
    NotebookToolbarController *toolbar = mainPane(tab)->toolbarController();
    // Running true before false also checks that the icon comes back when the refresh ends.
    for (bool refreshing : {true, false}) {
        tab.data->tabState().setRefreshing(refreshing);
        NotebookTab::settle();
        EXPECT_EQ(toolbar->runAllSpinner()->isVisible(), refreshing);
        EXPECT_EQ(toolbar->runAllIcon()->isVisible(), !refreshing);
    }
}

TEST(NotebookToolbar, ControlsAreNamedAndTakeTabFocus)
{
    NotebookTab tab(1);
    tab.show();
    NotebookToolbarController *toolbar = mainPane(tab)->toolbarController();
    // The list type is spelled out because the buttons and fields have different classes and no
    // common type could be deduced. Some of them are not on screen in this mode, but neither a
    // name nor a focus policy depends on visibility.
    for (QWidget *control : std::initializer_list<QWidget *>{
             toolbar->segmentControl()->notebookButton(), toolbar->segmentControl()->dashboardButton(),
             toolbar->runAllButton(), toolbar->publishButton(), toolbar->chatButton(), toolbar->cancelButton(),
             toolbar->publishConfirmButton(), toolbar->editButton(), toolbar->refreshStatusButton(),
             mainPane(tab)->headerController()->statusButton(), mainPane(tab)->headerController()->titleField(),
             mainPane(tab)->emptyStateController()->sendButton(),
             mainPane(tab)->emptyStateController()->connectionButton()}) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_FALSE(control->accessibleName().isEmpty());
        // A policy that also accepts clicks passes too, since only the Tab bit is tested.
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus);
    }
}

} // namespace
