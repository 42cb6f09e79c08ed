/*
 * Picks the check by engine. A type with a SQL dialect goes to the read-statement rule in that
 * dialect. MongoDB text is tried against its parser, and the message of the error it throws
 * becomes the refusal. Convex text matches neither branch and gets no refusal here.
 */
#include "drivers/ReadOnlyQueryRule.h"

#include "drivers/mongodb/MongoDBReadOnlyQuery.h"
#include "drivers/sql/ReadStatementRule.h"
#include "model/DatabaseError.h"

std::optional<sql::LexicalDialect> lexicalDialectOf(DatabaseType type)
{
    switch (type) {
    case DatabaseType::postgres:
    case DatabaseType::supabase: return sql::LexicalDialect::postgres;
    case DatabaseType::mysql: return sql::LexicalDialect::mysql;
    case DatabaseType::sqlite: return sql::LexicalDialect::sqlite;
    case DatabaseType::mongodb:
    case DatabaseType::convex: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> readOnlyQueryRefusal(DatabaseType type, const QString &query)
{
    if (const std::optional<sql::LexicalDialect> dialect = lexicalDialectOf(type))
        return sql::readStatementRefusal(query, *dialect);
    if (type == DatabaseType::mongodb) {
        // The parsed query is dropped; only whether parse throws a DatabaseError matters.
        try {
            MongoDBReadOnlyQuery::parse(query);
        } catch (const DatabaseError &refused) {
            return refused.message;
        }
    }
    return std::nullopt;
}
