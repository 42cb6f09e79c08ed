#pragma once

// The test servers of scripts/test-servers as the benchmarks reach them: from the TAVO_TEST_*
// variables its env file exports.

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdio>

// Whether the server's variables are set; says what to do when not.
inline bool benchServerIsSet(const char *bench, const char *prefix)
{
    if (qEnvironmentVariableIsSet((QByteArray(prefix) + "_HOST").constData()))
        return true;
    std::fprintf(stderr, "%s: %s_* is not set; run scripts/test-servers start and source its env file\n", bench, prefix);
    return false;
}

// The PostgreSQL server's own database.
inline QString postgresServerUrl()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return QStringLiteral("postgres://%1:%2@%3:%4/%5")
        .arg(encoded(env.value("TAVO_TEST_PG_USER")), encoded(env.value("TAVO_TEST_PG_PASSWORD")),
             env.value("TAVO_TEST_PG_HOST"), env.value("TAVO_TEST_PG_PORT"), encoded(env.value("TAVO_TEST_PG_DATABASE")));
}

// The MariaDB server's address without a database ("mysql://user:password@host:port/").
inline QString mysqlServerBase()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    const auto encoded = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return QStringLiteral("mysql://%1:%2@%3:%4/")
        .arg(encoded(env.value("TAVO_TEST_MYSQL_USER")), encoded(env.value("TAVO_TEST_MYSQL_PASSWORD")),
             env.value("TAVO_TEST_MYSQL_HOST"), env.value("TAVO_TEST_MYSQL_PORT"));
}

// A name no other run uses, for the database, schema or table a benchmark makes and drops.
inline QString benchObjectName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(10);
}
