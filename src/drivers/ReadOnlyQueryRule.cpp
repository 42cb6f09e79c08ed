#include "drivers/ReadOnlyQueryRule.h"

#include "drivers/mongodb/MongoDBReadOnlyQuery.h"
#include "drivers/sql/ReadStatementRule.h"
#include "model/DatabaseError.h"

std::optional<LexicalDialect> lexicalDialectOf(DatabaseType type)
{
    switch (type) {
    case DatabaseType::postgres:
    case DatabaseType::supabase: return LexicalDialect::postgres;
    case DatabaseType::mysql: return LexicalDialect::mysql;
    case DatabaseType::sqlite: return LexicalDialect::sqlite;
    case DatabaseType::mongodb:
    case DatabaseType::convex: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> readOnlyQueryRefusal(DatabaseType type, const QString &query)
{
    if (const std::optional<LexicalDialect> dialect = lexicalDialectOf(type))
        return readStatementRefusal(query, *dialect);
    if (type == DatabaseType::mongodb) {
        try {
            MongoDBReadOnlyQuery::parse(query);
        } catch (const DatabaseError &refused) {
            return refused.message;
        }
    }
    return std::nullopt;
}
