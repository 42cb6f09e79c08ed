/*
 * Drives a command palette, a list of tables, views and routines with a search field below it,
 * through synthetic keys, mouse moves and direct calls. The fixture connects one instance over a
 * fake driver, opens a table tab and ties the two widgets together with callbacks: typed text goes
 * from the field to the list as a filter, and both report leaving through one shared counter. The
 * list takes keys while its own tab is selected, so a test can switch tabs on the instance to turn
 * it off and on.
 */
#include "support/FakeDriver.h"
#include "support/ServicesTestSupport.h"
#include "support/SyntheticInput.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/ApplicationEnvironment.h"
#include "ui/tableactions/CommandPalette.h"
#include "ui/tableactions/CommandPaletteCollectionsList.h"
#include "ui/tableactions/FloatingActionBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

QStringList namesOf(const QList<CollectionWrapper> &entries)
{
    QStringList names;
    for (const CollectionWrapper &entry : entries)
        names.append(entry.name);
    return names;
}

// A window page with the palette of one table tab, over a fake driver's table list.
class Palette : public testing::Test {
protected:
    // The driver factory is replaced before connect(), so no server is contacted, and the
    // collections are loaded before the list is built. A failed ASSERT in here skips the test
    // body, but TearDown still runs.
    void SetUp() override
    {
        // Unfiltered rows keep this order, so index 1 is Customer_Orders and index 3 is add_one;
        // the tests count on these positions.
        fake->collections = {
            {.name = "orders", .type = "table", .schema = "public"},
            {.name = "Customer_Orders", .type = "table", .schema = "sales"},
            {.name = QStringLiteral("Caf\u00e9 Menu"), .type = "view", .schema = "public"},
            {.name = "add_one", .type = "function", .schema = "public", .oid = "16384"},
            {.name = "cleanup", .type = "procedure", .schema = "public", .oid = "16390"},
        };
        auto record = makeConnection(DatabaseType::postgres, "postgresql://user@localhost:5432/main");
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        // The drivers share one control object, so a test can change what the connected driver
        // answers by changing fake.
        instance->databaseService()->setDriverFactory([this](DatabaseType) { return std::make_unique<FakeDriver>(fake); });
        awaitTask(instance->connect());
        awaitTask(instance->loadCollections(std::nullopt));
        instance->openTableTab("orders", std::nullopt, std::nullopt, QStringLiteral("public"));
        tab = instance->selectedTab();
        app.environment.presentAlert = [this](QWidget *, const QString &title, const QString &message) {
            alerts.append(title + ": " + message);
            return true;
        };
        auto *layout = new QVBoxLayout(&page);
        list = new CommandPaletteCollectionsList(instance, tab->id(), &page);
        search = new CommandPalette(true, &page);
        layout->addWidget(list);
        layout->addWidget(search);
        search->onSearchTextChanged = [this](const QString &text) { list->setSearchText(text); };
        search->onBack = [this] { ++backs; };
        list->onBack = [this] { ++backs; };
        page.resize(500, 500);
        page.show();
        page.activateWindow();
        ASSERT_TRUE(waitUntil([this] { return page.isActiveWindow(); }, 2000));
        settle();
    }
    // The list was built on the instance, so both widgets go before the instance is closed.
    // Deleting them by hand also takes them out of the page, which would otherwise delete them
    // later, with the fixture's members.
    void TearDown() override
    {
        delete list;
        delete search;
        awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }

    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> fake = std::make_shared<FakeDriverControl>();
    ConnectionInstance *instance = nullptr;
    DatabaseTab *tab = nullptr;
    QWidget page;
    CommandPaletteCollectionsList *list = nullptr;
    CommandPalette *search = nullptr;
    QStringList alerts;
    int backs = 0;
};

} // namespace

TEST_F(Palette, FiltersByLocalizedContainment)
{
    // "zzz" has to stay last, because the checks after the loop rely on the empty list it leaves.
    // "cafe" finds the name with the accent, and "r_o" finds the "r_O" inside "Customer_Orders".
    const struct {
        QString text;
        QStringList names;
    } cases[] = {
        {"", {"orders", "Customer_Orders", QStringLiteral("Caf\u00e9 Menu"), "add_one", "cleanup"}},
        {"ORD", {"orders", "Customer_Orders"}},
        {"cafe", {QStringLiteral("Caf\u00e9 Menu")}},
        {"r_o", {"Customer_Orders"}},
        {"zzz", {}},
    };
    for (const auto &c : cases) {
        search->setSearchText(c.text);
        EXPECT_EQ(namesOf(list->filteredCollections()), c.names) << c.text.toStdString();
    }
    // Nothing matches: not drawn, the keys go to the window; a match brings it back at row 0.
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(list->isMonitoringKeys());
    search->setSearchText("o");
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(list->isMonitoringKeys());
    EXPECT_EQ(list->activeIndex(), 0);
}

TEST_F(Palette, KeysMoveAndOpenOnlyInTheSelectedTab)
{
    QLineEdit *field = search->searchField();
    ASSERT_TRUE(list->isVisible());
    ASSERT_TRUE(list->isMonitoringKeys());
    ASSERT_TRUE(list->isKeyEventForThisTab(field));
    EXPECT_TRUE(SyntheticInput::keyPress(field, Qt::Key_Up));
    EXPECT_EQ(list->activeIndex(), 0) << "no wrap-around at the top";
    for (int i = 0; i < 10; ++i)
        SyntheticInput::keyPress(field, Qt::Key_Down);
    EXPECT_EQ(list->activeIndex(), 4) << "no wrap-around at the bottom";
    SyntheticInput::keyPress(field, Qt::Key_Up);
    SyntheticInput::keyPress(field, Qt::Key_Up);
    EXPECT_EQ(list->activeIndex(), 2);
    // All five names contain an "e", so row 2 is still there after typing; the index drops to 0
    // because the text changed, not because the list got shorter.
    search->setSearchText("e");
    EXPECT_EQ(list->activeIndex(), 0) << "typing starts at row 0 again";
    search->setSearchText("");

    // Another tab selected: the keys pass through untouched.
    instance->openTableTab("other");
    ASSERT_NE(instance->selectedTab(), tab);
    SyntheticInput::keyPress(field, Qt::Key_Down);
    EXPECT_EQ(list->activeIndex(), 0);
    // Selecting the first tab again gives the list its keys back. One press moves the index from 0
    // to 1, so the press made meanwhile was not saved up.
    instance->setSelectedTab(tab);
    SyntheticInput::keyPress(field, Qt::Key_Down);
    EXPECT_EQ(list->activeIndex(), 1);
    // The keypad's Enter is not Return.
    SyntheticInput::keyPress(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(backs, 0);
    SyntheticInput::keyPress(field, Qt::Key_Return);
    EXPECT_EQ(backs, 1);
    ASSERT_NE(instance->selectedTab(), nullptr);
    EXPECT_EQ(instance->selectedTab()->name(), "Customer_Orders");
    EXPECT_EQ(instance->selectedTab()->databaseSchema(), "sales");
}

TEST_F(Palette, RoutinesOpenTheirEditorOrSayWhyNot)
{
    search->setSearchText("add_one");
    fake->functionDefinition = "CREATE FUNCTION add_one() ...";
    // The index counts filtered rows: with "add_one" typed, row 0 is the function, not orders.
    list->openCollection(0);
    EXPECT_EQ(backs, 1) << "the palette closes at once";
    ASSERT_TRUE(waitUntil([this] { return instance->selectedTab()->name() == "add_one"; }));
    EXPECT_EQ(instance->selectedTab()->type(), DatabaseTab::TabType::functionEditor);
    EXPECT_EQ(instance->selectedTab()->functionOid(), "16384");

    fake->functionDefinition.reset();
    search->setSearchText("cleanup");
    list->openCollection(0);
    ASSERT_TRUE(waitUntil([this] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts.front(), "Could Not Open Function: Function definitions are only available for PostgreSQL connections");
    EXPECT_NE(instance->selectedTab()->name(), "cleanup");
    list->openCollection(7); // out of range: nothing
    // One from add_one and one from cleanup, which closed the palette although its opening failed;
    // row 7 added none.
    EXPECT_EQ(backs, 2);
}

TEST_F(Palette, EscapeHoverAndHeight)
{
    search->setSearchText("or");
    SyntheticInput::keyPress(search->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(search->searchText().isEmpty());
    EXPECT_EQ(backs, 0);
    SyntheticInput::keyPress(search->searchField(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
    CommandPalette locked(false);
    int lockedBacks = 0;
    locked.onBack = [&] { ++lockedBacks; };
    SyntheticInput::keyPress(locked.searchField(), Qt::Key_Escape);
    EXPECT_EQ(lockedBacks, 0);

    EXPECT_EQ(list->listView()->maximumHeight(), 5 * CommandPaletteCollectionsList::rowHeight);
    const QRect row3 = list->listView()->visualRect(list->listView()->model()->index(3, 0));
    // visualRect answers in viewport coordinates, so the move is sent to the viewport, with no
    // button held, as a plain hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(row3.center()), QPointF(row3.center()), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->listView()->viewport(), &move);
    EXPECT_EQ(list->hoveredIndex(), 3);
    EXPECT_EQ(list->rowBackground(3), list->rowBackground(0)) << "hovered and active look alike";
    EXPECT_NE(list->rowBackground(1), list->rowBackground(0));
}

TEST_F(Palette, TheBarOpensItWithCtrlPAndLeavesAfterAnOpening)
{
    FloatingActionBar bar(*instance->environment().notifications);
    // The bar gets its instance and tab id before the mode change that brings up its own palette.
    // It lives on the stack, so it is gone before TearDown closes the instance.
    bar.instance = instance;
    bar.tabID = tab->id();
    bar.show();
    settle();
    bar.setMode(FloatingActionBar::Mode::commandPalette);
    ASSERT_NE(bar.commandPalette(), nullptr);
    bar.commandPalette()->setSearchText("Custom");
    EXPECT_EQ(namesOf(bar.commandPaletteList()->filteredCollections()), QStringList{"Customer_Orders"});
    bar.commandPaletteList()->openCollection(0);
    EXPECT_EQ(bar.mode(), FloatingActionBar::Mode::normal);
    EXPECT_EQ(instance->selectedTab()->name(), "Customer_Orders");
}
