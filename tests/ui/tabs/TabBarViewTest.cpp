#include "model/DatabaseTab.h"
#include "ui/tabs/TabBarView.h"

#include <gtest/gtest.h>

namespace {

TEST(TabBarView, TabSymbolsFollowTypeAndViewMode)
{
    DatabaseTab browse(QStringLiteral("t"), DatabaseTab::TabType::browse);
    EXPECT_EQ(tabSymbolName(browse, false), QStringLiteral("tablecells"));
    EXPECT_EQ(tabSymbolName(browse, true), QStringLiteral("text.document"));
    browse.setViewMode(DatabaseTab::ViewMode::schema);
    EXPECT_EQ(tabSymbolName(browse, false), QStringLiteral("square.stack.3d.up"));
    browse.setViewMode(DatabaseTab::ViewMode::definition);
    EXPECT_EQ(tabSymbolName(browse, false), QStringLiteral("ellipsis.curlybraces"));
    EXPECT_EQ(tabSymbolName(DatabaseTab(QStringLiteral("q"), DatabaseTab::TabType::sqlEditor), false), QStringLiteral("terminal"));
    EXPECT_EQ(tabSymbolName(DatabaseTab(QStringLiteral("f"), DatabaseTab::TabType::functionEditor), false),
              QStringLiteral("f.cursive"));
    EXPECT_EQ(tabSymbolName(DatabaseTab(QStringLiteral("c"), DatabaseTab::TabType::canvas), false),
              QStringLiteral("rectangle.connected.to.line.below"));
}

} // namespace
