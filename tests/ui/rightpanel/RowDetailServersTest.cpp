/*
 * Drives the row detail panel against tables made on PostgreSQL, MariaDB and SQLite, and reads
 * each table back with plain SQL to see what a save or delete did. One family of fixtures plays
 * the grid by writing the selection into the tab; the other puts the panel beside a real grid, so
 * that a write from either has to show in the panel. A test makes its table first, then opens the
 * tab and panel, selects a row, and only then edits or deletes. Writes end through the panel's
 * writeFinished signal, so tests wait for it or for the text that the panel shows.
 */
#include "support/ComputedColumnTables.h"
#include "support/InstanceOnEngine.h"
#include "support/QStringPrinting.h"
#include "support/ServerInstance.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/SignalCounter.h"
#include "support/WaitUntil.h"

#include "model/AppNotification.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/rightpanel/RowDetailFieldRowView.h"
#include "ui/rightpanel/RowDetailSidebarViewController.h"
#include "ui/rightpanel/SidebarActionButton.h"
#include "ui/rightpanel/SidebarValueTextView.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/TableCellEditor.h"
#include "ui/tablecontent/FloatingBarContainer.h"
#include "ui/tablecontent/TableContentViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QSet>
#include <QLabel>
#include <QCheckBox>
#include <QClipboard>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace RowDetailValueFormatting;

namespace {

using SQLEngines::Engine;
using SQLEngines::engineName;

// The row detail panel over a table of a real engine; the grid's part (selecting a row) is played
// by writing the tab's selection from a read of the table.
class RowDetailOnServers : public InstanceOnEngine {
protected:
    // The base may stop the set-up, and then no table name is made and nothing more is prepared.
    void SetUp() override
    {
        InstanceOnEngine::SetUp();
        if (setUpStopped())
            return;
        // Ten hex digits of a fresh UUID keep runs that share a server from meeting in one table.
        table = QStringLiteral("rd_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    }
    // The panel was built on the instance, so it goes before the server does.
    void TearDown() override
    {
        panel.reset();
        server.reset();
    }

    QString quoted() const { return quotedName(table); }
    // Picks the text meant for the engine under test; whatever is neither PostgreSQL nor MariaDB
    // gets the SQLite one. Tests that do not run on an engine pass an empty text in its place.
    QString typed(const char *postgres, const char *mariadb, const char *sqlite) const
    {
        return QString::fromLatin1(GetParam() == Engine::postgres ? postgres : GetParam() == Engine::mariadb ? mariadb : sqlite);
    }
    // Reads the table by a query of its own, past the panel and the tab, so it shows what the
    // engine holds. The order matters because callers address rows by index: with codes 1 and 2,
    // index 1 is code 2. orderBy goes into the statement unquoted.
    QueryResult rows(const QString &orderBy)
    {
        const QList<QueryResult> results =
            awaitTask(server->database()->executeRawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(quoted(), orderBy)));
        return results.isEmpty() ? QueryResult() : results.first();
    }
    // A table tab of the table, its schema loaded, and the panel beside it.
    void openTab(const QString &createStatement)
    {
        sql(createStatement);
        // Registered right after the CREATE, so an assertion that fails while the tab opens still
        // leaves the table marked for dropping.
        server->dropAtEnd(QStringLiteral("DROP TABLE ") + quoted());
        openRelationTab();
    }
    // The tab of the relation made already, and the panel beside it.
    void openRelationTab()
    {
        instance()->openTableTab(table, std::nullopt, std::nullopt, schema);
        tab = instance()->selectedTab();
        ASSERT_NE(tab, nullptr);
        // The controller is looked up on each poll and may be null at first. The panel is made
        // only once the columns are known.
        ASSERT_TRUE(waitUntil([&] {
            auto *data = qobject_cast<TableDataController *>(instance()->tableDataController(tab->id()));
            return data && data->cachedSchema() && !data->cachedSchema()->columns.isEmpty();
        }, 20000)) << "the tab read the table's columns";
        panel = std::make_unique<RowDetailSidebarViewController>(instance());
        panel->resize(350, 900);
        panel->show();
        panel->reload(false);
    }
    // What the grid writes when the user selects the row at index.
    void select(const QueryResult &result, qint64 index, std::optional<QStringList> order = std::nullopt)
    {
        // Counting starts before the first setter, so a reload set off by any of them is seen.
        SignalCounter reloaded(panel.get(), &RowDetailSidebarViewController::reloaded);
        tab->setSelectedColumnOrder(order ? *order : result.columnNames());
        tab->setSelectedRowIndex(index);
        // Callers often pass a temporary result that is gone after this call, so the tab gets
        // detached rows.
        tab->setSelectedRowData(result.rows().at(index).detached());
        tab->setSelectedRawRowData(result.rawRows().at(index).detached());
        ASSERT_TRUE(waitUntil([&] { return reloaded.count() > 0; }));
    }
    // Searches the panel anew on each call, so a test need not keep a pointer across a reload that
    // may replace the rows. Gives null when no field has that column name.
    RowDetailFieldRowView *field(const QString &column) const
    {
        for (RowDetailFieldRowView *row : panel->findChildren<RowDetailFieldRowView *>())
            if (row->columnName() == column && row->parentWidget())
                return row;
        return nullptr;
    }
    // Types into a field as the user would.
    void type(const QString &column, const QString &text)
    {
        RowDetailFieldRowView *row = field(column);
        ASSERT_NE(row, nullptr) << column.toStdString();
        row->valueView()->setPlainText(text);
    }
    // Runs a save or delete and waits for its end; the error shown, or none.
    std::optional<QString> finish(void (RowDetailSidebarViewController::*action)())
    {
        std::optional<QString> error;
        // Connected before the action runs, so a write that ends inside the call is not missed.
        const QMetaObject::Connection connection = QObject::connect(
            panel.get(), &RowDetailSidebarViewController::writeFinished, [&error](const QString &text) { error = text; });
        (panel.get()->*action)();
        const bool finished = waitUntil([&] { return error.has_value(); }, 20000);
        // The slot writes to a local of this function, while the panel lives on and may finish
        // further writes.
        QObject::disconnect(connection);
        if (!finished)
            return QStringLiteral("the write did not finish");
        return error->isEmpty() ? std::nullopt : error;
    }
    // The first row's "seen" as the engine writes it, with its fraction.
    std::string seenText()
    {
        // The server turns the date into text itself, which keeps the client's own date formatting
        // out of the comparison. MariaDB takes CHAR as the cast's target where PostgreSQL takes
        // text.
        const QString cast = GetParam() == Engine::postgres ? QStringLiteral("CAST(seen AS text)") : QStringLiteral("CAST(seen AS CHAR)");
        const QList<QueryResult> results = awaitTask(
            server->database()->executeRawQuery(QStringLiteral("SELECT %1 AS seen_text FROM %2").arg(cast, quoted())));
        return cellText(results.first(), 0, QStringLiteral("seen_text"));
    }
    // Gives "<absent>" both for a NULL and for a column the result lacks, which keeps either apart
    // from an empty text, returned as "".
    static std::string cellText(const QueryResult &result, qint64 row, const QString &column)
    {
        const std::optional<QueryRowInfo> cell = result.rows().at(row).find(column);
        if (!cell || !cell->value())
            return "<absent>";
        return storedText(*cell->value()).toStdString();
    }

    QString table;
    // Points to the instance's selected tab; null until openRelationTab() has run.
    DatabaseTab *tab = nullptr;
    std::unique_ptr<RowDetailSidebarViewController> panel;
};

TEST_P(RowDetailOnServers, SavesOnlyTheChangedColumnsOfTheRowShownAndReadsThemBackExactly)
{
    // The key is not the first column, and the first column repeats.
    openTab(QStringLiteral("CREATE TABLE %1 (label %2, code INTEGER PRIMARY KEY, qty %3, ratio %4, note %2)")
                .arg(quoted(), typed("text", "varchar(40)", "TEXT"), typed("bigint", "bigint", "INTEGER"),
                     typed("double precision", "double", "REAL")));
    // Both rows carry the label 'same', so a write that found its row by the first column would
    // hit both. The key, code, has to be used.
    sql(QStringLiteral("INSERT INTO %1 VALUES ('same', 1, 10, 0.5, 'first'), ('same', 2, 20, 0.25, 'second')").arg(quoted()));
    select(rows("code"), 1);
    EXPECT_EQ(panel->shownColumns(), (QStringList{"label", "code", "qty", "ratio", "note"}));
    EXPECT_EQ(panel->recordIdentifier(), (DatabaseRecordID{"code", panel->recordIdentifier()->value}));

    // Another writer changes a column the user does not touch.
    sql(QStringLiteral("UPDATE %1 SET note = 'changed elsewhere' WHERE code = 2").arg(quoted()));
    // The panel still holds the note 'second' it was given at selection. A save that wrote back
    // every column would undo the other writer's text.
    panel->beginEditing();
    EXPECT_EQ(field("ratio")->valueView()->toPlainText(), "0.25") << "edits start from the stored form";
    // This number needs 63 bits. Passing through a double, which is exact only up to 53, would
    // turn it into -9223372036854775808.
    type("qty", "-9223372036854775807");
    // Takes 17 significant digits to tell from 0.3; a text form cut to 15 would lose the
    // difference.
    type("ratio", "0.30000000000000004");
    EXPECT_EQ(finish(&RowDetailSidebarViewController::saveChanges), std::nullopt);
    EXPECT_FALSE(panel->isEditing());

    const QueryResult after = rows("code");
    ASSERT_EQ(after.rowCount(), 2);
    EXPECT_EQ(cellText(after, 1, "qty"), "-9223372036854775807");
    EXPECT_EQ(cellText(after, 1, "ratio"), "0.30000000000000004");
    EXPECT_EQ(cellText(after, 1, "note"), "changed elsewhere") << "an unchanged column is not written";
    EXPECT_EQ(cellText(after, 0, "qty"), "10") << "the other row with the same label is untouched";
    EXPECT_EQ(cellText(after, 0, "ratio"), "0.5");
}

// SQLite keeps no fixed-point decimals or date type of its own.
class RowDetailOnTypedServers : public RowDetailOnServers { };

TEST_P(RowDetailOnTypedServers, DecimalsDatesNullAndEmptyTextGoAsTyped)
{
    openTab(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, price %2, seen %3, note %4, flag %5)")
                .arg(quoted(), typed("numeric(40,10)", "decimal(40,10)", ""), typed("timestamp(3)", "datetime(3)", ""),
                     typed("text", "varchar(40)", ""), typed("boolean", "boolean", "")));
    sql(QStringLiteral("INSERT INTO %1 VALUES (1, 1.5, '2024-01-05 15:04:05.123', 'x', true)").arg(quoted()));
    select(rows("id"), 0);
    panel->beginEditing();
    // Whatever form the engine reads a date in, the edit starts from one that reads back the same.
    EXPECT_EQ(parseISODate(field("seen")->valueView()->toPlainText()).has_value(), true)
        << field("seen")->valueView()->toPlainText().toStdString();
    // Thirty digits before the point and nine after it: the column holds 40 digits with 10 of them
    // decimals, so the whole part just fits. A double keeps about 17 of these digits.
    type("price", "123456789012345678901234567890.123456789");
    // A leap day, close to midnight and with milliseconds, so that a lost fraction or a shift
    // between time zones changes the text read back.
    type("seen", "2024-02-29T23:59:58.456Z");
    type("note", "");
    // Booleans read 1/0 also where the engine keeps them as small integers.
    type("flag", GetParam() == Engine::mariadb ? "0" : "No");
    EXPECT_EQ(finish(&RowDetailSidebarViewController::saveChanges), std::nullopt);
    QueryResult after = rows("id");
    // The literal has 41 characters, its tenth decimal being 0. For PostgreSQL the comparison
    // takes the first 40, which leaves that zero out; for MariaDB it takes them all.
    EXPECT_EQ(cellText(after, 0, "price"), std::string("123456789012345678901234567890.1234567890")
                                                          .substr(0, GetParam() == Engine::postgres ? 40 : 41));
    EXPECT_EQ(seenText(), "2024-02-29 23:59:58.456");
    EXPECT_EQ(cellText(after, 0, "note"), "") << "an emptied text field writes empty text";
    EXPECT_EQ(cellText(after, 0, "flag"), GetParam() == Engine::mariadb ? "0" : "false");

    // The word NULL in a text field is that word; the switch writes a NULL.
    select(after, 0);
    panel->beginEditing();
    type("note", "NULL");
    // The price still shows its number here. The switch alone makes the save write a NULL, with no
    // text cleared or typed.
    field("price")->nullToggle()->setChecked(true);
    EXPECT_EQ(finish(&RowDetailSidebarViewController::saveChanges), std::nullopt);
    after = rows("id");
    EXPECT_EQ(cellText(after, 0, "note"), "NULL");
    EXPECT_EQ(cellText(after, 0, "price"), "<absent>") << "a NULL reads back as a cell without a value";
}

// A screen reader hears the field of a NULL and of the empty text apart from the texts that show
// like them, as shown and after the panel moves on to the next row in place.
TEST_P(RowDetailOnServers, AScreenReaderTellsNullAndTheEmptyTextFromTextsThatShowTheSame)
{
    openTab(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, note %2)").arg(quoted(), typed("text", "varchar(20)", "TEXT")));
    sql(QStringLiteral("INSERT INTO %1 VALUES (1, NULL), (2, ''), (3, 'NULL'), (4, '(empty)')").arg(quoted()));
    const QueryResult result = rows("id");
    // One entry for each row in order of id, so an entry's index is also the row's index in the
    // result. The first and third show the same text, as do the second and fourth; only the
    // description tells them apart.
    const struct {
        const char *what;
        const char *shown;
        const char *description;
    } cases[] = {
        {"NULL", "NULL", "NULL, no value"},
        {"the empty text", "(empty)", "empty value"},
        {"the text NULL", "NULL", ""},
        {"the text (empty)", "(empty)", ""},
    };
    QSet<QString> heard;
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].what);
        select(result, row);
        // Found again after each selection, since the fields may have been made anew for the new
        // row.
        RowDetailFieldRowView *note = field(QStringLiteral("note"));
        ASSERT_NE(note, nullptr);
        QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(note->valueView());
        ASSERT_NE(reading, nullptr);
        EXPECT_EQ(reading->text(QAccessible::Name), QStringLiteral("note"));
        EXPECT_EQ(note->valueView()->toPlainText(), QLatin1String(cases[row].shown));
        EXPECT_EQ(reading->text(QAccessible::Description), QLatin1String(cases[row].description));
        // Joins what is seen and what is described, giving for instance "NULL|NULL, no value" for
        // the NULL and "NULL|" for the word. Equal pairs would fall together in the set and leave
        // it smaller than the table of cases.
        heard.insert(note->valueView()->toPlainText() + QLatin1Char('|') + reading->text(QAccessible::Description));
    }
    EXPECT_EQ(heard.size(), int(std::size(cases))) << "two fields sound the same";
    // Back to the row with the NULL, this time to edit it: the description that was there for
    // reading must be gone once the field can be typed in.
    select(result, 0);
    panel->beginEditing();
    RowDetailFieldRowView *edited = field(QStringLiteral("note"));
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->valueView()->accessibleDescription(), QString()) << "an edited field holds what is typed";
    ASSERT_NE(edited->nullToggle(), nullptr);
    EXPECT_TRUE(edited->nullToggle()->isChecked()) << "its NULL switch tells the NULL";
}

TEST_P(RowDetailOnServers, TextThatDoesNotReadAsItsKindWritesNothing)
{
    openTab(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, qty INTEGER, note %2)").arg(quoted(), typed("text", "text", "TEXT")));
    sql(QStringLiteral("INSERT INTO %1 VALUES (1, 10, 'n')").arg(quoted()));
    select(rows("id"), 0);
    panel->beginEditing();
    // This change is valid by itself. It must stay unwritten too, because a save is refused as a
    // whole when one field does not read as its kind.
    type("note", "changed");
    type("qty", "12abc");
    // Called directly and not through finish(): the refusal has to be there as soon as the call
    // returns, before any event runs.
    panel->saveChanges();
    ASSERT_TRUE(panel->saveError());
    EXPECT_TRUE(panel->saveError()->contains("\"qty\"")) << (*panel->saveError()).toStdString();
    EXPECT_TRUE(panel->isEditing());
    EXPECT_FALSE(panel->isSaving()) << "nothing was sent";
    EXPECT_EQ(panel->findChild<QLabel *>("actionError")->text(), *panel->saveError()) << "shown below the buttons";
    EXPECT_EQ(cellText(rows("id"), 0, "note"), "n");
    // An empty text is a value for a text column but not for a number, so it is refused and not
    // taken as a NULL or as 0.
    type("qty", "");
    panel->saveChanges();
    ASSERT_TRUE(panel->saveError()) << "an empty number needs the NULL switch";
    EXPECT_EQ(cellText(rows("id"), 0, "qty"), "10");
}

// MariaDB outside strict mode stores text a latin1 column cannot hold with a '?' for each character
// it lacks: the save is done, and says what the server warned. The other engines store the text.
TEST_P(RowDetailOnServers, ARowWrittenWithTheServersWarningsSaysSo)
{
    const bool mariadb = GetParam() == Engine::mariadb;
    openTab(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, note %2)")
                .arg(quoted(), typed("varchar(40)", "varchar(40) CHARACTER SET latin1", "TEXT")));
    sql(QStringLiteral("INSERT INTO %1 VALUES (1, 'n')").arg(quoted()));
    if (mariadb) {
        // sql_mode is set for one session, so the statement goes through the instance's own
        // database service and not through sql(). In strict mode MariaDB would refuse the text
        // instead of storing it with a warning.
        ASSERT_EQ(failureOf(instance()->databaseService()->executeRawQuery(QStringLiteral("SET SESSION sql_mode = ''"))), QString());
    }
    select(rows("id"), 0);
    panel->beginEditing();
    // latin1 has the ï but neither of the two Japanese characters, so MariaDB keeps "naïve " whole
    // and stores two question marks after it.
    type("note", QStringLiteral("naïve 日本"));
    EXPECT_EQ(finish(&RowDetailSidebarViewController::saveChanges), std::nullopt) << "the row was written";
    EXPECT_FALSE(panel->isEditing());
    if (!mariadb) {
        EXPECT_FALSE(panel->saveError());
        EXPECT_EQ(cellText(rows("id"), 0, "note"), "naïve 日本");
        return;
    }
    // The warning arrives in saveError although writeFinished reported success. What tells it from
    // a refused save is that the panel has left editing.
    ASSERT_TRUE(panel->saveError());
    EXPECT_TRUE(panel->saveError()->contains("The row was written with the server's warnings:\nWarning 1366: Incorrect string value"))
        << panel->saveError()->toStdString();
    EXPECT_EQ(cellText(rows("id"), 0, "note"), "naïve ??");
}

// Without a primary key the panel falls back to the first column as the row's identity. Here the
// label 'same' names two rows, so a write by it would change or delete both.
TEST_P(RowDetailOnServers, AKeylessTableWhoseFirstColumnRepeatsRefusesSaveAndDelete)
{
    openTab(QStringLiteral("CREATE TABLE %1 (label %2, qty INTEGER)").arg(quoted(), typed("text", "varchar(40)", "TEXT")));
    sql(QStringLiteral("INSERT INTO %1 VALUES ('same', 1), ('same', 2)").arg(quoted()));
    select(rows("qty"), 1);
    EXPECT_EQ(panel->recordIdentifier()->columnName, "label");
    panel->beginEditing();
    type("qty", "5");
    // The panel does have an identifier to write with, so the refusal is awaited through
    // writeFinished and not read right after the call.
    const std::optional<QString> saveFailure = finish(&RowDetailSidebarViewController::saveChanges);
    ASSERT_TRUE(saveFailure);
    EXPECT_TRUE(panel->isEditing()) << "the typed text stays to correct";
    // Deleting takes two steps: requestDelete() asks for confirmation and confirmDelete() starts
    // the delete. After a failure the panel stays in the confirming state.
    panel->requestDelete();
    const std::optional<QString> deleteFailure = finish(&RowDetailSidebarViewController::confirmDelete);
    ASSERT_TRUE(deleteFailure);
    EXPECT_TRUE(panel->isConfirmingDelete());
    // Ordered by qty, so a row that had taken the typed 5 would show at index 1.
    const QueryResult after = rows("qty");
    ASSERT_EQ(after.rowCount(), 2) << "nothing deleted";
    EXPECT_EQ(cellText(after, 0, "qty"), "1");
    EXPECT_EQ(cellText(after, 1, "qty"), "2") << "nothing changed";
}

TEST_P(RowDetailOnServers, ANullIdentityIsNoIdentity)
{
    openTab(QStringLiteral("CREATE TABLE %1 (label %2, qty INTEGER)").arg(quoted(), typed("text", "varchar(40)", "TEXT")));
    sql(QStringLiteral("INSERT INTO %1 VALUES (NULL, 1), ('other', 2)").arg(quoted()));
    select(rows("qty"), 0);
    // The first column would serve as the identity, but it is NULL in this row. In SQL a
    // comparison with NULL matches no row, so the panel gives no identifier at all.
    EXPECT_EQ(panel->recordIdentifier(), std::nullopt);
    panel->beginEditing();
    type("qty", "9");
    // Both the save and the delete below stop before anything is sent, so their errors are checked
    // straight after the call, without waiting.
    panel->saveChanges();
    EXPECT_EQ(panel->saveError(), QString("Cannot find row identifier"));
    EXPECT_FALSE(panel->isSaving());
    panel->requestDelete();
    panel->confirmDelete();
    EXPECT_EQ(panel->deleteError(), QString("Cannot find row identifier"));
    EXPECT_FALSE(panel->isDeleting());
    const QueryResult after = rows("qty");
    ASSERT_EQ(after.rowCount(), 2);
    EXPECT_EQ(cellText(after, 0, "qty"), "1");
}

TEST_P(RowDetailOnServers, DeleteRemovesTheRowShownEmptiesThePanelAndAsksForARefresh)
{
    openTab(QStringLiteral("CREATE TABLE %1 (label %2, code INTEGER PRIMARY KEY)").arg(quoted(), typed("text", "varchar(40)", "TEXT")));
    sql(QStringLiteral("INSERT INTO %1 VALUES ('same', 1), ('same', 2)").arg(quoted()));
    QStringList refreshed;
    // Observed before the delete starts, so a refresh announced before writeFinished is also
    // recorded.
    app.notifications.observe(panel.get(), AppNotification::tableRefresh,
                              [&](const QVariantMap &info) { refreshed << info.value("tableName").toString(); });
    select(rows("code"), 1);
    panel->requestDelete();
    EXPECT_EQ(finish(&RowDetailSidebarViewController::confirmDelete), std::nullopt);
    const QueryResult after = rows("code");
    ASSERT_EQ(after.rowCount(), 1);
    EXPECT_EQ(cellText(after, 0, "code"), "1");
    // Exactly one refresh, carrying the bare table name without the quotes used in SQL.
    EXPECT_EQ(refreshed, QStringList{table});
    // The tab's selection is cleared by the time the write has finished, whereas the panel empties
    // on a later reload and is waited for.
    EXPECT_EQ(tab->selectedRowData(), std::nullopt);
    EXPECT_EQ(tab->selectedRowIndex(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return panel->isShowingEmptyState(); }));
}

TEST_P(RowDetailOnServers, CopyAsJSONHoldsEveryColumnAlsoHiddenOnes)
{
    openTab(QStringLiteral("CREATE TABLE %1 (zeta %2, id INTEGER PRIMARY KEY, alpha %2)").arg(quoted(), typed("text", "varchar(40)", "TEXT")));
    sql(QStringLiteral("INSERT INTO %1 VALUES ('z', 7, NULL)").arg(quoted()));
    // Leaves alpha out of the order, as the grid does with a hidden column, while the row data
    // itself still holds it.
    select(rows("id"), 0, QStringList{"id", "zeta"});
    EXPECT_EQ(panel->shownColumns(), (QStringList{"id", "zeta"})) << "alpha is hidden in the grid";
    panel->copyRowAsJSON();
    const nlohmann::json copied = nlohmann::json::parse(QGuiApplication::clipboard()->text().toStdString());
    ASSERT_TRUE(copied.is_object());
    EXPECT_EQ(copied.size(), 3u);
    // A NULL is kept as a JSON null under its key; leaving the key out would also break the count
    // of three.
    EXPECT_EQ(copied["alpha"], nullptr);
    EXPECT_EQ(copied["zeta"], "z");
    // As the engine read it: a number, or its text where the engine reads every cell as text.
    EXPECT_EQ(copied["id"].is_string() ? copied["id"].get<std::string>() : copied["id"].dump(), "7");
    // The table's order is zeta, id, alpha. The check reads the raw text because nlohmann::json
    // sorts the keys of an object itself, so the parsed value cannot show the order they were
    // written in.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().indexOf("alpha") < QGuiApplication::clipboard()->text().indexOf("zeta"))
        << "keys sorted";
    EXPECT_TRUE(panel->isCopied());
    // The mark goes out after copiedResetMs; the two extra seconds allow for a slow machine.
    EXPECT_TRUE(waitUntil([&] { return !panel->isCopied(); }, RowDetailSidebarViewController::copiedResetMs + 2000));
}

TEST_P(RowDetailOnServers, ColumnsTheEngineFillsItselfAreNotEdited)
{
    openTab(computed_columns::tableDefinition(GetParam(), quoted()));
    sql(QStringLiteral("INSERT INTO %1 (a) VALUES (10)").arg(quoted()));
    select(rows("id"), 0);
    panel->beginEditing();
    // The columns the engine computes, to which PostgreSQL adds its identity column. On the other
    // engines id is an ordinary key and stays editable.
    QStringList filled = computed_columns::generatedColumns(GetParam());
    if (GetParam() == Engine::postgres)
        filled.append("id"); // GENERATED ALWAYS AS IDENTITY
    for (const QString &column : panel->shownColumns()) {
        ASSERT_NE(field(column), nullptr) << column.toStdString();
        EXPECT_EQ(field(column)->valueView()->isReadOnly(), filled.contains(column)) << column.toStdString();
    }
    type("a", "21");
    // Setting the text by program gets past the read-only state, which holds back only the user.
    // The save has to leave these columns out by itself, or the engine would refuse the whole
    // UPDATE.
    for (const QString &column : filled)
        type(column, "99");
    EXPECT_EQ(finish(&RowDetailSidebarViewController::saveChanges), std::nullopt) << "only a is written";
    const QueryResult after = rows("id");
    ASSERT_EQ(after.rowCount(), 1);
    EXPECT_EQ(cellText(after, 0, "id"), "1");
    EXPECT_EQ(cellText(after, 0, "a"), "21");
    // Neither the 99 typed into s nor its value from before the save may remain; the engine has
    // computed it again from a = 21.
    EXPECT_EQ(cellText(after, 0, "s"), "42") << "the engine's value of the new a";
}

// Each field of a row the grid read is typed as the server names its column, a NULL one too,
// and a NULL reads faint on every engine.
TEST_P(RowDetailOnServers, EachFieldIsTypedAsTheServerNamesItsColumn)
{
    // Named after the table, so the type is as unique to this run as the table is.
    const QString mood = table + QStringLiteral("_mood");
    if (GetParam() == Engine::postgres)
        sql(QStringLiteral("CREATE TYPE \"%1\" AS ENUM ('happy', 'sad')").arg(mood));
    const QString spotType = GetParam() == Engine::postgres ? u'"' + mood + u'"' : typed("", "BIT(3)", "BLOB");
    openTab(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, label %2, amount %3, spot %4, gone INTEGER)")
                .arg(quoted(), typed("varchar(40)", "varchar(40)", "TEXT"), typed("numeric(10,2)", "decimal(10,2)", "NUMERIC"),
                     spotType));
    // Registered after the table's own drop, since PostgreSQL refuses to drop a type that a column
    // still uses.
    if (GetParam() == Engine::postgres)
        server->dropAtEnd(QStringLiteral("DROP TYPE \"%1\"").arg(mood));
    sql(QStringLiteral("INSERT INTO %1 VALUES (1, 'x', 1.5, %2, NULL)").arg(quoted(), typed("'sad'", "b'101'", "x'01'")));
    auto *data = qobject_cast<TableDataController *>(instance()->tableDataController(tab->id()));
    ASSERT_NE(data, nullptr);
    // The row was inserted after the tab had opened, so the page has to be read again. The
    // selection then comes from the grid's own page and not from rows(), because the column types
    // read along with it are what is tested.
    data->reload(TableDataSource::PageReload{});
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<QueryResult> page = ServerInstance::loadedPage(*data);
        return !data->isLoading() && page && page->rowCount() == 1;
    }, 20000));
    select(*ServerInstance::loadedPage(*data), 0);

    // Expected type names by engine, in the letter case each one is shown in. The PostgreSQL name
    // of spot is left blank, as the enum gets its name at run time and is put in below.
    const struct {
        const char *column;
        const char *postgres, *mariadb, *sqlite;
    } fields[] = {
        {"id", "int4", "INT", "INTEGER"},
        {"label", "VARCHAR", "VARCHAR", "TEXT"},
        {"amount", "numeric", "DECIMAL", "NUMERIC"},
        {"spot", "", "BIT", "BLOB"},
        {"gone", "int4", "INT", "INTEGER"},
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.column);
        RowDetailFieldRowView *row = field(QString::fromLatin1(f.column));
        ASSERT_NE(row, nullptr);
        const QString expected = GetParam() == Engine::postgres && QByteArrayView(f.column) == "spot" ? mood : typed(f.postgres, f.mariadb, f.sqlite);
        EXPECT_EQ(row->typeLabel()->text(), expected);
    }
    // The colours depend on the appearance, so the expected ones are asked for in the mode the
    // field is really in.
    const bool dark = AppearanceService::isDarkFor(field("gone"));
    EXPECT_EQ(field("gone")->valueView()->toPlainText(), "NULL");
    EXPECT_EQ(field("gone")->valueView()->palette().color(QPalette::Text), SystemColors::color(SystemColor::tertiaryLabel, dark))
        << "a NULL reads faint";
    EXPECT_EQ(field("label")->valueView()->palette().color(QPalette::Text), SystemColors::color(SystemColor::label, dark));
}

// The panel beside a table's real grid: after a save from either of them it shows the row as the
// server holds it, here changed again by a trigger (label upper-cased, qty plus 1000).
class RowDetailBesideTheGrid : public InstanceOnEngine {
protected:
    QString quoted() const { return quotedName(table); }
    // The panel and the grid were both built on the instance, so they go before the server.
    void TearDown() override
    {
        panel.reset();
        content.reset();
        server.reset();
    }
    // Gives "<no field>" when the panel has no such column, which can't be mistaken for an empty
    // field.
    std::string shown(const QString &column) const
    {
        for (RowDetailFieldRowView *row : panel->findChildren<RowDetailFieldRowView *>())
            if (row->columnName() == column && row->parentWidget())
                return row->valueView()->toPlainText().toStdString();
        return "<no field>";
    }
    // Polls until both fields show the expected texts at the same moment, and gives false after 20
    // seconds. The fields are searched for on each poll, so a reload in between does no harm.
    bool panelShows(const char *label, const char *qty) const
    {
        return waitUntil([&] { return shown("label") == label && shown("qty") == qty; }, 20000);
    }
    // The table's tab with its first page of rows in a grid, and the panel beside it.
    void openGridAndPanel(int rows)
    {
        data = server->openLoadedTab(table, schema, QStringLiteral("id"), rows);
        ASSERT_NE(data, nullptr);
        TableContentViewController::Context context;
        context.environment.instance = instance();
        context.environment.application = &instance()->environment();
        context.databaseType = instance()->connection()->databaseType();
        // Both questions get a constant yes, so what asks them does not depend on which window has
        // the focus during the run.
        context.isConnectionReady = [] { return true; };
        context.isActiveWindow = [](const QWidget *) { return true; };
        content = std::make_unique<TableContentViewController>(instance()->selectedTab(), data, context);
        content->resize(900, 600);
        content->show();
        // The coordinator may not exist yet on the first polls, so it is checked before it is
        // asked for its count.
        ASSERT_TRUE(waitUntil([&] { return content->coordinator() && content->coordinator()->totalCount() == rows; }, 20000));
        panel = std::make_unique<RowDetailSidebarViewController>(instance());
        panel->resize(350, 900);
        panel->show();
        panel->reload(false);
    }
    // Types the label into the panel and saves it.
    void saveLabel(const QString &text)
    {
        panel->beginEditing();
        RowDetailFieldRowView *label = nullptr;
        for (RowDetailFieldRowView *row : panel->findChildren<RowDetailFieldRowView *>())
            if (row->columnName() == QLatin1String("label") && row->parentWidget())
                label = row;
        ASSERT_NE(label, nullptr);
        label->valueView()->setPlainText(text);
        panel->saveChanges();
    }

    QString table = QStringLiteral("rd_trig_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    // Set by openGridAndPanel() and used to watch the pending changes of the grid; not owned here.
    TableDataController *data = nullptr;
    std::unique_ptr<TableContentViewController> content;
    std::unique_ptr<RowDetailSidebarViewController> panel;
};

TEST_P(RowDetailBesideTheGrid, AfterEverySaveThePanelShowsTheRowAsTheServerHoldsIt)
{
    const Engine engine = GetParam();
    sql(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, label %2, qty INTEGER)")
            .arg(quoted(), engine == Engine::mariadb ? QStringLiteral("varchar(20)") : QStringLiteral("TEXT")));
    server->dropAtEnd(QStringLiteral("DROP TABLE ") + quoted());
    sql(QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 10), (2, 'b', 20), (3, 'c', 30)").arg(quoted()));
    const QString trigger = table + QStringLiteral("_t");
    // PostgreSQL and MariaDB change the new row before it is stored. SQLite cannot assign to NEW,
    // so its trigger runs a second UPDATE afterwards. That one does not fire the trigger again, as
    // SQLite leaves recursive triggers off by default, so 1000 is added once.
    switch (engine) {
    case Engine::postgres:
        sql(QStringLiteral("CREATE FUNCTION \"%1\"() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "NEW.label := upper(NEW.label); NEW.qty := NEW.qty + 1000; RETURN NEW; END $$")
                .arg(trigger));
        // The function outlives the table and needs its own drop. The triggers themselves go with
        // their table on all three engines.
        server->dropAtEnd(QStringLiteral("DROP FUNCTION \"%1\"() CASCADE").arg(trigger));
        sql(QStringLiteral("CREATE TRIGGER \"%1\" BEFORE UPDATE ON %2 FOR EACH ROW EXECUTE FUNCTION \"%1\"()")
                .arg(trigger, quoted()));
        break;
    case Engine::mariadb:
        sql(QStringLiteral("CREATE TRIGGER `%1` BEFORE UPDATE ON %2 FOR EACH ROW "
                           "SET NEW.label = UPPER(NEW.label), NEW.qty = NEW.qty + 1000")
                .arg(trigger, quoted()));
        break;
    case Engine::sqlite:
        sql(QStringLiteral("CREATE TRIGGER \"%1\" AFTER UPDATE ON %2 BEGIN UPDATE %2 SET label = upper(NEW.label), "
                           "qty = NEW.qty + 1000 WHERE id = NEW.id; END")
                .arg(trigger, quoted()));
        break;
    }
    openGridAndPanel(3);
    DataGridController *grid = content->coordinator();
    // Index 1 is the row with id 2, holding 'b' and 20.
    grid->tableView()->selectRowAlone(1);
    ASSERT_TRUE(panelShows("b", "20"));

    // Saved from the panel.
    std::optional<QString> error;
    // Stays connected for the rest of the test, as the delete at the end waits on the same
    // variable.
    QObject::connect(panel.get(), &RowDetailSidebarViewController::writeFinished, [&error](const QString &text) { error = text; });
    saveLabel(QStringLiteral("xyz"));
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
    EXPECT_EQ(*error, QString());
    // Only the label was typed, as xyz. The trigger makes it XYZ and raises qty from 20 to 1020,
    // so neither text can come from what the panel sent.
    EXPECT_TRUE(panelShows("XYZ", "1020")) << "the panel shows " << shown("label") << ":" << shown("qty");
    EXPECT_EQ(content->coordinator()->tableView()->selectedRow(), 1);

    // Saved from the grid, while the panel shows the row.
    grid = content->coordinator();
    const int qty = int(grid->columnIdentifiers().indexOf(QLatin1String("qty")));
    ASSERT_GE(qty, 0);
    grid->tableView()->enterEditMode(1, qty);
    ASSERT_TRUE(grid->cellEditor() && grid->cellEditor()->isEditing());
    grid->cellEditor()->textField()->setText(QStringLiteral("7"));
    // Committing the cell only records a pending change in the data controller. Nothing reaches
    // the server until the floating bar commits the modifications.
    grid->cellEditor()->commit();
    ASSERT_EQ(data->pendingChangeCount(), 1);
    content->floatingBarHostingView()->commitModifications();
    ASSERT_TRUE(waitUntil([&] { return data->pendingChangeCount() == 0 && !data->isProcessingUpdates(); }, 20000));
    // The typed 7 becomes 1007 through the trigger, and the label is in upper case already. The
    // panel has to follow although the save was not its own.
    EXPECT_TRUE(panelShows("XYZ", "1007")) << "the panel shows " << shown("label") << ":" << shown("qty");

    // Deleted from the panel: the page read again, whose second row is now another, leaves the
    // panel empty.
    panel->requestDelete();
    // Cleared first, or the empty text left by the earlier save would end the wait at once.
    error.reset();
    panel->confirmDelete();
    ASSERT_TRUE(waitUntil([&] { return error.has_value(); }, 20000));
    EXPECT_EQ(*error, QString());
    ASSERT_TRUE(waitUntil([&] { return content->coordinator()->totalCount() == 2; }, 20000));
    // With id 2 gone, index 1 now means the row with id 3. Queued events run first, so a late
    // selection of that row would show up before the panel is checked for being empty.
    runQueuedEvents();
    EXPECT_TRUE(panel->isShowingEmptyState());
    EXPECT_EQ(instance()->selectedTab()->selectedRowData(), std::nullopt);
}

// MariaDB outside strict mode stores what a latin1 column cannot hold as '?': the panel shows the
// row read back, and still says what the server warned.
class RowDetailBesideTheGridOnMariaDB : public RowDetailBesideTheGrid { };

TEST_P(RowDetailBesideTheGridOnMariaDB, TheRowReadBackAfterASaveKeepsTheServersWarnings)
{
    sql(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, label varchar(20) CHARACTER SET latin1, qty INTEGER)")
            .arg(quoted()));
    server->dropAtEnd(QStringLiteral("DROP TABLE ") + quoted());
    sql(QStringLiteral("INSERT INTO %1 VALUES (1, 'a', 10), (2, 'b', 20)").arg(quoted()));
    // Holds for one session only, so it is set on the instance's service before the grid and the
    // panel are opened.
    ASSERT_EQ(failureOf(instance()->databaseService()->executeRawQuery(QStringLiteral("SET SESSION sql_mode = ''"))), QString());
    openGridAndPanel(2);
    content->coordinator()->tableView()->selectRowAlone(1);
    ASSERT_TRUE(panelShows("b", "20"));
    saveLabel(QStringLiteral("日本"));
    // Each of the two characters missing from latin1 becomes one '?'. This table has no trigger,
    // so qty stays at 20.
    EXPECT_TRUE(panelShows("??", "20")) << "the panel shows " << shown("label");
    // Lets reloads still in the queue run, as the warning has to outlast them and not just the
    // moment after the save.
    runQueuedEvents();
    ASSERT_TRUE(panel->saveError());
    EXPECT_TRUE(panel->saveError()->startsWith("The row was written with the server's warnings:")) << panel->saveError()->toStdString();
}

// A TEST_P belongs only to the fixture it names, so a derived fixture does not repeat the tests of
// its base. Each one therefore needs an instantiation with the engines it is meant for.
INSTANTIATE_TEST_SUITE_P(Engine, RowDetailBesideTheGridOnMariaDB, testing::Values(Engine::mariadb), engineName);
INSTANTIATE_TEST_SUITE_P(Engine, RowDetailBesideTheGrid, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

// PostgreSQL's materialized view: the server never writes its rows.
class RowDetailOnPostgres : public RowDetailOnServers { };

TEST_P(RowDetailOnPostgres, ARelationTheServerNeverWritesOffersNoDeleteAndNoFieldToType)
{
    // Yields two rows, (1, 'row 1') and (2, 'row 2'), fixed when the view is made.
    sql(QStringLiteral("CREATE MATERIALIZED VIEW %1 AS SELECT n AS id, 'row ' || n AS label FROM generate_series(1, 2) n")
            .arg(quoted()));
    server->dropAtEnd(QStringLiteral("DROP MATERIALIZED VIEW ") + quoted());
    // openTab() would register a DROP TABLE, which PostgreSQL refuses for a materialized view;
    // hence the separate steps here.
    openRelationTab();
    select(rows("id"), 1);
    QStringList titles;
    // Buttons without a parent widget are not placed in the panel, so they don't count as offered.
    for (SidebarActionButton *button : panel->actionButtons())
        if (button->parentWidget())
            titles << button->baseTitle();
    EXPECT_EQ(titles, (QStringList{"Edit", "Copy as JSON"})) << "no Delete: " << titles.join(", ").toStdString();
    // Editing can still be entered, as the Edit button is there, but each field shown then has to
    // be read-only.
    panel->beginEditing();
    for (const QString &column : panel->shownColumns()) {
        ASSERT_NE(field(column), nullptr) << column.toStdString();
        EXPECT_TRUE(field(column)->valueView()->isReadOnly()) << column.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, RowDetailOnServers, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);
INSTANTIATE_TEST_SUITE_P(Engine, RowDetailOnPostgres, testing::Values(Engine::postgres), engineName);
// SQLite is left out, which is why the tests of this fixture pass empty type names for it.
INSTANTIATE_TEST_SUITE_P(Engine, RowDetailOnTypedServers, testing::Values(Engine::postgres, Engine::mariadb), engineName);

} // namespace
