/*
 * Drives a shown grid through its context menu and judges the copied text by what a database makes
 * of it. ShownGrid selects all rows; copiedIntoTwin triggers the INSERT copy, waits for the
 * clipboard and makes the statements name a second table; the round-trip tests run them there and
 * compare both tables by SQL. everyCopy instead gathers what the copy commands leave behind for a
 * page with unread values. The application has one clipboard, so both helpers put it in a known
 * state before a copy and wait for a change.
 */
#include "GridTestSupport.h"

#include "support/CellText.h"
#include "support/ComputedColumnTables.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/SQLiteValueCases.h"
#include "support/WaitUntil.h"

#include "platform/NotificationCenter.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/RowExportFormats.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>

#include <gtest/gtest.h>


// The grid's Copy Rows As > INSERT Statement of a table's page, run on a twin of the table, stores
// the same rows: SQLite's values each in its storage class, and on every engine the rows of a
// table with generated columns, which the copy leaves to the engine to compute, and their ids,
// PostgreSQL's GENERATED ALWAYS ones included. No copy passes off a value the page did not read as NULL.

using namespace grid_test;
using SQLEngines::Engine;

namespace {

// Maps the test engine to the type the grid quotes and copies for; MariaDB goes by the mysql type.
// The switch has no default, so a compiler can warn of an enumerator left out, and the last return
// serves only a value outside the three.
DatabaseType databaseTypeOf(Engine engine)
{
    switch (engine) {
    case Engine::postgres: return DatabaseType::postgres;
    case Engine::mariadb: return DatabaseType::mysql;
    case Engine::sqlite: return DatabaseType::sqlite;
    }
    return DatabaseType::sqlite;
}

// A shown grid of the engine over the page, every row selected.
class ShownGrid {
public:
    ShownGrid(const QueryResult &page, const DatabaseSchemaResult &schema, const QString &table, DatabaseType engine)
        : grid(page, schema, table, QString(), {}, nullptr, optionsFor(engine), notifications)
    {
        grid.setupScrollView();
        grid.setupTableView();
        grid.containerView()->resize(800, 400);
        grid.containerView()->show();
        settleGrid();
        grid.tableView()->selectAll();
    }

    // The item of the grid's menu with this text, or of its "Copy Rows As" submenu.
    QAction *copyItem(const QString &text) const
    {
        // Goes through the menu in order, and one submenu deep only for "Copy Rows As". The first
        // matching text wins, and a text found nowhere gives nullptr, which callers must check.
        for (QAction *action : grid.contextMenu()->actions()) {
            if (action->text() == text)
                return action;
            if (action->menu() && action->text() == "Copy Rows As")
                for (QAction *format : action->menu()->actions())
                    if (format->text() == text)
                        return format;
        }
        return nullptr;
    }

    // Declared before the grid because the grid's constructor is handed it: members are built in
    // this order and destroyed in reverse, so it exists for the grid's whole life.
    NotificationCenter notifications;
    DataGridController grid;

private:
    static DataGridController::Options optionsFor(DatabaseType engine)
    {
        DataGridController::Options options;
        options.databaseType = engine;
        return options;
    }
};

// The statements the grid over this page of table copies for all its rows, each naming twin
// (a table of the same definition) in place of table.
QStringList copiedIntoTwin(const QueryResult &page, const DatabaseSchemaResult &schema, const QString &table,
                           DatabaseType engine, const QString &twin)
{
    const ShownGrid shown(page, schema, table, engine);
    QAction *copyAsInsert = shown.copyItem("INSERT Statement");
    EXPECT_NE(copyAsInsert, nullptr);
    // The ASSERT macros return nothing and so cannot stand in a function with a result. The empty
    // list makes the caller's own check of the count fail instead.
    if (!copyAsInsert)
        return {};
    // An empty clipboard is the mark that no copy has arrived. Text left by an earlier copy would
    // end the wait below at once and be taken for this one.
    QApplication::clipboard()->clear();
    copyAsInsert->trigger();
    EXPECT_TRUE(waitUntil([] { return !QApplication::clipboard()->text().isEmpty(); })) << "the copy is built off the main thread";
    const QString head = QStringLiteral("INSERT INTO ") + RowExportFormats::quotedIdentifier(table, engine) + QStringLiteral(" (");
    // Expects one statement a line. Were a statement broken over two lines, the second piece would
    // lack the head and fail the check in the loop.
    QStringList statements = QApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    for (QString &statement : statements) {
        EXPECT_TRUE(statement.startsWith(head)) << statement.toStdString();
        // Keeps the last two characters of the head, " (", and replaces what precedes them. With a
        // quoted name of 6 characters the head has 12 + 6 + 2 = 20, of which 18 go. The twin's
        // name is put in as it stands, so callers pass it already quoted or qualified.
        statement.replace(0, head.size() - 2, QStringLiteral("INSERT INTO ") + twin);
    }
    return statements;
}

TEST(CopyAsInsertRoundTrip, SQLiteValuesKeepTheirStorageClass)
{
    SQLEngines::SQLiteUnderTest engine;
    engine.run(sqlite_values::tableDefinition(QStringLiteral("vals")));
    engine.run(sqlite_values::tableDefinition(QStringLiteral("twin")));
    for (const QString &statement : sqlite_values::insertStatements(QStringLiteral("vals")))
        engine.run(statement);
    const QueryResult page = engine.driver().findDocuments(QStringLiteral("vals"), std::nullopt, {}, 0, 1000, QStringLiteral("id"), true);
    const DatabaseSchemaResult schema = engine.driver().fetchTableSchema(QStringLiteral("vals"), std::nullopt);
    // Rules out a page cut short: with fewer rows than cases, some values would go uncopied.
    ASSERT_EQ(page.rowCount(), sqlite_values::cases().size());

    const QStringList statements = copiedIntoTwin(page, schema, QStringLiteral("vals"), DatabaseType::sqlite, QStringLiteral("\"twin\""));
    // Must hold before the loop below, which indexes the statements by case number.
    ASSERT_EQ(statements.size(), sqlite_values::cases().size());
    // A statement the engine refuses is reported with its text and the others still run, so one
    // bad value does not hide the rest.
    for (const QString &statement : statements)
        EXPECT_NO_THROW(engine.run(statement)) << statement.toStdString();

    const QString path = engine.connectionUrl();
    for (qsizetype i = 0; i < sqlite_values::cases().size(); ++i) {
        const sqlite_values::Case &value = sqlite_values::cases()[i];
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(QLatin1String(value.column), QLatin1String(value.literal)).toStdString());
        // IS counts two NULLs as equal, where = would give NULL. It also counts 1 and 1.0 as
        // equal, so typeof is compared as well. Ids start at 1, so case 0 is looked up as id 1; a
        // row missing from the twin leaves the join empty, and the cell is then not "1".
        const QList<QueryResult> same = engine.run(
            QStringLiteral("SELECT s.%1 IS t.%1 AND typeof(s.%1) = typeof(t.%1) AS v FROM vals s JOIN twin t USING (id) WHERE id = %2")
                .arg(QLatin1String(value.column))
                .arg(i + 1));
        EXPECT_EQ(firstCell(same), "1") << statements[i].toStdString();
        // Compares the two values a second time, outside the SQL comparison, through a helper that
        // is given the database's path and not the driver. Both answers must be there before they
        // are dereferenced.
        const auto stored = sqlite_values::engineValue(path, "vals", value.column, i + 1);
        const auto copied = sqlite_values::engineValue(path, "twin", value.column, i + 1);
        ASSERT_TRUE(stored && copied);
        EXPECT_EQ(*copied, *stored) << statements[i].toStdString();
    }
}

class CopyAsInsertOfGeneratedColumns : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { SQLEngines::startEngine(GetParam(), engine); }

    // Held through the base type, since the parameter decides at run time which engine is started.
    std::unique_ptr<SQLEngines::EngineUnderTest> engine;
};

TEST_P(CopyAsInsertOfGeneratedColumns, TheCopyLeavesThemToTheEngineAndKeepsTheIds)
{
    const QStringList generatedColumns = computed_columns::generatedColumns(GetParam());
    engine->run(computed_columns::tableDefinition(GetParam(), engine->qualified(QStringLiteral("gen"))));
    engine->run(computed_columns::tableDefinition(GetParam(), engine->qualified(QStringLiteral("gen_twin"))));
    for (const QString &statement : computed_columns::rowStatements(engine->qualified(QStringLiteral("gen"))))
        engine->run(statement);
    DatabaseDriver &driver = engine->driver();
    const QueryResult page = driver.findDocuments(QStringLiteral("gen"), engine->schema(), {}, 0, 100, QStringLiteral("id"), true);
    const DatabaseSchemaResult schema = driver.fetchTableSchema(QStringLiteral("gen"), engine->schema());
    QStringList generated, columns, alwaysIdentity;
    for (const DatabaseSchemaInfo &column : schema.columns) {
        columns.append(column.columnName);
        if (column.isGenerated)
            generated.append(column.columnName);
        if (column.isAlwaysIdentity)
            alwaysIdentity.append(column.columnName);
    }
    // The order counts too: id, a, then the generated columns as the support code lists them.
    EXPECT_EQ(columns, QStringList({"id", "a"}) + generatedColumns) << "the schema lists the generated columns too";
    EXPECT_EQ(generated, generatedColumns) << "and knows them";
    EXPECT_EQ(alwaysIdentity, GetParam() == Engine::postgres ? QStringList{"id"} : QStringList{});
    ASSERT_EQ(page.rowCount(), 2);

    const QStringList statements =
        copiedIntoTwin(page, schema, QStringLiteral("gen"), databaseTypeOf(GetParam()), engine->qualified(QStringLiteral("gen_twin")));
    ASSERT_EQ(statements.size(), 2);
    for (const QString &statement : statements) {
        // Looks for the quoted name, so that the same letters inside a value or a longer word are
        // not taken for the column.
        for (const QString &column : generatedColumns)
            EXPECT_FALSE(statement.contains(RowExportFormats::quotedIdentifier(column, databaseTypeOf(GetParam())))) << statement.toStdString();
        // PostgreSQL refuses a given id for a GENERATED ALWAYS identity unless the statement says
        // OVERRIDING SYSTEM VALUE, so running without an error is part of the proof.
        EXPECT_NO_THROW(engine->run(statement)) << statement.toStdString();
    }
    // Filled in two steps: the first arg replaces %1 and leaves %2, which the two calls below fill
    // with the source and the twin.
    const QString compared = QStringLiteral("SELECT id, a, %1 FROM %2 ORDER BY id").arg(generatedColumns.join(", "));
    const QList<QueryResult> source = engine->run(compared.arg(engine->qualified(QStringLiteral("gen"))));
    const QList<QueryResult> twin = engine->run(compared.arg(engine->qualified(QStringLiteral("gen_twin"))));
    ASSERT_EQ(source.size(), 1);
    ASSERT_EQ(twin.size(), 1);
    ASSERT_EQ(twin.first().rowCount(), 2);
    // A twin numbering its own rows from 1 would give the first one id 1. Starting at 2, the
    // source makes a copy that lost the ids fail.
    EXPECT_EQ(cellText(source.first(), 0, "id"), "2") << "ids a twin would not give them";
    for (int row = 0; row < 2; ++row)
        for (const QString &column : QStringList{"id", "a"} + generatedColumns)
            EXPECT_EQ(cellText(twin.first(), row, column), cellText(source.first(), row, column)) << row << ' ' << column.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engine, CopyAsInsertOfGeneratedColumns, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         SQLEngines::engineName);

// What each copy of the grid's menu over the page puts on the clipboard, which held "before", and
// the text of the alert it showed, if any.
struct CopyOutcome {
    QString item;
    QString clipboard;
    QString alert;
};

// Runs the listed copies one after another on a single grid. An item missing from the menu is
// reported and skipped, so the list can come back shorter.
QList<CopyOutcome> everyCopy(const QueryResult &page, const DatabaseSchemaResult &schema, const QString &table, DatabaseType engine)
{
    const ShownGrid shown(page, schema, table, engine);
    QList<CopyOutcome> outcomes;
    for (const QString item : {"Copy", "Plain Text", "JSON", "HTML", "Markdown Table", "CSV", "CSV with Header", "INSERT Statement"}) {
        QAction *action = shown.copyItem(item);
        EXPECT_NE(action, nullptr) << item.toStdString();
        if (!action)
            continue;
        // A known text and not an empty clipboard, so that a copy which merely cleared it would
        // also show as a change.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        action->trigger();
        // The copy is built off the main thread; it ends on the clipboard or in an alert.
        const auto alerts = [&] { return shown.grid.containerView()->window()->findChildren<QMessageBox *>(); };
        EXPECT_TRUE(waitUntil([&] { return QApplication::clipboard()->text() != QStringLiteral("before") || !alerts().isEmpty(); }))
            << item.toStdString();
        settleGrid();
        CopyOutcome outcome{item, QApplication::clipboard()->text(), QString()};
        // Takes the boxes away once read. One left open would end the next item's wait at once and
        // add its text to that item's outcome.
        for (QMessageBox *alert : alerts()) {
            outcome.alert += alert->text() + u'\n' + alert->informativeText();
            delete alert;
        }
        outcomes.append(outcome);
    }
    return outcomes;
}

class CopyOfUnreadValues : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { SQLEngines::startEngine(GetParam(), engine); }

    std::unique_ptr<SQLEngines::EngineUnderTest> engine;
};

// A value the page did not read (MariaDB: the filter statement leaves its column out; PostgreSQL
// reads a page again where a column's type changed under it) is never copied as NULL: no copy of
// the menu touches the clipboard, and the alert names the cell.
TEST_P(CopyOfUnreadValues, NoCopyWritesAValueThatWasNotRead)
{
    const QString table = engine->qualified(QStringLiteral("kept"));
    engine->run(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, c int)").arg(table));
    engine->run(QStringLiteral("INSERT INTO %1 VALUES (1, 5), (2, 6)").arg(table));
    DatabaseValueMap filter;
    // The raw statement selects id alone, while the page still lists c as a column. That is how
    // its cells come to be missing rather than NULL. Its ORDER BY puts id 1 first, as no sort
    // column is passed.
    filter.insert(QStringLiteral("rawQuery"), DatabaseValue::makeString(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table)));
    const QueryResult page = engine->driver().findDocuments("kept", engine->schema(), filter, 0, 100, std::nullopt, true);
    ASSERT_EQ(page.rowCount(), 2);
    ASSERT_EQ(page.columnNames(), (QStringList{"id", "c"}));
    EXPECT_EQ(cellText(page, 0, "id"), "1");
    EXPECT_EQ(cellText(page, 0, "c"), "<missing>") << "the page holds no cell of the value it did not read";

    const DatabaseSchemaResult schema = engine->driver().fetchTableSchema(QStringLiteral("kept"), engine->schema());
    // Both rows lack c, and the alert is expected to name the first of them, counting rows from 1.
    for (const CopyOutcome &copy : everyCopy(page, schema, QStringLiteral("kept"), databaseTypeOf(GetParam()))) {
        SCOPED_TRACE(copy.item.toStdString());
        EXPECT_EQ(copy.clipboard, "before");
        EXPECT_TRUE(copy.alert.contains("The value of \"c\" in row 1 was not read")) << copy.alert.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, CopyOfUnreadValues, testing::Values(Engine::mariadb), SQLEngines::engineName);

} // namespace
