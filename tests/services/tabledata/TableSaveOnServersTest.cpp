/*
 * Runs saves of pending edits end to end on a real server, most test bodies once for PostgreSQL
 * and once for MariaDB. The fixture connects an instance, picks a fresh table name and drops the
 * created tables at the end. A test opens a table, puts edits into the tracker by row index,
 * saves, and then reads the table back with SQL of its own, so the checks rest on what the server
 * holds and not on the controller's page. The warning tests also set the sql_mode of the session,
 * and so depend on the raw statements and the saves running in that same session.
 */
#include "support/QStringPrinting.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/ServerInstance.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/ConnectionService.h"
#include "services/tabledata/TableDataController.h"

#include <QUuid>

#include <gtest/gtest.h>

// Saves of pending row edits against real PostgreSQL and MariaDB: each written row is written
// once, rows are found by the identity taken at edit time, and nothing is dropped or reported
// saved that was not.

namespace {

// The mariadb value connects through DatabaseType::mysql.
enum class Server { postgres, mariadb };

class TableSaveOnServers : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        const bool postgres = GetParam() == Server::postgres;
        const auto server = TestServers::find(postgres ? "TAVO_TEST_PG" : "TAVO_TEST_MYSQL");
        if (!server) {
            // A missing server skips the test on a developer's machine but fails it under CI,
            // where a skip would go unnoticed. Both macros return from SetUp, leaving instance
            // null.
            if (TestServers::runningUnderCI())
                FAIL() << "the test server did not start";
            GTEST_SKIP() << "run scripts/test-servers start";
        }
        auto record = serverConnection(app.keychain, postgres ? DatabaseType::postgres : DatabaseType::mysql, *server);
        instance = app.connectionService.findInstanceById(app.connectionService.createInstance(record));
        awaitTask(instance->connect());
        // Eight hex digits of a new UUID, as in saves_1f3a9c02, keep runs on the same server from
        // meeting each other's tables.
        table = QStringLiteral("saves_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        schema = postgres ? std::optional<QString>(QStringLiteral("public")) : std::nullopt;
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped or failed, and then there is no connection to
        // clean up with.
        if (!instance)
            return;
        // The tables go before the instance is closed, since dropping them needs its connection.
        for (const QString &name : created)
            awaitTask(database()->executeRawQuery(QStringLiteral("DROP TABLE IF EXISTS ") + qualified(name)));
        awaitTask(app.connectionService.closeInstance(instance->id(), false));
    }

    DatabaseService *database() { return instance->databaseService(); }
    // The quoting follows the server: public."t" on PostgreSQL, `t` on MariaDB. Backticks quote a
    // name there whether or not ANSI_QUOTES is set.
    QString qualified(const QString &name) const
    {
        return GetParam() == Server::postgres ? QStringLiteral("public.\"%1\"").arg(name) : QStringLiteral("`%1`").arg(name);
    }
    void run(const QString &statement) { awaitTask(database()->executeRawQuery(statement)); }
    // Creates the table and a controller over it, loaded with the rows sorted by sortColumn.
    std::unique_ptr<TableDataController> open(const QString &name, const QString &columns, const QString &rows,
                                              const std::optional<QString> &sortColumn)
    {
        // Noted before the table is created, so a failure further on still leaves it to be
        // dropped; IF EXISTS in TearDown covers the case where it was never made.
        created.append(name);
        // Both values go into one arg call, which replaces them in a single pass, so a percent
        // sign in the column text is not taken for a placeholder.
        run(QStringLiteral("CREATE TABLE %1 (%2)").arg(qualified(name), columns));
        if (!rows.isEmpty())
            run(QStringLiteral("INSERT INTO %1 VALUES %2").arg(qualified(name), rows));
        instance->openTableTab(name, std::nullopt, std::nullopt, schema);
        // A controller of the test's own over the tab just opened, which has to be the selected
        // one at this point.
        auto controller = std::make_unique<TableDataController>(instance, instance->selectedTab());
        // The sort is set before the load because tests address rows by index: sorted by id, row 0
        // is id 1.
        controller->setSortColumn(sortColumn);
        reload(*controller);
        return controller;
    }
    void reload(TableDataController &controller)
    {
        controller.reload(TableDataSource::PageReload{});
        // Waits for the schema as well as the rows, so no test edits or saves before the columns
        // are known.
        EXPECT_TRUE(waitUntil([&] { return !controller.isLoading() && controller.cachedSchema(); }, 20000));
        EXPECT_EQ(controller.viewState().kind, TableListViewState::Kind::loaded) << controller.viewState().message.toStdString();
    }
    void save(TableDataController &controller)
    {
        // Lowers the alert left by an earlier save, so that a raised one afterwards belongs to
        // this save.
        controller.setShowingErrorAlert(false);
        awaitTask(controller.saveModifications());
        // A save can be followed by a load of the page; row indexes are looked at once that has
        // ended.
        EXPECT_TRUE(waitUntil([&] { return !controller.isLoading(); }, 20000));
    }
    // "id=value" per row, by id; NULL shown as <null>.
    QStringList values(const QString &name, const QString &column)
    {
        // The column goes into the statement unquoted, and the table needs an id column;
        // RowsWithoutAUniqueIdentityStayPendingAndAreCounted has none and reads its rows itself.
        const QList<QueryResult> results = awaitTask(database()->executeRawQuery(
            QStringLiteral("SELECT id, %2 AS v FROM %1 ORDER BY id").arg(qualified(name), column)));
        QStringList out;
        const QueryResult &result = results.first();
        for (qint64 row = 0; row < result.rowCount(); ++row) {
            const QString value = cellText(result, row, QStringLiteral("v"));
            out.append(cellText(result, row, QStringLiteral("id")) + QLatin1Char('=')
                       + (value == QLatin1String("<none>") ? QStringLiteral("<null>") : value));
        }
        return out;
    }
    // Turns an id into its current row index, or -1 if the page lacks it. The page must be loaded,
    // since the result is dereferenced unchecked.
    int rowOf(const TableDataController &controller, qint64 id) const
    {
        const QueryResult page = *controller.viewState().result;
        for (qint64 row = 0; row < page.rowCount(); ++row)
            if (cellText(page, row, QStringLiteral("id")) == QString::number(id))
                return int(row);
        return -1;
    }

    TestApplicationEnvironment app;
    // Found through the connection service by id and closed through it; the fixture does not
    // delete it.
    ConnectionInstance *instance = nullptr;
    QString table;
    std::optional<QString> schema;
    QStringList created;
};

TEST_P(TableSaveOnServers, AFailedWriteStopsTheSaveAndTheNextSaveWritesOnlyWhatIsLeft)
{
    auto controller = open(table, "id INT PRIMARY KEY, name VARCHAR(20), qty INT",
                           "(1, 'a', 1), (2, 'b', 2), (3, 'c', 3)", QString("id"));
    TableModificationTracker *tracker = controller->modificationTracker();
    // The value the server refuses sits between two good ones: id 1 is written, id 2 fails and id
    // 3 is not reached. That makes one row saved and two changes pending.
    tracker->trackCellModification(0, "name", QString("a2"), QString("a"), "text");
    tracker->trackCellModification(1, "qty", QString("not a number"), QString("2"), "int");
    tracker->trackCellModification(2, "name", QString("c2"), QString("c"), "text");
    save(*controller);
    ASSERT_TRUE(controller->currentError());
    EXPECT_TRUE(controller->currentError()->contains("1 row(s) were saved before this failure")) << controller->currentError()->toStdString();
    EXPECT_EQ(values(table, "name"), (QStringList{"1=a2", "2=b", "3=c"})) << "the save stopped at the failing row";
    EXPECT_EQ(controller->pendingChangeCount(), 2);

    // Another client changes the saved row; the second save must not write it again.
    run(QStringLiteral("UPDATE %1 SET name = 'theirs' WHERE id = 1").arg(qualified(table)));
    // Replaces the refused value on the same cell, so two changes are still pending. The index is
    // looked up again because the rows may have been loaded anew since the first save.
    tracker->trackCellModification(rowOf(*controller, 2), "qty", QString("5"), QString("2"), "int");
    save(*controller);
    EXPECT_FALSE(controller->showingErrorAlert()) << controller->currentError().value_or(QString()).toStdString();
    // Had the edit of id 1 been sent a second time, its name would be a2 again instead of theirs.
    EXPECT_EQ(values(table, "name"), (QStringList{"1=theirs", "2=b", "3=c2"}));
    EXPECT_EQ(values(table, "qty"), (QStringList{"1=1", "2=5", "3=3"}));
    EXPECT_EQ(controller->pendingChangeCount(), 0);
}

TEST_P(TableSaveOnServers, EditsFollowTheirRowsThroughAReSortAndKeepNullApartFromText)
{
    auto controller = open(table, "id INT PRIMARY KEY, name VARCHAR(20)", "(1, 'a'), (2, 'b'), (3, 'c')", QString("id"));
    TableModificationTracker *tracker = controller->modificationTracker();
    // A missing value stands for SQL NULL, while the next edit is the four-letter text NULL; the
    // two must reach the server as different things.
    tracker->trackCellModification(0, "name", std::nullopt, QString("a"), "text");
    tracker->trackCellModification(1, "name", QString("NULL"), QString("b"), "text");
    tracker->trackCellModification(2, "name", QString(""), QString("c"), "text");
    // Sorted the other way, the rows change places; their edits go with them.
    controller->setSortAscending(false);
    reload(*controller);
    // In descending order the ids are 3, 2, 1, so id 1 moves from row 0 to row 2.
    EXPECT_EQ(rowOf(*controller, 1), 2);
    ASSERT_NE(tracker->cellModification(2, "name"), nullptr);
    // The pointer shows that an edit exists and the missing newValue that it sets NULL; a null
    // pointer would mean no edit at all.
    EXPECT_EQ(tracker->cellModification(2, "name")->newValue, std::nullopt);
    save(*controller);
    EXPECT_FALSE(controller->showingErrorAlert()) << controller->currentError().value_or(QString()).toStdString();
    EXPECT_EQ(values(table, "name"), (QStringList{"1=<null>", "2=NULL", "3="}));
}

TEST_P(TableSaveOnServers, RowsWithoutAUniqueIdentityStayPendingAndAreCounted)
{
    // This table has no key. The row ('a', 'x') is unique over both columns, yet its edit is
    // expected to stay pending because grp 'a' fits two rows.
    const QString loose = table + "_loose";
    auto controller = open(loose, "grp VARCHAR(10), name VARCHAR(20)", "('a', 'x'), ('a', 'y'), ('b', 'z')", QString("name"));
    TableModificationTracker *tracker = controller->modificationTracker();
    tracker->trackCellModification(0, "name", QString("changed"), QString("x"), "text"); // grp 'a' twice
    tracker->trackCellModification(2, "name", QString("z2"), QString("z"), "text");      // grp 'b' once
    save(*controller);
    ASSERT_TRUE(controller->currentError());
    // Unlike a write the server refuses, a row that cannot be told apart does not end the save:
    // the later edit of the 'b' row is still written, leaving one change counted and pending.
    EXPECT_TRUE(controller->currentError()->contains("1 change(s) were not saved")) << controller->currentError()->toStdString();
    const QList<QueryResult> names = awaitTask(database()->executeRawQuery(
        QStringLiteral("SELECT name FROM %1 ORDER BY name").arg(qualified(loose))));
    QStringList written;
    for (qint64 row = 0; row < names.first().rowCount(); ++row)
        written.append(names.first().cell(row, QStringLiteral("name"))->value()->description());
    EXPECT_EQ(written, (QStringList{"x", "y", "z2"})) << "neither of the two 'a' rows was touched";
    EXPECT_EQ(controller->pendingChangeCount(), 1);
}

TEST_P(TableSaveOnServers, RemovingAMiddleNewRowKeepsTheOthersAndTheirEdits)
{
    auto controller = open(table, "id INT PRIMARY KEY, name VARCHAR(20)", "(1, 'a')", QString("id"));
    // Tabs part the cells and line ends part the rows. The new rows come after the stored one, so
    // ids 10, 11 and 12 are rows 1, 2 and 3.
    controller->insertRows(QString("10\tten\n11\televen\n12\ttwelve\n"));
    ASSERT_EQ(controller->viewState().result->rowCount(), 4);
    // Row 2 is id 11. Once it is gone, id 12 moves from row 3 to row 2, which is the index the
    // edit below uses.
    controller->deleteNewRecord(2);
    TableModificationTracker *tracker = controller->modificationTracker();
    ASSERT_EQ(tracker->newRows().size(), 2);
    // An edit of a row not yet inserted: it must end up in the inserted values, giving twelve!
    // under id 12 and leaving ten as it was.
    tracker->trackCellModification(2, "name", QString("twelve!"), QString("twelve"), "text");
    save(*controller);
    EXPECT_FALSE(controller->showingErrorAlert()) << controller->currentError().value_or(QString()).toStdString();
    EXPECT_EQ(values(table, "name"), (QStringList{"1=a", "10=ten", "12=twelve!"}));
    EXPECT_TRUE(tracker->newRows().isEmpty());
}

// MariaDB outside strict mode stores text a latin1 column cannot hold with a '?' for each character
// it lacks, and says so only in its warnings: the save and the insert tell them, the rows leave the
// pending edits, and the editor shows them under its UPDATE. In strict mode the write is refused.
class MariaDBSaveWarnings : public TableSaveOnServers {};

TEST_P(MariaDBSaveWarnings, TextAColumnCannotHoldIsToldWithTheSave)
{
    const QString typed = QStringLiteral("naïve 日本");
    // latin1 has the ï, so that stays; it lacks the two Japanese characters, and each becomes one
    // question mark.
    const QString stored = QStringLiteral("naïve ??");
    // ANSI_QUOTES and NO_BACKSLASH_ESCAPES change how the server reads quoted text without making
    // it strict, so the typed text must come through the save the same way under them.
    for (const char *mode : {"", "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES"}) {
        SCOPED_TRACE(mode);
        const QString name = table + QStringLiteral("_%1").arg(QString::fromLatin1(mode).toLower());
        auto controller = open(name, "id INT PRIMARY KEY, name VARCHAR(40) CHARACTER SET latin1", "(1, 'a')", QString("id"));
        // Setting sql_mode replaces the whole list of modes, so a round does not keep the mode of
        // the one before.
        run(QStringLiteral("SET SESSION sql_mode = '%1'").arg(QString::fromLatin1(mode)));
        TableModificationTracker *tracker = controller->modificationTracker();
        tracker->trackCellModification(0, "name", typed, QString("a"), "varchar");
        // With the edit above this makes two written rows, one by update and one by insert, and
        // therefore two warnings in the message.
        controller->insertRows(QStringLiteral("2\t") + typed + QLatin1Char('\n'));
        save(*controller);
        ASSERT_TRUE(controller->showingErrorAlert());
        const QString told = controller->currentError().value_or(QString());
        // Tells a save that went through with warnings from one that failed: here the alert is up
        // although nothing is left pending.
        EXPECT_TRUE(controller->currentErrorOnlyWarns()) << told.toStdString();
        EXPECT_TRUE(told.contains("2 row(s) were written with the server's warnings")) << told.toStdString();
        EXPECT_EQ(told.count("Warning 1366: Incorrect string value"), 2) << told.toStdString();
        EXPECT_EQ(controller->pendingChangeCount(), 0);
        EXPECT_TRUE(tracker->newRows().isEmpty());
        EXPECT_EQ(values(name, "name"), (QStringList{"1=" + stored, "2=" + stored}));

        // Puts the name back to a, so that the question marks checked at the end come from the
        // next UPDATE and not from the save.
        run(QStringLiteral("UPDATE %1 SET name = 'a' WHERE id = 1").arg(qualified(name)));
        const QList<QueryResult> update = awaitTask(
            database()->executeRawQuery(QStringLiteral("UPDATE %1 SET name = '%2' WHERE id = 1").arg(qualified(name), typed)));
        ASSERT_EQ(update.size(), 1);
        // One row was updated, so the statement carries one notice.
        ASSERT_EQ(update.first().notices.size(), 1);
        EXPECT_TRUE(update.first().notices.first().startsWith("Warning 1366: Incorrect string value")) << update.first().notices.first().toStdString();
        EXPECT_EQ(values(name, "name"), (QStringList{"1=" + stored, "2=" + stored}));
    }

    // Strict mode refuses the value: the edit stays pending and nothing is written.
    run(QStringLiteral("SET SESSION sql_mode = 'STRICT_TRANS_TABLES'"));
    const QString strict = table + QStringLiteral("_strict");
    auto controller = open(strict, "id INT PRIMARY KEY, name VARCHAR(40) CHARACTER SET latin1", "(1, 'a')", QString("id"));
    controller->modificationTracker()->trackCellModification(0, "name", typed, QString("a"), "varchar");
    save(*controller);
    ASSERT_TRUE(controller->showingErrorAlert());
    EXPECT_FALSE(controller->currentErrorOnlyWarns());
    EXPECT_TRUE(controller->currentError().value_or(QString()).contains("Incorrect string value"))
        << controller->currentError().value_or(QString()).toStdString();
    EXPECT_EQ(controller->pendingChangeCount(), 1);
    // Drops the refused edit, so the next save has just the new row to write and its failure comes
    // from the insert.
    controller->discardChanges();
    controller->insertRows(QStringLiteral("2\t") + typed + QLatin1Char('\n'));
    save(*controller);
    EXPECT_FALSE(controller->currentErrorOnlyWarns());
    EXPECT_TRUE(controller->currentError().value_or(QString()).contains("Incorrect string value"))
        << controller->currentError().value_or(QString()).toStdString();
    // A refused insert keeps its row among the new ones, so the typed values are not lost.
    EXPECT_EQ(controller->modificationTracker()->newRows().size(), 1);
    EXPECT_EQ(values(strict, "name"), QStringList{"1=a"});
    // The same value is refused as a plain statement too, which shows that the session really is
    // strict.
    EXPECT_NE(failureOf([&] { run(QStringLiteral("UPDATE %1 SET name = '%2' WHERE id = 1").arg(qualified(strict), typed)); }),
              QString());
}

// A derived fixture is a suite of its own and needs its own instantiation. It runs just the test
// defined for it; those of TableSaveOnServers are not repeated.
INSTANTIATE_TEST_SUITE_P(MariaDB, MariaDBSaveWarnings, ::testing::Values(Server::mariadb),
                         [](const ::testing::TestParamInfo<Server> &) { return std::string("MariaDB"); });

INSTANTIATE_TEST_SUITE_P(Servers, TableSaveOnServers, ::testing::Values(Server::postgres, Server::mariadb),
                         [](const ::testing::TestParamInfo<Server> &info) {
                             // Becomes the last part of the test name, as in
                             // Servers/TableSaveOnServers.X/PostgreSQL. Such names must be unique
                             // within the suite and consist of letters, digits and underscores.
                             return std::string(info.param == Server::postgres ? "PostgreSQL" : "MariaDB");
                         });

} // namespace
