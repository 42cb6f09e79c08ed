/*
 * Opens block sessions on a PostgreSQL server through SSH tunnels and counts the tunnels as leases
 * come and go. The test saves a tunnelled connection, loads a notebook document from the same
 * store and asks the block models for leases on two databases. Leases on the same connection and
 * database share one driver, and its tunnel stays until the last of them is given up. The tunnel
 * service is put into the environment before the document is built from it.
 */
#include "support/ServerConnections.h"
#include "support/AwaitTask.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/QStringPrinting.h"
#include "support/ScopedSetUp.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"
#include "support/WaitUntil.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookStore.h"
#include "services/ConnectionStore.h"
#include "services/DatabaseDriverBox.h"
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"
#include "services/SSHTunnelService.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Asks the server which database the session is on, so the answer does not rest on what the driver
// object believes. A timeout or a missing value comes back as a marker text, which then shows in
// the failed comparison.
QString currentDatabase(DatabaseDriverBox &box)
{
    QFuture<QueryResult> reading = box.run(
        [](DatabaseDriver &driver) { return driver.executeReadOnlyQuery("SELECT current_database()", std::nullopt); });
    // QFuture::result() blocks until the future has finished, so it is reached only once this
    // bounded wait has succeeded.
    if (!finishes(reading, 20000))
        return QStringLiteral("<no answer>");
    const QueryResult result = reading.result();
    const auto cell = result.cell(0, qsizetype(0));
    return cell && cell->value() ? cell->value()->description() : QStringLiteral("<none>");
}

// Notebook sessions on the PostgreSQL test server, reached through the sshd test server.
class NotebookSessionsOnServers : public testing::Test {
protected:
    void TearDown() override
    {
        // The block models were built on the document, so they go first. The extra database goes
        // last because PostgreSQL refuses a plain DROP DATABASE while sessions are still connected
        // to it.
        blockModels.reset();
        document.reset();
        extra.reset();
    }

    ScopedEnvironmentVariable agent{"SSH_AUTH_SOCK", std::nullopt};
    TestApplicationEnvironment app;
    QTemporaryDir folder;
    // Members are built in declaration order and destroyed in reverse, so the folder above exists
    // before the wrapper is written into it and outlasts the service.
    SSHTunnelService tunnels{TestServers::writeSshWrapper(folder.path()), 62700, 62760};
    std::unique_ptr<ExtraPostgresDatabase> extra;
    std::unique_ptr<NotebookDocument> document;
    std::unique_ptr<NotebookBlockModels> blockModels;
};

TEST_F(NotebookSessionsOnServers, EachDatabaseGetsATunnelledSessionThatClosesWithItsLastHolder)
{
    TAVO_REQUIRE_SERVER(ssh, "TAVO_TEST_SSH");
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    extra = std::make_unique<ExtraPostgresDatabase>(pg, QStringLiteral("tavo_notebook_"));
    const QString second = extra->name();
    Connection record(DatabaseType::postgres, serverUrl(DatabaseType::postgres, pg), "warehouse", ConnectionColor::pink);
    ASSERT_TRUE(record.setPassword(app.keychain, pg.password));
    useTestSSH(record, ssh, app.keychain);
    ConnectionStore(*app.store).save(record);
    const std::shared_ptr<Notebook> notebook = NotebookStore(*app.store).createNotebook();
    app.environment.tunnelService = &tunnels;
    document = std::make_unique<NotebookDocument>(notebook->id(), app.environment);
    document->load();
    blockModels = std::make_unique<NotebookBlockModels>(*document);
    ASSERT_EQ(document->connections().size(), 1);
    const std::shared_ptr<Connection> saved = document->connections().first();

    // The first two leases name the same database and the third names the extra one: three leases,
    // two drivers, two tunnels.
    BlockSessionLease first = awaitTask(blockModels->openBlockSession(saved, pg.database));
    BlockSessionLease sameDatabase = awaitTask(blockModels->openBlockSession(saved, pg.database));
    BlockSessionLease other = awaitTask(blockModels->openBlockSession(saved, second));
    EXPECT_EQ(first.driver, sameDatabase.driver);
    EXPECT_NE(first.driver, other.driver);
    EXPECT_EQ(tunnels.tunnelCount(), 2);
    EXPECT_EQ(currentDatabase(*first.driver), pg.database);
    EXPECT_EQ(currentDatabase(*other.driver), second);

    // Assigning an empty lease gives up the hold. The count stays at 2 while sameDatabase still
    // holds the session, then falls to 1, the tunnel that belongs to other.
    first = {};
    EXPECT_EQ(tunnels.tunnelCount(), 2);
    sameDatabase = {};
    EXPECT_EQ(tunnels.tunnelCount(), 1) << "the last holder's session stops its tunnel";

    // A database the server does not have fails the opening and leaves no tunnel behind.
    EXPECT_THROW(awaitTask(blockModels->openBlockSession(saved, "tavo_no_such_database")), DatabaseError);
    // The remaining tunnel is the one held through other, so the failed opening has added nothing
    // that lasts.
    EXPECT_EQ(tunnels.tunnelCount(), 1);

    // The lease in other is still held here, so the drop to 0 shows that destroying the block
    // models closes sessions even with a holder left.
    blockModels.reset();
    EXPECT_EQ(tunnels.tunnelCount(), 0) << "the notebook's sessions close with it";
}

} // namespace
