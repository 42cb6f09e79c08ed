#pragma once

#include "drivers/mysql/MySQLDriver.h"
#include "drivers/postgres/PostgreSQLDriver.h"
#include "drivers/sqlite/SQLiteDriver.h"

#include "support/TestServers.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The real SQL engines for tests: PostgreSQL and MariaDB from scripts/test-servers, SQLite in a
// temporary file; each over a place of its own that is emptied afterwards.
namespace SQLEngines {

enum class Engine { postgres, mariadb, sqlite };

inline std::string engineName(const ::testing::TestParamInfo<Engine> &info)
{
    switch (info.param) {
    case Engine::postgres: return "PostgreSQL";
    case Engine::mariadb: return "MariaDB";
    case Engine::sqlite: return "SQLite";
    }
    return "unknown";
}

// A driver of the engine, not yet connected: another session of a place, beside the engine's own.
inline std::unique_ptr<DatabaseDriver> newDriver(Engine engine)
{
    switch (engine) {
    case Engine::postgres: return std::make_unique<PostgreSQLDriver>();
    case Engine::mariadb: return std::make_unique<MySQLDriver>();
    case Engine::sqlite: return std::make_unique<SQLiteDriver>();
    }
    return nullptr;
}

// One engine's driver over a place of its own (a schema, a database or a file), emptied afterwards.
class EngineUnderTest {
public:
    virtual ~EngineUnderTest() = default;
    virtual DatabaseDriver &driver() = 0;
    // The schema the driver's table calls name.
    virtual std::optional<QString> schema() const { return std::nullopt; }
    // What another driver connects to the same place with.
    virtual QString connectionUrl() const = 0;
    // The table's name as raw statements write it.
    virtual QString qualified(const QString &table) const = 0;
    // The filter bar's text for the table; columns as the table's schema gives them.
    virtual QString filterText(const QList<FilterCondition> &conditions, const QString &table,
                               const QList<DatabaseSchemaInfo> &columns = {}) const = 0;
    // The statement that opens the user's own transaction.
    virtual QString beginStatement() const { return QStringLiteral("BEGIN"); }

    QList<QueryResult> run(const QString &statement) { return driver().executeRawQuery(statement, schema()); }
};

class PostgresUnderTest : public EngineUnderTest {
public:
    explicit PostgresUnderTest(const TestServers::Address &server)
        : m_url(TestServers::url(server, QStringLiteral("postgres"), TestServers::Password::included)),
          m_schema(QStringLiteral("c_") + QUuid::createUuid().toString(QUuid::Id128).left(12))
    {
        m_driver.connect(m_url);
        run(QStringLiteral("CREATE SCHEMA \"%1\"").arg(m_schema));
    }
    ~PostgresUnderTest() override
    {
        m_driver.disconnect();
        PostgreSQLDriver cleaner;
        cleaner.connect(m_url);
        cleaner.executeRawQuery(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(m_schema), std::nullopt);
    }
    DatabaseDriver &driver() override { return m_driver; }
    std::optional<QString> schema() const override { return m_schema; }
    QString connectionUrl() const override { return m_url; }
    QString qualified(const QString &table) const override { return QStringLiteral("\"%1\".\"%2\"").arg(m_schema, table); }
    QString filterText(const QList<FilterCondition> &conditions, const QString &table,
                       const QList<DatabaseSchemaInfo> &columns = {}) const override
    {
        return PostgreSQLDriver::buildFilterQuery(conditions, table, m_schema, columns);
    }

private:
    PostgreSQLDriver m_driver;
    QString m_url;
    QString m_schema;
};

class MariaDBUnderTest : public EngineUnderTest {
public:
    explicit MariaDBUnderTest(const TestServers::Address &server)
        : m_database(QStringLiteral("tavo_c_") + QString::number(QRandomGenerator::global()->generate(), 16))
    {
        const auto url = [&](const QString &database) {
            return TestServers::url(server, QStringLiteral("mysql"), TestServers::Password::included, database);
        };
        m_admin.connect(url(server.database));
        m_admin.executeRawQuery(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_database), std::nullopt);
        m_url = url(m_database);
        m_driver.connect(m_url);
    }
    ~MariaDBUnderTest() override
    {
        m_driver.disconnect();
        m_admin.executeRawQuery(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(m_database), std::nullopt);
    }
    DatabaseDriver &driver() override { return m_driver; }
    QString connectionUrl() const override { return m_url; }
    QString qualified(const QString &table) const override { return MySQLDriver::quoteIdentifier(table); }
    QString filterText(const QList<FilterCondition> &conditions, const QString &table,
                       const QList<DatabaseSchemaInfo> &columns = {}) const override
    {
        return MySQLDriver::filterQuery(conditions, table, columns);
    }
    QString beginStatement() const override { return QStringLiteral("START TRANSACTION"); }

private:
    MySQLDriver m_admin;
    MySQLDriver m_driver;
    QString m_database;
    QString m_url;
};

class SQLiteUnderTest : public EngineUnderTest {
public:
    SQLiteUnderTest()
    {
        // The driver opens existing files only.
        m_path = m_folder.filePath(QStringLiteral("contract.db"));
        sqlite3 *db = nullptr;
        sqlite3_open(m_path.toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        m_driver.connect(m_path);
    }
    ~SQLiteUnderTest() override { m_driver.disconnect(); }
    DatabaseDriver &driver() override { return m_driver; }
    QString connectionUrl() const override { return m_path; }
    QString qualified(const QString &table) const override { return SQLiteDriver::quoteIdentifier(table); }
    QString filterText(const QList<FilterCondition> &conditions, const QString &table,
                       const QList<DatabaseSchemaInfo> &columns = {}) const override
    {
        return SQLiteDriver::filterQuery(conditions, table, columns);
    }

private:
    QTemporaryDir m_folder;
    QString m_path;
    SQLiteDriver m_driver;
};

// A statement that runs for far longer than a test waits unless it is stopped.
inline QString longStatement(Engine engine)
{
    switch (engine) {
    case Engine::postgres: return QStringLiteral("SELECT pg_sleep(60)");
    // SLEEP alone returns 1 when killed; as part of a larger query the query fails.
    case Engine::mariadb: return QStringLiteral("SELECT SLEEP(60), x FROM (SELECT 1 AS x UNION ALL SELECT 2) t");
    case Engine::sqlite:
        return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
    }
    return {};
}

// The engine under a test of its own: out stays empty when the engine's server is not there (the
// test is then skipped, or failed under CI, and gtest runs no body after such a SetUp).
inline void startEngine(Engine engine, std::unique_ptr<EngineUnderTest> &out)
{
    switch (engine) {
    case Engine::postgres: {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        out = std::make_unique<PostgresUnderTest>(pg);
        break;
    }
    case Engine::mariadb: {
        TAVO_REQUIRE_SERVER(mysql, "TAVO_TEST_MYSQL");
        out = std::make_unique<MariaDBUnderTest>(mysql);
        break;
    }
    case Engine::sqlite: out = std::make_unique<SQLiteUnderTest>(); break;
    }
}

} // namespace SQLEngines
