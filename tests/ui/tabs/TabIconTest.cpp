#include "model/DatabaseTab.h"
#include "support/QStringPrinting.h"
#include "ui/tabs/TabContentView.h"
#include "ui/tabs/TabIcon.h"

#include <gtest/gtest.h>

namespace {

using TabType = DatabaseTab::TabType;
using ViewMode = DatabaseTab::ViewMode;

constexpr DatabaseType allEngines[] = {DatabaseType::convex, DatabaseType::supabase, DatabaseType::postgres,
                                       DatabaseType::mongodb, DatabaseType::sqlite, DatabaseType::mysql};

TEST(TabIcon, ByKindThenViewModeThenEngine)
{
    struct Case {
        TabType type;
        ViewMode mode;
        const char *other; // every engine but MongoDB
        const char *mongo;
    };
    const Case cases[] = {
        {TabType::functionEditor, ViewMode::schema, "f.cursive", "f.cursive"},
        {TabType::sqlEditor, ViewMode::definition, "terminal", "terminal"},
        {TabType::canvas, ViewMode::content, "rectangle.connected.to.line.below", "rectangle.connected.to.line.below"},
        {TabType::browse, ViewMode::content, "tablecells", "text.document"},
        {TabType::aggregate, ViewMode::content, "tablecells", "text.document"},
        {TabType::indexes, ViewMode::content, "tablecells", "text.document"},
        {TabType::browse, ViewMode::schema, "square.stack.3d.up", "square.stack.3d.up"},
        {TabType::schema, ViewMode::schema, "square.stack.3d.up", "square.stack.3d.up"},
        {TabType::browse, ViewMode::definition, "ellipsis.curlybraces", "ellipsis.curlybraces"},
    };
    for (const Case &c : cases) {
        DatabaseTab tab(QStringLiteral("t"), c.type);
        tab.setViewMode(c.mode);
        for (DatabaseType engine : allEngines)
            EXPECT_EQ(tabIconName(tab, engine), QString::fromLatin1(engine == DatabaseType::mongodb ? c.mongo : c.other))
                << int(c.type) << " " << int(c.mode) << " " << int(engine);
    }
}

TEST(TabContent, ChoiceByTabTypeAndEngine)
{
    using Kind = TabContentView::ContentKind;
    struct Case {
        TabType type;
        Kind sql; // Convex, Supabase, PostgreSQL, SQLite, MySQL
        Kind mongo;
    };
    const Case cases[] = {
        {TabType::canvas, Kind::canvas, Kind::canvas},
        {TabType::sqlEditor, Kind::sqlEditor, Kind::documentBrowser},
        {TabType::functionEditor, Kind::functionEditor, Kind::documentBrowser},
        {TabType::browse, Kind::message, Kind::documentBrowser},
        {TabType::aggregate, Kind::message, Kind::documentBrowser},
        {TabType::schema, Kind::message, Kind::documentBrowser},
        {TabType::indexes, Kind::message, Kind::documentBrowser},
    };
    for (const Case &c : cases) {
        const DatabaseTab tab(QStringLiteral("t"), c.type);
        for (DatabaseType engine : allEngines)
            EXPECT_EQ(TabContentView::contentKindFor(tab, engine), engine == DatabaseType::mongodb ? c.mongo : c.sql)
                << int(c.type) << " " << int(engine);
    }
}

} // namespace
