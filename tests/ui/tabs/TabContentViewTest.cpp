/*
 * Checks which widget a tab's content host installs for each combination of tab type and database
 * engine, and what it shows when something it needs is absent. setUpContent() makes the choice
 * from the tab, the engine and the environment; installContent() puts a given widget in place and
 * replaces the previous one. The hosts are examined through the class name, the canvas controller
 * and the child widgets.
 */
#include "ui/tabs/TabStripTestSupport.h"

#include "ui/canvas/CanvasViewController.h"
#include "ui/documents/DocumentList.h"
#include "ui/sqleditor/SQLEditorView.h"
#include "ui/schema/FunctionEditorView.h"
#include "ui/tabs/TabContentView.h"
#include "model/DatabaseTab.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(TabContentView, HostsTheContentOfItsKind)
{
    TabsInstance tabs;
    ViewEnvironment environment;
    environment.instance = tabs.instance;
    environment.application = &tabs.app.environment;
    struct Case {
        DatabaseTab::TabType type;
        DatabaseType engine;
        // Compared with the name from Qt's meta-object, so it must be the exact class. "QWidget"
        // stands for a plain container, as browse and canvas tabs have.
        const char *content; // the class of the installed view
    };
    const Case cases[] = {
        {DatabaseTab::TabType::sqlEditor, DatabaseType::postgres, "SQLEditorView"},
        {DatabaseTab::TabType::sqlEditor, DatabaseType::supabase, "SQLEditorView"},
        {DatabaseTab::TabType::sqlEditor, DatabaseType::mongodb, "DocumentList"},
        {DatabaseTab::TabType::functionEditor, DatabaseType::mysql, "FunctionEditorView"},
        {DatabaseTab::TabType::browse, DatabaseType::sqlite, "QWidget"},
        {DatabaseTab::TabType::canvas, DatabaseType::mongodb, "QWidget"},
    };
    for (const Case &c : cases) {
        DatabaseTab tab(QStringLiteral("t"), c.type);
        TabContentView host(&tab, c.engine, environment);
        host.setUpContent();
        ASSERT_NE(host.contentView(), nullptr);
        EXPECT_STREQ(host.contentView()->metaObject()->className(), c.content) << int(c.type) << " " << int(c.engine);
        // Holds in both directions: a canvas tab must have a controller, and every other type must
        // not.
        EXPECT_EQ(host.canvasViewController() != nullptr, c.type == DatabaseTab::TabType::canvas);
    }
    // The tab has a name but no chosen content, so the host falls back to a label. This is checked
    // apart from the table because the table sees only a plain QWidget.
    DatabaseTab browse(QStringLiteral("orders"), DatabaseTab::TabType::browse);
    TabContentView host(&browse, DatabaseType::mysql, environment);
    host.setUpContent();
    auto *label = host.contentView()->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("No collection selected"));
}

TEST(TabContentView, ACanvasWithoutItsConnectionShowsTheMessage)
{
    DatabaseTab canvas(QStringLiteral("Schema Visualizer"), DatabaseTab::TabType::canvas);
    TestApplicationEnvironment app;
    ViewEnvironment environment;
    // Only the application is set; the connection instance is left out, and the canvas needs it.
    environment.application = &app.environment;
    TabContentView host(&canvas, DatabaseType::postgres, environment);
    host.setUpContent();
    EXPECT_EQ(host.canvasViewController(), nullptr);
    // Without a connection the host must not build a controller. It reports the message kind, and
    // the label checked below proves that something is displayed.
    EXPECT_EQ(host.contentKind(), TabContentView::ContentKind::message);
    ASSERT_NE(host.contentView()->findChild<QLabel *>(), nullptr);
}

TEST(TabContentView, InstallingTwiceLeavesTheNewerContent)
{
    DatabaseTab tab(QStringLiteral("q"), DatabaseTab::TabType::sqlEditor);
    TabContentView host(&tab, DatabaseType::postgres, ViewEnvironment{});
    host.resize(300, 200);
    // Called directly, without setUpContent(), so an empty environment is enough here.
    host.installContent(new QWidget);
    auto *newer = new QWidget;
    host.installContent(newer);
    // The layout gives the content its geometry once the host is shown and events have run;
    // checking earlier could read the widget's default size.
    host.show();
    settle();
    // Only direct children are counted, so a leftover first widget would make this 2.
    EXPECT_EQ(host.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_EQ(host.contentView(), newer);
    EXPECT_EQ(newer->geometry(), host.rect()) << "pinned to every edge";
}

} // namespace
