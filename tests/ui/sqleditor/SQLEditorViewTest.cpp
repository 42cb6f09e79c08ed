#include "ui/editor/EditorSelection.h"
#include "ui/sqleditor/EditorFakeDriver.h"
#include "platform/NotificationCenter.h"
#include "ui/editor/FakeCodeViewClock.h"

#include "support/RenderFolder.h"
#include "support/ScriptedAIClients.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/AnalyticsService.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "ui/editor/BoundCodeEditor.h"
#include "ui/editor/CodeView.h"
#include "ui/editor/CodeViewEditing.h"
#include "ui/editor/CompletionPanel.h"
#include "ui/editor/GutterView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/sqleditor/AICommandPrompt.h"
#include "ui/sqleditor/AIErrorSuggestionPopup.h"
#include "ui/sqleditor/ResultsPillTabBar.h"
#include "ui/sqleditor/SQLEditorRun.h"
#include "ui/sqleditor/SQLEditorView.h"
#include "ui/sqleditor/SQLResultGrid.h"
#include "ui/sqleditor/SQLResultViews.h"
#include "ui/settings/KeymapShortcuts.h"
#include "ui/tableactions/CommandPalette.h"
#include "support/SyntheticInput.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QAbstractScrollArea>
#include <QTableView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

namespace {

// The progress's linger after a run's rows, until the test sets over.
QCoro::Task<bool> lingerUntilReleased(std::shared_ptr<bool> over)
{
    while (!*over)
        co_await QCoro::sleepFor(5ms);
    co_return true;
}

// A query tab over the fake driver, with the AI clients pointed at a loopback fake.
class EditorPage : public testing::Test, protected ScriptedAIClients {
protected:
    void SetUp() override
    {
        app.environment.aiClients = &clients;
        app.analytics.setUserDefaults(app.defaults.get());
    }
    void TearDown() override
    {
        view.reset();
        if (instance)
            awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }
    void open(DatabaseType type = DatabaseType::postgres, const std::function<void()> &beforeView = {})
    {
        auto record = makeConnection(type, QStringLiteral("postgresql://u@localhost:5432/main"));
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        instance->databaseService()->setDriverFactory(
            [this](DatabaseType) { return std::make_unique<EditorFakeDriver>(control, editor); });
        awaitTask(instance->connect());
        if (beforeView)
            beforeView();
        ViewEnvironment environment;
        environment.instance = instance;
        environment.application = &instance->environment();
        view = std::make_unique<SQLEditorView>(environment);
        view->resize(900, 640);
        view->show();
        QApplication::processEvents();
    }
    void run(const QString &text, std::optional<CodeEditorTypes::Position> position = std::nullopt)
    {
        view->setSqlQuery(text);
        if (position)
            view->setPosition(*position);
        view->runQuery();
    }
    void settle() { waitUntil([this] { return !view->isExecuting(); }); }
    CodeView *codeView() const { return view->editor()->viewController()->codeView(); }
    // Ctrl+Return as the shortcut map delivers it: the editor leaves the key, the tab's shortcut fires.
    void pressRun()
    {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Return, Qt::ControlModifier);
        override.ignore();
        QApplication::sendEvent(codeView(), &override);
        ASSERT_FALSE(override.isAccepted()) << "the editor took Ctrl+Return for itself";
        for (QShortcut *shortcut : view->findChildren<QShortcut *>())
            if (shortcut->key() == QKeySequence(Qt::CTRL | Qt::Key_Return) && shortcut->isEnabled())
                emit shortcut->activated();
    }
    QStringList rawCalls()
    {
        QStringList calls;
        for (const QString &call : control->log())
            if (call.startsWith(QLatin1String("raw ")))
                calls.append(call);
        return calls;
    }

    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> control = std::make_shared<FakeDriverControl>();
    std::shared_ptr<EditorFakeControl> editor = std::make_shared<EditorFakeControl>();
    ConnectionInstance *instance = nullptr;
    std::unique_ptr<SQLEditorView> view;
};

} // namespace

namespace {

// The keys the keymap lists in one of its sections, each alternative of an entry on its own; the
// ones written as a range ("1-9") are left out.
QList<QKeySequence> keymapKeys(const QString &section)
{
    QList<QKeySequence> keys;
    for (const KeymapShortcutSection &listed : keymapShortcutSections()) {
        if (listed.title != section)
            continue;
        for (const KeymapShortcutItem &item : listed.items)
            for (QString written : item.shortcut.split(QStringLiteral(" or "))) {
                written.replace(QChar(0x2190), QStringLiteral("Left")).replace(QChar(0x2192), QStringLiteral("Right"));
                const QKeySequence key = QKeySequence::fromString(written, QKeySequence::PortableText);
                if (key.count() == 1 && key[0].key() != Qt::Key_unknown && !written.contains(QLatin1Char('-')))
                    keys.append(key);
            }
    }
    return keys;
}

// The text the window system gives a key: Ctrl with a character of the ASCII range @ to _ makes a
// control character; the other keys here carry none.
QString controlText(QKeyCombination key)
{
    const int code = key.key();
    if (key.keyboardModifiers() & Qt::ControlModifier && code >= 0x40 && code <= 0x5f)
        return QString(QChar(code & 0x1f));
    if (code == Qt::Key_Backspace)
        return QStringLiteral("\b");
    return {};
}

} // namespace

// The window's View and Navigation keys, as the keymap lists them, reach the window's actions
// from the editor as from the grid; the tab's own (Ctrl+K, Ctrl+P) reach the tab; the keys the
// editor edits and moves with stay the editor's.
TEST_F(EditorPage, TheWindowsViewAndNavigationKeysWorkFromTheEditor)
{
    open(DatabaseType::postgres, [this] { instance->openQueryEditorTab(std::nullopt, false); });
    QWidget *window = view.get();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    CodeView *code = codeView();
    code->setFocus();
    ASSERT_TRUE(waitUntil([&] { return code->hasFocus(); }));

    QList<QShortcut *> tabKeys = view->findChildren<QShortcut *>(Qt::FindDirectChildrenOnly);
    const auto tabShortcut = [&](const QKeySequence &key) -> QShortcut * {
        for (QShortcut *shortcut : tabKeys)
            if (shortcut->key() == key && shortcut->isEnabled())
                return shortcut;
        return nullptr;
    };
    // Ctrl+Left and Ctrl+Right page the grid, and move the editor's caret by words.
    const QList<QKeySequence> editorKeeps = {QKeySequence(Qt::CTRL | Qt::Key_Left), QKeySequence(Qt::CTRL | Qt::Key_Right)};
    QList<QKeySequence> windowKeys = keymapKeys(QStringLiteral("View")) + keymapKeys(QStringLiteral("Navigation"));
    ASSERT_GE(windowKeys.size(), 12);
    // The grid's own keys the editor keeps: Delete Row and Copy.
    const QList<QKeySequence> gridKeys = {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::CTRL | Qt::Key_C)};
    QList<QKeySequence> triggered;
    for (const QKeySequence &key : windowKeys + gridKeys) {
        if (tabShortcut(key))
            continue;
        auto *action = new QAction(window);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
        QObject::connect(action, &QAction::triggered, [&triggered, key] { triggered.append(key); });
    }
    for (const QKeySequence &key : windowKeys + gridKeys) {
        SCOPED_TRACE(key.toString().toStdString());
        triggered.clear();
        const bool kept = editorKeeps.contains(key) || gridKeys.contains(key);
        QShortcut *own = tabShortcut(key);
        int ownActivations = 0;
        QMetaObject::Connection counting;
        if (own)
            counting = QObject::connect(own, &QShortcut::activated, [&] { ++ownActivations; });
        const bool taken = qt_sendShortcutOverrideEvent(code, 0, key[0].key(), key[0].keyboardModifiers(), controlText(key[0]));
        QObject::disconnect(counting);
        EXPECT_EQ(taken, !kept);
        if (own)
            EXPECT_EQ(ownActivations, 1) << "the tab's own shortcut";
        else
            EXPECT_EQ(triggered, kept ? QList<QKeySequence>{} : QList<QKeySequence>{key});
        view->closeFindTables();
        code->setFocus();
    }
}

// Ctrl+P opens over the editor the palette a table tab opens over its grid; Escape closes it and the
// editor has the keys again.
TEST_F(EditorPage, CtrlPFindsTablesFromTheEditor)
{
    open(DatabaseType::postgres, [this] { instance->openQueryEditorTab(std::nullopt, false); });
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(waitUntil([&] { return view->isActiveWindow(); }));
    codeView()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return codeView()->hasFocus(); }));
    ASSERT_TRUE(qt_sendShortcutOverrideEvent(codeView(), 0, Qt::Key_P, Qt::ControlModifier, QString(QChar(0x10))));
    auto *panel = view->findChild<QWidget *>(QStringLiteral("SQLEditorFindTables"));
    ASSERT_NE(panel, nullptr);
    CommandPalette *palette = panel->findChild<CommandPalette *>();
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(waitUntil([&] { return palette->searchField()->hasFocus(); }));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(view->rect().contains(panel->geometry())) << "the palette lies inside the tab";
    SyntheticInput::keyClick(palette->searchField(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view->findChild<QWidget *>(QStringLiteral("SQLEditorFindTables")); }));
    EXPECT_TRUE(codeView()->hasFocus());
}

TEST_F(EditorPage, RunsTheSelectionAndShowsAResultPerStatement)
{
    open();
    const QString text = QStringLiteral("select 1;\nselect 2;\nselect 3");
    editor->answers.insert(QStringLiteral("select 2;"), {rows("a", {"x", "y"}), QueryResult{}, rows("b", {"z"})});
    view->setSqlQuery(text);
    view->setPosition(selection(10, 9));
    EXPECT_EQ(view->runButtonText(), QStringLiteral("Run Selection"));
    editor->held.insert(QStringLiteral("select 2;")); // so the run is seen under way
    view->runQuery();
    EXPECT_TRUE(view->isExecuting());
    EXPECT_FALSE(view->canRun());
    EXPECT_EQ(view->viewState().kind, SQLEditorViewState::Kind::loading);
    editor->release(QStringLiteral("select 2;"));
    ASSERT_TRUE(waitUntil([this] { return view->viewState().kind == SQLEditorViewState::Kind::loaded; }));
    EXPECT_EQ(rawCalls(), QStringList{QStringLiteral("raw select 2; schema=-")});
    EXPECT_EQ(view->lastRowCount(), 3);
    settle();
    auto *bar = view->resultContent()->findChild<ResultsPillTabBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->count(), 3);
    EXPECT_EQ(bar->tab(1)->titleText(), QStringLiteral("Result 2"));
    EXPECT_TRUE(view->resultContent()->findChild<SQLResultGrid *>());
    // The second result has no columns: the success view.
    bar->tab(1)->click();
    EXPECT_EQ(view->selectedResultIndex(), 1);
    EXPECT_TRUE(view->resultContent()->findChild<QuerySuccessView *>());
    // A blank selection runs the whole text; a new run shows the first result.
    view->setPosition(selection(9, 1));
    EXPECT_EQ(view->runButtonText(), QStringLiteral("Run"));
    view->runQuery();
    settle();
    EXPECT_EQ(rawCalls().last(), QStringLiteral("raw select 1;\nselect 2;\nselect 3 schema=-"));
    EXPECT_EQ(view->selectedResultIndex(), 0);
    // White space alone changes nothing.
    const int calls = int(rawCalls().size());
    view->setSqlQuery(QStringLiteral("  \n "));
    EXPECT_FALSE(view->canRun());
    view->runQuery();
    EXPECT_EQ(rawCalls().size(), calls);
}

// Twenty results keep every tab's whole label ("Result N" and its row count); the row scrolls by the
// mouse wheel, by its named scroll buttons and to the tab the keys choose, and the rebuilt row keeps
// the keyboard on the chosen tab.
TEST_F(EditorPage, TwentyResultsKeepTheirLabelsAndTheRowScrolls)
{
    open();
    QList<QueryResult> results;
    for (int n = 1; n <= 20; ++n)
        results.append(rows("n", QStringList(n, QStringLiteral("x"))));
    editor->answers.insert(QStringLiteral("select twenty"), results);
    run(QStringLiteral("select twenty"));
    settle();
    ASSERT_EQ(view->viewState().kind, SQLEditorViewState::Kind::loaded);
    QApplication::processEvents();
    const auto shownBar = [this] { return view->resultContent()->findChild<ResultsPillTabBar *>(); };
    ResultsPillTabBar *bar = shownBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->count(), 20);
    // A tab exists while its result is in view: each is brought there and read.
    for (int i = 0; i < bar->count(); ++i) {
        bar->revealTab(i);
        ResultPillTab *tab = bar->tab(i);
        ASSERT_TRUE(tab) << "tab " << i << " is not shown once scrolled to";
        EXPECT_EQ(tab->width(), tab->sizeHint().width()) << "tab " << i << " is cut";
        EXPECT_EQ(tab->accessibleName(), QStringLiteral("Result %1 (%2)").arg(i + 1).arg(i + 1));
    }
    bar->revealTab(0);
    EXPECT_LE(bar->width(), view->width()) << "the row reaches past the editor";
    ASSERT_TRUE(bar->isScrollable());
    for (QAbstractButton *button : {bar->scrollBackButton(), bar->scrollForwardButton()}) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_FALSE(button->accessibleName().isEmpty());
        EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << button->accessibleName().toStdString();
    }
    EXPECT_EQ(bar->scrollOffset(), 0);
    EXPECT_FALSE(bar->scrollBackButton()->isEnabled()) << "nothing lies before the first tab";

    // The mouse wheel, turned as a mouse turns it (vertically), scrolls the row. A sent wheel event
    // goes to its receiver alone, so it is sent where a turned one ends up, the row's scroller.
    auto *scroller = bar->findChild<QAbstractScrollArea *>();
    ASSERT_TRUE(scroller);
    QWidget *under = scroller->viewport();
    const QPointF local(under->width() / 2.0, under->height() / 2.0);
    QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
    EXPECT_GT(bar->scrollOffset(), 0) << "the wheel did not scroll the row";
    bar->scrollForwardButton()->click();
    const int forward = bar->scrollOffset();
    bar->scrollBackButton()->click();
    EXPECT_LT(bar->scrollOffset(), forward) << "the back button did not scroll back";

    // Right from the first tab chooses each next result; the keyboard stays on the chosen tab,
    // which is scrolled into view.
    bar->tab(0)->setFocus(Qt::TabFocusReason);
    for (int next = 1; next < 20; ++next) {
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &right);
        QApplication::processEvents();
        ASSERT_EQ(view->selectedResultIndex(), next);
        bar = shownBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(QApplication::focusWidget(), bar->tab(next)) << "the keyboard left the tabs at " << next;
    }
    QApplication::processEvents();
    const QRect last(bar->tab(19)->mapTo(bar, QPoint()), bar->tab(19)->size());
    EXPECT_TRUE(bar->rect().contains(last)) << "the chosen tab is out of view";
    EXPECT_FALSE(bar->scrollForwardButton()->isEnabled()) << "nothing lies after the last tab";
    NotificationCenter appearanceNotifications;
    AppearanceService appearance{AppearanceService::Scope::application, appearanceNotifications};
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        bar->update();
        EXPECT_TRUE(bar->grab().save(renderFolder() + (dark ? "/results-pills-twenty-dark.png" : "/results-pills-twenty-light.png")));
    }
    appearance.setMode(AppearanceMode::light);
}

// However a tab is chosen (a click, a key, a screen reader's Toggle, a check set from anywhere), its
// result shows and its tab is the one checked; Toggle on the chosen tab leaves it chosen.
TEST_F(EditorPage, EveryWayOfChoosingAResultShowsItAndChecksOnlyItsTab)
{
    open();
    QList<QueryResult> results;
    for (int n = 1; n <= 4; ++n)
        results.append(rows("n", QStringList(n, QStringLiteral("x"))));
    editor->answers.insert(QStringLiteral("select four"), results);
    run(QStringLiteral("select four"));
    settle();
    QApplication::processEvents();
    const auto shownBar = [this] { return view->resultContent()->findChild<ResultsPillTabBar *>(); };
    const auto toggleAction = [](ResultPillTab *tab) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(tab);
        ASSERT_TRUE(accessible && accessible->actionInterface());
        ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    struct Case {
        const char *way;
        int index; // the tab acted on
        int shown; // the result shown afterwards
        std::function<void(ResultsPillTabBar *, ResultPillTab *)> choose;
    };
    const Case cases[] = {
        {"a click", 1, 1, [](ResultsPillTabBar *, ResultPillTab *tab) { tab->click(); }},
        {"Right", 2, 2,
         [](ResultsPillTabBar *bar, ResultPillTab *) {
             bar->tab(bar->selectedIndex())->setFocus(Qt::TabFocusReason);
             QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
             QApplication::sendEvent(QApplication::focusWidget(), &right);
         }},
        {"the Toggle action", 3, 3, [toggleAction](ResultsPillTabBar *, ResultPillTab *tab) { toggleAction(tab); }},
        {"the Toggle action on the chosen tab", 3, 3,
         [toggleAction](ResultsPillTabBar *, ResultPillTab *tab) { toggleAction(tab); }},
        {"a check set", 0, 0, [](ResultsPillTabBar *, ResultPillTab *tab) { tab->setChecked(true); }},
    };
    for (const Case &c : cases) {
        ResultsPillTabBar *bar = shownBar();
        ASSERT_TRUE(bar) << c.way;
        c.choose(bar, bar->tab(c.index));
        QApplication::processEvents();
        EXPECT_EQ(view->selectedResultIndex(), c.shown) << c.way;
        bar = shownBar();
        ASSERT_TRUE(bar) << c.way;
        auto *grid = view->resultContent()->findChild<SQLResultGrid *>();
        ASSERT_TRUE(grid) << c.way;
        EXPECT_EQ(grid->tableView()->model()->rowCount(), c.shown + 1) << c.way << ": another result is shown";
        QList<int> checked;
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tab(i)->isChecked())
                checked.append(i);
        EXPECT_EQ(checked, QList<int>{c.shown}) << c.way;
    }
}

// The chosen tab shows whole inside the row's scroller, clear of the scroll buttons, every time a tab
// is chosen, wherever it lies in the row.
TEST_F(EditorPage, TheChosenTabIsWholeAfterTheRowIsBuiltAnew)
{
    open();
    QList<QueryResult> results;
    for (int n = 1; n <= 20; ++n)
        results.append(rows("n", QStringList(n, QStringLiteral("x"))));
    editor->answers.insert(QStringLiteral("select twenty"), results);
    run(QStringLiteral("select twenty"));
    settle();
    QApplication::processEvents();
    const auto shownBar = [this] { return view->resultContent()->findChild<ResultsPillTabBar *>(); };
    for (int index : {19, 10, 0, 18, 19}) {
        ResultsPillTabBar *bar = shownBar();
        ASSERT_TRUE(bar);
        ASSERT_TRUE(bar->isScrollable());
        // Scrolled to as a person would, then clicked.
        bar->revealTab(index);
        ASSERT_TRUE(bar->tab(index));
        bar->tab(index)->click();
        // The row's scroll settles in the turns after the choice.
        QApplication::processEvents();
        QApplication::processEvents();
        bar = shownBar();
        ASSERT_TRUE(bar);
        ASSERT_EQ(bar->selectedIndex(), index);
        QWidget *viewport = bar->findChild<QAbstractScrollArea *>()->viewport();
        ResultPillTab *chosen = bar->tab(index);
        const QRect shown(chosen->mapTo(viewport, QPoint()), chosen->size());
        EXPECT_TRUE(viewport->rect().contains(shown))
            << "Result " << index + 1 << " lies at " << shown.left() << ".." << shown.right() << " in a view of "
            << viewport->width();
    }
}

// A script of 50,000 statements gives a row of 50,000 results that costs by what it shows: it is
// built, and walked by keys, in bounded time with a handful of tab widgets; Home, End, Right and Left
// reach any result, which shows under the row; the tab holding the keyboard is in view, checked and
// named to a screen reader; a click on a shown tab chooses it.
TEST_F(EditorPage, FiftyThousandResultsCostByWhatTheRowShows)
{
    constexpr int resultCount = 50000;
    open();
    QList<QueryResult> results;
    results.reserve(resultCount);
    for (int n = 0; n < resultCount; ++n)
        results.append(n % 1000 == 999 ? rows("n", QStringList(3, QStringLiteral("x"))) : QueryResult{});
    editor->answers.insert(QStringLiteral("insert many"), results);
    QElapsedTimer clock;
    clock.start();
    run(QStringLiteral("insert many"));
    ASSERT_TRUE(waitUntil([this] { return view->viewState().kind == SQLEditorViewState::Kind::loaded; }, 15000));
    QApplication::processEvents();
    const auto shownBar = [this] { return view->resultContent()->findChild<ResultsPillTabBar *>(); };
    ResultsPillTabBar *bar = shownBar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->count(), resultCount);
    EXPECT_LT(clock.elapsed(), 3000) << "the run's row took " << clock.elapsed() << " ms to show";
    const auto tabWidgets = [&] { return bar->findChildren<ResultPillTab *>().size(); };
    EXPECT_LE(tabWidgets(), 40) << "a tab widget per result";

    const auto focusedTab = [] { return qobject_cast<ResultPillTab *>(QApplication::focusWidget()); };
    const auto press = [&](int key) {
        SyntheticInput::keyClick(QApplication::focusWidget(), key);
        QApplication::processEvents();
    };
    // The keyboard at each result it reaches: the tab in view, checked, named, its result shown.
    const auto expectAt = [&](int index, const char *how) {
        ASSERT_EQ(view->selectedResultIndex(), index) << how;
        ASSERT_EQ(shownBar(), bar) << how << ": the row was built anew";
        ResultPillTab *tab = focusedTab();
        ASSERT_TRUE(tab) << how << ": the keyboard left the row";
        EXPECT_EQ(tab->index(), index) << how;
        EXPECT_TRUE(tab->isChecked()) << how;
        QWidget *viewport = bar->findChild<QAbstractScrollArea *>()->viewport();
        EXPECT_TRUE(viewport->rect().contains(QRect(tab->mapTo(viewport, QPoint()), tab->size()))) << how << ": out of view";
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(tab);
        ASSERT_TRUE(spoken);
        const qint64 rowCount = index % 1000 == 999 ? 3 : 0;
        EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Result %1 (%2)").arg(index + 1).arg(rowCount)) << how;
        EXPECT_TRUE(spoken->state().checked && spoken->state().focused) << how;
        const bool grid = view->resultContent()->findChild<SQLResultGrid *>() != nullptr;
        EXPECT_EQ(grid, rowCount > 0) << how << ": another result is shown";
    };
    bar->tab(0)->setFocus(Qt::TabFocusReason);
    clock.restart();
    press(Qt::Key_End);
    expectAt(resultCount - 1, "End");
    press(Qt::Key_Left);
    expectAt(resultCount - 2, "Left from the last");
    for (int i = 0; i < 200; ++i)
        press(Qt::Key_Left);
    expectAt(resultCount - 202, "two hundred Lefts");
    press(Qt::Key_Home);
    expectAt(0, "Home");
    for (int i = 0; i < 999; ++i)
        press(Qt::Key_Right);
    expectAt(999, "999 Rights");
    EXPECT_LT(clock.elapsed(), 5000) << "1,202 keys took " << clock.elapsed() << " ms";
    EXPECT_LE(tabWidgets(), 40) << "the keys left a tab widget per result they passed";
    // Tab widgets out of use, hidden, read no result as chosen.
    for (const ResultPillTab *tab : bar->findChildren<ResultPillTab *>())
        EXPECT_EQ(tab->isChecked(), !tab->isHidden() && tab->index() == 999) << tab->accessibleName().toStdString();

    // What a screen reader lists of the row is what it shows, the scroll buttons beside it.
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(row);
    int namedTabs = 0;
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            if (child->text(QAccessible::Name).startsWith(QLatin1String("Result ")))
                ++namedTabs;
            walk(child);
        }
    };
    walk(row);
    EXPECT_GT(namedTabs, 3);
    EXPECT_LE(namedTabs, 40);

    // A click on a shown neighbour chooses it.
    ResultPillTab *next = bar->tab(1000);
    ASSERT_TRUE(next);
    SyntheticInput::mouseClick(next, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(view->selectedResultIndex(), 1000);
    EXPECT_TRUE(next->isChecked());
}

TEST_F(EditorPage, OnlyTheNewestRunShowsItsOutcome)
{
    open();
    auto *progress = view->findChild<SQLEditorRun *>();
    ASSERT_TRUE(progress);
    const auto lingerOver = std::make_shared<bool>(false);
    progress->sleep = [lingerOver](std::chrono::milliseconds) { return lingerUntilReleased(lingerOver); };
    editor->held.insert(QStringLiteral("select slow"));
    editor->answers.insert(QStringLiteral("select slow"), {rows("a", {"old"})});
    editor->answers.insert(QStringLiteral("select fast"), {rows("a", {"new"})});
    run(QStringLiteral("select slow"));
    run(QStringLiteral("select fast"));
    // The driver serves one call at a time: the older run ends first and must show nothing.
    editor->release(QStringLiteral("select slow"));
    ASSERT_TRUE(waitUntil([this] { return view->viewState().kind == SQLEditorViewState::Kind::loaded; }));
    ASSERT_EQ(view->viewState().results.size(), 1);
    EXPECT_EQ(view->viewState().results.first().cell(0, QStringLiteral("a"))->value()->text(), QStringLiteral("new"));
    // Only the newest run clears the progress, once its linger after its rows is over.
    EXPECT_TRUE(view->isExecuting()) << "the older run's end cleared the progress";
    *lingerOver = true;
    settle();
    EXPECT_FALSE(view->isExecuting());
    EXPECT_EQ(rawCalls().size(), 2);

    // Equal row counts, other rows: the grid shows the new ones.
    editor->answers.insert(QStringLiteral("select other"), {rows("a", {"other"})});
    run(QStringLiteral("select other"));
    settle();
    auto *grid = view->resultContent()->findChild<SQLResultGrid *>();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->tableView()->model()->index(0, 0).data().toString(), QStringLiteral("other"));
}

TEST_F(EditorPage, ErrorViewWithPositionAndHint)
{
    open();
    control->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed,
                                           QStringLiteral("column \"Total\" does not exist"), std::nullopt, 8,
                                           QStringLiteral("Perhaps you meant \"total\"."), QStringLiteral("select Total from t"));
    app.defaults->set(QStringLiteral("showAIErrorSuggestions"), false);
    run(QStringLiteral("select Total from t"));
    ASSERT_TRUE(waitUntil([this] { return view->viewState().kind == SQLEditorViewState::Kind::error; }));
    auto *error = view->resultContent()->findChild<QueryErrorView *>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->messageText(), QStringLiteral("Column \"Total\" does not exist"));
    EXPECT_EQ(error->contextText(), QStringLiteral("select Total from t"));
    EXPECT_EQ(error->caretText(), QStringLiteral("       ^"));
    EXPECT_EQ(error->hintText(), QStringLiteral("Hint: Perhaps you meant \"total\"."));
    EXPECT_TRUE(view->hasLastError());
    EXPECT_FALSE(view->showingInlineDiff());
    EXPECT_EQ(view->sqlQuery(), QStringLiteral("select Total from t"));
}

TEST_F(EditorPage, AIFixThroughEveryTransition)
{
    open(DatabaseType::mysql);
    const QString text = QStringLiteral("select 1;\nselec 2;\nselect 3;");
    control->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("syntax error"));
    aws.enqueueModelAnswer(ai_fakes::glmText(QStringLiteral("select 2;")));
    aws.server().holdAnswers();
    run(text, selection(10, 8));
    ASSERT_TRUE(waitUntil([this] { return view->showingInlineDiff(); }));
    // Requesting: the failed statement alone, the bar loading, Run ignored.
    EXPECT_EQ(view->sqlQuery(), QStringLiteral("selec 2;"));
    view->runQuery();
    aws.server().releaseAnswers();
    ASSERT_TRUE(waitUntil([this] { return view->aiErrorSuggestion().has_value() && !view->messages().empty(); }));
    EXPECT_EQ(view->suggestionPopup()->content(), AIErrorSuggestionPopup::Content::offering);
    EXPECT_EQ(view->sqlQuery(), QStringLiteral("selec 2;\nSELECT\n  2;"));
    ASSERT_EQ(view->messages().size(), 3u);
    EXPECT_EQ(view->messages()[0].value.category, MessageCategory::error);
    EXPECT_EQ(view->messages()[1].value.category, MessageCategory::live);

    // Reject: text and selection exactly as before.
    view->suggestionPopup()->reject();
    EXPECT_EQ(view->sqlQuery(), text);
    EXPECT_EQ(view->position().selections, (std::vector<CharacterRange>{{10, 8}}));
    EXPECT_FALSE(view->showingInlineDiff());
    EXPECT_TRUE(view->messages().empty());

    // Accept & Run: the suggestion in place of the selection, selected and run.
    aws.enqueueModelAnswer(ai_fakes::glmText(QStringLiteral("select 2;")));
    view->runQuery();
    ASSERT_TRUE(waitUntil([this] { return view->suggestionPopup()->content() == AIErrorSuggestionPopup::Content::offering; }));
    control->rawQueryError.reset();
    view->suggestionPopup()->acceptAndRun();
    EXPECT_EQ(view->sqlQuery(), QStringLiteral("select 1;\nselect 2;\nselect 3;"));
    EXPECT_EQ(view->position().selections, (std::vector<CharacterRange>{{10, 9}}));
    settle();
    EXPECT_EQ(rawCalls().last(), QStringLiteral("raw select 2; schema=-"));
    QStringList names;
    for (const AnalyticsService::Event &event : app.analytics.events())
        names.append(event.name);
    EXPECT_EQ(names.count(QStringLiteral("ai_error_fix_generation")), 2);
    EXPECT_EQ(names.count(QStringLiteral("first_ai_feature_used")), 1);
    EXPECT_TRUE(names.contains(QStringLiteral("ai_error_fix_rejected")));
    EXPECT_TRUE(names.contains(QStringLiteral("ai_error_fix_accepted")));
}

TEST_F(EditorPage, EmptyFailedAndUnconfiguredFixesRestoreTheEditor)
{
    open();
    control->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("boom"));
    const QString text = QStringLiteral("select 1;\nselec 2;");
    for (const ScriptedHttpResponse &answer : {ai_fakes::glmEmpty(), ai_fakes::error(500, "{}")}) {
        aws.enqueueModelAnswer(answer);
        const int before = aws.count("Model");
        run(text, selection(10, 8));
        // The request may fail within one turn of the loop: wait for it to be made and over.
        ASSERT_TRUE(waitUntil([&] { return aws.count("Model") > before && !view->showingInlineDiff(); }));
        EXPECT_EQ(view->sqlQuery(), text);
        EXPECT_EQ(view->position().selections, (std::vector<CharacterRange>{{10, 8}}));
        EXPECT_FALSE(view->showAIErrorSuggestion());
        EXPECT_EQ(view->viewState().kind, SQLEditorViewState::Kind::error);
    }
    // Not configured: no request, and the error view says so.
    const int requests = aws.count("Model");
    configuration = {};
    run(text, selection(10, 8));
    ASSERT_TRUE(waitUntil([this] { return view->viewState().kind == SQLEditorViewState::Kind::error; }));
    ASSERT_TRUE(aws.server().roundTrip()); // a request made would have reached the fake by then
    EXPECT_FALSE(view->showingInlineDiff());
    EXPECT_EQ(aws.count("Model"), requests);
    auto *error = view->resultContent()->findChild<QueryErrorView *>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->aiNoticeText().contains(QStringLiteral("AI is not configured"))) << error->aiNoticeText().toStdString();
}

TEST_F(EditorPage, PromptStreamsIntoTheSelectionWithOneUndo)
{
    open();
    view->setSqlQuery(QStringLiteral("keep;\nold text\n;tail"));
    view->editor()->update();
    view->setPosition(selection(6, 8));
    view->openAICommandPrompt();
    AICommandPrompt *prompt = view->commandPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->cursorLineNumber(), 2);
    EXPECT_EQ(prompt->placeholderText(), QStringLiteral("What do you want to do with the selected query?"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(prompt->requestField())->text(QAccessible::Name),
              QStringLiteral("AI command"))
        << "a screen reader hears the field's name, not only its placeholder";
    // A tool round, then the answer streamed in three pieces.
    aws.enqueueModelAnswer(ai_fakes::glmToolCall("call_1", "get_table_schema", R"({"table_name":"t"})"));
    aws.enqueueModelAnswer(ai_fakes::glmStream({QStringLiteral("SELECT"), QStringLiteral(" *"), QStringLiteral(" FROM t")}));
    prompt->requestField()->setText(QStringLiteral("  ab  "));
    prompt->startRequest();
    EXPECT_TRUE(prompt->isGenerating());
    ASSERT_TRUE(waitUntil([this] { return view->sqlQuery().contains(QStringLiteral("SELECT * FROM t")); }));
    EXPECT_EQ(view->sqlQuery(), QStringLiteral("keep;\nSELECT * FROM t\n;tail"));
    ASSERT_TRUE(waitUntil([this] { return !view->commandPrompt(); }));
    AnalyticsService::Event generated;
    for (const AnalyticsService::Event &event : app.analytics.events())
        if (event.name == QLatin1String("ai_query_generation"))
            generated = event;
    EXPECT_EQ(generated.name, QStringLiteral("ai_query_generation"));
    EXPECT_EQ(generated.properties.value(QStringLiteral("prompt_length")).toLongLong(), 2);
    EXPECT_EQ(generated.properties.value(QStringLiteral("has_selected_text")).toBool(), true);
    EXPECT_EQ(generated.properties.value(QStringLiteral("success")).toBool(), true);
    view->editor()->viewController()->codeView()->editing().undo();
    EXPECT_EQ(view->sqlQuery(), QStringLiteral("keep;\nold text\n;tail"));
}

TEST_F(EditorPage, PromptFailuresAndCancel)
{
    open();
    view->setSqlQuery(QStringLiteral("x"));
    view->setPosition(selection(1, 0));
    // An empty answer is a failure, shown and reported.
    view->openAICommandPrompt();
    QPointer<AICommandPrompt> prompt = view->commandPrompt();
    aws.enqueueModelAnswer(ai_fakes::glmEmpty());
    prompt->requestField()->setText(QStringLiteral("make one"));
    prompt->startRequest();
    ASSERT_TRUE(waitUntil([&] { return prompt->hasError(); }));
    EXPECT_EQ(prompt->errorText(), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(app.analytics.events().last().name, QStringLiteral("first_ai_feature_used"));
    EXPECT_EQ(app.analytics.events().at(app.analytics.events().size() - 2).properties.value(
                  QStringLiteral("success")),
              false);
    prompt->requestField()->setText(QStringLiteral("make two"));
    EXPECT_FALSE(prompt->hasError());
    // Cancel while generating: nothing arrives afterwards.
    aws.enqueueModelAnswer(ai_fakes::glmText(QStringLiteral("SELECT late")));
    const int modelRequests = aws.count("Model");
    prompt->startRequest();
    prompt->cancel();
    // The cancelled request still goes out; once the fake has answered it, its answer has been
    // read by the time two more round trips are done.
    ASSERT_TRUE(waitUntil([&] { return aws.count("Model") == modelRequests + 1; }));
    ASSERT_TRUE(aws.server().roundTrip());
    ASSERT_TRUE(aws.server().roundTrip());
    EXPECT_EQ(view->sqlQuery(), QStringLiteral("x"));
    EXPECT_TRUE(prompt.isNull());
    // Not configured: the prompt says so where its failure message goes.
    configuration = {};
    view->openAICommandPrompt();
    view->commandPrompt()->requestField()->setText(QStringLiteral("make"));
    view->commandPrompt()->startRequest();
    EXPECT_TRUE(view->commandPrompt()->errorText().contains(QStringLiteral("AI is not configured")));
}

TEST_F(EditorPage, PickerPrefersTheTabSchemaAndRunsInIt)
{
    editor->schemas = {QStringLiteral("public"), QStringLiteral("sales")};
    open();
    awaitTask(view->loadPickerOptions());
    EXPECT_EQ(view->selectedSchema(), QStringLiteral("public"));
    instance->openQueryEditorTab(std::nullopt, false);
    DatabaseTab *tab = instance->selectedTab();
    ASSERT_TRUE(tab);
    tab->setDatabaseSchema(QStringLiteral("sales"));
    awaitTask(view->loadPickerOptions());
    EXPECT_EQ(view->selectedSchema(), QStringLiteral("sales"));
    run(QStringLiteral("select 1"));
    settle();
    EXPECT_EQ(rawCalls().last(), QStringLiteral("raw select 1 schema=sales"));
    tab->setDatabaseSchema(QStringLiteral("missing"));
    awaitTask(view->loadPickerOptions());
    EXPECT_EQ(view->selectedSchema(), QStringLiteral("public"));
    editor->failSchemas = true;
    awaitTask(view->loadPickerOptions());
    EXPECT_EQ(view->selectedSchema(), QStringLiteral("missing"));
    EXPECT_TRUE(view->availableSchemas().isEmpty());
}

// Only the newest load of the picker chooses: a list asked for before it that arrives after it
// has ended changes nothing. Here the newer load ends at once, as the connection lists no schemas
// by then.
TEST_F(EditorPage, PickerDropsAListThatArrivesAfterANewerLoad)
{
    editor->schemas = {QStringLiteral("public"), QStringLiteral("sales")};
    open();
    bool listsSchemas = true;
    SQLEditorSchemaPicker picker(instance, [&listsSchemas] { return listsSchemas; });
    {
        std::lock_guard lock(editor->mutex);
        editor->holdSchemas = true;
    }
    auto older = picker.load();
    listsSchemas = false;
    awaitTask(picker.load());
    const QString database = picker.selectedDatabase();
    editor->releaseSchemas();
    awaitTask(std::move(older));
    EXPECT_EQ(database, QStringLiteral("main"));
    EXPECT_EQ(picker.selectedDatabase(), database);
    EXPECT_TRUE(picker.availableSchemas().isEmpty());
    EXPECT_EQ(picker.selectedSchema(), QString());
}

// The tab the agent opens runs its statement once, read-only within the agent's bounds; the
// user's own runs afterwards are ordinary.
TEST_F(EditorPage, InitialQueryRunsOnceReadOnlyInTheTabSchema)
{
    editor->schemas = {QStringLiteral("public"), QStringLiteral("sales")};
    open(DatabaseType::postgres, [this] { instance->openQueryEditorTab(QStringLiteral("select 7"), true, QStringLiteral("sales")); });
    settle();
    EXPECT_EQ(control->log().filter(QStringLiteral("readOnly")), QStringList{QStringLiteral("readOnly select 7 schema=sales")});
    EXPECT_TRUE(rawCalls().isEmpty());
    {
        std::lock_guard lock(control->mutex);
        ASSERT_EQ(control->readOnlyLimits.size(), 1);
        EXPECT_EQ(control->readOnlyLimits.first().maxRows, std::optional<qint64>(10000));
        EXPECT_EQ(control->readOnlyLimits.first().timeLimit, std::optional<std::chrono::milliseconds>(30000));
    }
    EXPECT_EQ(view->sqlQuery(), QStringLiteral("select 7"));
    EXPECT_FALSE(instance->selectedTab()->initialQuery().has_value());
    view->hide();
    view->show();
    QApplication::processEvents();
    settle();
    EXPECT_EQ(control->count(QStringLiteral("readOnly")), 1);
    run(QStringLiteral("select 8"));
    settle();
    EXPECT_EQ(rawCalls(), QStringList{QStringLiteral("raw select 8 schema=sales")});
}

TEST_F(EditorPage, DocumentKindsTemplateAndStatus)
{
    open(DatabaseType::convex);
    EXPECT_TRUE(view->sqlQuery().startsWith(QStringLiteral("export default query({")));
    EXPECT_EQ(view->sqlQuery().size(), 173);
    EXPECT_FALSE(view->languageService());
    EXPECT_EQ(view->queryLanguageName(), QStringLiteral("Convex"));
    EXPECT_EQ(view->statusText(), QString());
}

TEST_F(EditorPage, RendersInLightAndDark)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    open();
    editor->answers.insert(QStringLiteral("select 1; select 2"), {rows("a", {"x"}), rows("b", {"y", "z"})});
    run(QStringLiteral("select 1; select 2"));
    settle();
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QApplication::processEvents();
        const QImage image = view->grab().toImage();
        EXPECT_EQ(qGray(image.pixel(image.width() - 3, image.height() - 3)) < 110, dark);
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/sqleditor-dark.png") : QStringLiteral("/sqleditor-light.png"))));
    }
    // The error view with the offered fix, and the prompt.
    control->rawQueryError = DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("syntax error at or near \"selec\""),
                                           std::nullopt, 1, QStringLiteral("Check the keyword."), QStringLiteral("selec 1"));
    aws.enqueueModelAnswer(ai_fakes::glmText(QStringLiteral("select 1")));
    run(QStringLiteral("selec 1"));
    ASSERT_TRUE(waitUntil([this] { return view->suggestionPopup()->content() == AIErrorSuggestionPopup::Content::offering; }));
    view->openAICommandPrompt();
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        ASSERT_TRUE(waitForAnimations(view.get()));
        const QImage image = view->grab().toImage();
        EXPECT_EQ(qGray(image.pixel(image.width() - 3, image.height() - 3)) < 110, dark);
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/sqleditor-fix-dark.png") : QStringLiteral("/sqleditor-fix-light.png"))));
    }
}

TEST_F(EditorPage, PlaceholderStartsWhereTypedTextStarts)
{
    open();
    const QString folder = renderFolder();
    auto *placeholder = view->findChild<QLabel *>(QStringLiteral("SQLEditorPlaceholder"));
    ASSERT_TRUE(placeholder);
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        view->resize(dark ? 700 : 900, 640);
        QApplication::processEvents();
        ASSERT_TRUE(placeholder->isVisible());
        const QPoint textOrigin = codeView()->viewport()->mapTo(view.get(), codeView()->firstRect(CharacterRange{0, 0}).topLeft());
        const QPoint gutterEnd = codeView()->gutterView()->mapTo(view.get(), QPoint(codeView()->gutterView()->width(), 0));
        const QPoint at = placeholder->mapTo(view.get(), QPoint(0, 0));
        EXPECT_GE(at.x(), gutterEnd.x()) << "over the line numbers";
        EXPECT_EQ(at.x(), textOrigin.x());
        EXPECT_EQ(at.y(), textOrigin.y());
        const QImage image = view->grab().toImage();
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/sqleditor-empty-dark.png") : QStringLiteral("/sqleditor-empty-light.png"))));
    }
    view->setSqlQuery(QStringLiteral("select 1"));
    EXPECT_FALSE(placeholder->isVisible());
}

TEST_F(EditorPage, ARunClosesTheCompletionPanel)
{
    open();
    CompletionPanel *panel = codeView()->completion().panel();
    const QString text = QStringLiteral("SELECT ord");
    view->setSqlQuery(text);
    view->setPosition(selection(text.size(), 0));
    codeView()->completion().completionAction();
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
    pressRun();
    EXPECT_TRUE(view->isExecuting());
    EXPECT_FALSE(panel->isVisible());
    settle();

    // Proposals still on their way when the run starts stay away: the request's wait ends only
    // after the run began, and nothing shows once the queued events ran.
    FakeCodeViewClock clock;
    codeView()->completion().clock = clock.clock();
    codeView()->completion().completionAction();
    ASSERT_EQ(clock.sleeps, (std::vector<int>{16}));
    ASSERT_FALSE(panel->isVisible());
    pressRun();
    EXPECT_TRUE(view->isExecuting());
    settle();
    clock.advance();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(panel->isVisible());
}
