/*
 * Reads one row of values as the grid shows them, types those texts into an empty twin row, saves,
 * and lets the server compare the two rows. The fixture builds a database of its own for this,
 * connects a server instance to it and creates the tables before a test starts. The texts are held
 * in the order of shownColumns, and that shared index ties each text to its column through the
 * edit and the final comparison.
 */
#include "support/CellText.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/Failure.h"
#include "support/PostgresShownColumns.h"
#include "support/QStringPrinting.h"
#include "support/ServerConnections.h"
#include "support/ServerInstance.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"

#include <gtest/gtest.h>

#include <memory>

// PostgreSQL values of types the driver reads only as text, and the values of its own forms beside
// them in such a result, save back through the grid's edit as the values they were.

namespace {

class PostgresShownTextSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        database = std::make_unique<ExtraPostgresDatabase>(pg, QStringLiteral("shown_text_"));
        // A copy of the server's address with only the database changed, so the connection opens
        // in the new database and the tables are created there.
        TestServers::Address in = pg;
        in.database = database->name();
        server = std::make_unique<ServerInstance>(app, serverConnection(app.keychain, DatabaseType::postgres, in));
        ASSERT_EQ(server->connect(), QString());
        sql(shownColumnsSetUp());
        // Only the id is given, so the twin has a row to edit while the columns under test are
        // left unset.
        sql(QStringLiteral("INSERT INTO twin (id) VALUES (1)"));
    }
    void TearDown() override
    {
        // The instance goes first because PostgreSQL will not drop a database that still has
        // sessions. If the set-up stopped early, both pointers are empty and the resets do
        // nothing.
        server.reset();
        database.reset();
    }

    void sql(const QString &statement) { server->sql(statement); }
    TableDataController *openTab(const QString &table) { return server->openLoadedTab(table, QStringLiteral("public"), std::nullopt, 1); }
    static QString shown(const TableDataController &data, const char *column)
    {
        // A tab that is not loaded yields a marker text instead of a dereferenced empty result, so
        // the comparison fails with a readable value.
        const TableListViewState state = data.viewState();
        return state.kind == TableListViewState::Kind::loaded && state.result ? cellText(*state.result, 0, QString::fromLatin1(column))
                                                                              : QStringLiteral("<not loaded>");
    }

    TestApplicationEnvironment app;
    std::unique_ptr<ExtraPostgresDatabase> database;
    std::unique_ptr<ServerInstance> server;
};

TEST_F(PostgresShownTextSave, EachShownTextSavesAsTheValueItShows)
{
    TableDataController *source = openTab(QStringLiteral("source"));
    ASSERT_NE(source, nullptr);
    QStringList texts;
    for (const ShownColumn &column : shownColumns)
        texts.append(shown(*source, column.name));
    // The server's own texts, not bytes: the forms the driver keeps aside are checked elsewhere.
    EXPECT_EQ(texts.mid(0, 15), QStringList({"978-0-262-03384-8", "0-262-03384-4", "1.5 .. 2.5", "\"a\"=>\"1\", \"b c\"=>NULL",
                                             "top.science", "*.science.*", "(1, 2),(3, 4)", "1010", "10110", "", "16/B374D848",
                                             "'a' 'cat''s':1A 'fat'", "", "'fat' & ( 'rat' | 'cat' )", "{42,NULL,-7}"}));

    TableDataController *twin = openTab(QStringLiteral("twin"));
    ASSERT_NE(twin, nullptr);
    // The old value is nullopt, matching the twin's unset cells, and the type comes from
    // shownColumns. All edits fall on row 0 and go out in one save.
    for (qsizetype i = 0; i < texts.size(); ++i)
        twin->modificationTracker()->trackCellModification(0, QString::fromLatin1(shownColumns[i].name), texts.at(i), std::nullopt,
                                                           QString::fromLatin1(shownColumns[i].type));
    awaitTask(twin->saveModifications());
    ASSERT_TRUE(waitUntil([&] { return !twin->isLoading(); }, 20000));
    EXPECT_FALSE(twin->showingErrorAlert()) << twin->currentError().value_or(QString()).toStdString();
    EXPECT_EQ(twin->pendingChangeCount(), 0);

    // The comparison runs on the server, on the values themselves, so two different values that
    // merely look alike in the grid would not pass. Its one row has a column per shown column,
    // each expected to read "true".
    const QList<QueryResult> compared = awaitTask(server->database()->executeRawQuery(shownColumnsCompared()));
    ASSERT_EQ(compared.size(), 1);
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(cellText(compared.first(), 0, QString::fromLatin1(shownColumns[i].name)), "true")
            << shownColumns[i].name << " saved from " << texts.at(i).toStdString();
}

} // namespace
