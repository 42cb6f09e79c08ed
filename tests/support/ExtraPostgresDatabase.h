#pragma once

#include "support/TestServers.h"

#include "drivers/postgres/PostgreSQLDriver.h"

#include <QRandomGenerator>
#include <QString>

#include <memory>

// A database of a test's own on the PostgreSQL test server, named by a prefix and a random
// suffix; dropped, with whatever is still connected to it, when it goes.
class ExtraPostgresDatabase {
public:
    ExtraPostgresDatabase(const TestServers::Address &server, const QString &prefix)
        : m_name(prefix + QString::number(QRandomGenerator::global()->generate(), 16))
    {
        m_admin.connect(TestServers::url(server, QStringLiteral("postgresql"), TestServers::Password::included));
        m_admin.executeRawQuery(QStringLiteral("CREATE DATABASE \"%1\"").arg(m_name), std::nullopt);
    }
    ~ExtraPostgresDatabase()
    {
        m_admin.executeRawQuery(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_name), std::nullopt);
    }
    ExtraPostgresDatabase(const ExtraPostgresDatabase &) = delete;
    ExtraPostgresDatabase &operator=(const ExtraPostgresDatabase &) = delete;

    QString name() const { return m_name; }

private:
    PostgreSQLDriver m_admin;
    QString m_name;
};
