#pragma once

#include "support/AgentTurnRig.h"
#include "support/SQLEnginesUnderTest.h"
#include "support/ServerConnections.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"

#include "model/Connection.h"

#include <gtest/gtest.h>

#include <memory>

// An agent conversation over the scripted model whose database is the real PostgreSQL: a schema
// of its own with the table t of ids 1, 2 and 3.
struct PostgresTurnRig : AgentTurnRig {
    // Makes the table and the connection record a chat selects, and hands the scripted clients to
    // app. Skips (fails under CI) without the server; the caller's SetUp then returns.
    void setUpPostgresTurn(TestApplicationEnvironment &app)
    {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        under = std::make_unique<SQLEngines::PostgresUnderTest>(pg);
        under->run(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY)").arg(under->qualified("t")));
        under->run(QStringLiteral("INSERT INTO %1 VALUES (1), (2), (3)").arg(under->qualified("t")));
        record = serverConnection(app.keychain, DatabaseType::postgres, pg);
        app.environment.aiClients = &clients;
    }

    std::unique_ptr<SQLEngines::PostgresUnderTest> under;
    std::shared_ptr<Connection> record;
};
