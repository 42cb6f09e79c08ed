#include "drivers/postgres/PostgreSQLScriptText.h"

#include "drivers/postgres/PostgresWire.h"

#include <utility>

namespace postgres {

std::optional<QuoteReading> sessionQuoteReading(const PgConnection &session)
{
    const std::optional<QByteArray> reported = session.parameterStatus("standard_conforming_strings");
    if (!reported)
        return std::nullopt;
    return *reported == "off" ? QuoteReading::backslashEscapes : QuoteReading::standard;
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
