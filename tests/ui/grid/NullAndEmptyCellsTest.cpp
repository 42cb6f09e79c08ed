/*
 * Runs two parameterized tests on PostgreSQL, MariaDB and SQLite around one table of four
 * look-alike cells. The first stores the cells as the rows of a real table and opens it in the
 * table's content view; the second selects them as the columns of one row in the SQL editor. Both
 * ask Qt's accessibility interfaces for a cell's name, compare it with the expected spoken text,
 * and then check that the four names differ from one another. The expectations are matched by
 * position, so lookalikeCells, the INSERT and the SELECT list have to keep the same order.
 */
#include "support/InstanceOnEngine.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/tabledata/TableDataController.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/TableDisplayCellView.h"
#include "ui/sqleditor/SQLEditorView.h"
#include "ui/sqleditor/SQLResultGrid.h"
#include "ui/tablecontent/TableContentViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QSet>
#include <QTableView>
#include <QUuid>

#include <gtest/gtest.h>

// On every SQL engine a NULL draws "(NULL)" and only the empty text draws "(EMPTY)", in a table's
// grid and in the editor's result; a screen reader hears each of them as what it stands for, so
// neither sounds like the text "(NULL)" or "(EMPTY)" that draws the same.

namespace {

using SQLEngines::Engine;
using SQLEngines::engineName;

struct ShownCell {
    // Only names the case in failure messages.
    const char *what;
    // Checked by the table's grid test alone; the editor's test compares just the spoken text.
    const char *drawn;
    const char *spoken;
};
// In the order of the table's rows and the editor's columns.
const ShownCell lookalikeCells[] = {
    {"NULL", "(NULL)", "NULL, no value"},
    {"the empty text", "(EMPTY)", "empty value"},
    {"the text (NULL)", "(NULL)", "(NULL)"},
    {"the text (EMPTY)", "(EMPTY)", "(EMPTY)"},
};
// Column n is checked against lookalikeCells[n], so a new cell needs an entry in both, and a row
// in the table test's INSERT. The editor's test appends one more column after these, at index 4.
const char *const lookalikeColumns = "NULL AS a, '' AS b, '(NULL)' AS c, '(EMPTY)' AS d";

class NullAndEmptyCells : public InstanceOnEngine {
protected:
    // MariaDB quotes identifiers with backticks by default, the other two engines with double
    // quotes. The name is not escaped, so it must hold no quote character itself.
    QString quoted(const QString &name) const { return GetParam() == Engine::mariadb ? u'`' + name + u'`' : u'"' + name + u'"'; }
    // What a screen reader hears for the cell of that table view.
    static QString spoken(QTableView *view, int row, int column)
    {
        // Each step may give null: the view's interface, its table interface, the cell. The chain
        // then ends in "<no cell>", which matches no expected text, so the test fails with a
        // readable message instead of dereferencing null.
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
        QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
        QAccessibleInterface *cell = cells ? cells->cellAt(row, column) : nullptr;
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
    }
    // The set drops duplicates: if a NULL and the text "(NULL)" were both heard as "(NULL)", it
    // would hold 3 texts against the list's 4.
    static void expectFourDifferentTexts(const QStringList &heard)
    {
        EXPECT_EQ(QSet<QString>(heard.begin(), heard.end()).size(), heard.size())
            << "a screen reader hears two cells the same: " << heard.join(QStringLiteral(" | ")).toStdString();
    }
};

TEST_P(NullAndEmptyCells, ATablesGridTellsNullAndTheEmptyTextFromTextsThatDrawTheSame)
{
    // Ten hex digits of a fresh UUID keep the name apart from the tables of other runs on the same
    // server.
    const QString table = QStringLiteral("null_empty_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    sql(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, note varchar(20), amount int)").arg(quoted(table)));
    server->dropAtEnd(QStringLiteral("DROP TABLE ") + quoted(table));
    // Ids 1 to 4 follow lookalikeCells, so the cell at index i sits in the row with id i + 1. The
    // amount is NULL only beside the empty text, at row index 1.
    sql(QStringLiteral("INSERT INTO %1 VALUES (1, NULL, 5), (2, '', NULL), (3, '(NULL)', 6), (4, '(EMPTY)', 7)")
            .arg(quoted(table)));
    TableDataController *data = server->openLoadedTab(table, schema, QStringLiteral("id"), 4);
    ASSERT_NE(data, nullptr);

    TableContentViewController::Context context;
    context.environment.instance = server->instance();
    context.environment.application = &server->instance()->environment();
    context.databaseType = server->instance()->connection()->databaseType();
    context.isConnectionReady = [] { return true; };
    context.isActiveWindow = [](const QWidget *) { return true; };
    TableContentViewController content(server->instance()->selectedTab(), data, context);
    content.resize(900, 600);
    content.show();
    // The coordinator is tested before its count because it may not exist yet while the view is
    // loading. The reference below is taken only once this wait has succeeded.
    ASSERT_TRUE(waitUntil([&] { return content.coordinator() && content.coordinator()->totalCount() == 4; }, 20000));
    DataGridController &grid = *content.coordinator();

    // indexOf gives -1 for a column the grid lacks; the assertions below stop the test before that
    // is used as a column index.
    const int note = int(grid.columnIdentifiers().indexOf(QLatin1String("note")));
    const int amount = int(grid.columnIdentifiers().indexOf(QLatin1String("amount")));
    ASSERT_GE(note, 0);
    ASSERT_GE(amount, 0);
    QStringList heard;
    for (int row = 0; row < int(std::size(lookalikeCells)); ++row) {
        const ShownCell &c = lookalikeCells[row];
        SCOPED_TRACE(c.what);
        // A fresh cell view for each row, so no text is left over from the row before.
        TableDisplayCellView drawn;
        ASSERT_TRUE(grid.configureDisplayCell(row, note, drawn));
        EXPECT_EQ(drawn.displayText(), QLatin1String(c.drawn));
        heard.append(spoken(grid.tableView(), row, note));
        EXPECT_EQ(heard.last(), QLatin1String(c.spoken));
    }
    expectFourDifferentTexts(heard);
    // An ordinary number is heard as its plain value, while a NULL in the int column is heard just
    // like the NULL in the varchar column.
    EXPECT_EQ(spoken(grid.tableView(), 0, amount), QStringLiteral("5"));
    EXPECT_EQ(spoken(grid.tableView(), 1, amount), QStringLiteral("NULL, no value")) << "a NULL number";
}

TEST_P(NullAndEmptyCells, TheEditorsResultTellsNullAndTheEmptyTextFromTextsThatDrawTheSame)
{
    ViewEnvironment environment;
    environment.instance = server->instance();
    environment.application = &server->instance()->environment();
    SQLEditorView view(environment);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    view.setSqlQuery(QStringLiteral("SELECT %1, 1 AS y").arg(QLatin1String(lookalikeColumns)));
    view.runQuery();
    // This waits only for loading to end, which a failed query does too. The next assertion tells
    // the two apart and prints the view's message.
    ASSERT_TRUE(waitUntil([&] { return view.viewState().kind != SQLEditorViewState::Kind::loading; }, 15000));
    ASSERT_EQ(view.viewState().kind, SQLEditorViewState::Kind::loaded) << view.viewState().message.toStdString();
    auto *grid = view.resultContent()->findChild<SQLResultGrid *>();
    ASSERT_NE(grid, nullptr);
    QStringList heard;
    // Here the cells lie across row 0, so the loop's index is the column, not the row as in the
    // table's test.
    for (int column = 0; column < int(std::size(lookalikeCells)); ++column) {
        heard.append(spoken(grid->tableView(), 0, column));
        EXPECT_EQ(heard.last(), QLatin1String(lookalikeCells[column].spoken)) << lookalikeCells[column].what;
    }
    expectFourDifferentTexts(heard);
    // Index 4 is the appended y, an ordinary value after the four look-alikes.
    EXPECT_EQ(spoken(grid->tableView(), 0, 4), QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Engine, NullAndEmptyCells, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite), engineName);

} // namespace
