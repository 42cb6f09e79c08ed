/*
 * Maps a database kind to its display name, chooser group and default port through three
 * independent switches without shared state.
 */
#include "model/DatabaseType.h"

QString displayName(DatabaseType type)
{
    switch (type) {
    case DatabaseType::convex: return QStringLiteral("Convex");
    case DatabaseType::supabase: return QStringLiteral("Supabase");
    case DatabaseType::postgres: return QStringLiteral("PostgreSQL");
    case DatabaseType::mongodb: return QStringLiteral("MongoDB");
    case DatabaseType::sqlite: return QStringLiteral("SQLite");
    case DatabaseType::mysql: return QStringLiteral("MySQL");
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // about an unhandled kind.
    return {};
}

DatabaseCategory category(DatabaseType type)
{
    switch (type) {
    case DatabaseType::convex:
    case DatabaseType::supabase: return DatabaseCategory::platforms;
    default: return DatabaseCategory::database;
    }
}

int defaultPort(DatabaseType type)
{
    switch (type) {
    case DatabaseType::mysql: return 3306;
    case DatabaseType::mongodb: return 27017;
    default: return 5432;
    }
}
