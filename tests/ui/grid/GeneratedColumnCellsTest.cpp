/*
 * Runs one test per database engine over a real table with computed columns. The test reads a page
 * and its schema through the driver, appends an unwritten row, registers it with a
 * TableModificationTracker and shows everything in a DataGridController. It then presses Return on
 * each column of a stored row and of the new row, and compares whether an editor opened with
 * whether the engine fills that column. Rows 0 and 1 are stored and row 2 is the new one, in the
 * page and the tracker alike.
 */
#include "GridTestSupport.h"

#include "support/ComputedColumnTables.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"

#include "platform/NotificationCenter.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/TableCellEditor.h"
#include "ui/grid/TableDisplayCellView.h"

#include <QApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

// The grid over a table of a real engine opens no editor on a column the engine fills itself and
// refuses to be written (a generated column; PostgreSQL's GENERATED ALWAYS identity), and a new
// row shows such a cell as the value the engine gives it.

using namespace grid_test;
using SQLEngines::Engine;

namespace {

class GeneratedColumnCells : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override { SQLEngines::startEngine(GetParam(), engine); }

    // Return over the cell, as the user starts an edit with keys; whether an editor opened.
    static bool editorOpens(DataGridController &grid, int row, int column)
    {
        grid.tableView()->setFocus();
        grid.tableView()->selectCell(row, column);
        // sendEvent delivers at once and does not take ownership, so the events can live on the
        // stack.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(grid.tableView(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(grid.tableView(), &release);
        settleGrid();
        // The controller may have no editor at all, so the pointer is tested before it is asked.
        const bool opened = grid.cellEditor() && grid.cellEditor()->isEditing();
        // An editor left open would make the next call report a wrong result. Cancelling also
        // keeps the cell unwritten, which the test relies on when it looks at the tracker at the
        // end.
        if (opened)
            grid.cellEditor()->cancel();
        return opened;
    }

    // Must be set once SetUp returns, since the test body uses it without a null check.
    std::unique_ptr<SQLEngines::EngineUnderTest> engine;
};

TEST_P(GeneratedColumnCells, AreNotEditedAndANewRowsShowTheirValueIsTheEngines)
{
    const QString table = engine->qualified(QStringLiteral("gen"));
    engine->run(computed_columns::tableDefinition(GetParam(), table));
    for (const QString &statement : computed_columns::rowStatements(table))
        engine->run(statement);
    DatabaseDriver &driver = engine->driver();
    QueryResult page = driver.findDocuments(QStringLiteral("gen"), engine->schema(), {}, 0, 100, QStringLiteral("id"), true);
    const DatabaseSchemaResult schema = driver.fetchTableSchema(QStringLiteral("gen"), engine->schema());
    ASSERT_EQ(page.rowCount(), 2);
    // A new row after the page, as the tab shows one before it is written.
    QueryRowCells blank;
    // Each column gets a cell without a value but with its type, so the new row has the same shape
    // as the stored ones.
    for (const QueryColumnInfo &column : page.columns())
        blank.insert(column.name, QueryRowInfo(std::nullopt, column.dataType));
    page.appendRow(blank);
    page.totalCount = page.rowCount();
    TableModificationTracker tracker;
    // Only the two stored rows have a record id. Row 2 is announced as an insert instead, which is
    // what lets the grid tell its empty cells from stored NULLs.
    tracker.setPage({DatabaseRecordID::forRow(0, page, {"id"}), DatabaseRecordID::forRow(1, page, {"id"})});
    tracker.trackRowInsert(2, {});

    NotificationCenter notifications;
    DataGridController::Options options;
    // MariaDB is shown as the mysql type, and the last branch takes SQLite.
    options.databaseType = GetParam() == Engine::postgres ? DatabaseType::postgres
                           : GetParam() == Engine::mariadb ? DatabaseType::mysql
                                                           : DatabaseType::sqlite;
    options.modificationTracker = &tracker;
    DataGridController grid(page, schema, QStringLiteral("gen"), QString(), {}, nullptr, options, notifications);
    grid.setupScrollView();
    grid.setupTableView();
    QWidget window;
    grid.containerView()->setParent(&window);
    window.resize(800, 400);
    grid.containerView()->resize(800, 400);
    window.show();
    // A widget gets keyboard focus only in an active window, and editorOpens sets the focus before
    // it sends keys.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    settleGrid();

    // The id column counts as filled by the engine on PostgreSQL alone; on the other two it must
    // stay editable.
    const QStringList filled = (GetParam() == Engine::postgres ? QStringList{"id"} : QStringList{})
                               + computed_columns::generatedColumns(GetParam());
    const QStringList columns = grid.columnIdentifiers();
    for (const QString &name : columns) {
        SCOPED_TRACE(name.toStdString());
        const int column = int(columns.indexOf(name));
        const bool engineFilled = filled.contains(name);
        EXPECT_EQ(grid.isColumnReadOnly(name), engineFilled);
        EXPECT_EQ(editorOpens(grid, 0, column), !engineFilled) << "a stored row";
        EXPECT_EQ(editorOpens(grid, 2, column), !engineFilled) << "the new row";
        TableDisplayCellView cell;
        ASSERT_TRUE(grid.configureDisplayCell(2, column, cell));
        EXPECT_EQ(cell.displayText(), engineFilled ? "(Auto-generated)" : "(NULL)") << "the new row";
    }
    EXPECT_TRUE(tracker.newRows().first().cellModifications.isEmpty()) << "no key wrote a cell";
}

// The last argument names each run after its engine, so a failure shows the engine and not an
// index.
INSTANTIATE_TEST_SUITE_P(Engine, GeneratedColumnCells, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         SQLEngines::engineName);

} // namespace
