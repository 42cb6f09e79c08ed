/*
 * Runs the same edit-save-read cycle once per database engine, plus one case on a local SQLite
 * file. The fixture opens a table in a tab and gives its view the tracker that belongs to the
 * tab's data controller, so an edit made through the view's models is what the controller later
 * saves. Tests create the table, open it, edit, save, and then ask the database service for the
 * schema instead of relying on what the view shows. A tab is opened only after its table exists,
 * and tabs are torn down before the server they use.
 */
#include "support/HeldDriver.h"
#include "support/InstanceOnEngine.h"
#include "support/QStringPrinting.h"
#include "support/ServerInstance.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "ui/schema/IndexTableModel.h"
#include "ui/schema/IndexTableView.h"
#include "ui/schema/SchemaModeView.h"
#include "ui/schema/SchemaModeViewHeader.h"
#include "ui/schema/SchemaTableModel.h"
#include "ui/schema/SchemaTableView.h"
#include "services/tabledata/SchemaModificationService.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <gtest/gtest.h>

// Schema mode against the real engines: edits made in the grids and the header wait in the tab's
// tracker, the tab's schema save applies them, and the table read back shows them.

namespace {

using SQLEngines::Engine;
using SQLEngines::engineName;

// One open table tab: its data controller and its schema mode view.
struct OpenTab {
    // Not owned here: it is the instance's selected tab at the time of opening.
    DatabaseTab *tab = nullptr;
    std::unique_ptr<TableDataController> data;
    // Declared after the controller so that it is destroyed first: it was built with the
    // controller's tracker.
    std::unique_ptr<SchemaModeView> view;
    SchemaTableModel *columns() const { return view->columnsPane()->grid()->model(); }
    IndexTableModel *indexes() const { return view->indexesGrid()->model(); }
    SchemaModificationTracker *tracker() const { return data->schemaModificationTracker(); }
    // Looks the row up by name on each call, since additions and drops can shift rows. Returns -1
    // when no shown record has that name.
    int columnRow(const QString &name) const
    {
        const QList<DatabaseSchemaInfo> &shown = columns()->shownRecords();
        for (int row = 0; row < shown.size(); ++row)
            if (shown[row].columnName == name)
                return row;
        return -1;
    }
    int indexRow(const QString &name) const
    {
        const QList<DatabaseIndexInfo> &shown = indexes()->shownRecords();
        for (int row = 0; row < shown.size(); ++row)
            if (shown[row].name == name)
                return row;
        return -1;
    }
    // Edits through the model's setData, as a cell editor would. An unknown column gives false
    // instead of reaching the model with row -1, so a wrong name fails the caller's expectation.
    bool setColumnCell(const QString &column, int field, const QVariant &value) const
    {
        const int row = columnRow(column);
        return row >= 0 && columns()->setData(columns()->index(row, field), value, Qt::EditRole);
    }
    bool setIndexCell(const QString &index, int field, const QVariant &value) const
    {
        const int row = indexRow(index);
        return row >= 0 && indexes()->setData(indexes()->index(row, field), value, Qt::EditRole);
    }
};

class SchemaModeOnServers : public InstanceOnEngine {
protected:
    void TearDown() override
    {
        // The controllers and views hold pointers into the server's instance, so they have to go
        // before the server does.
        tabs.clear();
        server.reset();
    }
    DatabaseType databaseType() const
    {
        switch (GetParam()) {
        case Engine::postgres: return DatabaseType::postgres;
        case Engine::mariadb: return DatabaseType::mysql;
        case Engine::sqlite: return DatabaseType::sqlite;
        }
        // Reached only for a value outside the three enumerators; it gives the function a return
        // on that path too.
        return DatabaseType::postgres;
    }
    // Quotes a table name in the engine's own style, for example public."sm_x" on PostgreSQL and
    // `sm_x` on MariaDB. Quote characters inside the name are not doubled, so it must contain
    // none; names from freshName are a plain prefix and hex digits.
    QString qualified(const QString &table) const
    {
        switch (GetParam()) {
        case Engine::postgres: return QStringLiteral("public.\"%1\"").arg(table);
        case Engine::mariadb: return QStringLiteral("`%1`").arg(table);
        case Engine::sqlite: return QStringLiteral("\"%1\"").arg(table);
        }
        return table;
    }
    void run(const QString &statement) { awaitTask(server->database()->executeRawQuery(statement)); }
    QString freshName(const char *prefix)
    {
        // Id128 is 32 hex digits without braces or dashes. Keeping 8 of them gives names such as
        // sm_3f2a91bc, so runs sharing a server don't collide on a fixed name.
        const QString name = QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(8);
        // Registered before the table exists, so a test that stops early still has its cleanup
        // queued. IF EXISTS covers a name that was never created or was renamed away.
        server->dropAtEnd(QStringLiteral("DROP TABLE IF EXISTS ") + qualified(name));
        return name;
    }
    // A table with a primary key, two plain columns and an index on qty, one row in it.
    void createTable(const QString &name)
    {
        run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(40), qty INT DEFAULT 0, note VARCHAR(20))")
                .arg(qualified(name)));
        // The index is named after the table, as in sm_3f2a91bc_qty. Tests rebuild that name to
        // find it, so the suffix must stay the same in both places.
        run(QStringLiteral("CREATE INDEX %1 ON %2 (qty)").arg(name + QStringLiteral("_qty"), qualified(name)));
        // The row makes the saved changes run on a table with data. Its qty is 2, not null, so
        // making that column NOT NULL can succeed.
        run(QStringLiteral("INSERT INTO %1 (id, name, qty, note) VALUES (1, 'ada', 2, 'x')").arg(qualified(name)));
    }
    // Opens the table in a tab, loads its schema and indexes and builds its schema mode view.
    OpenTab &open(const QString &name)
    {
        ConnectionInstance *instance = server->instance();
        instance->openTableTab(name, std::nullopt, std::nullopt, schema);
        auto opened = std::make_unique<OpenTab>();
        // Read straight after openTableTab, because the new tab is found through the selection.
        opened->tab = instance->selectedTab();
        opened->data = std::make_unique<TableDataController>(instance, opened->tab);
        // The schema has to be part of this reload: the view below is constructed from the cached
        // schema.
        opened->data->reload(TableDataSource::PageReload{.skipNextRealtimeEvent = true,
                                                         .force = true,
                                                         .includeSchema = true,
                                                         .page = 1,
                                                         .pageSize = TableDataSource::defaultPageSize,
                                                         .filter = std::nullopt});
        // EXPECT instead of ASSERT, because gtest's ASSERT macros need a function returning void
        // and this one returns a reference. After a timeout the method therefore carries on and
        // the test is marked as failed.
        EXPECT_TRUE(waitUntil([&] { return !opened->data->isLoading() && opened->data->cachedSchema(); }, 20000));
        opened->data->fetchIndexes(false);
        // Tests that a value is present, not that the list has entries, so a table without indexes
        // also counts as loaded.
        EXPECT_TRUE(waitUntil([&] { return opened->data->cachedIndexes().has_value(); }, 20000));
        // Passing the controller's tracker is what joins the two halves: the view records edits in
        // it and saveSchemaModifications takes them from it.
        opened->view = std::make_unique<SchemaModeView>(opened->data->cachedSchema(), opened->data->cachedIndexes(),
                                                        name, schema, opened->tracker(), instance->databaseService(),
                                                        databaseType(), *instance->environment().notifications);
        opened->view->resize(1000, 700);
        opened->view->show();
        tabs.push_back(std::move(opened));
        return *tabs.back();
    }
    // The schema save of the tab; its failure text, empty when it went through.
    QString save(OpenTab &tab)
    {
        // Clears an alert left by an earlier save, so the flag read at the end speaks for this
        // save alone.
        tab.data->setShowingErrorAlert(false);
        awaitTask(tab.data->saveSchemaModifications());
        // Waits for the controller to stop loading, so callers don't look at the tab's state
        // halfway through a load.
        EXPECT_TRUE(waitUntil([&] { return !tab.data->isLoading(); }, 20000));
        return tab.data->showingErrorAlert() ? tab.data->currentError().value_or(QString()) : QString();
    }
    DatabaseSchemaResult readSchema(const QString &table)
    {
        return awaitTask(server->database()->fetchTableSchema(table, schema, true));
    }
    QList<DatabaseIndexInfo> readIndexes(const QString &table)
    {
        return awaitTask(server->database()->fetchIndexes(table, schema, true));
    }
    // Keeps the order of the result, so comparing against a list checks the column order as well
    // as the names.
    static QStringList namesOf(const DatabaseSchemaResult &result)
    {
        QStringList names;
        for (const DatabaseSchemaInfo &column : result.columns)
            names << column.columnName;
        return names;
    }
    static const DatabaseSchemaInfo *columnOf(const DatabaseSchemaResult &result, const QString &name)
    {
        return DatabaseSchemaInfo::column(name, result.columns);
    }
    // The pointer leads into the list passed in, so that list must outlive it. Callers that use
    // the record afterwards keep the list in a local variable.
    static const DatabaseIndexInfo *indexOf(const QList<DatabaseIndexInfo> &indexes, const QString &name)
    {
        for (const DatabaseIndexInfo &index : indexes)
            if (index.name == name)
                return &index;
        return nullptr;
    }

    // Held by pointer so that the references returned by open stay valid when a second tab makes
    // the vector grow.
    std::vector<std::unique_ptr<OpenTab>> tabs;
};

// Collects several kinds of edit in one tracker and saves them together, so the statements must
// also work in combination: a rename, a drop, an addition, a retype and index changes on the same
// table.
TEST_P(SchemaModeOnServers, GridEditsAreSavedAndTheTableReadsBackWithThem)
{
    const QString table = freshName("sm_");
    createTable(table);
    OpenTab &tab = open(table);
    const QString oldIndex = table + QStringLiteral("_qty");
    ASSERT_EQ(tab.columns()->shownRecords().size(), 4);
    // Looks for the index by name instead of counting, since an engine may list the primary key's
    // index too.
    ASSERT_GE(tab.indexRow(oldIndex), 0);

    // Add a column and name it.
    emit tab.view->columnsPane()->grid()->addColumnRequested();
    ASSERT_EQ(tab.tracker()->pendingColumnAdditions().size(), 1);
    // Copied out, so the checks below compare the addition as it was created, before it gets its
    // new name.
    const DatabaseSchemaInfo added = *tab.tracker()->pendingColumnAdditions().first().column;
    EXPECT_EQ(added.columnName, "new_column");
    // One past the last loaded column (SQLite counts from 0, the others from 1).
    EXPECT_EQ(added.ordinalPosition, tab.data->cachedSchema()->columns.last().ordinalPosition.value_or(0) + 1);
    EXPECT_TRUE(tab.setColumnCell("new_column", SchemaTableModel::name, QStringLiteral("added_col")));
    // Rename one column; rename another and type it back, which withdraws its edit.
    EXPECT_TRUE(tab.setColumnCell("name", SchemaTableModel::name, QStringLiteral("full_name")));
    EXPECT_TRUE(tab.setColumnCell("note", SchemaTableModel::name, QStringLiteral("memo")));
    // Found under "note" although the cell was just set to "memo": the shown record of a loaded
    // column must keep its loaded name, or columnRow would return -1 and this would fail.
    EXPECT_TRUE(tab.setColumnCell("note", SchemaTableModel::name, QStringLiteral("note")));
    EXPECT_FALSE(tab.tracker()->columnModification("note")) << "back at its loaded value";
    // Drop it after all.
    tab.columns()->deleteRows({tab.columnRow("note")});
    EXPECT_TRUE(tab.tracker()->isColumnDropped("note"));
    const bool sqlite = GetParam() == Engine::sqlite;
    // SQLite's ALTER TABLE can change neither a column's type nor its nullability this way, so
    // those edits are left out there. The refusal has its own test further down.
    if (!sqlite) {
        // Retype and make NOT NULL: the edits accumulate on one record.
        const QString bigint = GetParam() == Engine::postgres ? QStringLiteral("int8") : QStringLiteral("bigint");
        EXPECT_TRUE(tab.setColumnCell("qty", SchemaTableModel::type, bigint));
        EXPECT_TRUE(tab.setColumnCell("qty", SchemaTableModel::nullable, false));
        // One record must carry both values; if the second edit replaced the first, the type check
        // below would fail.
        const std::optional<ColumnModification> qty = tab.tracker()->columnModification("qty");
        ASSERT_TRUE(qty && qty->column);
        EXPECT_EQ(qty->column->dataType, bigint);
        EXPECT_EQ(qty->column->isNullable, "NO");
    }
    // Indexes: drop the loaded one, add a unique one over qty.
    tab.indexes()->deleteRows({tab.indexRow(oldIndex)});
    emit tab.view->indexesGrid()->addIndexRequested();
    const QString newIndex = table + QStringLiteral("_new_index");
    EXPECT_EQ(tab.view->displayedIndexes().last().name, newIndex);
    EXPECT_TRUE(tab.setIndexCell(newIndex, IndexTableModel::columns, QStringLiteral("qty")));
    // A unique index can be built here because the table's single row leaves no duplicate qty
    // values.
    EXPECT_TRUE(tab.setIndexCell(newIndex, IndexTableModel::unique, true));

    ASSERT_EQ(save(tab), QString());
    EXPECT_FALSE(tab.tracker()->hasModifications());

    const DatabaseSchemaResult back = readSchema(table);
    // Traced from id, name, qty, note: the rename keeps its place, note goes, and the addition
    // lands at the end.
    EXPECT_EQ(namesOf(back), QStringList({"id", "full_name", "qty", "added_col"}));
    if (GetParam() == Engine::postgres) {
        // The rename alone was sent: the column keeps its whole type.
        const QList<QueryResult> type = awaitTask(server->database()->executeRawQuery(
            QStringLiteral("SELECT format_type(atttypid, atttypmod) AS type FROM pg_attribute "
                           "WHERE attrelid = '%1'::regclass AND attname = 'full_name'")
                .arg(qualified(table))));
        ASSERT_EQ(type.size(), 1);
        ASSERT_EQ(type.first().rowCount(), 1);
        EXPECT_EQ(type.first().cell(0, "type")->value()->text(), "character varying(40)");
    }
    const DatabaseSchemaInfo *addedBack = columnOf(back, "added_col");
    ASSERT_NE(addedBack, nullptr);
    // The column was never given a type, so this checks the default for additions: a varchar on
    // MariaDB, text on the other two.
    EXPECT_TRUE(addedBack->dataType.contains(GetParam() == Engine::mariadb ? "varchar" : "text", Qt::CaseInsensitive))
        << addedBack->dataType.toStdString();
    EXPECT_EQ(addedBack->isNullable, "YES");
    if (!sqlite) {
        const DatabaseSchemaInfo *qtyBack = columnOf(back, "qty");
        ASSERT_NE(qtyBack, nullptr);
        // Both type fields are joined because engines may put the name in either one. The check
        // then accepts "bigint" through "big", or "int8".
        const QString typeBack = qtyBack->dataType + QLatin1Char(' ') + qtyBack->formatType;
        EXPECT_TRUE(typeBack.contains("big", Qt::CaseInsensitive) || typeBack.contains("int8")) << typeBack.toStdString();
        EXPECT_EQ(qtyBack->isNullable, "NO");
    }
    const QList<DatabaseIndexInfo> indexesBack = readIndexes(table);
    EXPECT_EQ(indexOf(indexesBack, oldIndex), nullptr);
    const DatabaseIndexInfo *created = indexOf(indexesBack, newIndex);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isUnique);
    EXPECT_EQ(created->columns, QStringList({"qty"}));

    // A refresh of the view shows what the server now holds.
    int refreshed = 0;
    // Connected only now, so the count covers just the two refreshes below and none caused by the
    // save.
    QObject::connect(tab.view.get(), &SchemaModeView::refreshFinished, [&] { ++refreshed; });
    // Both refreshes wait behind a held driver job, so they overlap for certain.
    HeldDriver held(*server->database());
    emit tab.view->columnsPane()->grid()->refreshRequested();
    emit tab.view->indexesGrid()->refreshRequested();
    // Must come before the wait: while the driver is held, neither refresh can finish.
    held.release();
    ASSERT_TRUE(waitUntil([&] { return !tab.view->isRefreshing(); }, 20000));
    EXPECT_EQ(refreshed, 1) << "only the newest of two overlapping refreshes shows";
    EXPECT_FALSE(tab.view->errorMessage());
    // Compares the whole result with the separate read made above, not just the names.
    EXPECT_EQ(tab.view->currentSchema(), back);
    EXPECT_NE(indexOf(*tab.view->currentIndexes(), newIndex), nullptr);
}

// On PostgreSQL a dropped column leaves a gap: id, new_column and last_one stay at 1, 3 and 4.
// Counting columns would give the next one position 4, which last_one already has; the highest
// position plus one gives 5.
TEST_P(SchemaModeOnServers, NewColumnsTakePositionsPastGapsAndFreeNames)
{
    const QString table = freshName("smpos_");
    run(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, gone INT, new_column INT, last_one INT)").arg(qualified(table)));
    run(QStringLiteral("ALTER TABLE %1 DROP COLUMN gone").arg(qualified(table)));
    OpenTab &tab = open(table);
    ASSERT_TRUE(tab.data->cachedSchema());
    const DatabaseSchemaResult loaded = *tab.data->cachedSchema();
    qint64 highest = 0;
    for (const DatabaseSchemaInfo &column : loaded.columns)
        highest = std::max(highest, column.ordinalPosition.value_or(0));
    tab.view->addNewColumn();
    // The second addition has to take the first, still unsaved one into account for both its name
    // and its position.
    tab.view->addNewColumn();
    const QList<ColumnModification> additions = tab.tracker()->pendingColumnAdditions();
    ASSERT_EQ(additions.size(), 2);
    EXPECT_EQ(additions[0].column->columnName, "new_column_1");
    EXPECT_EQ(additions[1].column->columnName, "new_column_2");
    EXPECT_EQ(additions[0].column->ordinalPosition, highest + 1);
    EXPECT_EQ(additions[1].column->ordinalPosition, highest + 2);
    // The tracker recognises additions by position, so a reused position would make a loaded
    // column look like a pending one.
    for (const DatabaseSchemaInfo &column : loaded.columns)
        EXPECT_FALSE(tab.tracker()->isPendingAddition(column.ordinalPosition)) << column.columnName.toStdString();
    // Undoing the second addition, then saving the first under the engine's default type.
    tab.tracker()->undoLastModification();
    ASSERT_EQ(save(tab), QString());
    const DatabaseSchemaResult back = readSchema(table);
    // new_column_2 is absent because its addition was undone before the save.
    EXPECT_EQ(namesOf(back), QStringList({"id", "new_column", "last_one", "new_column_1"}));
}

// Both tabs use the same server instance, but each has its own controller and tracker. Saving one
// must neither send nor clear the edits of the other.
TEST_P(SchemaModeOnServers, TwoTabsSaveOnlyTheirOwnEdits)
{
    const QString first = freshName("sma_");
    const QString second = freshName("smb_");
    createTable(first);
    createTable(second);
    OpenTab &a = open(first);
    OpenTab &b = open(second);
    emit a.view->columnsPane()->grid()->addColumnRequested();
    emit b.view->columnsPane()->grid()->addColumnRequested();
    // Both additions start out as new_column; the rename makes it possible to tell whose edit
    // reached which table.
    EXPECT_TRUE(b.setColumnCell("new_column", SchemaTableModel::name, QStringLiteral("only_b")));
    ASSERT_EQ(save(a), QString());
    EXPECT_FALSE(a.tracker()->hasModifications());
    EXPECT_EQ(b.tracker()->pendingColumnAdditions().size(), 1) << "the other tab's edits stay pending";
    EXPECT_TRUE(namesOf(readSchema(first)).contains("new_column"));
    // Checked between the two saves, when only the first tab's edits may have reached the server.
    EXPECT_FALSE(namesOf(readSchema(second)).contains("only_b"));
    ASSERT_EQ(save(b), QString());
    EXPECT_TRUE(namesOf(readSchema(second)).contains("only_b"));
}

TEST_P(SchemaModeOnServers, TheHeadersRenameIsSavedAndTheTabFollows)
{
    const QString table = freshName("smr_");
    // Both names come from freshName, so the table is dropped at the end whether or not the rename
    // went through.
    const QString renamed = freshName("smr_");
    createTable(table);
    OpenTab &tab = open(table);
    SchemaModeViewHeader *header = tab.view->header();
    header->startEditingTableName();
    // The added blanks must be trimmed on commit: the tracker is expected to hold the bare name.
    header->nameField()->setText(QStringLiteral("  ") + renamed + QStringLiteral(" "));
    header->commitTableRename();
    ASSERT_TRUE(tab.tracker()->tableRename());
    EXPECT_EQ(*tab.tracker()->tableRename(), (TableRename{table, renamed}));
    ASSERT_EQ(save(tab), QString());
    EXPECT_EQ(tab.tab->name(), renamed);
    // Reading under the new name shows that the table itself was renamed, not just the tab's
    // label, and that its columns came along unchanged.
    EXPECT_EQ(namesOf(readSchema(renamed)), QStringList({"id", "name", "qty", "note"}));
    EXPECT_FALSE(tab.tracker()->tableRename());
}

// Stands outside the fixture because it concerns SQLite alone. The declaration order matters:
// locals are destroyed in reverse, so the view goes before the controller, the controller before
// the server, and the folder with the database file after all of them.
TEST(SchemaModeOnSQLite, AChangeSQLiteCannotMakeFailsClearlyAndStaysPending)
{
    TestApplicationEnvironment app;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("refuse.db"));
    sqlite3 *db = nullptr;
    // sqlite3_open expects a UTF-8 path. The temporary byte array lives until the call returns,
    // which is long enough.
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "CREATE TABLE items (id INTEGER PRIMARY KEY, qty INTEGER)", nullptr, nullptr, nullptr);
    // Closed before the application opens the same file, so this setup connection can't hold it.
    sqlite3_close(db);
    ServerInstance server(app, makeConnection(DatabaseType::sqlite, QStringLiteral("sqlite://") + path));
    ASSERT_EQ(server.connect(), QString());
    server.instance()->openTableTab(QStringLiteral("items"), std::nullopt, std::nullopt, std::nullopt);
    TableDataController data(server.instance(), server.instance()->selectedTab());
    data.reload(TableDataSource::PageReload{.skipNextRealtimeEvent = true,
                                                         .force = true,
                                                         .includeSchema = true,
                                                         .page = 1,
                                                         .pageSize = TableDataSource::defaultPageSize,
                                                         .filter = std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !data.isLoading() && data.cachedSchema(); }, 20000));
    // An empty index list is enough, as only columns are edited here.
    SchemaModeView view(data.cachedSchema(), QList<DatabaseIndexInfo>{}, QStringLiteral("items"), std::nullopt,
                        data.schemaModificationTracker(), server.database(), DatabaseType::sqlite,
                        *server.instance()->environment().notifications);
    SchemaTableModel *columns = view.columnsPane()->grid()->model();
    view.addNewColumn();
    // Row 1 is qty, after id in row 0. Changing INTEGER to TEXT is the edit SQLite must refuse,
    // next to an addition it could make on its own.
    ASSERT_TRUE(columns->setData(columns->index(1, SchemaTableModel::type), QStringLiteral("TEXT"), Qt::EditRole));
    awaitTask(data.saveSchemaModifications());
    // Asserted first because the next check dereferences the error, which needs one to be set.
    ASSERT_TRUE(data.showingErrorAlert());
    EXPECT_TRUE(data.currentError()->contains("SQLite cannot change the type")) << data.currentError()->toStdString();
    EXPECT_EQ(data.schemaModificationTracker()->modificationCount(), 2) << "taken back whole: both stay pending";
    const DatabaseSchemaResult back = awaitTask(server.database()->fetchTableSchema("items", std::nullopt, true));
    // Still just id and qty: the addition, valid by itself, must not remain in the table when the
    // type change fails.
    EXPECT_EQ(back.columns.size(), 2);
}

// Each TEST_P runs once per listed engine, with engineName supplying the suffix that tells the
// runs apart. A further engine also needs its case in databaseType and qualified.
INSTANTIATE_TEST_SUITE_P(Engines, SchemaModeOnServers,
                         ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite), engineName);

} // namespace
