#include "drivers/postgres/PostgreSQLStatementKinds.h"

#include "drivers/sql/SQLCodeReading.h"

#include <QLatin1StringView>

#include <algorithm>
#include <initializer_list>

namespace postgres {

namespace {

using sql::CodeToken;

// Whether any reading of the statement's code holds what test finds in its tokens.
template <typename Test>
bool anyReading(const QString &statement, Test test)
{
    const QList<sql::LexicalReading> readings = sql::readingsOf(sql::LexicalDialect::postgres);
    return std::any_of(readings.begin(), readings.end(),
                       [&](const sql::LexicalReading &reading) { return test(sql::codeTokens(statement, reading)); });
}

bool startsWith(const QList<CodeToken> &tokens, std::initializer_list<const char *> words)
{
    qsizetype at = 0;
    for (const char *word : words) {
        if (at >= tokens.size() || !tokens.at(at).isWord(QLatin1StringView(word)))
            return false;
        ++at;
    }
    return true;
}

bool startsWithAny(const QList<CodeToken> &tokens, std::initializer_list<const char *> first,
                   std::initializer_list<const char *> second)
{
    for (const char *word : first) {
        for (const char *next : second) {
            if (startsWith(tokens, {word, next}))
                return true;
        }
    }
    return false;
}

} // namespace

bool runsOnItsOwn(const QString &statement)
{
    return anyReading(statement, [](const QList<CodeToken> &tokens) {
        for (const char *word : {"VACUUM", "CLUSTER", "REINDEX", "DISCARD", "COPY"}) {
            if (startsWith(tokens, {word}))
                return true;
        }
        if (startsWithAny(tokens, {"CREATE", "DROP", "ALTER"}, {"DATABASE", "TABLESPACE", "SUBSCRIPTION", "SYSTEM"})
            || startsWithAny(tokens, {"COMMIT", "ROLLBACK"}, {"PREPARED"}))
            return true;
        return std::any_of(tokens.begin(), tokens.end(), [](const CodeToken &token) { return token.isWord(QLatin1StringView("CONCURRENTLY")); });
    });
}

bool beginsTransactionBlock(const QString &statement)
{
    return anyReading(statement, [](const QList<CodeToken> &tokens) {
        return startsWith(tokens, {"BEGIN"}) || startsWith(tokens, {"START", "TRANSACTION"});
    });
}

} // namespace postgres
