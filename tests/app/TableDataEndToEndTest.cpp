/*
 * Drives table tabs from a connected instance through to the grid, the page bar and the clipboard,
 * against a real PostgreSQL server. Each test creates a relation under a random name, opens it in
 * a tab, polls until the asynchronous load has reached the widgets, and drops the relation at the
 * end. openConnected and openShown report trouble by returning empty structs, which the tests
 * check before they go on. Expected values follow from the rows that the test itself inserted.
 */
#include "app/DocumentViewController.h"
#include "ui/kit/IconButton.h"
#include "ui/tablecontent/FloatingBarContainer.h"
#include "support/ShellTestFixture.h"
#include "support/Failure.h"
#include "ui/tablecontent/TableContentViewController.h"
#include "model/DatabaseTab.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "support/AwaitTask.h"
#include "support/TestServers.h"
#include "ui/grid/CustomTableView.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/tableactions/FloatingActionBar.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <QTableView>

#include <qcoro/qcorotask.h>

namespace {

// Drops the results, so a statement run only for its effect can be handed to failureOf as a
// Task<void>. The statement is taken by value because the coroutine keeps its own copy across the
// suspension; a reference to the caller's temporary could dangle. The service is held as a bare
// pointer and has to outlive the task.
QCoro::Task<void> runStatement(DatabaseService *service, QString statement)
{
    auto awaited = service->executeRawQuery(statement);
    co_await std::move(awaited);
}

class TableDataEndToEnd : public ShellTest {
protected:
    // An instance of a saved record for the test PostgreSQL server, connected, in its window beside
    // the home window at a size that shows a grid; both stay empty when any step fails.
    struct OpenInstance {
        ConnectionInstance *instance = nullptr;
        DocumentViewController *document = nullptr;
    };
    // Opens the window first and connects afterwards, so the document area is already there when
    // the connection comes up. Callers test only document, since both members are set together or
    // not at all.
    OpenInstance openConnected(const QString &name, const TestServers::Address &pg)
    {
        ConnectionInstance *instance = createInstance(saveServerConnection(name, DatabaseType::postgres, pg));
        if (!instance)
            return {};
        WindowController::showOrOpenHomeWindow(environment, interface);
        WindowController *window =
            WindowController::openWindowTab(environment, interface, TabType::connection(instance->id()), instance);
        window->existingWindow()->tabGroup()->resize(1200, 800);
        auto *document = window->existingWindow()->findChild<DocumentViewController *>();
        const QString failure = failureOf(instance->connect());
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one. The check below then leaves by hand.
        EXPECT_EQ(failure, QString());
        if (!document || !failure.isEmpty())
            return {};
        return {instance, document};
    }
    // The relation's tab of public, opened, with the content that shows its rows once it shows rows
    // rows (null on a failure), and every cell's text.
    struct ShownTab {
        DatabaseTab *tab = nullptr;
        TableDataController *data = nullptr;
        TableContentViewController *content = nullptr;
        QStringList cells;
    };
    // Opens the tab, fetches its controller and waits until the grid counts the expected rows,
    // then copies the cell texts. Each failed step adds a test failure and returns an empty
    // struct, so a null content tells the caller to stop. As the wait is for an exact count, rows
    // must be the full number for a relation that fits on one page.
    static ShownTab openShown(const OpenInstance &opened, const QString &relation, qint64 rows)
    {
        ShownTab shown;
        opened.instance->openTableTab(relation, std::nullopt, std::nullopt, QStringLiteral("public"));
        // Relies on openTableTab having selected the tab it opened.
        shown.tab = opened.instance->selectedTab();
        EXPECT_NE(shown.tab, nullptr);
        if (!shown.tab)
            return {};
        shown.data = qobject_cast<TableDataController *>(opened.instance->tableDataController(shown.tab->id()));
        EXPECT_NE(shown.data, nullptr) << "the instance gives a new PostgreSQL table tab its controller";
        if (!shown.data)
            return {};
        // The document area keys its content by the tab's id in upper case without braces, so an
        // id written {3fa8...} is looked up as 3FA8....
        const QString key = shown.tab->id().toString(QUuid::WithoutBraces).toUpper();
        TableContentViewController *content = nullptr;
        const bool showing = waitUntil(
            [&] {
                // Looked up afresh on each poll, since the content may be created only after the
                // wait has begun; until then value gives null.
                content = opened.document->tabContentControllers().value(key);
                return content && content->coordinator() && content->coordinator()->totalCount() == rows;
            },
            20000);
        // When the load itself failed, the server's message is worth more than the bare timeout,
        // so it is printed if the view is in its error state.
        EXPECT_TRUE(showing) << (shown.data->viewState().kind == TableListViewState::Kind::error
                                     ? shown.data->viewState().message.toStdString()
                                     : std::string("no rows shown"));
        if (!showing)
            return {};
        shown.content = content;
        QAbstractItemModel *model = content->coordinator()->model();
        // The model can hold padding rows besides the real ones, so the list may contain empty
        // texts. Tests should look for values in it rather than count its entries.
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                shown.cells.append(model->index(row, column).data().toString());
        return shown;
    }
};

// A real table tab: ConnectionService -> ConnectionInstance -> document area -> grid, against
// the test PostgreSQL server.
TEST_F(TableDataEndToEnd, TableTabShowsTheRowsOfARealTable)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const OpenInstance opened = openConnected(QStringLiteral("Real"), pg);
    ASSERT_NE(opened.document, nullptr);
    ConnectionInstance *instance = opened.instance;
    // Eight random hex digits keep runs that share a server apart. Id128 writes the id without
    // dashes, so the name can stand unquoted in SQL.
    const QString table = QStringLiteral("shell_rows_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // One string with two statements; arg puts the name in both places marked %1. The serial
    // column numbers the rows itself, so only names are inserted.
    ASSERT_EQ(failureOf(runStatement(instance->databaseService(),
                                  QStringLiteral("CREATE TABLE public.%1 (id serial primary key, name text);"
                                                 "INSERT INTO public.%1 (name) VALUES ('ada'), ('bob'), ('cy')").arg(table))),
              QString());

    const ShownTab shown = openShown(opened, table, 3);
    ASSERT_NE(shown.content, nullptr);
    DatabaseTab *tab = shown.tab;
    EXPECT_EQ(instance->tableDataController(tab->id()), shown.data) << "the document area used the instance's controller";
    EXPECT_TRUE(shown.cells.contains("ada") && shown.cells.contains("bob") && shown.cells.contains("cy"))
        << shown.cells.join(",").toStdString();

    // Closing the tab releases its controller.
    instance->closeTab(tab);
    EXPECT_EQ(instance->tableDataController(tab->id()), nullptr);

    EXPECT_EQ(failureOf(runStatement(instance->databaseService(), QStringLiteral("DROP TABLE public.%1").arg(table))), QString());
}

// A materialized view opens to a grid of its rows, read-only.
TEST_F(TableDataEndToEnd, AMaterializedViewTabShowsItsRows)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const OpenInstance opened = openConnected(QStringLiteral("Materialized"), pg);
    ASSERT_NE(opened.document, nullptr);
    ConnectionInstance *instance = opened.instance;
    // Random for the same reason as the table names, since the view is created in the shared
    // public schema.
    const QString view = QStringLiteral("shell_totals_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // generate_series yields 1 to 3, so the labels are 'row 1', 'row 2' and 'row 3', the texts
    // looked for below.
    ASSERT_EQ(failureOf(runStatement(instance->databaseService(),
                                  QStringLiteral("CREATE MATERIALIZED VIEW public.%1 AS SELECT n AS id, 'row ' || n AS label "
                                                 "FROM generate_series(1, 3) n").arg(view))),
              QString());

    const ShownTab shown = openShown(opened, view, 3);
    ASSERT_NE(shown.content, nullptr);
    TableDataController *data = shown.data;
    TableContentViewController *content = shown.content;
    EXPECT_TRUE(shown.cells.contains("row 1") && shown.cells.contains("row 3")) << shown.cells.join(",").toStdString();
    // The server refuses every write to it: no cell opens for editing.
    ASSERT_TRUE(waitUntil([&] { return data->cachedSchema().has_value(); }, 20000));
    // The schema is loaded apart from the rows, so rows on screen do not mean that it is there.
    // The wait above also makes it valid to read through the optional here.
    EXPECT_EQ(data->cachedSchema()->columns.size(), 2);
    EXPECT_TRUE(content->coordinator()->isColumnReadOnly("id"));
    EXPECT_TRUE(content->coordinator()->isColumnReadOnly("label"));
    instance->closeTab(shown.tab);
    EXPECT_EQ(failureOf(runStatement(instance->databaseService(), QStringLiteral("DROP MATERIALIZED VIEW public.%1").arg(view))),
              QString());
}

// The page bar counts every row of the table, so paging reaches the last row; with a filter on,
// it counts and pages the matching rows.
TEST_F(TableDataEndToEnd, ThePageBarReachesEveryPageOfALargeTable)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const OpenInstance opened = openConnected(QStringLiteral("Paged"), pg);
    ASSERT_NE(opened.document, nullptr);
    ConnectionInstance *instance = opened.instance;
    DocumentViewController *document = opened.document;
    const QString table = QStringLiteral("paged_rows_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // 3503 rows at 300 to a page make 11 full pages, or 3300 rows, and a twelfth with the
    // remaining 203. A count that does not divide evenly shows whether the last partial page is
    // reached.
    ASSERT_EQ(failureOf(runStatement(instance->databaseService(),
                                  QStringLiteral("CREATE TABLE public.%1 (id serial primary key, name text);"
                                                 "INSERT INTO public.%1 (name) SELECT 'row ' || g FROM generate_series(1, 3503) g")
                                      .arg(table))),
              QString());

    instance->openTableTab(table, std::nullopt, std::nullopt, QStringLiteral("public"));
    DatabaseTab *tab = instance->selectedTab();
    ASSERT_NE(tab, nullptr);
    auto *data = qobject_cast<TableDataController *>(instance->tableDataController(tab->id()));
    ASSERT_NE(data, nullptr);
    TableContentViewController *content = nullptr;
    // Does not use openShown, which waits for the grid to count all rows of the relation; here the
    // grid holds one page at a time. It waits for the page bar instead, and for the load to end.
    ASSERT_TRUE(waitUntil(
        [&] {
            content = document->tabContentControllers().value(tab->id().toString(QUuid::WithoutBraces).toUpper());
            return content && content->coordinator() && content->floatingBarHostingView() && !data->isLoading();
        },
        20000));
    FloatingActionBar *bar = content->floatingBarHostingView()->findChild<FloatingActionBar *>();
    ASSERT_NE(bar, nullptr);
    // Reads the ids from the controller's current result and not from the grid, so padding rows
    // and the grid's later update play no part. Without a result the set is empty.
    const auto shownIds = [&] {
        QSet<qint64> ids;
        const std::optional<QueryResult> &page = data->viewState().result;
        for (qsizetype row = 0; page && row < page->rowCount(); ++row)
            ids.insert(page->cell(row, "id")->value()->description().toLongLong());
        return ids;
    };
    // Asks for both conditions in the same poll: the label names the wanted page and no load is
    // running. Only then do the ids read by shownIds belong to that page.
    const auto settled = [&](const QString &label) {
        return waitUntil([&] { return !data->isLoading() && bar->pageLabel()->text() == label; }, 20000);
    };

    ASSERT_TRUE(settled("Page 1 of 12")) << bar->pageLabel()->text().toStdString();
    // The grid takes the page on its own pass after the bar.
    EXPECT_TRUE(waitUntil([&] { return content->coordinator()->totalCount() == 300; }))
        << content->coordinator()->totalCount();
    EXPECT_FALSE(bar->previousPageButton()->isEnabled());
    // click does nothing on a disabled button, so the button is checked first; otherwise a bar
    // that stops too early would show up only as a timeout. Waiting for each label keeps the next
    // click from landing during a load.
    for (int page = 2; page <= 12; ++page) {
        ASSERT_TRUE(bar->nextPageButton()->isEnabled()) << page;
        bar->nextPageButton()->click();
        ASSERT_TRUE(settled(QStringLiteral("Page %1 of 12").arg(page))) << bar->pageLabel()->text().toStdString();
    }
    const QSet<qint64> last = shownIds();
    // Page 12 begins after 11 * 300 = 3300 rows, so it holds ids 3301 to 3503, which is 203 rows.
    EXPECT_EQ(last.size(), 203);
    EXPECT_TRUE(last.contains(3301) && last.contains(3503));
    EXPECT_FALSE(bar->nextPageButton()->isEnabled()) << "no page after the last";

    // A filter counts and pages the rows it matches.
    data->setCurrentActiveFilter(QStringLiteral("SELECT * FROM public.%1 WHERE id > 3200").arg(table));
    // The filter is set before the reload that applies it. Ids 3201 to 3503 match, 303 rows, which
    // makes two pages. The bar stood on page 12, so the reload also has to go back to page 1.
    data->reload(TableDataSource::PageReload{});
    ASSERT_TRUE(settled("Page 1 of 2")) << bar->pageLabel()->text().toStdString();
    QSet<qint64> matched = shownIds();
    EXPECT_EQ(matched.size(), 300);
    bar->nextPageButton()->click();
    ASSERT_TRUE(settled("Page 2 of 2")) << bar->pageLabel()->text().toStdString();
    EXPECT_EQ(shownIds().size(), 3);
    // A set drops duplicates, so 300 and 3 add up to 303 only if no row appears on both pages.
    matched.unite(shownIds());
    EXPECT_EQ(matched.size(), 303);
    EXPECT_TRUE(std::all_of(matched.cbegin(), matched.cend(), [](qint64 id) { return id > 3200; }));

    instance->closeTab(tab);
    EXPECT_EQ(failureOf(runStatement(instance->databaseService(), QStringLiteral("DROP TABLE public.%1").arg(table))), QString());
}

// Numeric values that are no number show in the grid as the server writes them, and Copy Rows As
// INSERT writes statements that put the same rows back.
TEST_F(TableDataEndToEnd, NumericInfinityAndNaNShowAndCopyAsTheServerWritesThem)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const OpenInstance opened = openConnected(QStringLiteral("Numbers"), pg);
    ASSERT_NE(opened.document, nullptr);
    ConnectionInstance *instance = opened.instance;
    DocumentViewController *document = opened.document;
    const QString table = QStringLiteral("numeric_words_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    // Ids are kept as text because the grid and the readback give text as well, so all three maps
    // compare directly. The row with 2.5 is an ordinary number beside the special ones.
    const QMap<QString, QString> stored{{"1", "Infinity"}, {"2", "-Infinity"}, {"3", "NaN"}, {"4", "2.5"}};
    QStringList values;
    // Gives tuples such as (1, 'Infinity'). The quotes are needed, as PostgreSQL takes Infinity
    // and NaN for numeric only as quoted strings.
    for (auto row = stored.cbegin(); row != stored.cend(); ++row)
        values.append(QStringLiteral("(%1, '%2')").arg(row.key(), row.value()));
    ASSERT_EQ(failureOf(runStatement(instance->databaseService(),
                                  QStringLiteral("CREATE TABLE public.%1 (id int primary key, amount numeric);"
                                                 "INSERT INTO public.%1 VALUES %2").arg(table, values.join(", ")))),
              QString());
    // Casts both columns on the server, so the amounts come back in its own spelling and NaN can
    // be compared as plain text. Keying by id makes the order of the rows irrelevant, so the query
    // needs no ORDER BY. No result gives an empty map, which cannot equal stored.
    const auto readBack = [&] {
        QMap<QString, QString> rows;
        const QList<QueryResult> results = awaitTask(instance->databaseService()->executeRawQuery(
            QStringLiteral("SELECT id::text AS id, amount::text AS amount FROM public.%1").arg(table)));
        for (qsizetype row = 0; !results.isEmpty() && row < results.first().rowCount(); ++row)
            rows.insert(results.first().value(row, 0)->description(), results.first().value(row, 1)->description());
        return rows;
    };

    instance->openTableTab(table, std::nullopt, std::nullopt, QStringLiteral("public"));
    DatabaseTab *tab = instance->selectedTab();
    ASSERT_NE(tab, nullptr);
    TableContentViewController *content = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            content = document->tabContentControllers().value(tab->id().toString(QUuid::WithoutBraces).toUpper());
            return content && content->coordinator() && content->coordinator()->totalCount() == 4;
        },
        20000));
    DataGridController *grid = content->coordinator();
    // Columns are found by name, so the test does not depend on their place in the grid. indexOf
    // gives -1 for a missing one, which the checks below stop before it is used as an index.
    const QStringList columns = grid->columnIdentifiers();
    const int idColumn = int(columns.indexOf("id"));
    const int amountColumn = int(columns.indexOf("amount"));
    ASSERT_GE(idColumn, 0);
    ASSERT_GE(amountColumn, 0);
    QAbstractItemModel *model = grid->model();
    QMap<QString, QString> shown;
    // Padding rows have no id and are skipped. Whole maps are compared afterwards, so a missing
    // row, an extra id or a different spelling each fails the test.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString id = model->index(row, idColumn).data().toString();
        if (!id.isEmpty())
            shown.insert(id, model->index(row, amountColumn).data().toString());
    }
    EXPECT_EQ(shown, stored);

    // Select All takes the padding rows too; the copy leaves them out.
    grid->tableView()->selectAll();
    // Emptied before the action runs, so that any text found later is the copy and the wait below
    // cannot end on older content.
    QApplication::clipboard()->clear();
    // Stays null when the submenu or its entry is missing or has another text, and the check after
    // the search reports that.
    QAction *copyAsInsert = nullptr;
    for (QAction *action : grid->contextMenu()->actions())
        if (action->menu() && action->text() == "Copy Rows As")
            for (QAction *format : action->menu()->actions())
                if (format->text() == "INSERT Statement")
                    copyAsInsert = format;
    ASSERT_NE(copyAsInsert, nullptr);
    copyAsInsert->trigger();
    ASSERT_TRUE(waitUntil([] { return !QApplication::clipboard()->text().isEmpty(); })) << "the copy is built off the main thread";
    // One statement is expected on each line. Skipping empty parts ignores a final line break,
    // while a copied padding row would make the count differ from 4.
    const QStringList statements = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(statements.size(), 4) << QApplication::clipboard()->text().toStdString();

    // The copied rows, put back in place of the originals, are the originals.
    ASSERT_EQ(failureOf(runStatement(instance->databaseService(), QStringLiteral("DELETE FROM public.%1").arg(table))), QString());
    // The originals had to be deleted first, or the copied ids would collide with the primary key.
    // Running the statements one at a time lets a failure print the one that caused it.
    for (const QString &statement : statements)
        ASSERT_EQ(failureOf(runStatement(instance->databaseService(), statement)), QString()) << statement.toStdString();
    EXPECT_EQ(readBack(), stored);

    instance->closeTab(tab);
    EXPECT_EQ(failureOf(runStatement(instance->databaseService(), QStringLiteral("DROP TABLE public.%1").arg(table))), QString());
}

} // namespace
