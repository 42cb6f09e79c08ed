#include "app/DocumentViewController.h"
#include "app/FakeTableDataSource.h"
#include "app/MainContentViewController.h"
#include "app/ShellTestFixture.h"
#include "app/TableContentViewController.h"
#include "model/ViewState.h"
#include "platform/UserDefaults.h"
#include "ui/connection/RightSidebarContainerViewController.h"
#include "ui/connection/TabBarView.h"
#include "ui/connection/TabContentView.h"
#include "ui/kit/SidebarSplitViewController.h"

#include <QStackedWidget>

namespace {

class DocumentArea : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        UserDefaults::standard().remove(AppViewModel::visibleKey);
        UserDefaults::standard().remove(AppViewModel::widthKey);
        ConnectionInstance::setTableDataControllerFactory([this](ConnectionInstance *, DatabaseTab *) {
            auto *data = new FakeTableDataSource;
            created.append(data);
            return data;
        });
        WindowController::showOrOpenHomeWindow();
        instance = openInstance(QStringLiteral("Shop"));
        controller = WindowController::openWindowTab(TabType::connection(instance->id()), instance);
        controller->existingWindow()->tabGroup()->resize(1200, 800);
        QApplication::processEvents();
        document = controller->existingWindow()->findChild<DocumentViewController *>();
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        ConnectionInstance::setTableDataControllerFactory({});
    }
    void settle() { waitUntil([] { return false; }, 60); }

    QList<FakeTableDataSource *> created;
    ConnectionInstance *instance = nullptr;
    WindowController *controller = nullptr;
    DocumentViewController *document = nullptr;
};

QString idText(const DatabaseTab *tab)
{
    return tab->id().toString(QUuid::WithoutBraces).toUpper();
}

TEST_F(DocumentArea, MirrorsTheConnectionsTabs)
{
    EXPECT_NE(document->emptyStateView(), nullptr) << "no tabs: the start page";
    EXPECT_EQ(document->tabBarView(), nullptr);

    instance->openTableTab(QStringLiteral("orders"));
    instance->openQueryEditorTab();
    settle();
    ASSERT_NE(document->tabBarView(), nullptr);
    EXPECT_EQ(document->emptyStateView(), nullptr);
    const QList<DatabaseTab *> tabs = instance->tabs();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(document->itemIdentifiers(), (QStringList{idText(tabs[0]), idText(tabs[1])}));
    EXPECT_EQ(document->selectedItemIdentifier(), idText(instance->selectedTab()));
    EXPECT_EQ(document->tabBarView()->tabViews().size(), 2);
    EXPECT_NE(qobject_cast<TabContentView *>(document->tabView()->widget(1)), nullptr) << "the SQL editor tab";
    EXPECT_NE(qobject_cast<LazyTableTabContainer *>(document->tabView()->widget(0)), nullptr) << "the table tab";

    tabs[0]->setHasSchemaDeviation(true);
    settle();
    EXPECT_EQ(document->itemLabel(idText(tabs[0])), QStringLiteral("orders*"));
    tabs[0]->setHasSchemaDeviation(false);
    settle();
    EXPECT_EQ(document->itemLabel(idText(tabs[0])), QStringLiteral("orders"));

    // A table tab builds its content the first time it is shown, and only once.
    instance->setSelectedTab(tabs[0]);
    settle();
    ASSERT_EQ(document->tabContentControllers().size(), 1);
    instance->setSelectedTab(tabs[1]);
    settle();
    instance->setSelectedTab(tabs[0]);
    settle();
    EXPECT_EQ(document->tabContentControllers().size(), 1);
    EXPECT_EQ(created.size(), 1);

    // Closing every tab brings the start page back and stops the table's work.
    const std::shared_ptr<int> cancels = created.first()->cancelTally;
    const int cancelsBefore = *cancels;
    instance->closeTab(tabs[1]);
    instance->closeTab(instance->tabs().first());
    settle();
    EXPECT_NE(document->emptyStateView(), nullptr);
    EXPECT_EQ(document->tabBarView(), nullptr);
    EXPECT_GT(*cancels, cancelsBefore);
}

TEST_F(DocumentArea, NonTableTabsOfDocumentEnginesUseTheTabHost)
{
    ConnectionInstance *mongo = openInstance(QStringLiteral("Docs"), DatabaseType::mongodb);
    WindowController *mongoWindow = WindowController::openWindowTab(TabType::connection(mongo->id()), mongo);
    QApplication::processEvents();
    auto *mongoDocument = mongoWindow->existingWindow()->findChild<DocumentViewController *>();
    mongo->openTableTab(QStringLiteral("users"));
    settle();
    ASSERT_EQ(mongoDocument->tabView()->count(), 1);
    EXPECT_NE(qobject_cast<TabContentView *>(mongoDocument->tabView()->widget(0)), nullptr);
    EXPECT_TRUE(created.isEmpty());
}

TEST_F(DocumentArea, RightPanelKeepsItsWidthWithinBounds)
{
    instance->openTableTab(QStringLiteral("orders"));
    settle();
    ASSERT_EQ(document->rightSidebarViewController(), nullptr);
    document->toggleRightSidebar();
    EXPECT_TRUE(waitUntil([&] { return !document->isAnimatingRightSidebar(); }));
    RightSidebarContainerViewController *panel = document->rightSidebarViewController();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(document->rightSidebarClipWidth(), 350) << "no stored width";
    const QRect tabArea = document->tabViewContainer()->geometry();
    EXPECT_EQ(tabArea.right() + 1, document->rightSidebarClipView()->geometry().left()) << "no gap";

    AppViewModel *model = controller->existingWindow()->findChild<MainContentViewController *>()->appViewModel();
    struct Case {
        double drag;
        double width;
    };
    for (const Case &c : {Case{-100, 450}, Case{-200, 500}, Case{400, 240}, Case{-10, 250}}) {
        panel->resizeByDrag(c.drag);
        EXPECT_EQ(model->rightSidebarWidth(), c.width) << c.drag;
        EXPECT_EQ(document->rightSidebarClipWidth(), int(c.width));
    }
    EXPECT_EQ(UserDefaults::standard().doubleValue(AppViewModel::widthKey), 250.0);
    panel->close();
    EXPECT_TRUE(waitUntil([&] { return document->rightSidebarViewController() == nullptr; }));
    EXPECT_FALSE(model->isRightSidebarVisible());
    EXPECT_EQ(document->tabViewContainer()->width(), document->contentContainer()->width());
}

TEST_F(DocumentArea, FollowsTheLeftSidebar)
{
    instance->openTableTab(QStringLiteral("orders"));
    settle();
    EXPECT_EQ(document->contentLeadingInset(), 2);
    controller->toggleSidebar();
    EXPECT_FALSE(document->isSidebarVisible());
    EXPECT_EQ(document->contentContainer()->x(), 14);
    waitUntil([] { return false; }, 300); // the collapse animation ends first
    EXPECT_TRUE(controller->findSidebarSplitViewController()->isCollapsed());
    controller->toggleSidebar();
    EXPECT_TRUE(waitUntil([&] { return document->isSidebarVisible(); }));
    EXPECT_EQ(document->contentContainer()->x(), 2);
}

} // namespace
