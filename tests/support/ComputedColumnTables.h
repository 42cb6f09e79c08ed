#pragma once

#include "support/SQLEnginesUnderTest.h"

#include <QString>
#include <QStringList>

// A table whose engine fills some columns itself: id, which PostgreSQL numbers itself (GENERATED
// ALWAYS AS IDENTITY; MariaDB's AUTO_INCREMENT and SQLite's rowid take a value written for them),
// a, a stored generated column s = a * 2 and, where the engine has them, a virtual one v = a + 1.
namespace computed_columns {

inline QString tableDefinition(SQLEngines::Engine engine, const QString &qualifiedName)
{
    switch (engine) {
    case SQLEngines::Engine::postgres:
        // PostgreSQL 15 computes generated columns only as they are stored.
        return QStringLiteral("CREATE TABLE %1 (id INT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, a INT, "
                              "s INT GENERATED ALWAYS AS (a * 2) STORED)")
            .arg(qualifiedName);
    case SQLEngines::Engine::mariadb:
        return QStringLiteral("CREATE TABLE %1 (id INT AUTO_INCREMENT PRIMARY KEY, a INT, s INT AS (a * 2) STORED, "
                              "v INT AS (a + 1) VIRTUAL)")
            .arg(qualifiedName);
    case SQLEngines::Engine::sqlite:
        return QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, a INT, s INT GENERATED ALWAYS AS (a * 2) STORED, "
                              "v INT GENERATED ALWAYS AS (a + 1) VIRTUAL)")
            .arg(qualifiedName);
    }
    return {};
}

inline QStringList generatedColumns(SQLEngines::Engine engine)
{
    return engine == SQLEngines::Engine::postgres ? QStringList{"s"} : QStringList{"s", "v"};
}

// Rows of ids 2 and 3, not the 1 and 2 an empty twin would number them: a = 10 and NULL.
inline QStringList rowStatements(const QString &qualifiedName)
{
    return {QStringLiteral("INSERT INTO %1 (a) VALUES (5), (10), (NULL)").arg(qualifiedName),
            QStringLiteral("DELETE FROM %1 WHERE a = 5").arg(qualifiedName)};
}

} // namespace computed_columns
