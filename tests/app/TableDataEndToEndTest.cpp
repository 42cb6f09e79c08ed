#include "app/DocumentViewController.h"
#include "ui/kit/IconButton.h"
#include "ui/tablecontent/FloatingBarContainer.h"
#include "support/ShellTestFixture.h"
#include "support/Failure.h"
#include "ui/tablecontent/TableContentViewController.h"
#include "model/DatabaseTab.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "support/TestServers.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/QueryResultTableModel.h"
#include "ui/tableactions/FloatingActionBar.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <QTableView>

#include <qcoro/qcorotask.h>

namespace {

QCoro::Task<void> runStatement(DatabaseService *service, QString statement)
{
    auto awaited = service->executeRawQuery(statement);
    co_await std::move(awaited);
}

class TableDataEndToEnd : public ShellTest { };

// A real table tab: ConnectionService -> ConnectionInstance -> document area -> grid, against
// the test PostgreSQL server.
TEST_F(TableDataEndToEnd, TableTabShowsTheRowsOfARealTable)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    auto connection = saveServerConnection(QStringLiteral("Real"), DatabaseType::postgres, pg);
    WindowController::showOrOpenHomeWindow(environment, interface);
    ConnectionInstance *instance = createInstance(connection);
    ASSERT_NE(instance, nullptr);
    WindowController *window = WindowController::openWindowTab(environment, interface,
                                                               TabType::connection(instance->id()), instance);
    window->existingWindow()->tabGroup()->resize(1200, 800);
    auto *document = window->existingWindow()->findChild<DocumentViewController *>();
    ASSERT_NE(document, nullptr);

    ASSERT_EQ(failureOf(instance->connect()), QString());
    const QString table = QStringLiteral("shell_rows_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    ASSERT_EQ(failureOf(runStatement(instance->databaseService(),
                                  QStringLiteral("CREATE TABLE public.%1 (id serial primary key, name text);"
                                                 "INSERT INTO public.%1 (name) VALUES ('ada'), ('bob'), ('cy')").arg(table))),
              QString());

    instance->openTableTab(table, std::nullopt, std::nullopt, QStringLiteral("public"));
    DatabaseTab *tab = instance->selectedTab();
    ASSERT_NE(tab, nullptr);
    auto *data = qobject_cast<TableDataController *>(instance->tableDataController(tab->id()));
    ASSERT_NE(data, nullptr) << "the instance gives a new PostgreSQL table tab its controller";

    TableContentViewController *content = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            content = document->tabContentControllers().value(tab->id().toString(QUuid::WithoutBraces).toUpper());
            return content && content->coordinator() && content->coordinator()->totalCount() == 3;
        },
        20000))
        << (data->viewState().kind == TableListViewState::Kind::error ? data->viewState().message.toStdString()
                                                                              : std::string("no rows shown"));
    EXPECT_EQ(instance->tableDataController(tab->id()), data) << "the document area used the instance's controller";
    QAbstractItemModel *model = content->coordinator()->model();
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            shown.append(model->index(row, column).data().toString());
    EXPECT_TRUE(shown.contains("ada") && shown.contains("bob") && shown.contains("cy")) << shown.join(",").toStdString();

    // Closing the tab releases its controller.
    instance->closeTab(tab);
    EXPECT_EQ(instance->tableDataController(tab->id()), nullptr);

    EXPECT_EQ(failureOf(runStatement(instance->databaseService(), QStringLiteral("DROP TABLE public.%1").arg(table))), QString());
}

// The page bar counts every row of the table, so paging reaches the last row; with a filter on,
// it counts and pages the matching rows.
TEST_F(TableDataEndToEnd, ThePageBarReachesEveryPageOfALargeTable)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    auto connection = saveServerConnection(QStringLiteral("Paged"), DatabaseType::postgres, pg);
    WindowController::showOrOpenHomeWindow(environment, interface);
    ConnectionInstance *instance = createInstance(connection);
    ASSERT_NE(instance, nullptr);
    WindowController *window = WindowController::openWindowTab(environment, interface,
                                                               TabType::connection(instance->id()), instance);
    window->existingWindow()->tabGroup()->resize(1200, 800);
    auto *document = window->existingWindow()->findChild<DocumentViewController *>();
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(failureOf(instance->connect()), QString());
    const QString table = QStringLiteral("paged_rows_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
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
    ASSERT_TRUE(waitUntil(
        [&] {
            content = document->tabContentControllers().value(tab->id().toString(QUuid::WithoutBraces).toUpper());
            return content && content->coordinator() && content->floatingBarHostingView() && !data->isLoading();
        },
        20000));
    FloatingActionBar *bar = content->floatingBarHostingView()->findChild<FloatingActionBar *>();
    ASSERT_NE(bar, nullptr);
    const auto shownIds = [&] {
        QSet<qint64> ids;
        const std::optional<QueryResult> &page = data->viewState().result;
        for (qsizetype row = 0; page && row < page->rowCount(); ++row)
            ids.insert(page->cell(row, "id")->value()->description().toLongLong());
        return ids;
    };
    const auto settled = [&](const QString &label) {
        return waitUntil([&] { return !data->isLoading() && bar->pageLabel()->text() == label; }, 20000);
    };

    ASSERT_TRUE(settled("Page 1 of 12")) << bar->pageLabel()->text().toStdString();
    // The grid takes the page on its own pass after the bar.
    EXPECT_TRUE(waitUntil([&] { return content->coordinator()->totalCount() == 300; }))
        << content->coordinator()->totalCount();
    EXPECT_FALSE(bar->previousPageButton()->isEnabled());
    for (int page = 2; page <= 12; ++page) {
        ASSERT_TRUE(bar->nextPageButton()->isEnabled()) << page;
        bar->nextPageButton()->click();
        ASSERT_TRUE(settled(QStringLiteral("Page %1 of 12").arg(page))) << bar->pageLabel()->text().toStdString();
    }
    const QSet<qint64> last = shownIds();
    EXPECT_EQ(last.size(), 203);
    EXPECT_TRUE(last.contains(3301) && last.contains(3503));
    EXPECT_FALSE(bar->nextPageButton()->isEnabled()) << "no page after the last";

    // A filter counts and pages the rows it matches.
    data->setCurrentActiveFilter(QStringLiteral("SELECT * FROM public.%1 WHERE id > 3200").arg(table));
    data->reload(TableDataSource::PageReload{});
    ASSERT_TRUE(settled("Page 1 of 2")) << bar->pageLabel()->text().toStdString();
    QSet<qint64> matched = shownIds();
    EXPECT_EQ(matched.size(), 300);
    bar->nextPageButton()->click();
    ASSERT_TRUE(settled("Page 2 of 2")) << bar->pageLabel()->text().toStdString();
    EXPECT_EQ(shownIds().size(), 3);
    matched.unite(shownIds());
    EXPECT_EQ(matched.size(), 303);
    EXPECT_TRUE(std::all_of(matched.cbegin(), matched.cend(), [](qint64 id) { return id > 3200; }));

    instance->closeTab(tab);
    EXPECT_EQ(failureOf(runStatement(instance->databaseService(), QStringLiteral("DROP TABLE public.%1").arg(table))), QString());
}

} // namespace
