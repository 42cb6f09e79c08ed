/*
 * Starts the real program over a temporary SQLite file and presses each key that the Keymap pane
 * lists, then checks that its action had an effect. The fixture launches the program, opens a
 * connection window on one table and offers helpers to place the focus and press keys. The test
 * holds a map from action name to probe and walks the pane's own list, turning each shortcut text
 * into key presses for the matching probe. All probes share one running program, so each sets up
 * its own starting point and undoes what would disturb the next.
 */
#include "app/AppDelegate.h"
#include "app/DocumentViewController.h"
#include "app/TitlebarTabsWindow.h"
#include "app/WindowController.h"
#include "app/WindowList.h"
#include "app/WindowTabGroup.h"
#include "model/AppNotification.h"
#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "services/ConnectionInstance.h"
#include "services/ConnectionService.h"
#include "services/tabledata/TableDataSource.h"
#include "services/tabledata/TableModificationTracker.h"
#include "support/AppTestSupport.h"
#include "support/Failure.h"
#include "support/ShowActive.h"
#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"
#include "ui/connectionsetup/CreateConnectionForm.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/QuickLookViewController.h"
#include "ui/grid/TableCellEditor.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/home/HomeView.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/settings/KeymapShortcuts.h"
#include "ui/sqleditor/SQLEditorView.h"
#include "ui/editor/BoundCodeEditor.h"
#include "ui/tableactions/FloatingActionBar.h"
#include "ui/tablecontent/FloatingBarContainer.h"
#include "ui/tablecontent/TableContentViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>

namespace {

// Five rows more than one page holds, so the table has a second page for the page keys to move to.
constexpr int rowCount = TableDataSource::defaultPageSize + 5;

// Runs statements on the test's SQLite file beside the program, as another program would.
QString runOnFile(const QString &path, const QString &sql)
{
    // Returns an empty text on success and the SQLite message otherwise. sqlite3_exec runs all
    // statements in the text one after another and stops at the first that fails.
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return QStringLiteral("cannot open");
    char *message = nullptr;
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // The message stays null when nothing went wrong, and sqlite3_free accepts null, so both
    // outcomes take the same way out.
    const QString error = message ? QString::fromUtf8(message) : QString();
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

// Reads through a connection of its own, so it sees a change only once the program has committed
// it to the file. A missing row gives an empty name.
QString nameOnFile(const QString &path, int id)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM items WHERE id = ?", -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, id);
    QString name;
    // The text is copied into the QString here because SQLite's pointer is valid only until the
    // statement is finalized.
    if (sqlite3_step(statement) == SQLITE_ROW)
        name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return name;
}

// The pane's key text as key presses: alternatives split at " or ", arrows by name, "1-9" as
// each digit.
QList<QKeyCombination> keysOf(QString text)
{
    // The pane shows arrows as characters, while QKeySequence reads them by name, so they are
    // replaced before parsing.
    text.replace(QStringLiteral("\u2190"), QStringLiteral("Left")).replace(QStringLiteral("\u2192"), QStringLiteral("Right"));
    QList<QKeyCombination> keys;
    for (const QString &alternative : text.split(QStringLiteral(" or "))) {
        QStringList expanded{alternative};
        // "Ctrl+1-9" loses its last three characters and becomes "Ctrl+", which then gives
        // "Ctrl+1" to "Ctrl+9", nine presses in all.
        if (alternative.endsWith(QStringLiteral("1-9"))) {
            expanded.clear();
            for (int digit = 1; digit <= 9; ++digit)
                expanded.append(alternative.chopped(3) + QString::number(digit));
        }
        for (const QString &one : expanded) {
            const QKeySequence sequence = QKeySequence::fromString(one, QKeySequence::PortableText);
            // A text that does not parse to a single key press fails the test and is left out, so
            // the remaining alternatives are still pressed.
            EXPECT_EQ(sequence.count(), 1) << one.toStdString();
            if (sequence.count() == 1)
                keys.append(sequence[0]);
        }
    }
    return keys;
}

// Every key the Keymap pane lists, pressed where the pane says it works, in a launched program over
// a real SQLite file; each row's action is seen to have run.
class KeymapShortcuts : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        database = dir.filePath(QStringLiteral("shop.db"));
        // The recursive query counts from 1 to rowCount and names each row after its id, so the
        // first grid row is id 1 with the name "item 1".
        ASSERT_EQ(runOnFile(database, QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
                                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                                     "WHERE i < %1) INSERT INTO items SELECT i, 'item ' || i FROM n;")
                                          .arg(rowCount)),
                  QString());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.json")));
        // Settings, store and database all live in the temporary folder and the keychain is kept
        // in memory, so a run leaves the user's own data alone.
        delegate = std::make_unique<AppDelegate>(*defaults, dir.filePath(QStringLiteral("doc.tavo/default.store")),
                                                 std::make_shared<InMemoryKeychainBackend>());
        delegate->applicationDidFinishLaunching(std::make_unique<RecordingStatusItemHost>());
        // Records the name of every notification from launch on. Probes that look for one clear
        // the list first, or an earlier post would satisfy them.
        QObject::connect(delegate->environment().notifications, &NotificationCenter::notified, &observer,
                         [this](const QString &name, const QVariantMap &) { posted.append(name); });
    }
    void TearDown() override
    {
        // Windows close first, then the connections behind them. Both finish through the event
        // loop, so the wait and the deferred deletions come before the delegate is destroyed; it
        // goes last, while the defaults it was built with still exist.
        for (TitlebarTabsWindow *window : windows().windows())
            window->performClose();
        for (ConnectionInstance *instance : delegate->environment().connectionService->connectionInstances())
            delegate->environment().connectionService->closeInstance(instance->id(), false);
        waitUntil([this] { return windows().windows().isEmpty(); }, 3000);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        delegate.reset();
    }
    const WindowList &windows() const { return delegate->interfaceState().windows; }

    // A connection window over the file with the items table open in a table tab.
    void openShop()
    {
        auto connection = std::make_shared<Connection>(DatabaseType::sqlite, QStringLiteral("sqlite://") + database,
                                                       QStringLiteral("Shop"), ConnectionColor::teal);
        ConnectionService &service = *delegate->environment().connectionService;
        // The service creates the instance and hands back an id; the pointer kept here is only
        // borrowed.
        instance = service.findInstanceById(service.createInstance(connection));
        ASSERT_NE(instance, nullptr);
        shop = WindowController::openWindowTab(delegate->environment(), delegate->interface(),
                                               TabType::connection(instance->id()), instance);
        shop->existingWindow()->tabGroup()->resize(1200, 800);
        // connect() is waited for through failureOf(), where an empty text means that it
        // succeeded.
        ASSERT_EQ(failureOf(instance->connect()), QString());
        instance->openTableTab(QStringLiteral("items"));
        // Opening the table also selects its tab, so the tab to remember is the one selected right
        // after.
        itemsTab = instance->selectedTab();
        ASSERT_NE(itemsTab, nullptr);
        // The content, its grid, the first result and the floating bar do not all exist as soon as
        // the tab is opened. The helpers and probes use them without a check of their own, so the
        // test goes on only when all are there.
        ASSERT_TRUE(waitUntil([this] { return content() && content()->coordinator()
                                              && content()->coordinator()->queryResult()
                                              && content()->floatingBarHostingView(); },
                              20000));
        data = qobject_cast<TableDataSource *>(instance->tableDataController(itemsTab->id()));
        ASSERT_NE(data, nullptr);
    }
    // Looked up at each call instead of being kept, and null while the document or the tab's
    // content has not been built. The controllers are stored under the tab's id in upper case
    // without braces; any other spelling finds nothing.
    TableContentViewController *content() const
    {
        auto *document = shop->existingWindow()->findChild<DocumentViewController *>();
        return document ? document->tabContentControllers().value(
                              itemsTab->id().toString(QUuid::WithoutBraces).toUpper())
                        : nullptr;
    }
    // Dereferences the content, so it may be called only after openShop() has succeeded or after a
    // check of content().
    DataGridController *grid() const { return content()->coordinator(); }
    QWidget *frameOf(WindowController *controller) const { return controller->existingWindow()->tabGroup(); }
    TitlebarTabsWindow *activeWindow() const { return windows().activeWindow(); }

    // The shop window in front with its items tab selected and the focus on `widget`, or on its
    // grid with the first cell current.
    void focusShop(QWidget *widget = nullptr)
    {
        // An open pop-up takes key presses before any window does, so one left by an earlier probe
        // would swallow the next key. Closing one may reveal another, hence the loop.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // Probes for tabs and queries can leave a different tab selected. The tab is put back
        // before the wait for its content to be visible.
        if (instance->selectedTab() != itemsTab)
            instance->setSelectedTab(itemsTab);
        shop->existingWindow()->raiseAndActivate();
        showActive(frameOf(shop));
        ASSERT_TRUE(waitUntil([this] { return content() && content()->isVisible() && grid(); }));
        if (!widget) {
            widget = grid()->tableView();
            // Row 0, column 1 is the name of the item with id 1. The row and cell keys act on the
            // current cell, so each probe starts from the same one.
            grid()->tableView()->selectCell(0, 1);
        }
        widget->setFocus(Qt::OtherFocusReason);
        // Focus can arrive late, and press() sends the key to whichever widget has it, so nothing
        // is pressed before it is where the probe wants it. A failed ASSERT leaves only this
        // helper, not the calling probe.
        ASSERT_TRUE(waitUntil([widget] { return QApplication::focusWidget() == widget; }))
            << "focus is on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                               : "nothing");
    }
    // A new query tab of the shop window with `query`, the focus in its editor.
    SQLEditorView *focusQueryEditor(const QString &query)
    {
        instance->openQueryEditorTab(query);
        shop->existingWindow()->raiseAndActivate();
        showActive(frameOf(shop));
        SQLEditorView *shown = nullptr;
        waitUntil([&] {
            // Several query tabs can be open at once, so the editor is recognised by being visible
            // and holding exactly the given query.
            for (SQLEditorView *editor : shop->existingWindow()->findChildren<SQLEditorView *>())
                if (editor->isVisible() && editor->sqlQuery() == query)
                    shown = editor;
            return shown != nullptr;
        });
        if (!shown)
            return nullptr;
        shown->editor()->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        // The focus may sit on a child of the editor view instead of the view itself; both count.
        // Null tells the caller that the editor never got the focus, so a key would have gone
        // elsewhere.
        return focus && (focus == shown || shown->isAncestorOf(focus)) ? shown : nullptr;
    }
    QString gridText(int row, int column) const
    {
        return grid()->model()->index(row, column).data().toString();
    }
    // The page number alone is not enough: the next key or click must not come while the rows are
    // still loading.
    bool pageIs(int page) const { return waitUntil([&] { return data->pageInfo().page == page && !data->isLoading(); }); }
    void press(QKeyCombination keys)
    {
        // With no focus widget the key goes to the active window, which is how the New Connection
        // probe sends it.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        SyntheticInput::pressShortcut(target, keys.key(), keys.keyboardModifiers());
        // Handling one event can post another, so the loop runs several rounds. Slower effects are
        // left to the probes, which wait for them.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
    bool posts(const QString &name) const { return waitUntil([&] { return posted.contains(name); }, 2000); }
    // Opens another window on the same connection instance, so both windows work on one list of
    // tabs. The query tab opened first stays in that list.
    WindowController *secondShopWindow()
    {
        instance->openQueryEditorTab();
        return WindowController::openWindowTab(delegate->environment(), delegate->interface(),
                                               TabType::connection(instance->id()), instance);
    }

    // Declared first and therefore destroyed last: the database, settings and store files remain
    // until everything that uses them is gone.
    QTemporaryDir dir;
    QString database;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> delegate;
    // This pointer and the three after it are borrowed from the running program and set by
    // openShop(); they are null before that.
    ConnectionInstance *instance = nullptr;
    WindowController *shop = nullptr;
    DatabaseTab *itemsTab = nullptr;
    TableDataSource *data = nullptr;
    // The context of the notification connection: Qt drops the connection when this object is
    // destroyed.
    QObject observer;
    QStringList posted;
    // Written by QuickLookShowCounter and reset by the Quick Look probe before each press.
    int shownQuickLooks = 0;
};

// Counts the Quick Looks shown.
class QuickLookShowCounter : public QObject {
public:
    // A filter on the application sees the events of every widget, so a Quick Look is counted even
    // when it is gone before a poll could find it visible. The counter is held by reference and
    // must outlive this object.
    explicit QuickLookShowCounter(int &count) : m_count(count) { qApp->installEventFilter(this); }
    ~QuickLookShowCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QuickLookViewController *>(watched))
            ++m_count;
        // False lets each event go on to its receiver; the filter only watches.
        return false;
    }

private:
    int &m_count;
};

TEST_F(KeymapShortcuts, EveryListedKeyDoesWhatItSaysWhereItSays)
{
    openShop();
    // An ASSERT inside openShop() returns from that method alone. Without this check the probes
    // would run on null pointers.
    if (HasFatalFailure())
        return;
    using Probe = std::function<void(QKeyCombination)>;
    // One probe per action of the pane: it puts the program where the key works, presses it and
    // checks that the action ran. A row without a probe fails below.
    const std::map<QString, Probe> probes{
        {QStringLiteral("Run Query"),
         [&](QKeyCombination keys) {
             // The count query returns exactly one row, so a last row count of 1 shows that the
             // query has run.
             SQLEditorView *editor = focusQueryEditor(QStringLiteral("SELECT count(*) AS n FROM items"));
             ASSERT_NE(editor, nullptr);
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return editor->lastRowCount() == 1; }, 10000));
             // Closes the query tab again, so tabs do not pile up from one key to the next.
             instance->closeTab(instance->selectedTab());
         }},
        {QStringLiteral("AI Command in Query Editor"),
         [&](QKeyCombination keys) {
             SQLEditorView *editor = focusQueryEditor(QStringLiteral("SELECT 1"));
             ASSERT_NE(editor, nullptr);
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return editor->commandPrompt() != nullptr; }));
             instance->closeTab(instance->selectedTab());
         }},
        {QStringLiteral("Refresh"),
         [&](QKeyCombination keys) {
             // The row is changed outside the program, so the grid can show the new name only
             // after it has read the table again.
             ASSERT_EQ(runOnFile(database, QStringLiteral("UPDATE items SET name = 'renamed' WHERE id = 1")), QString());
             focusShop();
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return gridText(0, 1) == QStringLiteral("renamed"); }, 10000)) << gridText(0, 1).toStdString();
         }},
        {QStringLiteral("Insert Row"),
         [&](QKeyCombination keys) {
             focusShop();
             press(keys);
             // Exactly one pending change, discarded afterwards so that the inserted row never
             // reaches the file or the next probe.
             EXPECT_TRUE(waitUntil([&] { return data->pendingChangeCount() == 1; }));
             data->discardChanges();
         }},
        {QStringLiteral("Delete Row"),
         [&](QKeyCombination keys) {
             focusShop();
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return data->modificationTracker()->hasDeletedRows(); }));
             data->discardChanges();
         }},
        {QStringLiteral("Edit / Quick Look"),
         [&](QKeyCombination keys) {
             focusShop();
             shownQuickLooks = 0;
             press(keys);
             // Shown as a pop-up, which the offscreen platform closes again at once.
             EXPECT_TRUE(waitUntil([&] { return shownQuickLooks > 0; }));
             QuickLookPopoverController *quickLook = delegate->interface().quickLook;
             quickLook->close();
         }},
        {QStringLiteral("Save Changes"),
         [&](QKeyCombination keys) {
             focusShop();
             // Typed into the cell, still open when the key comes.
             grid()->beginCellEditing(1, 1);
             ASSERT_TRUE(grid()->cellEditor() && grid()->cellEditor()->isEditing());
             // The text is still only in the open editor, so the key has to commit the cell before
             // it can save. Grid row 1 is the item with id 2, which is the row read back from the
             // file.
             grid()->cellEditor()->textField()->setText(QStringLiteral("saved by key"));
             grid()->cellEditor()->textField()->setFocus();
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return nameOnFile(database, 2) == QStringLiteral("saved by key"); }, 10000));
             EXPECT_TRUE(waitUntil([&] { return data->pendingChangeCount() == 0 && !data->isProcessingUpdates(); }));
             EXPECT_TRUE(grid()->tableView()->hasFocus()) << "the focus stays in the grid";
         }},
        {QStringLiteral("Copy"),
         [&](QKeyCombination keys) {
             // Emptied first, so that text from an earlier copy cannot pass for this one.
             QApplication::clipboard()->clear();
             focusShop();
             press(keys);
             // The text is built off the main thread.
             EXPECT_TRUE(waitUntil([&] { return QApplication::clipboard()->text().contains(gridText(0, 1)); }))
                 << QApplication::clipboard()->text().toStdString();
         }},
        {QStringLiteral("Switch Connection"),
         [&](QKeyCombination keys) {
             focusShop();
             press(keys);
             EXPECT_TRUE(waitUntil([&] {
                 WindowController *front = activeWindow() ? windows().controllerFor(activeWindow()) : nullptr;
                 return front && front->tabType() == TabType::home();
             }));
         }},
        {QStringLiteral("Switch Database"),
         [&](QKeyCombination keys) {
             focusShop();
             posted.clear();
             press(keys);
             EXPECT_TRUE(posts(AppNotification::switchDatabaseShortcut));
         }},
        {QStringLiteral("Window 1-9"),
         [&](QKeyCombination keys) {
             focusShop();
             // The order is read before the press, because the press changes which window is in
             // front.
             const QList<TitlebarTabsWindow *> ordered = WindowController::orderedMainWindows(windows());
             // The digit keys have consecutive codes, so Key_1 gives index 0 and Key_3 index 2.
             // With two windows, a 3 or higher points past the end and must leave the shop window
             // active.
             const int index = keys.key() - Qt::Key_1;
             press(keys);
             if (index < ordered.size())
                 EXPECT_TRUE(waitUntil([&] { return activeWindow() == ordered[index]; })) << index + 1;
             else
                 EXPECT_EQ(activeWindow(), shop->existingWindow()) << "no window " << index + 1;
         }},
        {QStringLiteral("Next Window"),
         [&](QKeyCombination keys) {
             focusShop();
             QList<TitlebarTabsWindow *> numbered = WindowController::orderedMainWindows(windows());
             ASSERT_GE(numbered.size(), 2);
             std::sort(numbered.begin(), numbered.end(), WindowController::windowOrder);
             const qsizetype at = numbered.indexOf(shop->existingWindow());
             press(keys);
             // The step wraps around: with three windows and the shop at index 2, (2 + 1) % 3
             // gives the window at index 0.
             EXPECT_TRUE(waitUntil([&] { return activeWindow() == numbered[(at + 1) % numbered.size()]; }));
         }},
        {QStringLiteral("Previous Window"),
         [&](QKeyCombination keys) {
             focusShop();
             QList<TitlebarTabsWindow *> numbered = WindowController::orderedMainWindows(windows());
             std::sort(numbered.begin(), numbered.end(), WindowController::windowOrder);
             const qsizetype at = numbered.indexOf(shop->existingWindow());
             press(keys);
             // The size is added before the remainder is taken, so index 0 does not turn negative:
             // with three windows, (0 + 3 - 1) % 3 is 2, the last one.
             EXPECT_TRUE(waitUntil([&] { return activeWindow() == numbered[(at + numbered.size() - 1) % numbered.size()]; }));
         }},
        {QStringLiteral("Find Tables"),
         [&](QKeyCombination keys) {
             focusShop();
             FloatingActionBar *bar = content()->floatingBarHostingView()->bar();
             press(keys);
             // Checked without a wait, so the bar has to change its mode while press() is still
             // running.
             EXPECT_EQ(bar->mode(), FloatingActionBar::Mode::commandPalette);
             bar->setMode(FloatingActionBar::Mode::normal);
         }},
        {QStringLiteral("New Connection"),
         [&](QKeyCombination keys) {
             WindowController *home = WindowController::showOrOpenHomeWindow(delegate->environment(), delegate->interface());
             showActive(frameOf(home));
             auto *page = frameOf(home)->findChild<HomeView *>();
             ASSERT_NE(page, nullptr);
             // The focus nowhere in the page, as after a click on a label.
             if (QWidget *focused = QApplication::focusWidget())
                 focused->clearFocus();
             press(keys);
             CreateConnectionForm *form = nullptr;
             EXPECT_TRUE(waitUntil([&] {
                 // The form may belong to any top-level window, so all of them are searched and
                 // the one found is kept for closing its window.
                 for (QWidget *top : QApplication::topLevelWidgets())
                     if ((form = top->findChild<CreateConnectionForm *>()) && form->isVisible())
                         return true;
                 return false;
             }));
             if (form)
                 form->window()->close();
         }},
        {QStringLiteral("Close Tab or Connection"),
         [&](QKeyCombination keys) {
             // An extra tab is opened to be the one that closes. The count is taken after that,
             // and the items tab must still be there at the end, since the later probes need it.
             instance->openQueryEditorTab();
             const qsizetype before = instance->tabs().size();
             focusShop();
             // focusShop() has just selected the items tab, so the tab meant to close is selected
             // again after it.
             instance->setSelectedTab(instance->tabs().last());
             QApplication::processEvents();
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return instance->tabs().size() == before - 1; }));
             EXPECT_TRUE(instance->tabs().contains(itemsTab));
         }},
        {QStringLiteral("Previous Tab"),
         [&](QKeyCombination keys) {
             instance->openQueryEditorTab();
             DatabaseTab *query = instance->selectedTab();
             focusShop();
             // Selected again because focusShop() went back to the items tab. The probe asks only
             // that the selection leaves this tab, not which one follows.
             instance->setSelectedTab(query);
             QApplication::processEvents();
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return instance->selectedTab() != query; }));
             instance->closeTab(query);
         }},
        {QStringLiteral("Next Tab"),
         [&](QKeyCombination keys) {
             instance->openQueryEditorTab();
             DatabaseTab *query = instance->selectedTab();
             focusShop();
             // The expected tab is whichever stands right after the items tab, because earlier
             // steps leave further tabs open.
             DatabaseTab *next = instance->tabs().at(instance->tabs().indexOf(itemsTab) + 1);
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return instance->selectedTab() == next; }));
             instance->closeTab(query);
         }},
        {QStringLiteral("Next Page"),
         [&](QKeyCombination keys) {
             focusShop();
             ASSERT_TRUE(pageIs(1));
             press(keys);
             EXPECT_TRUE(pageIs(2));
             // Goes back with the bar's button instead of a key, so this probe depends only on the
             // key under test and leaves the first page for the next.
             content()->floatingBarHostingView()->bar()->previousPageButton()->click();
             EXPECT_TRUE(pageIs(1));
         }},
        {QStringLiteral("Previous Page"),
         [&](QKeyCombination keys) {
             focusShop();
             content()->floatingBarHostingView()->bar()->nextPageButton()->click();
             ASSERT_TRUE(pageIs(2));
             // Clicking the button can move the focus away from the grid, where the key is meant
             // to be pressed.
             focusShop();
             press(keys);
             EXPECT_TRUE(pageIs(1));
         }},
        {QStringLiteral("Toggle Sidebar"),
         [&](QKeyCombination keys) {
             focusShop();
             posted.clear();
             press(keys);
             EXPECT_TRUE(posts(AppNotification::toggleLeftSidebar));
         }},
        {QStringLiteral("Toggle Row Details"),
         [&](QKeyCombination keys) {
             focusShop();
             posted.clear();
             press(keys);
             EXPECT_TRUE(posts(AppNotification::toggleRightSidebar));
         }},
        {QStringLiteral("Enter Full Screen"),
         [&](QKeyCombination keys) {
             focusShop();
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return frameOf(shop)->isFullScreen(); }));
             // The same key has to lead out again, and the window is brought back to its normal
             // state for the next probe. The focus is set anew because the switch may have moved
             // it.
             focusShop();
             press(keys);
             EXPECT_TRUE(waitUntil([&] { return !frameOf(shop)->isFullScreen(); }));
         }},
    };
    // Lives until the end of the test, so it covers every press, and it goes before the fixture
    // whose counter it writes to.
    QuickLookShowCounter quickLooks(shownQuickLooks);
    // Some keys need a second window of the connection.
    secondShopWindow();
    int pressed = 0;
    for (const KeymapShortcutSection &section : keymapShortcutSections())
        for (const KeymapShortcutItem &item : section.items) {
            SCOPED_TRACE((section.title + QStringLiteral(" / ") + item.action + QStringLiteral(" ") + item.shortcut)
                             .toStdString());
            // Probes are matched by the action's exact text, so renaming a row in the pane ends
            // the test here until its probe is renamed too.
            const auto probe = probes.find(item.action);
            ASSERT_NE(probe, probes.end()) << "no probe for a listed key";
            for (QKeyCombination keys : keysOf(item.shortcut)) {
                SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
                // An ASSERT that fails in a probe leaves only that probe; the loop goes on with
                // the next key, and the two traces name the row and key at fault.
                probe->second(keys);
                ++pressed;
            }
        }
    // A lower bound on the presses, because a list that came back empty or much shorter would
    // otherwise pass without having tested anything.
    EXPECT_GE(pressed, 31);
}

} // namespace
