#pragma once

#include "support/SQLEnginesUnderTest.h"
#include "support/ServerInstance.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A fixture over one connected instance of each SQL engine: PostgreSQL and MariaDB from
// scripts/test-servers, SQLite over a new file. A derived SetUp calls this one first and returns
// when it skipped or failed.
class InstanceOnEngine : public ::testing::TestWithParam<SQLEngines::Engine> {
protected:
    void SetUp() override
    {
        std::shared_ptr<Connection> record;
        switch (GetParam()) {
        case SQLEngines::Engine::postgres: {
            TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
            record = serverConnection(app.keychain, DatabaseType::postgres, pg);
            schema = QStringLiteral("public");
            break;
        }
        case SQLEngines::Engine::mariadb: {
            TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
            record = serverConnection(app.keychain, DatabaseType::mysql, mysql);
            break;
        }
        case SQLEngines::Engine::sqlite: {
            const QString path = folder.filePath(QStringLiteral("engine.db"));
            sqlite3 *db = nullptr;
            sqlite3_open(path.toUtf8().constData(), &db);
            sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            record = makeConnection(DatabaseType::sqlite, QStringLiteral("sqlite://") + path);
            break;
        }
        }
        server = std::make_unique<ServerInstance>(app, record);
        ASSERT_EQ(server->connect(), QString());
    }
    void TearDown() override { server.reset(); }

    bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }
    void sql(const QString &statement) { server->sql(statement); }
    ConnectionInstance *instance() const { return server->instance(); }
    // The name quoted as the engine quotes a name.
    QString quotedName(const QString &name) const
    {
        return GetParam() == SQLEngines::Engine::mariadb ? u'`' + name + u'`' : u'"' + name + u'"';
    }

    TestApplicationEnvironment app;
    QTemporaryDir folder;
    std::unique_ptr<ServerInstance> server;
    // The schema the engine's tables go in, where it has one.
    std::optional<QString> schema;
};
