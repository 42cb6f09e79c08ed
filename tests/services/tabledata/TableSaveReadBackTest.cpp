/*
 * Saves two edited cells on PostgreSQL, MariaDB or SQLite and compares the page shown afterwards
 * with the values that engine should hold. The fixture creates a uniquely named table and an
 * upper-casing trigger in the engine's own syntax, opens it in a tab and waits for a sorted page.
 * The test then tracks its edits, saves, waits for loading to end and reads cells back through the
 * view state. Edits address rows by position, so the sorted page has to be in place before the
 * first one is tracked.
 */
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/InstanceOnEngine.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"

#include <QUuid>

#include <gtest/gtest.h>

// After a save the tab shows what each engine stored, not what was typed: a trigger's rewrite of
// the written value, the column type's conversion of it, and (on SQLite, whose triggers may write
// their own table) another row of the page a trigger changed.

namespace {

using SQLEngines::Engine;
using SQLEngines::engineName;

class TableSaveReadBack : public InstanceOnEngine {
protected:
    void SetUp() override
    {
        InstanceOnEngine::SetUp();
        if (setUpStopped())
            return;
        // Eight hex digits of a fresh UUID keep runs on a shared server from colliding; the
        // trigger and its function take their names from this one.
        table = QStringLiteral("readback_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    }

    ConnectionInstance *instance() const { return server->instance(); }
    // The name goes in as it is, so it must not contain the quote character itself.
    QString quoted(const QString &name) const { return GetParam() == Engine::mariadb ? u'`' + name + u'`' : u'"' + name + u'"'; }
    // The table, its trigger that upper-cases a written name, and a loaded tab sorted by id.
    TableDataController *openTab()
    {
        sql(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(40), qty INT, note VARCHAR(40))").arg(quoted(table)));
        // Registered as soon as the table exists, so that a failure in a later step still leaves
        // it listed for dropping.
        server->dropAtEnd(QStringLiteral("DROP TABLE ") + quoted(table));
        sql(QStringLiteral("INSERT INTO %1 VALUES (1, 'ada', 1, 'n1'), (2, 'bob', 2, 'n2'), (3, 'cy', 3, 'n3')").arg(quoted(table)));
        const QString trigger = quoted(table + QStringLiteral("_upper"));
        switch (GetParam()) {
        case Engine::postgres:
            sql(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN NEW.name := upper(NEW.name); RETURN NEW; END $$ "
                               "LANGUAGE plpgsql").arg(trigger));
            // CASCADE takes the dependent trigger along, so the function can go even while the
            // table still stands.
            server->dropAtEnd(QStringLiteral("DROP FUNCTION %1() CASCADE").arg(trigger));
            sql(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OF name ON %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(trigger, quoted(table)));
            break;
        case Engine::mariadb:
            // This trigger fires on updates of other columns too, so the IF leaves an unchanged
            // name alone; <=> also treats two NULLs as equal. Without it the qty edit of row 2
            // would turn bob into BOB.
            sql(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 FOR EACH ROW "
                               "SET NEW.name = IF(NEW.name <=> OLD.name, NEW.name, UPPER(NEW.name))")
                    .arg(trigger, quoted(table)));
            break;
        case Engine::sqlite:
            // SQLite triggers cannot assign to new, so this one updates the stored row afterwards.
            // Its own update of name does not fire it again, because recursive triggers are off by
            // default.
            sql(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF name ON %2 BEGIN "
                               "UPDATE %2 SET name = upper(new.name) WHERE id = new.id; "
                               "UPDATE %2 SET note = 'touched' WHERE id = 3; END")
                    .arg(trigger, quoted(table)));
            break;
        }
        instance()->openTableTab(table, std::nullopt, std::nullopt, schema);
        DatabaseTab *tab = instance()->selectedTab();
        // A fatal ASSERT needs a void function, so failures are recorded with EXPECT and a null
        // return lets the caller stop.
        EXPECT_NE(tab, nullptr);
        if (!tab)
            return nullptr;
        auto *data = qobject_cast<TableDataController *>(instance()->tableDataController(tab->id()));
        EXPECT_NE(data, nullptr);
        if (!data)
            return nullptr;
        // Sorting by id ties positions 0, 1 and 2 to ids 1, 2 and 3, which the edits and checks
        // rely on.
        data->setSortColumn(QStringLiteral("id"));
        data->reload(TableDataSource::PageReload{});
        EXPECT_TRUE(waitUntil([&] { return !data->isLoading() && data->cachedSchema() && shown(*data, 2, "id") == "3"; }, 20000));
        return data;
    }
    static QString shown(const TableDataController &data, qint64 row, const char *column)
    {
        const TableListViewState state = data.viewState();
        // The placeholder matches no expected value, so a page that is not loaded fails the
        // comparison with a readable text.
        return state.kind == TableListViewState::Kind::loaded && state.result ? cellText(*state.result, row, QString::fromLatin1(column))
                                                                              : QStringLiteral("<not loaded>");
    }

    QString table;
};

TEST_P(TableSaveReadBack, TheSavedPageShowsWhatTheEngineStored)
{
    TableDataController *data = openTab();
    ASSERT_NE(data, nullptr);
    TableModificationTracker *tracker = data->modificationTracker();
    // The new value comes before the old one.
    tracker->trackCellModification(0, "name", QString("ada lovelace"), QString("ada"), "text");
    tracker->trackCellModification(1, "qty", QString("007"), QString("2"), "int");

    awaitTask(data->saveModifications());
    ASSERT_TRUE(waitUntil([&] { return !data->isLoading(); }, 20000));
    EXPECT_FALSE(data->showingErrorAlert()) << data->currentError().value_or(QString()).toStdString();
    EXPECT_EQ(data->pendingChangeCount(), 0);
    EXPECT_EQ(shown(*data, 0, "name"), "ADA LOVELACE") << "the trigger's rewrite, not the typed text";
    EXPECT_EQ(shown(*data, 1, "qty"), "7") << "the integer the column stored";
    EXPECT_EQ(shown(*data, 1, "name"), "bob");
    // The test never edits row 3; on SQLite the name edit of row 1 fires the trigger that sets
    // this note.
    EXPECT_EQ(shown(*data, 2, "note"), GetParam() == Engine::sqlite ? "touched" : "n3")
        << "a row of the page the trigger changed shows its stored value too";
}

INSTANTIATE_TEST_SUITE_P(Engine, TableSaveReadBack, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
