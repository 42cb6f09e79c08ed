/*
 * Checks two choices made from a document tab and the database engine: the icon name, and the kind
 * of content view. Both tests are table driven, crossing each row with the engines in allEngines
 * and building a new DatabaseTab per row, so no state passes between rows. A row holds one
 * expected value for MongoDB and one for the other engines.
 */
#include "model/DatabaseTab.h"
#include "support/QStringPrinting.h"
#include "ui/tabs/TabContentView.h"
#include "ui/tabs/TabIcon.h"

#include <gtest/gtest.h>

namespace {

using DocumentTabType = DatabaseTab::TabType;
using ViewMode = DatabaseTab::ViewMode;

// Listed by hand: an engine missing here is tested by neither table.
constexpr DatabaseType allEngines[] = {DatabaseType::convex, DatabaseType::supabase, DatabaseType::postgres,
                                       DatabaseType::mongodb, DatabaseType::sqlite, DatabaseType::mysql};

TEST(TabIcon, ByKindThenViewModeThenEngine)
{
    struct Case {
        DocumentTabType type;
        ViewMode mode;
        const char *other; // every engine but MongoDB
        const char *mongo;
    };
    // Row order mirrors the precedence. The function editor row uses schema mode yet expects
    // "f.cursive", so the kind wins over the mode. A browse tab in schema mode gives
    // "square.stack.3d.up" for every engine, while in content mode it gives "text.document" for
    // MongoDB and "tablecells" for the rest.
    const Case cases[] = {
        {DocumentTabType::functionEditor, ViewMode::schema, "f.cursive", "f.cursive"},
        {DocumentTabType::sqlEditor, ViewMode::definition, "terminal", "terminal"},
        {DocumentTabType::canvas, ViewMode::content, "rectangle.connected.to.line.below", "rectangle.connected.to.line.below"},
        {DocumentTabType::browse, ViewMode::content, "tablecells", "text.document"},
        {DocumentTabType::aggregate, ViewMode::content, "tablecells", "text.document"},
        {DocumentTabType::indexes, ViewMode::content, "tablecells", "text.document"},
        {DocumentTabType::browse, ViewMode::schema, "square.stack.3d.up", "square.stack.3d.up"},
        {DocumentTabType::schema, ViewMode::schema, "square.stack.3d.up", "square.stack.3d.up"},
        {DocumentTabType::browse, ViewMode::definition, "ellipsis.curlybraces", "ellipsis.curlybraces"},
    };
    for (const Case &c : cases) {
        DatabaseTab tab(QStringLiteral("t"), c.type);
        tab.setViewMode(c.mode);
        // EXPECT_EQ lets the loop go on after a mismatch, so the numbers streamed with it are
        // needed to tell which type, mode and engine failed.
        for (DatabaseType engine : allEngines)
            EXPECT_EQ(tabIconName(tab, engine), QString::fromLatin1(engine == DatabaseType::mongodb ? c.mongo : c.other))
                << int(c.type) << " " << int(c.mode) << " " << int(engine);
    }
}

TEST(TabContent, ChoiceByTabTypeAndEngine)
{
    using Kind = TabContentView::ContentKind;
    struct Case {
        DocumentTabType type;
        Kind sql; // Convex, Supabase, PostgreSQL, SQLite, MySQL
        Kind mongo;
    };
    // With MongoDB only the canvas keeps its own kind; even the SQL and function editor types
    // expect the document browser.
    const Case cases[] = {
        {DocumentTabType::canvas, Kind::canvas, Kind::canvas},
        {DocumentTabType::sqlEditor, Kind::sqlEditor, Kind::documentBrowser},
        {DocumentTabType::functionEditor, Kind::functionEditor, Kind::documentBrowser},
        {DocumentTabType::browse, Kind::message, Kind::documentBrowser},
        {DocumentTabType::aggregate, Kind::message, Kind::documentBrowser},
        {DocumentTabType::schema, Kind::message, Kind::documentBrowser},
        {DocumentTabType::indexes, Kind::message, Kind::documentBrowser},
    };
    for (const Case &c : cases) {
        // No view mode is set, so the choice is checked only in the mode a new tab starts with.
        const DatabaseTab tab(QStringLiteral("t"), c.type);
        for (DatabaseType engine : allEngines)
            EXPECT_EQ(TabContentView::contentKindFor(tab, engine), engine == DatabaseType::mongodb ? c.mongo : c.sql)
                << int(c.type) << " " << int(engine);
    }
}

} // namespace
