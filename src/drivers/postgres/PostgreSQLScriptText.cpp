/*
 * Reads SQL text the way one PostgreSQL session will, since a session setting decides whether a
 * backslash in a plain quoted string escapes. The reported setting becomes a QuoteReading. The
 * script class hands its base two callbacks, one cutting the text under a reading and one telling
 * which readings apply; the read-only path runs that script first, then gives its statements and
 * the reading to the read rule.
 */
#include "drivers/postgres/PostgreSQLScriptText.h"

#include "drivers/postgres/PostgreSQLStatementKinds.h"
#include "drivers/postgres/PostgresWire.h"
#include "drivers/sql/SQLStatementSplitter.h"
#include "model/DatabaseError.h"


namespace postgres {

std::optional<QuoteReading> sessionQuoteReading(const PgConnection &session)
{
    const std::optional<QByteArray> reported = session.parameterStatus("standard_conforming_strings");
    if (!reported)
        return std::nullopt;
    // Any reported value but off counts as standard, where 'a\' is a whole string; under
    // backslashEscapes its last quote is escaped and the string runs on.
    return *reported == "off" ? QuoteReading::backslashEscapes : QuoteReading::standard;
}

QString readOnlyStatementOf(const QString &text, const PgConnection &session)
{
    const PostgreSQLScriptText script(text, [&] { return sessionQuoteReading(session); });
    if (!script.readable())
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("The query reads as other statements with standard_conforming_strings off than with it on, "
                                           "and the server did not say which the session uses; nothing was run"));
    const QStringList statements = script.textsBeforeRunning();
    // The read rule reads it as the session will; where the session did not say, every way.
    const std::optional<QuoteReading> reading = sessionQuoteReading(session);
    if (!reading)
        return singleReadOnlyStatement(statements, sql::LexicalDialect::postgres);
    return singleReadOnlyStatement(
        statements, {sql::LexicalReading{.dialect = sql::LexicalDialect::postgres, .backslashEscapes = *reading == QuoteReading::backslashEscapes}});
}

PostgreSQLScriptText::PostgreSQLScriptText(const QString &text, const std::function<std::optional<QuoteReading>()> &sessionReading)
    : SessionReadScript(
          [&text](const TextStatement *after, QuoteReading reading) {
              const qsizetype from = after ? after->end : 0;
              QList<TextStatement> statements = statementsOf(text.sliced(from), reading);
              // The ends are counted from the slice; adding from makes them positions in the whole
              // text, which a later call slices by: with from 10, an end of 6 becomes 16.
              for (TextStatement &statement : statements)
                  statement.end += from;
              return statements;
          },
          [sessionReading] {
              if (const std::optional<QuoteReading> reading = sessionReading())
                  return QList<QuoteReading>{*reading};
              return QList<QuoteReading>{QuoteReading::standard, QuoteReading::backslashEscapes};
          })
{
}

bool PostgreSQLScriptText::committedTransaction(bool succeeded, bool) const
{
    // The second argument plays no part: COMMIT AND CHAIN leaves a block open, yet the earlier one
    // is committed.
    return succeeded && commitsTransactionBlock(current().text);
}

} // namespace postgres
