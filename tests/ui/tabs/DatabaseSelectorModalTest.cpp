/*
 * Drives the database picker sheet through overlapping, failing and empty loads, then through
 * search, clicks, cancelling and rendering. Most tests build a FakeSheet, whose fetch callback
 * leaves each load open until the test ends it by its call index. The sheet's callbacks record
 * selections and cancels in the same object, so a test acts on the widgets, lets the event loop
 * settle and compares state, rows and records. The last test drops the fake and lists the
 * databases of a real PostgreSQL server, before and after disconnecting.
 */
#include "ui/tabs/TabStripTestSupport.h"
#include "platform/NotificationCenter.h"

#include "support/RenderFolder.h"
#include "support/ServerInstance.h"
#include "support/TestServers.h"

#include "model/DatabaseError.h"
#include "services/DatabaseService.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/tabs/DatabaseSelectorModal.h"
#include "model/Connection.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace {

// One load of the fake service; the test decides when and how it ends.
struct PendingLoad {
    // Set last by succeed() and fail(), because waitFor() reads the outcome as soon as it sees
    // this flag.
    bool done = false;
    bool taken = false; // the sheet's call has its outcome
    QList<DatabaseWrapper> result;
    // Takes precedence over result: waitFor() throws when this is set and returns the list
    // otherwise.
    std::optional<QString> error;

    void succeed(QList<DatabaseWrapper> databases)
    {
        result = std::move(databases);
        done = true;
    }
    void fail(const QString &message)
    {
        error = message;
        done = true;
    }
};

// Polls the flag every 2 ms without blocking the event loop, so the test and the sheet go on
// running while a load is open. The shared pointer is taken by value: the coroutine's frame then
// owns a share and the load outlives every suspension.
QCoro::Task<QList<DatabaseWrapper>> waitFor(std::shared_ptr<PendingLoad> load)
{
    while (!load->done) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(2);
        co_await timer;
    }
    // Marked before the throw or the return, so failed and successful loads both release the wait
    // in FakeSheet::end(). The caller resumes only after this, which is why end() settles once
    // more afterwards.
    load->taken = true;
    if (load->error)
        throw DatabaseError(DatabaseError::Code::operationFailed, *load->error);
    co_return load->result;
}

QList<DatabaseWrapper> named(const QStringList &names)
{
    QList<DatabaseWrapper> databases;
    for (const QString &name : names)
        databases.append(DatabaseWrapper{name});
    return databases;
}

// The sheet over a fake service whose loads end when the test says.
struct FakeSheet {
    explicit FakeSheet(DatabaseType type = DatabaseType::postgres, ConnectionInstance *instance = nullptr)
        : sheet(nullptr, type, instance, notifications)
    {
        // Appends one entry per call, so an index into loads is the order in which the sheet
        // asked. This must be in place before show(), which starts the first load; the service
        // pointer passed to the sheet is null.
        sheet.fetchDatabases = [this] {
            loads.append(std::make_shared<PendingLoad>());
            return waitFor(loads.last());
        };
        sheet.onSelection = [this](const DatabaseWrapper &database) { selections.append(database.name); };
        sheet.onCancel = [this] { ++cancels; };
        sheet.show();
        settle();
    }
    // Ends a load and lets the sheet take the result.
    void end(int index, const std::function<void(PendingLoad &)> &how)
    {
        // Calling how only decides the outcome. The sheet gets it when the polling coroutine next
        // wakes, so the method waits for taken and then settles; checks made right after end() see
        // the finished state.
        how(*loads.at(index));
        const std::shared_ptr<PendingLoad> load = loads.at(index);
        EXPECT_TRUE(waitUntil([&load] { return load->taken; })) << "load " << index;
        settle();
    }
    QStringList rows() const
    {
        // Reads the view's model rather than the sheet's database list, so the names are those
        // left after filtering, in the order displayed.
        QStringList names;
        for (int i = 0; i < sheet.list()->model()->rowCount(); ++i)
            names.append(sheet.list()->model()->index(i, 0).data().toString());
        return names;
    }

    QList<std::shared_ptr<PendingLoad>> loads;
    QStringList selections;
    int cancels = 0;
    // Declared before sheet because the sheet's constructor takes it; members are built in
    // declaration order and destroyed in reverse, so it also outlives the sheet.
    NotificationCenter notifications;
    DatabaseSelectorModal sheet;
};

TEST(DatabaseSelectorModal, StatesFollowTheLoadsAndAnOlderResultIsDropped)
{
    FakeSheet fake;
    ASSERT_EQ(fake.loads.size(), 1) << "the sheet loads when shown";
    EXPECT_EQ(fake.sheet.state(), DatabaseSelectorModal::State::loading);

    // A second load overtakes the first: the first one's later result is dropped.
    fake.sheet.loadDatabases();
    ASSERT_EQ(fake.loads.size(), 2);
    // Load 1 ends while load 0 is still open, so results arrive in the opposite order to the
    // requests.
    fake.end(1, [](PendingLoad &load) { load.succeed(named({"newer"})); });
    EXPECT_EQ(fake.sheet.state(), DatabaseSelectorModal::State::list);
    EXPECT_EQ(fake.rows(), QStringList{"newer"});
    // end() returns only once load 0's result has been handed over, so the unchanged rows show
    // that it was discarded and not merely still on its way.
    fake.end(0, [](PendingLoad &load) { load.succeed(named({"older", "stale"})); });
    EXPECT_EQ(fake.rows(), QStringList{"newer"});

    // A failed reload keeps the list and names the error above it.
    fake.sheet.loadDatabases();
    EXPECT_EQ(fake.rows(), QStringList{"newer"}) << "the list stays while reloading";
    fake.end(2, [](PendingLoad &load) { load.fail(QStringLiteral("connection reset")); });
    EXPECT_EQ(fake.rows(), QStringList{"newer"});
    EXPECT_FALSE(fake.sheet.errorLabel()->isHidden());
    EXPECT_TRUE(fake.sheet.errorLabel()->text().contains(QStringLiteral("connection reset"))) << fake.sheet.errorLabel()->text();
    fake.sheet.loadDatabases();
    fake.end(3, [](PendingLoad &load) { load.succeed(named({"newer", "created"})); });
    EXPECT_TRUE(fake.sheet.errorLabel()->isHidden());
    EXPECT_EQ(fake.rows(), (QStringList{"newer", "created"}));
}

TEST(DatabaseSelectorModal, AFailedFirstLoadSaysWhyAndLoadsAgain)
{
    FakeSheet fake;
    // There is no earlier list to keep here, so the failure becomes the sheet's state instead of a
    // label above the rows.
    fake.end(0, [](PendingLoad &load) { load.fail(QStringLiteral("permission denied")); });
    EXPECT_EQ(fake.sheet.state(), DatabaseSelectorModal::State::failed);
    EXPECT_TRUE(fake.sheet.loadError().contains(QStringLiteral("permission denied"))) << fake.sheet.loadError();
    EXPECT_FALSE(fake.sheet.retryButton()->isHidden());
    fake.sheet.retryButton()->click();
    ASSERT_EQ(fake.loads.size(), 2);
    EXPECT_EQ(fake.sheet.state(), DatabaseSelectorModal::State::loading);
    fake.end(1, [](PendingLoad &load) { load.succeed({}); });
    EXPECT_EQ(fake.sheet.state(), DatabaseSelectorModal::State::empty) << "no databases: the empty state";
}

TEST(DatabaseSelectorModal, SearchFiltersInServerOrder)
{
    struct Case {
        const char *query;
        QStringList shown;
    };
    // The five names keep one order throughout. "PG" finds both "pgbench" and "PgAdmin", so case
    // is ignored; "cafe" finds "café", so accents are too. A single space is a real query and not
    // trimmed away: it finds only "my data".
    const Case cases[] = {
        {"", {"pgbench", "café", "PgAdmin", "my data", "shop"}},
        {"PG", {"pgbench", "PgAdmin"}},
        {"cafe", {"café"}},
        {" ", {"my data"}},
        {"zzz", {}},
    };
    FakeSheet fake;
    fake.end(0, [](PendingLoad &load) { load.succeed(named({"pgbench", "café", "PgAdmin", "my data", "shop"})); });
    for (const Case &c : cases) {
        fake.sheet.searchField()->setText(QString::fromUtf8(c.query));
        settle();
        EXPECT_EQ(fake.rows(), c.shown) << c.query;
        // The label shows only for a non-empty query without matches. For "zzz" both halves are
        // false, so it must be visible; for "" the second half is true, because the first
        // character is the terminator, so it must be hidden.
        EXPECT_EQ(fake.sheet.noResultsLabel()->isHidden(), !c.shown.isEmpty() || !*c.query) << c.query;
        EXPECT_EQ(fake.sheet.clearButton()->isHidden(), !*c.query) << c.query;
    }
    // The loop ends on "zzz", so the sheet is still showing no results when the button is looked
    // for.
    EXPECT_FALSE(fake.sheet.addDatabaseButton()->isVisible()) << "no instance to create in";
    fake.sheet.clearButton()->click();
    EXPECT_TRUE(fake.sheet.searchField()->text().isEmpty());
    // Return in the field picks nothing.
    keyClick(fake.sheet.searchField(), Qt::Key_Return);
    EXPECT_TRUE(fake.selections.isEmpty());
}

TEST(DatabaseSelectorModal, ClicksReportRowsAndEscapeCancels)
{
    FakeSheet fake;
    fake.end(0, [](PendingLoad &load) {
        load.succeed({DatabaseWrapper{QStringLiteral("main"), QStringLiteral("8 MB"), 12}, DatabaseWrapper{QStringLiteral("bare")}});
    });
    QListView *list = fake.sheet.list();
    // visualRect() answers in viewport coordinates, so the clicks go to the viewport and not to
    // the list itself. Row 1 is "bare".
    const QRect second = list->visualRect(list->model()->index(1, 0));
    mouseClick(list->viewport(), second.center());
    // The same row again: if reports hung on a change of the current row, this click would add
    // nothing.
    mouseClick(list->viewport(), second.center());
    EXPECT_EQ(fake.selections, (QStringList{"bare", "bare"})) << "each click reports";
    keyClick(fake.sheet.searchField(), Qt::Key_Escape);
    EXPECT_EQ(fake.cancels, 1);
    fake.sheet.cancelButton()->click();
    EXPECT_EQ(fake.cancels, 2);
}

TEST(DatabaseSelectorModal, IconColoursComeFromTheTenColourPalette)
{
    // The empty and the non-ASCII name must also give an index from 0 to 9, and asking twice must
    // give the same one.
    for (const QString &name : {QStringLiteral("main"), QStringLiteral("postgres"), QString(), QStringLiteral("日本")}) {
        const int index = DatabaseSelectorModal::iconPaletteIndex(name);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 10);
        EXPECT_EQ(DatabaseSelectorModal::iconPaletteIndex(name), index);
        const auto gradient = DatabaseSelectorModal::iconGradient(name, false);
        EXPECT_NEAR(gradient[0].alphaF(), 0.85, 0.01);
        EXPECT_EQ(gradient[1].alpha(), 255);
    }
}

TEST(DatabaseSelectorModal, OnlyServerEnginesOfferANewDatabase)
{
    TabsInstance postgres(DatabaseType::postgres);
    TabsInstance sqlite(DatabaseType::sqlite);
    // Both sheets get a real instance, so whether the button is offered depends on the engine and
    // not on a missing instance.
    for (auto [instance, offers] : {std::pair{postgres.instance, true}, std::pair{sqlite.instance, false}}) {
        FakeSheet fake(instance->connection()->databaseType(), instance);
        fake.end(0, [](PendingLoad &load) { load.succeed(named({"main"})); });
        // Matches nothing, which brings up the no-results state in which the button is checked.
        fake.sheet.searchField()->setText(QStringLiteral("nothing like it"));
        settle();
        EXPECT_EQ(fake.sheet.addDatabaseButton()->isVisible(), offers);
        if (offers) {
            fake.sheet.addDatabaseButton()->click();
            settle();
            ASSERT_NE(fake.sheet.createDatabasePopover(), nullptr);
            EXPECT_NE(fake.sheet.createDatabasePopover()->findChild<QWidget *>(QStringLiteral("CreateDatabaseForm")), nullptr);
            // Closed while the sheet still exists; fake is destroyed at the end of this pass.
            fake.sheet.createDatabasePopover()->close();
        }
    }
}

TEST(DatabaseSelectorModal, RendersInLightAndDark)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    const QString folder = renderFolder();
    FakeSheet fake;
    // Has the sheet paint its palette's background, which the corner pixel below is read from.
    fake.sheet.setAutoFillBackground(true);
    fake.end(0, [](PendingLoad &load) {
        // The rows mix size with count, neither, and a count without a size, so the pictures cover
        // these metadata layouts.
        load.succeed({DatabaseWrapper{QStringLiteral("main"), QStringLiteral("8 MB"), 12},
                      DatabaseWrapper{QStringLiteral("analytics"), QStringLiteral("1.2 GB"), 340},
                      DatabaseWrapper{QStringLiteral("bare")}, DatabaseWrapper{QStringLiteral("counts_only"), std::nullopt, 1}});
    });
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        settle(10);
        const QImage image = fake.sheet.grab().toImage();
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/dbselector-dark.png") : QStringLiteral("/dbselector-light.png"))));
        // The grey value near the corner must be under 110 exactly when the mode is dark, so a
        // palette that fails to change breaks one of the two passes.
        EXPECT_EQ(qGray(image.pixel(5, 5)) < 110, dark);
    }
}

// The real server's list, and the empty state once no driver is active.
TEST(DatabaseSelectorModalOnServer, ListsTheServersDatabasesWithMetadata)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_PG");
    TestApplicationEnvironment app;
    auto record = serverConnection(app.keychain, DatabaseType::postgres, server);
    ConnectionInstance *instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
    awaitTask(instance->connect());
    {
        // The inner scope destroys this sheet before the service is disconnected below.
        DatabaseSelectorModal sheet(instance->databaseService(), DatabaseType::postgres, instance, app.notifications);
        sheet.show();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isLoading(); }, 10000));
        ASSERT_EQ(sheet.state(), DatabaseSelectorModal::State::list) << sheet.loadError();
        bool found = false;
        for (const DatabaseWrapper &database : sheet.databases())
            if (database.name == server.database) {
                found = true;
                EXPECT_TRUE(database.size.has_value());
            }
        EXPECT_TRUE(found) << "the connected database is listed";
    }
    awaitTask(instance->databaseService()->disconnect());
    {
        // A new sheet over the same instance starts without rows, so the empty state can't be
        // hidden by a list kept from the earlier load.
        DatabaseSelectorModal sheet(instance->databaseService(), DatabaseType::postgres, instance, app.notifications);
        sheet.show();
        ASSERT_TRUE(waitUntil([&] { return !sheet.isLoading(); }, 10000));
        // Without an active driver the service answers an empty list.
        EXPECT_EQ(sheet.state(), DatabaseSelectorModal::State::empty);
    }
    awaitTask(app.connectionService.closeInstance(instance->id(), false));
}

} // namespace
