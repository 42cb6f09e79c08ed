#pragma once

#include "platform/RawValueEnum.h"

#include <QHashFunctions>
#include <QString>

#include <array>
#include <string_view>

// The kinds of database; iterable in this order. The raw value of mongodb is "MongoDB".
enum class DatabaseType { convex, supabase, postgres, mongodb, sqlite, mysql };

template <>
struct EnumRawValues<DatabaseType> {
    static constexpr std::array table{
        std::pair{DatabaseType::convex, std::string_view{"convex"}},
        std::pair{DatabaseType::supabase, std::string_view{"supabase"}},
        std::pair{DatabaseType::postgres, std::string_view{"postgres"}},
        std::pair{DatabaseType::mongodb, std::string_view{"MongoDB"}},
        std::pair{DatabaseType::sqlite, std::string_view{"sqlite"}},
        std::pair{DatabaseType::mysql, std::string_view{"mysql"}},
    };
};

// The groups of the database-kind chooser; the raw value is the heading.
enum class DatabaseCategory { database, platforms };

template <>
struct EnumRawValues<DatabaseCategory> {
    static constexpr std::array table{
        std::pair{DatabaseCategory::database, std::string_view{"Database"}},
        std::pair{DatabaseCategory::platforms, std::string_view{"Platforms"}},
    };
};

// "Convex", "Supabase", "PostgreSQL", "MongoDB", "SQLite", "MySQL".
QString displayName(DatabaseType type);
DatabaseCategory category(DatabaseType type);
// 3306 for mysql, 27017 for mongodb, 5432 for every other kind.
int defaultPort(DatabaseType type);

inline size_t qHash(DatabaseType type, size_t seed = 0) { return qHash(rawValue(type), seed); }

// The environment tag of a connection; the raw value is also the label.
enum class ConnectionEnvironment { local, testing, development, staging, production };

template <>
struct EnumRawValues<ConnectionEnvironment> {
    static constexpr std::array table{
        std::pair{ConnectionEnvironment::local, std::string_view{"Local"}},
        std::pair{ConnectionEnvironment::testing, std::string_view{"Testing"}},
        std::pair{ConnectionEnvironment::development, std::string_view{"Development"}},
        std::pair{ConnectionEnvironment::staging, std::string_view{"Staging"}},
        std::pair{ConnectionEnvironment::production, std::string_view{"Production"}},
    };
};

enum class SSHAuthMethod { sshAgent, privateKey, password };

template <>
struct EnumRawValues<SSHAuthMethod> {
    static constexpr std::array table{
        std::pair{SSHAuthMethod::sshAgent, std::string_view{"sshAgent"}},
        std::pair{SSHAuthMethod::privateKey, std::string_view{"privateKey"}},
        std::pair{SSHAuthMethod::password, std::string_view{"password"}},
    };
};
