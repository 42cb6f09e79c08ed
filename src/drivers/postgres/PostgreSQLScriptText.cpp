#include "drivers/postgres/PostgreSQLScriptText.h"

#include "drivers/postgres/PostgresWire.h"
#include "drivers/sql/SQLStatementSplitter.h"
#include "model/DatabaseError.h"

#include <utility>

namespace postgres {

std::optional<QuoteReading> sessionQuoteReading(const PgConnection &session)
{
    const std::optional<QByteArray> reported = session.parameterStatus("standard_conforming_strings");
    if (!reported)
        return std::nullopt;
    return *reported == "off" ? QuoteReading::backslashEscapes : QuoteReading::standard;
}

QString readOnlyStatementOf(const QString &text, const PgConnection &session)
{
    const PostgreSQLScriptText script(text, [&] { return sessionQuoteReading(session); });
    if (!script.readable())
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("The query reads as other statements with standard_conforming_strings off than with it on, "
                                           "and the server did not say which the session uses; nothing was run"));
    QStringList statements;
    for (const TextStatement &statement : script.readBeforeRunning())
        statements.append(statement.text);
    // The read rule reads it as the session will; where the session did not say, every way.
    const std::optional<QuoteReading> reading = sessionQuoteReading(session);
    if (!reading)
        return singleReadOnlyStatement(statements, sql::LexicalDialect::postgres);
    return singleReadOnlyStatement(
        statements, {sql::LexicalReading{.dialect = sql::LexicalDialect::postgres, .backslashEscapes = *reading == QuoteReading::backslashEscapes}});
}

PostgreSQLScriptText::PostgreSQLScriptText(const QString &text, std::function<std::optional<QuoteReading>()> sessionReading)
    : m_text(text), m_sessionReading(std::move(sessionReading))
{
    const std::optional<QuoteReading> reading = m_sessionReading();
    m_reading = reading.value_or(QuoteReading::standard);
    m_beforeRunning = statementsOf(m_text, m_reading);
    m_pending = m_beforeRunning;
    if (!reading)
        m_readable = m_pending == statementsOf(m_text, QuoteReading::backslashEscapes);
}

std::optional<QString> PostgreSQLScriptText::next()
{
    // A setting not reported keeps the reading the text was checked under.
    const QuoteReading reading = m_sessionReading().value_or(m_reading);
    if (reading != m_reading) {
        const qsizetype from = m_taken > 0 ? m_current.end : 0;
        m_reading = reading;
        m_pending = statementsOf(m_text.sliced(from), m_reading);
        for (TextStatement &statement : m_pending)
            statement.end += from;
        m_at = 0;
    }
    if (m_at >= m_pending.size())
        return std::nullopt;
    m_current = m_pending.at(m_at++);
    ++m_taken;
    return m_current.text;
}

} // namespace postgres
