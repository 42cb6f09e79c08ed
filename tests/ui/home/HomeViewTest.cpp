/*
 * Drives the home page through synthetic keys, clicks and wheel turns, then checks what its
 * widgets show, what the object store and keyring hold and which tabs were asked for. The
 * HomeViewTest fixture gives the page a sidebar view model whose window actions append to lists
 * instead of opening windows. Tests write records to the same store the page reads, so the usual
 * path is write, run the event loop, compare. The page exists only after show(), and the pointer
 * to it dies with the window. HomeOnServer instead goes through a real home window to a PostgreSQL
 * server, and the last test covers the notebook invitation by itself.
 */
#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "model/QueryHistoryEntry.h"
#include "model/RecentTableEntry.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "services/ConnectionInstance.h"
#include "services/ConnectionStore.h"
#include "services/docker/ContainerConnectionSync.h"
#include "ui/connectionsetup/CreateConnectionForm.h"
#include "ui/home/HomeView.h"
#include "ui/home/NotebookBetaInvite.h"
#include "ui/home/RecentCard.h"
#include "ui/home/RecentsSection.h"
#include "ui/home/WorkspaceEmptyState.h"
#include "ui/home/WorkspaceList.h"
#include "ui/home/WorkspaceListModel.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SecretClipboard.h"
#include "ui/kit/StyledButton.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "app/DocumentViewController.h"
#include "support/RenderFolder.h"
#include "support/QStringPrinting.h"
#include "support/ShellTestFixture.h"
#include "support/SyntheticInput.h"
#include "support/TestServers.h"
#include "support/ScriptedDocker.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Presses a key on the widget as a person types it.
void typeKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // sendEvent delivers at once, so the widget has handled both events when this returns. The
    // events carry no text, which means only handling by key code is exercised and a line edit
    // would insert nothing.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

// Presses a key sequence with the focus in the widget, as the shortcut map would: the focused
// widget must leave it, and an enabled shortcut of one of its ancestors with a widget-and-children
// scope fires. False when none takes it.
bool pressShortcut(QWidget *focused, const QKeySequence &sequence)
{
    // Only the first key of the sequence goes into the event, while the lookup below compares the
    // whole sequence, so this suits single-step shortcuts such as Ctrl+F.
    QKeyEvent override(QEvent::ShortcutOverride, sequence[0].key(), sequence[0].keyboardModifiers());
    // The event has to start out ignored: an accepted state afterwards then means the focused
    // widget claimed the key for itself.
    override.ignore();
    QApplication::sendEvent(focused, &override);
    if (override.isAccepted())
        return false;
    // Walks from the focused widget up to the window and looks only at direct children on each
    // level, so a shortcut is judged at the widget that owns it and the nearest owner wins.
    for (QWidget *scope = focused; scope; scope = scope->parentWidget())
        for (QShortcut *shortcut : scope->findChildren<QShortcut *>(Qt::FindDirectChildrenOnly))
            if (shortcut->key() == sequence && shortcut->isEnabled()
                && shortcut->context() == Qt::WidgetWithChildrenShortcut) {
                // Raising the signal directly needs neither an active window nor Qt's shortcut
                // map, unlike the Ctrl+Shift+N test, which goes through the map.
                emit shortcut->activated();
                return true;
            }
    return false;
}

// The events of a person's double click: press, release, double click, release (a view takes a
// lone double-click event for a press).
void doubleClick(QWidget *widget, const QPoint &at)
{
    const QPointF local(at);
    const QPointF global = widget->mapToGlobal(local);
    // The second column is the button state after the event, as Qt reports it: the left button is
    // down after a press or double click, and nothing is down after a release.
    const struct {
        QEvent::Type type;
        Qt::MouseButtons buttons;
    } events[] = {{QEvent::MouseButtonPress, Qt::LeftButton},
                  {QEvent::MouseButtonRelease, Qt::NoButton},
                  {QEvent::MouseButtonDblClick, Qt::LeftButton},
                  {QEvent::MouseButtonRelease, Qt::NoButton}};
    for (const auto &e : events) {
        QMouseEvent event(e.type, local, global, Qt::LeftButton, e.buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// A home page in a window of its own, over a test environment, with the window actions recorded.
class HomeViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before a page is built, because a page gets this docker's service in its constructor
        // and must find no containers when it asks.
        docker.setMode("empty");
        // The actions are filled before the view model receives them. They capture the fixture, so
        // the lists they append to have to outlive the view model's use of them.
        SidebarWindowActions actions;
        actions.openWindowTab = [this](const TabType &type, ConnectionInstance *) { openedTabs.append(type); };
        actions.showOrOpenWindow = [this](const TabType &type) { shownWindows.append(type); };
        actions.closeNotebookWindow = [this](const QUuid &id) { closedNotebooks.append(id); };
        viewModel = std::make_unique<SidebarViewModel>(&app.connectionService, nullptr, actions);
    }
    void TearDown() override
    {
        // Sheets and menus left open by a test are closed first, while the page they belong to
        // still exists. The fixture's own window is skipped here and destroyed afterwards, taking
        // the page with it.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget != window.get() && widget->isVisible())
                widget->close();
        window.reset();
    }

    // Builds the page from whatever the store holds at this moment. Tests that need a first
    // reading with data save before calling it, and tests of live updates save after. A second
    // call replaces the window and leaves earlier page pointers dangling.
    HomeView *show(QSize size = {960, 720})
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        ViewEnvironment environment;
        environment.sidebarViewModel = viewModel.get();
        environment.application = &app.environment;
        // The layout hands the page to the window as a child, so the window deletes it and the
        // member keeps only a borrowed pointer.
        home = new HomeView(environment, docker.service());
        layout->addWidget(home);
        window->resize(size);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return window->isVisible(); }));
        // Lets pending layout work run, so that heights, row rectangles and scroll ranges read by
        // the tests are the final ones.
        QApplication::processEvents();
        return home;
    }
    // Returns the very object that was saved, so a test can change it and save again under the
    // same id. A larger minutesAgo means an older record: 3 gives a last opened date 180 seconds
    // in the past.
    std::shared_ptr<Connection> saveConnection(const QString &name, DatabaseType type = DatabaseType::postgres,
                                               int minutesAgo = 0)
    {
        auto record = std::make_shared<Connection>(type, std::nullopt, name, ConnectionColor::blue);
        record->setLastOpenedAt(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo));
        ConnectionStore(*app.store).save(*record);
        return record;
    }
    // Notebooks are dated by their update time where connections use the last opened time, so the
    // same minutesAgo places both kinds on one time line.
    std::shared_ptr<Notebook> saveNotebook(const QString &title, NotebookStatus status = NotebookStatus::exploratory,
                                           int minutesAgo = 0)
    {
        auto record = std::make_shared<Notebook>(title, QString(), status);
        record->setUpdatedAt(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo));
        NotebookStore(*app.store).save(*record);
        return record;
    }
    // For moments with no condition to wait for, above all when the expected result is that
    // nothing changes. Several passes let work that queues more work finish too.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    template <typename T>
    T *waitForTopLevel(const QString &name)
    {
        T *found = nullptr;
        // The name has to match as well as the type, since the create and edit sheets are both
        // plain QDialogs. The window's own descendants are the fallback when no top-level widget
        // fits, and polling goes on until the match is visible.
        waitUntil([&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *typed = qobject_cast<T *>(widget); typed && widget->objectName() == name && widget->isVisible())
                    found = typed;
            if (!found)
                found = window ? window->findChild<T *>(name) : nullptr;
            return found && found->isVisible();
        }, 3000);
        return found;
    }
    // Finds boxes among the window's descendants, and gives null when none appears in time. It is
    // called after the action that raised the box has returned, so it depends on the page showing
    // its boxes without blocking.
    QMessageBox *visibleMessageBox()
    {
        QMessageBox *box = nullptr;
        waitUntil([&] {
            for (QMessageBox *candidate : window->findChildren<QMessageBox *>())
                if (candidate->isVisible())
                    box = candidate;
            return box != nullptr;
        }, 3000);
        return box;
    }
    void click(QMessageBox *box, const QString &text)
    {
        // Buttons are matched by their exact text. The function leaves right after the first
        // match, since running the event loop may already have taken the box apart. A missing
        // button is recorded as a failure without ending the test.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == text) {
                button->click();
                settle();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // window goes before the view model, and both go before the docker and the application
    // environment they point to.
    TestApplicationEnvironment app;
    ScriptedDocker docker;
    std::unique_ptr<SidebarViewModel> viewModel;
    std::unique_ptr<QWidget> window;
    // Owned by the window and valid only until the window is reset or replaced.
    HomeView *home = nullptr;
    QList<TabType> openedTabs;
    QList<TabType> shownWindows;
    QList<QUuid> closedNotebooks;
};

// Starts on an empty store and then fills it under the open page, so both header texts and the
// switch between them are checked on one instance.
TEST_F(HomeViewTest, HeaderRecentsAndEmptyState)
{
    show();
    EXPECT_EQ(home->titleLabel()->text(), "Welcome to Tavo");
    EXPECT_EQ(home->subtitleLabel()->text(), "Start by connecting your first database.");
    EXPECT_FALSE(home->recentsSection()->isVisible());
    EXPECT_TRUE(home->workspaceList()->emptyState()->isVisible());
    EXPECT_FALSE(home->workspaceList()->sortButton()->isVisible());
    EXPECT_TRUE(home->workspaceList()->createConnectionButton()->isVisible());
    // The message wraps inside its column; every line of it is shown.
    const auto *message = home->workspaceList()->emptyState()->findChild<QLabel *>("WorkspaceEmptyStateMessage");
    ASSERT_TRUE(message);
    // A label shorter than the height its text needs at the current width would cut off the last
    // lines.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));

    for (int i = 0; i < 9; ++i)
        saveConnection(QStringLiteral("db %1").arg(i), DatabaseType::postgres, i);
    // Nothing tells the page to reload: it has to notice the nine saves by itself, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return home->workspaceItems().size() == 9; }));
    EXPECT_EQ(home->titleLabel()->text(), "My Workspace");
    EXPECT_EQ(home->subtitleLabel()->text(), "Notebooks, connections, and everything in between.");
    // The recents stop at eight cards while the list shows all nine records. Ages run from 0 to 8
    // minutes, so "db 0" leads and "db 8" is the one without a card.
    ASSERT_EQ(home->recentsSection()->cards().size(), 8);
    EXPECT_EQ(home->recentsSection()->cards().first()->item().title(), "db 0");
    EXPECT_EQ(home->workspaceList()->model()->rowCount(), 9);
    EXPECT_FALSE(home->workspaceList()->emptyState()->isVisible());
    for (RecentCard *card : home->recentsSection()->cards())
        EXPECT_FALSE(card->accessibleName().isEmpty());
}

namespace {

// Each item by id, title, second line and dates, in order.
QStringList described(const QList<WorkspaceItem> &items)
{
    // Two pages hold separate item objects, so they are compared as text, which also makes a
    // mismatch readable. A missing second line becomes "-", which keeps it apart from an empty
    // one.
    QStringList lines;
    for (const WorkspaceItem &item : items)
        lines.append(QStringList{item.id(), item.title(), item.subtitle().value_or(QStringLiteral("-")),
                                 QString::number(item.createdAtKey()), QString::number(item.updatedAtKey()),
                                 QString::number(item.lastOpenedAtKey())}
                         .join(u'|'));
    return lines;
}

QStringList describedCards(const RecentsSection *recents)
{
    QList<WorkspaceItem> items;
    for (const RecentCard *card : recents->cards())
        items.append(card->item());
    return described(items);
}

} // namespace

// Checks the page's updating in place against the simplest truth available: after a change, the
// long-lived page must equal one built from the store just now. Items, filtered rows and cards are
// compared separately, because each could go stale while the others are right.
TEST_F(HomeViewTest, RebuildsAfterEachChangeListWhatAFreshPageReads)
{
    QList<std::shared_ptr<Connection>> connections;
    QList<std::shared_ptr<Notebook>> notebooks;
    // The ages interleave the two kinds without ties: connections at 0, 3, 6 minutes and notebooks
    // at 1, 4, 7. A record added later at 2 minutes thus belongs between "analysis 0" and "orders
    // 1", not at either end.
    for (int i = 0; i < 12; ++i) {
        connections.append(saveConnection(QStringLiteral("orders %1").arg(i), DatabaseType::postgres, i * 3));
        notebooks.append(saveNotebook(QStringLiteral("analysis %1").arg(i), NotebookStatus::exploratory, i * 3 + 1));
    }
    show();
    ConnectionStore connectionStore(*app.store);
    NotebookStore notebookStore(*app.store);
    // Changes the shared object and saves it, so the test's list stays in step with the store,
    // except where a transaction is rolled back.
    const auto rename = [&](const std::shared_ptr<Connection> &record, const QString &name) {
        record->setName(name);
        connectionStore.save(*record);
    };
    // The steps build on each other and the whole list runs once per query, so a step must also
    // work on data it has already changed. On the second run, for example, the removal of
    // connections[0] meets a record that is already gone.
    const struct {
        const char *name;
        std::function<void()> change;
    } steps[] = {
        {"a connection renamed", [&] { rename(connections[4], QStringLiteral("zebra orders")); }},
        {"a connection opened now", [&] {
             connections[9]->setLastOpenedAt(QDateTime::currentDateTimeUtc());
             connectionStore.save(*connections[9]);
         }},
        {"a connection and a notebook added", [&] {
             connections.append(saveConnection(QStringLiteral("new orders"), DatabaseType::mysql, 2));
             notebooks.append(saveNotebook(QStringLiteral("new analysis"), NotebookStatus::inProgress, 5));
         }},
        {"a notebook opened now", [&] {
             notebooks[7]->setUpdatedAt(QDateTime::currentDateTimeUtc());
             notebookStore.save(*notebooks[7]);
         }},
        {"a connection removed", [&] { connectionStore.remove(connections[0]->id()); }},
        {"a notebook removed", [&] { notebookStore.removeNotebook(notebooks[1]->id()); }},
        {"several writes in one transaction", [&] {
             // The writes reach the store as one unit, mixing renames, a removal and an insert, so
             // the page has to sort out several kinds of change at once.
             app.store->transaction([&] {
                 rename(connections[2], QStringLiteral("alpha orders"));
                 rename(connections[3], QStringLiteral("beta orders"));
                 connectionStore.remove(connections[5]->id());
                 connections.append(saveConnection(QStringLiteral("gamma orders"), DatabaseType::sqlite, 1));
             });
         }},
        {"two changes before one rebuild", [&] {
             // Both saves happen before the event loop runs, so the page has to end up with the
             // second name.
             rename(connections[6], QStringLiteral("delta orders"));
             rename(connections[6], QStringLiteral("epsilon orders"));
         }},
        {"notebooks removed by title", [&] {
             app.store->removeWhere(Notebook::storeModelName, QStringLiteral("title"), QStringLiteral("analysis 3"));
         }},
        {"a connection removed and saved again", [&] {
             // Removal and save concern the same id and arrive before the page rebuilds. A page
             // that acted on the removal alone would lose the row.
             connectionStore.remove(connections[7]->id());
             connectionStore.save(*connections[7]);
         }},
        {"a rolled-back rename", [&] {
             // The exception undoes the write in the store, yet the object in memory keeps the
             // name "never saved". A page that took the name over before the rollback would now
             // differ from a fresh one.
             try {
                 app.store->transaction([&] {
                     rename(connections[8], QStringLiteral("never saved"));
                     throw ObjectStoreError(QStringLiteral("undo"));
                 });
             } catch (const ObjectStoreError &) {
             }
         }},
    };
    // The second round repeats the steps under a filter, where a change can also move a record
    // into or out of the visible rows.
    for (const QString &query : {QString(), QStringLiteral("orders 1")}) {
        home->workspaceList()->searchField()->setText(query);
        for (const auto &step : steps) {
            SCOPED_TRACE(step.name);
            SCOPED_TRACE(query.toStdString());
            step.change();
            // A fixed number of passes is used because the rolled-back step changes nothing that
            // could be waited for.
            settle();
            ViewEnvironment environment;
            environment.sidebarViewModel = viewModel.get();
            environment.application = &app.environment;
            // This page is never shown. It reads the store in the state the step left behind, gets
            // the same query as the old page and is gone before the next step.
            HomeView fresh(environment, docker.service());
            fresh.workspaceList()->searchField()->setText(query);
            EXPECT_EQ(described(home->workspaceItems()), described(fresh.workspaceItems()));
            EXPECT_EQ(described(home->workspaceList()->model()->items()),
                      described(fresh.workspaceList()->model()->items()));
            EXPECT_EQ(describedCards(home->recentsSection()), describedCards(fresh.recentsSection()));
            EXPECT_EQ(home->workspaceList()->model()->rowCount(), fresh.workspaceList()->model()->rowCount());
        }
    }
}

// Guards against rebuilding the list wholesale: a reset, or a removal followed by an insertion,
// would show the same rows but lose the current row and replace widgets that did not change.
TEST_F(HomeViewTest, OneChangedRecordChangesOneRowAndTheCurrentRowStaysWithItsItem)
{
    QList<std::shared_ptr<Connection>> connections;
    for (int i = 0; i < 20; ++i)
        connections.append(saveConnection(QStringLiteral("db %1").arg(i), DatabaseType::postgres, i));
    // By last opened date a rename keeps every row in place.
    WorkspaceSortOrder::select(*app.defaults, WorkspaceSortField::lastViewed);
    show();
    WorkspaceListModel *model = home->workspaceList()->model();
    QListView *rows = home->workspaceList()->listView();
    int resets = 0;
    int structural = 0;
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // These two signals share one signature, so a loop can connect both. rowsMoved has other
    // parameters and needs its own connection below.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(model, signal, [&] { ++structural; });
    int moves = 0;
    QObject::connect(model, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    // Returns the record object itself, so comparing two results tells whether a row still holds
    // the same object, not merely equal data.
    const auto recordAt = [&](int row) { return model->item(row).connectionRecord(); };
    // Kept as widget pointers: equality later means that the cards themselves survived, not that
    // equal ones were made.
    const auto cardsBefore = home->recentsSection()->cards();

    ASSERT_EQ(model->item(0).title(), "db 0");
    // Only the renamed record's row gets a new record.
    rows->setCurrentIndex(model->index(12));
    const std::shared_ptr<Connection> current = recordAt(12);
    QList<std::shared_ptr<Connection>> before;
    for (int row = 0; row < model->rowCount(); ++row)
        before.append(recordAt(row));
    // This is "db 16", opened 16 minutes ago. It lies outside the eight recents and is not the
    // current row 12, so neither the cards nor the current item have a reason to change.
    const std::shared_ptr<Connection> renamed = connections[19 - 3];
    renamed->setName(QStringLiteral("renamed"));
    ConnectionStore(*app.store).save(*renamed);
    settle();
    // A rename under this sort order must reach the view as changed data on existing rows, with no
    // reset, insertion or removal.
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(structural, 0);
    int changedRows = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        // Compares objects, not titles: a page that replaced all its records would show the same
        // titles in the other rows and still be caught here.
        if (recordAt(row) == before[row])
            continue;
        ++changedRows;
        EXPECT_EQ(model->item(row).title(), "renamed");
    }
    EXPECT_EQ(changedRows, 1);
    EXPECT_EQ(recordAt(rows->currentIndex().row()), current);
    // The renamed record is not among the recents: every card stays as it was.
    EXPECT_EQ(home->recentsSection()->cards(), cardsBefore);

    // Opening the oldest moves its row to the top, and the current row follows its item.
    const int currentRow = 12;
    rows->setCurrentIndex(model->index(currentRow));
    const QString currentTitle = model->item(currentRow).title();
    resets = structural = moves = 0;
    const std::shared_ptr<Connection> oldest = connections[19];
    // One minute ahead of now, so the date is clearly later than that of "db 0", which was saved
    // with the current time.
    oldest->setLastOpenedAt(QDateTime::currentDateTimeUtc().addSecs(60));
    ConnectionStore(*app.store).save(*oldest);
    settle();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(structural, 0);
    // A single move lets the view carry its current index along. Removing and inserting the row
    // instead would break that link.
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(model->item(0).title(), "db 19");
    EXPECT_EQ(model->item(rows->currentIndex().row()).title(), currentTitle);
    // The row that arrived at the top pushes the twelve rows before the current one, and the
    // current one itself, down by one: 12 becomes 13.
    EXPECT_EQ(rows->currentIndex().row(), currentRow + 1);
    ASSERT_EQ(home->recentsSection()->cards().size(), 8);
    EXPECT_EQ(home->recentsSection()->cards().first()->item().title(), "db 19");
    // The former first card is the same widget in second place. The count stays at eight, so the
    // new card at the front has pushed "db 7" out.
    EXPECT_EQ(home->recentsSection()->cards().at(1), cardsBefore.at(0)) << "cards that only moved are kept";
}

TEST_F(HomeViewTest, SearchOpensWithControlFAndEscapeEmptiesThenCloses)
{
    saveConnection("Orders");
    saveNotebook("Plans");
    show();
    WorkspaceList *list = home->workspaceList();
    // The focus starts on a button inside the list, since the shortcut is looked up from the
    // focused widget through its ancestors.
    list->createConnectionButton()->setFocus();
    ASSERT_TRUE(pressShortcut(list->createConnectionButton(), QKeySequence::Find));
    ASSERT_TRUE(waitUntil([&] { return list->searchField()->hasFocus(); }));
    // The surrounding blanks check that the query is trimmed: the message below quotes "zzz"
    // without them.
    list->searchField()->setText(QStringLiteral("  zzz "));
    EXPECT_TRUE(list->noResultsLabel()->isVisible());
    EXPECT_TRUE(list->noResultsLabel()->text().contains("No workspace items match \"zzz\"."));
    EXPECT_FALSE(list->table()->isVisible());
    // The first Escape only empties the query, so the field stays open and both rows come back. It
    // takes a second one, on the empty field, to close the search.
    typeKey(list->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(list->searchText().isEmpty());
    EXPECT_TRUE(list->isSearchVisible());
    EXPECT_EQ(list->model()->rowCount(), 2);
    typeKey(list->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(list->isSearchVisible());
}

TEST_F(HomeViewTest, EveryEntryToTheFormOpensTheRightMode)
{
    const auto saved = saveConnection("Orders");
    show();
    const struct {
        const char *entry;
        std::function<void()> act;
        const char *sheet;
        bool editing;
    } cases[] = {
        {"Connection button", [&] { home->workspaceList()->createConnectionButton()->click(); }, "CreateConnectionSheet", false},
        {"Edit", [&] {
             // The command is picked by its position, so a new entry ahead of it in the menu would
             // make this trigger something else. The menu is not shown, and since trigger() acts
             // at once it can be deleted right after.
             QMenu *menu = home->makeItemMenu(home->workspaceItems().first());
             menu->actions().at(2)->trigger();
             delete menu;
         }, "EditConnectionSheet", true},
    };
    for (const auto &c : cases) {
        home->workspaceList()->sortButton()->setFocus();
        c.act();
        auto *sheet = waitForTopLevel<QDialog>(QString::fromLatin1(c.sheet));
        ASSERT_TRUE(sheet) << c.entry;
        auto *form = sheet->findChild<CreateConnectionForm *>();
        ASSERT_TRUE(form) << c.entry;
        EXPECT_EQ(form->model()->isEditing(), c.editing) << c.entry;
        if (c.editing) {
            // An editing form has to hold the record it was opened for, which is checked by
            // identity of the record because the form may have its own object.
            EXPECT_TRUE(form->model()->connection()->isSameRecord(*saved));
        }
        // The sheet has to be gone before the next case, whose search would otherwise find one
        // that is already open.
        sheet->close();
        settle();
    }
    // The empty state's button, on an empty workspace.
    ConnectionStore(*app.store).remove(saved->id());
    // The empty state appears only when the page has noticed the removal. Its button cannot be
    // used before that.
    ASSERT_TRUE(waitUntil([&] { return home->workspaceList()->emptyState()->isVisible(); }));
    home->workspaceList()->emptyState()->newConnectionButton()->click();
    auto *sheet = waitForTopLevel<QDialog>(QStringLiteral("CreateConnectionSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->findChild<CreateConnectionForm *>()->model()->isEditing());
}

// Ctrl+Shift+N belongs to the window while the home screen is in front: the focus may sit outside
// the page (on the window's tab strip) or nowhere, as after a click on a label. Behind another
// page it stays quiet.
TEST_F(HomeViewTest, ControlShiftNOpensTheFormWhileTheHomeScreenIsInFront)
{
    show();
    // Stands in for the tab strip: it is in the same window as the page but not among the page's
    // children, so a shortcut limited to the page would not fire from it.
    auto *strip = new QPushButton(QStringLiteral("Home"), window.get());
    window->layout()->addWidget(strip);
    strip->show();
    window->activateWindow();
    // Qt's shortcut map considers window shortcuts only in the active window, so the test cannot
    // go on before the window is active.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    // The case that hides the page has to stay last, because nothing shows the page again.
    const struct {
        const char *where;
        std::function<void()> place;
        bool opens;
    } cases[] = {
        {"focus in the page", [&] { home->workspaceList()->sortButton()->setFocus(); }, true},
        {"focus outside the page", [&] { strip->setFocus(); }, true},
        {"no focus", [&] {
             if (QWidget *focused = QApplication::focusWidget())
                 focused->clearFocus();
         }, true},
        {"another page in front", [&] {
             home->hide();
             strip->setFocus();
         }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        c.place();
        // Without a focused widget the key goes to the window, as it does for a real key press.
        QObject *target = QApplication::focusWidget() ? static_cast<QObject *>(QApplication::focusWidget()) : window.get();
        // This Qt hook passes the key through the real shortcut map and reports whether it was
        // taken, so scope, visibility and the active window all count. In the quiet case this
        // result is the actual check, as no sheet is waited for.
        EXPECT_EQ(qt_sendShortcutOverrideEvent(target, 0, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier), c.opens);
        auto *sheet = c.opens ? waitForTopLevel<QDialog>(QStringLiteral("CreateConnectionSheet")) : nullptr;
        EXPECT_EQ(sheet != nullptr, c.opens);
        if (sheet) {
            EXPECT_FALSE(sheet->findChild<CreateConnectionForm *>()->model()->isEditing());
            sheet->close();
            settle();
            // Closing the sheet may leave the window inactive, and the next case needs it active
            // again.
            window->activateWindow();
            QApplication::setActiveWindow(window.get());
            ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        }
    }
}

TEST_F(HomeViewTest, OpeningAnOpenConnectionAsksFirst)
{
    saveConnection("Orders");
    show();
    // No instance of the connection exists yet, so it opens without a question and counts as the
    // first connection.
    home->openItem(home->workspaceItems().first());
    ASSERT_EQ(openedTabs.size(), 1);
    EXPECT_EQ(openedTabs.first().kind, TabType::Kind::connection);
    ASSERT_EQ(app.analytics.events().last().name, "connection_opened");
    EXPECT_EQ(app.analytics.events().last().properties.value("is_first_connection"), true);

    // The counts are running totals that start from one tab and one instance. Cancel leaves 1 and
    // 1, a new tab makes 2 and 2, and continuing in the current tab adds nothing, so it stays at 2
    // and 2.
    const struct {
        const char *button;
        int tabs;
        int instances;
    } cases[] = {{"Cancel", 1, 1}, {"Create New Tab", 2, 2}, {"Continue Current Tab", 2, 2}};
    for (const auto &c : cases) {
        ASSERT_TRUE(waitUntil([&] { return home->workspaceItems().size() == 1; }));
        home->openItem(home->workspaceItems().first());
        QMessageBox *alert = visibleMessageBox();
        ASSERT_TRUE(alert) << c.button;
        EXPECT_EQ(alert->text(), "\"Orders\" is already connected");
        EXPECT_EQ(alert->informativeText(), "You're already connected to Orders in another tab. Continuing will reuse "
                                            "the existing tab. Want to open a new one instead?");
        click(alert, QString::fromLatin1(c.button));
        EXPECT_EQ(openedTabs.size(), c.tabs) << c.button;
        EXPECT_EQ(app.connectionService.connectionInstances().size(), c.instances) << c.button;
        // The connection held back while the question was open has to be let go after any of the
        // three answers, or it would still be pending at the next opening.
        EXPECT_FALSE(home->pendingConnection()) << c.button;
    }
    EXPECT_EQ(app.analytics.events().last().properties.value("is_first_connection"), false);
}

TEST_F(HomeViewTest, ANewNotebookIsReusedUntilItHoldsSomething)
{
    show();
    home->createNotebook();
    settle();
    ASSERT_EQ(openedTabs.size(), 1);
    const QUuid first = openedTabs.last().id;
    EXPECT_EQ(app.analytics.events().last().properties.value("source"), "home");
    // Makes the page read the store now, so the next creation is decided on current data without
    // waiting for a change to be noticed.
    home->rebuild();
    home->createNotebook();
    EXPECT_EQ(openedTabs.last().id, first) << "an empty untitled notebook is opened again";
    EXPECT_TRUE(app.sidebarItems.items().size() >= 1);

    // The block is tied to the notebook by its id, and its presence alone ends the reuse: the
    // title is still untouched.
    NotebookBlock block(first, NotebookBlockKind::text, 0);
    NotebookStore(*app.store).save(block);
    home->rebuild();
    home->createNotebook();
    EXPECT_NE(openedTabs.last().id, first) << "a notebook with a block is not reused";
    // Three creations leave two notebooks, as the second one only reopened the first.
    EXPECT_EQ(NotebookStore(*app.store).all().size(), 2);
}

// Makes every delete of a model's rows fail, as a full disk would.
void failDeletes(const QString &storePath, const QString &table)
{
    // A second connection to the same database file is enough: the trigger becomes part of the
    // stored schema and so applies to the application's own connection too.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath.toUtf8().constData(), &db), SQLITE_OK);
    // The trigger fires once per row, so a delete that matches no rows still succeeds and a test
    // needs at least one row in the table. Its name is fixed, which means it has to be dropped
    // before the helper can be used again on the same file.
    const QByteArray sql = "CREATE TRIGGER fail_delete BEFORE DELETE ON \"" + table.toUtf8()
        + "\" BEGIN SELECT RAISE(ABORT, 'disk full'); END;";
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Uses a record with a password, a history entry, a recent table and an open instance, then lets
// the deletion fail first in the store and later in the keyring. The two failures must end
// differently: the first keeps everything stored, the second cannot bring the record back.
TEST_F(HomeViewTest, DeletesStopAtTheFirstFailureAndLeaveNothingHalfDeleted)
{
    const auto record = saveConnection("Orders");
    ASSERT_TRUE(record->setPassword(app.keychain, QStringLiteral("pw")));
    // History and recent tables refer to the connection by its keychain id, and the deletion has
    // to find them through it.
    const QueryHistoryEntry entry =
        QueryHistoryEntry::make(record->keychainId(), QStringLiteral("sealed"), QueryType::raw, QuerySource::sqlEditor,
                                QStringLiteral("postgres"), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, true, std::nullopt, false);
    app.store->save(QueryHistoryEntry::storeModelName, entry.toStoreRecord());
    app.store->save(RecentTableEntry::storeModelName,
                    RecentTableEntry::make(record->keychainId(), "users", "shop", std::nullopt, "table").toStoreRecord());
    show();
    // Opened so that the test can see the instance being closed even though the deletion then
    // fails.
    const QUuid instance = app.connectionService.createInstance(record);

    failDeletes(app.store->filePath(), RecentTableEntry::storeModelName);
    bool done = false;
    // Starts as true so that the false expected below can only come from the deletion itself.
    bool deleted = true;
    [&]() -> QCoro::Task<void> {
        deleted = co_await home->deleteConnection(record);
        done = true;
    }();
    // The deletion is a coroutine that may finish only after the event loop has run, so its result
    // is not read before the flag is set.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(deleted);
    EXPECT_FALSE(app.connectionService.findInstanceById(instance)) << "the open instance closes first";
    EXPECT_TRUE(visibleMessageBox());
    EXPECT_EQ(ConnectionStore(*app.store).count(), 1);
    EXPECT_EQ(app.store->fetchAll(QueryHistoryEntry::storeModelName).size(), 1) << "the history stays with its record";
    // The secret has to outlast a failed delete in the store, otherwise the surviving record would
    // have lost its password.
    EXPECT_EQ(app.keychain.get(record->keychainId()), "pw");

    // The store works again, the keyring fails: the record goes, the secrets' failure is shown.
    sqlite3 *db = nullptr;
    sqlite3_open(app.store->filePath().toUtf8().constData(), &db);
    sqlite3_exec(db, "DROP TRIGGER fail_delete", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The box from the first failure would otherwise be found by the later search and taken for
    // the second one.
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        box->close();
    settle();
    app.memory->setFailure(QStringLiteral("keyring locked"));
    // Without this reset the wait below would end at once on the flag from the first run.
    done = false;
    [&]() -> QCoro::Task<void> {
        deleted = co_await home->deleteConnection(record);
        done = true;
    }();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The result covers the secrets as well: it is false although the record and everything
    // attached to it have left the store.
    EXPECT_FALSE(deleted);
    EXPECT_EQ(ConnectionStore(*app.store).count(), 0);
    EXPECT_TRUE(app.store->fetchAll(QueryHistoryEntry::storeModelName).isEmpty());
    EXPECT_TRUE(app.store->fetchAll(RecentTableEntry::storeModelName).isEmpty());
    QMessageBox *alert = visibleMessageBox();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->informativeText().contains("keyring locked"));
    // The event is sent and the total drops to 0 despite the keyring's failure, because the
    // connection itself is gone.
    EXPECT_EQ(app.analytics.events().last().name, "connection_deleted");
    EXPECT_EQ(app.analytics.personProperties().value("total_connections"), 0);

    // A notebook: its window closes, it leaves the registry, then the store.
    app.memory->setFailure(QString());
    const auto book = saveNotebook("Plans");
    app.sidebarItems.registerNotebook(book->id(), book->title());
    // Possible again because the trigger of the same name was dropped above.
    failDeletes(app.store->filePath(), Notebook::storeModelName);
    EXPECT_FALSE(home->deleteNotebook(book));
    // The window had been asked to close before the store refused, so a failed delete still costs
    // the user the open window but not the notebook.
    EXPECT_EQ(closedNotebooks, QList<QUuid>{book->id()});
    EXPECT_EQ(NotebookStore(*app.store).all().size(), 1);
}

TEST_F(HomeViewTest, CopiedConnectionStringsParseBackToTheirSecrets)
{
    // The values contain the characters that divide a URL. Left unescaped, the "/" in the first
    // password would end the part holding the login and host, and the "@" in the second user name
    // could be taken for the border before the host.
    const struct {
        const char *user;
        const char *password;
    } cases[] = {{"app", "p@ss:w/rd?#%"}, {"a@b:c", "plain"}, {"ünï", "späce here"}};
    show();
    for (const auto &c : cases) {
        // The record is not saved to the store: copying works from the object passed in and the
        // password in the keyring.
        Connection record(DatabaseType::postgres, std::nullopt, "Shop", ConnectionColor::blue);
        record.setHostname(QStringLiteral("db.example.com"));
        record.setPort(QStringLiteral("5432"));
        record.setUsername(QString::fromUtf8(c.user));
        ASSERT_TRUE(record.setPassword(app.keychain, QString::fromUtf8(c.password)));
        home->copyConnectionString(record);
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(copied);
        // Parsing the copied text with QUrl and comparing the decoded parts tests the escaping as
        // a whole, without fixing which characters have to be written in percent form.
        const QUrl url(copied->text());
        EXPECT_EQ(url.userName(), QString::fromUtf8(c.user)) << copied->text().toStdString();
        EXPECT_EQ(url.password(), QString::fromUtf8(c.password)) << copied->text().toStdString();
        EXPECT_EQ(url.host(), "db.example.com");
        // Next to the text the clipboard carries a second format that marks the content as a
        // secret.
        EXPECT_EQ(copied->data(SecretClipboard::hintFormat), "secret");
    }
}

// Tries the ways of opening one after another: Return and a double click on the row, Return on the
// card and the first menu command. They must agree, as each could miss the stopped state by
// itself.
TEST_F(HomeViewTest, StoppedContainersAreGrayAndDoNotOpen)
{
    auto record = saveConnection("Shop");
    // Saved a second time because the helper had already stored the record without a container
    // name.
    record->setContainerName(QStringLiteral("shop-postgres-1"));
    ConnectionStore(*app.store).save(*record);
    show();
    // Discovery runs in its own time, and until it has answered the connection is not marked as
    // stopped.
    ASSERT_TRUE(waitUntil([&] { return home->stoppedContainerConnectionIds().contains(record->keychainId()); }))
        << "an empty discovery leaves the container's connection stopped";
    WorkspaceListModel *model = home->workspaceList()->model();
    EXPECT_EQ(model->data(model->index(0), WorkspaceListModel::KindRole), "Stopped");
    QListView *rows = home->workspaceList()->listView();
    rows->setFocus();
    rows->setCurrentIndex(model->index(0));
    typeKey(rows, Qt::Key_Return);
    doubleClick(rows->viewport(), rows->visualRect(model->index(0)).center());
    home->recentsSection()->cards().first()->setFocus();
    typeKey(home->recentsSection()->cards().first(), Qt::Key_Return);
    EXPECT_TRUE(openedTabs.isEmpty());
    // The test owns the menu it asked for. It is only inspected here and not opened.
    std::unique_ptr<QMenu> menu(home->makeItemMenu(home->workspaceItems().first()));
    EXPECT_FALSE(menu->actions().first()->isEnabled());

    // With the setting off no connection is marked.
    app.defaults->set(QStringLiteral("containerSyncEnabled"), false);
    ASSERT_TRUE(waitUntil([&] { return home->containerBackedConnectionIds().isEmpty(); }));
    EXPECT_TRUE(home->stoppedContainerConnectionIds().isEmpty());
    // The focus has moved to the card in the meantime. Repeating the same key on the same row
    // shows that it was the stopped state, and not a lost key press, that kept the tab from
    // opening.
    rows->setFocus();
    rows->setCurrentIndex(model->index(0));
    typeKey(rows, Qt::Key_Return);
    EXPECT_EQ(openedTabs.size(), 1) << "Return opens the focused row";
}

// A row's or card's menu is named for its item; from the keyboard it opens on its first command, so
// a screen reader reads it, and from a right click on none, as Qt's menus do.
TEST_F(HomeViewTest, TheItemMenuOpensOnItsFirstCommandFromTheKeyboard)
{
    saveConnection("Orders");
    show();
    QListView *rows = home->workspaceList()->listView();
    const QModelIndex first = home->workspaceList()->model()->index(0);
    rows->setCurrentIndex(first);
    ASSERT_FALSE(home->recentsSection()->cards().isEmpty());
    RecentCard *card = home->recentsSection()->cards().first();
    // Given in the coordinates of the viewport, which is why the mouse event below is sent there
    // and the keyboard event to the view itself.
    const QPoint onRow = rows->visualRect(first).center();
    const struct {
        const char *what;
        std::function<void()> ask;
        const char *active;
    } cases[] = {
        {"the row's menu key", [&] {
             // A menu key has no pointer position, so the event uses the middle of the view, and
             // the current row set above says which item is meant.
             const QPoint middle(rows->width() / 2, rows->height() / 2);
             QContextMenuEvent event(QContextMenuEvent::Keyboard, middle, rows->mapToGlobal(middle));
             QApplication::sendEvent(rows, &event);
         }, "Connect"},
        {"a right click on the row", [&] {
             QContextMenuEvent event(QContextMenuEvent::Mouse, onRow, rows->viewport()->mapToGlobal(onRow));
             QApplication::sendEvent(rows->viewport(), &event);
         }, nullptr},
        {"the card's menu key", [&] { typeKey(card, Qt::Key_Menu); }, "Connect"},
        {"a right click on the card", [&] {
             QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), card->mapToGlobal(QPoint(10, 10)));
             QApplication::sendEvent(card, &event);
         }, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.ask();
        // The menu has to be open already when the gesture returns, without blocking it. A
        // blocking menu would keep the test from getting here.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name), "Orders");
        // No active action is read as an empty string, which matches the right-click cases where
        // none is expected.
        EXPECT_EQ(menu->activeAction() ? menu->activeAction()->text() : QString(),
                  c.active ? QString::fromLatin1(c.active) : QString());
        // Closed before the next case, which would otherwise find this menu as the active popup.
        menu->close();
        settle();
    }
}

// The strip scrolls sideways and lies under the pointer, so it could swallow the wheel and leave
// the page stuck there.
TEST_F(HomeViewTest, AVerticalWheelOverTheRecentsScrollsThePage)
{
    for (int i = 0; i < 30; ++i)
        saveConnection(QStringLiteral("db %1").arg(i), DatabaseType::mysql, i);
    // A low window and thirty rows make the content taller than the page. The check of the scroll
    // range below keeps the test from running with nothing to scroll.
    show({900, 500});
    QScrollBar *page = home->page()->verticalScrollBar();
    ASSERT_GT(page->maximum(), 0);
    QWidget *strip = home->recentsSection()->strip()->viewport();
    const QPoint at = strip->rect().center();
    // An angle of -120 on the vertical axis is one notch of an ordinary wheel towards the user,
    // which scrolls down.
    QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip, &wheel);
    EXPECT_GT(page->value(), 0);
}

// Catches blank or barely drawn output and keeps a picture to look at. It does not compare against
// a reference image.
void expectPainted(QWidget *widget, const QString &name, bool dark)
{
    const QImage image = widget->grab().toImage();
    QSet<QRgb> colours;
    // Every third pixel in both directions is enough: a 1000 by 760 image at a pixel ratio of 1
    // gives 334 times 254, or 84836 samples. A plain background would yield only a few colours.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20) << name.toStdString();
    EXPECT_TRUE(image.save(renderFolder() + "/" + name + (dark ? "-dark.png" : "-light.png")));
}

TEST_F(HomeViewTest, RendersRowsCardsTagsEmptyStateAndInvitation)
{
    for (bool dark : {false, true}) {
        // Created anew for each pass and set before any widget is made, so the widgets start out
        // in the appearance being rendered.
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // The dark pass would otherwise begin with the records of the light one and could not show
        // the empty page.
        for (const auto &record : ConnectionStore(*app.store).all())
            ConnectionStore(*app.store).remove(record->id());
        for (const auto &book : NotebookStore(*app.store).all())
            NotebookStore(*app.store).removeNotebook(book->id());
        show({1000, 760});
        expectPainted(window.get(), "home-empty", dark);
        window.reset();

        const ConnectionEnvironment environments[] = {ConnectionEnvironment::local, ConnectionEnvironment::production,
                                                      ConnectionEnvironment::staging};
        int minutes = 1;
        for (DatabaseType type : allCases<DatabaseType>()) {
            auto record = saveConnection(displayName(type) + " db", type, minutes++ * 90);
            // The counter was already raised in the line above, so the first type gets index 2 % 3
            // = 2, staging, the next 3 % 3 = 0, local, and then 4 % 3 = 1, production.
            record->setEnvironment(environments[minutes % 3]);
            // Two records name a container. As the scripted docker reports none, they turn up as
            // stopped and bring the gray state into the picture.
            if (type == DatabaseType::postgres || type == DatabaseType::mongodb)
                record->setContainerName(QStringLiteral("shop-") + rawValue(type));
            ConnectionStore(*app.store).save(*record);
        }
        for (NotebookStatus status : allCases<NotebookStatus>())
            saveNotebook(rawValue(status) + " notes", status, minutes++ * 200);
        show({1000, 760});
        // The picture is taken only after discovery has answered, since the stopped rows would
        // still look like ordinary ones before that.
        ASSERT_TRUE(waitUntil([&] { return !home->stoppedContainerConnectionIds().isEmpty(); }));
        settle();
        expectPainted(window.get(), "home-workspace", dark);
        window.reset();

        QWidget modal;
        auto *layout = new QVBoxLayout(&modal);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *hero = new NotebookBetaInviteHero;
        // Greeting, prompt and details are switched on by hand, so that the picture holds the
        // complete invitation.
        hero->setShowGreeting(true);
        hero->setShowPrompt(true);
        auto *details = new NotebookBetaInviteDetails;
        details->setRevealed(true);
        layout->addWidget(hero);
        layout->addWidget(details);
        modal.resize(560, 520);
        modal.show();
        settle();
        expectPainted(&modal, "beta-invite", dark);
    }
}

// The home page of the real home window over the test PostgreSQL: a saved record's row opens a
// connection page that connects to the server.
class HomeOnServer : public ShellTest { };

TEST_F(HomeOnServer, ASavedPostgreSQLRecordOpensItsPageFromItsRow)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    // The real window's page asks the machine's docker; its containers are no part of this test.
    app.defaults->set(ContainerConnectionSync::enabledKey, false);
    // Both gestures run the full path from an empty store to a connected page, so neither relies
    // on what the other left behind.
    const struct {
        const char *gesture;
        bool doubleClicks;
    } cases[] = {{"double-click", true}, {"Return", false}};
    for (const auto &c : cases) {
        auto connection = saveServerConnection(QStringLiteral("Server %1").arg(c.gesture), DatabaseType::postgres, pg);
        WindowController *homeWindow = WindowController::showOrOpenHomeWindow(environment, interface);
        ASSERT_TRUE(homeWindow && homeWindow->existingWindow()) << c.gesture;
        // The row needs a laid-out place in the window before its centre can be double-clicked.
        homeWindow->existingWindow()->tabGroup()->resize(1200, 800);
        auto *home = homeWindow->existingWindow()->findChild<HomeView *>();
        ASSERT_NE(home, nullptr) << c.gesture;
        WorkspaceListModel *model = home->workspaceList()->model();
        // Waits for exactly one row with this record's name, which also rules out a list still
        // showing the previous case's record.
        ASSERT_TRUE(waitUntil([&] {
            return model->rowCount() == 1 && model->data(model->index(0), Qt::DisplayRole).toString() == connection->name();
        })) << c.gesture;
        QListView *rows = home->workspaceList()->listView();
        // A second of slack keeps the later comparison true if the stored date is less precise
        // than the clock.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        if (c.doubleClicks) {
            doubleClick(rows->viewport(), rows->visualRect(model->index(0)).center());
        } else {
            rows->setFocus();
            rows->setCurrentIndex(model->index(0));
            typeKey(rows, Qt::Key_Return);
        }

        // Checked without waiting: the gesture itself creates the instance, and only connecting to
        // the server takes time.
        ASSERT_EQ(app.connectionService.connectionInstances().size(), 1) << c.gesture;
        ConnectionInstance *instance = app.connectionService.connectionInstances().first();
        EXPECT_EQ(instance->connection()->id(), connection->id()) << c.gesture;
        // The page is looked up by the new instance's id, so a page belonging to another instance
        // would not count.
        const QList<TitlebarTabsWindow *> pages = windowsOf(TabType::connection(instance->id()));
        ASSERT_EQ(pages.size(), 1) << c.gesture << ": the row opens one connection page";
        EXPECT_NE(pages.first()->findChild<DocumentViewController *>(), nullptr) << c.gesture;
        // Reaching a real server can take far longer than a widget update, hence the higher limit.
        // On a timeout the instance's last error goes into the message.
        EXPECT_TRUE(waitUntil([&] { return instance->connectionStatus() == ConnectionStatus::connected; }, 20000))
            << c.gesture << ": " << instance->lastErrorMessage().value_or(QStringLiteral("not connected")).toStdString();
        EXPECT_TRUE(instance->connectionVersion().has_value()) << c.gesture << ": the server answered";
        // Read back from the store, so this shows that the new date was written and not just set
        // on the object in memory.
        const auto stored = ConnectionStore(*store).all();
        ASSERT_EQ(stored.size(), 1) << c.gesture;
        EXPECT_GE(stored.first()->lastOpenedAt(), before) << c.gesture << ": opening stamps the record";

        // The windows close before their record goes, and the next case then starts with no
        // instance and an empty list, as its counts of one demand.
        closeEverything();
        ConnectionStore(*store).remove(connection->id());
    }
}

TEST(NotebookBetaInvite, ButtonsCallOnlyTheirCallbackAndHiddenKeepsTheSize)
{
    NotebookBetaInviteDetails details;
    int dismissed = 0;
    int tried = 0;
    details.onDismiss = [&] { ++dismissed; };
    details.onTryNotebook = [&] { ++tried; };
    details.resize(520, 240);
    details.setRevealed(true);
    // Measured while revealed, as the size that the hidden state has to match.
    const QSize shown = details.sizeHint();
    details.cancelButton()->click();
    // Comparing both counters together shows that a button called its own callback once and left
    // the other alone.
    EXPECT_EQ(std::pair(dismissed, tried), std::pair(1, 0));
    details.tryNotebookButton()->click();
    EXPECT_EQ(std::pair(dismissed, tried), std::pair(1, 1));
    EXPECT_EQ(details.cancelButton()->width(), 110);
    EXPECT_EQ(details.tryNotebookButton()->width(), 170);
    // The second round begins with the details already hidden, so it checks that changing the
    // motion setting and hiding again still gives the right margin.
    for (bool reduce : {false, true}) {
        details.setReduceMotion(reduce);
        details.setRevealed(false);
        // Hiding must not change the wanted size, or the layout around the details would jump when
        // they appear.
        EXPECT_EQ(details.sizeHint(), shown) << reduce;
        // The details are hidden through an opacity effect and not with hide(), which would take
        // them out of the layout.
        auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(details.graphicsEffect());
        ASSERT_TRUE(opacity);
        EXPECT_EQ(opacity->opacity(), 0.0);
        // With motion the hidden content sits 38 - 24 = 14 pixels lower, the distance left to
        // travel on being revealed. With reduced motion it already has its final margin. The equal
        // size hint means this shift must not add to the height.
        EXPECT_EQ(details.layout()->contentsMargins().top(), reduce ? 24 : 38);
    }
}

} // namespace
