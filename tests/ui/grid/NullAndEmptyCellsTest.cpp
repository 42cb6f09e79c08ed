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
#include <QTableView>
#include <QUuid>

#include <gtest/gtest.h>

// On every SQL engine a NULL reads "(NULL)" and only the empty text reads "(EMPTY)", as drawn and
// as a screen reader hears it, in a table's grid and in the editor's result.

namespace {

using SQLEngines::Engine;
using SQLEngines::engineName;

class NullAndEmptyCells : public InstanceOnEngine {
protected:
    QString quoted(const QString &name) const { return GetParam() == Engine::mariadb ? u'`' + name + u'`' : u'"' + name + u'"'; }
    // What a screen reader hears for the cell of that table view.
    static QString spoken(QTableView *view, int row, int column)
    {
        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
        QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
        QAccessibleInterface *cell = cells ? cells->cellAt(row, column) : nullptr;
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
    }

    struct ShownCell {
        int row;
        const char *column;
        const char *shown;
    };
};

TEST_P(NullAndEmptyCells, ATablesGridTellsNullFromTheEmptyText)
{
    const QString table = QStringLiteral("null_empty_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    sql(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, note varchar(20), amount int)").arg(quoted(table)));
    server->dropAtEnd(QStringLiteral("DROP TABLE ") + quoted(table));
    sql(QStringLiteral("INSERT INTO %1 VALUES (1, NULL, 5), (2, '', NULL)").arg(quoted(table)));
    TableDataController *data = server->openLoadedTab(table, schema, QStringLiteral("id"), 2);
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
    ASSERT_TRUE(waitUntil([&] { return content.coordinator() && content.coordinator()->totalCount() == 2; }, 20000));
    DataGridController &grid = *content.coordinator();

    const ShownCell cells[] = {
        {0, "note", "(NULL)"}, {0, "amount", "5"}, {1, "note", "(EMPTY)"}, {1, "amount", "(NULL)"},
    };
    for (const ShownCell &c : cells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " " << c.column);
        const int column = int(grid.columnIdentifiers().indexOf(QLatin1String(c.column)));
        ASSERT_GE(column, 0);
        TableDisplayCellView drawn;
        ASSERT_TRUE(grid.configureDisplayCell(c.row, column, drawn));
        EXPECT_EQ(drawn.displayText(), QLatin1String(c.shown));
        EXPECT_EQ(spoken(grid.tableView(), c.row, column), QLatin1String(c.shown));
    }
}

TEST_P(NullAndEmptyCells, TheEditorsResultTellsNullFromTheEmptyText)
{
    ViewEnvironment environment;
    environment.instance = server->instance();
    environment.application = &server->instance()->environment();
    SQLEditorView view(environment);
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();
    view.setSqlQuery(QStringLiteral("SELECT NULL AS x, 1 AS y, '' AS e"));
    view.runQuery();
    ASSERT_TRUE(waitUntil([&] { return view.viewState().kind != SQLEditorViewState::Kind::loading; }, 15000));
    ASSERT_EQ(view.viewState().kind, SQLEditorViewState::Kind::loaded) << view.viewState().message.toStdString();
    auto *grid = view.resultContent()->findChild<SQLResultGrid *>();
    ASSERT_NE(grid, nullptr);
    const ShownCell cells[] = {{0, "x", "(NULL)"}, {0, "y", "1"}, {0, "e", "(EMPTY)"}};
    for (int column = 0; column < int(std::size(cells)); ++column)
        EXPECT_EQ(spoken(grid->tableView(), 0, column), QLatin1String(cells[column].shown)) << cells[column].column;
}

INSTANTIATE_TEST_SUITE_P(Engine, NullAndEmptyCells, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite), engineName);

} // namespace
