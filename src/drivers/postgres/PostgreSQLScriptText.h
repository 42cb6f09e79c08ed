#pragma once

#include "drivers/postgres/PostgreSQLStatementSplitter.h"
#include "model/ScriptStatements.h"

#include <functional>
#include <optional>

class PgConnection;

namespace postgres {

// How the session reads a plain '...' string, as the server reported its standard_conforming_strings
// (a pooler passes the report on); none where it did not say.
std::optional<QuoteReading> sessionQuoteReading(const PgConnection &session);

// The one statement of a read's text as the session reads its quotes; throws DatabaseError
// (operationFailed) where it holds none or more than one, the read rule refuses it, or the session's
// setting is not known and the text reads otherwise under the other setting.
QString readOnlyStatementOf(const QString &text, const PgConnection &session);

// The editor's text, read one statement at a time as the session reads its quotes: where a
// statement changed standard_conforming_strings, the rest of the text is read again under the new
// setting, as the server will read it.
class PostgreSQLScriptText : public ScriptStatements {
public:
    PostgreSQLScriptText(const QString &text, std::function<std::optional<QuoteReading>()> sessionReading);

    // Whether the text reads as the session reads it: false where the session's setting is not known
    // and the text reads differently under the two, so that it cannot be run safely.
    bool readable() const { return m_readable; }
    std::optional<QString> next() override;
    qsizetype count() const override { return m_taken + m_pending.size() - m_at; }
    // The statements as the text reads before any of them ran.
    const QList<TextStatement> &readBeforeRunning() const { return m_beforeRunning; }
    // The statement next gave last.
    const TextStatement &current() const { return m_current; }

private:
    const QString &m_text;
    std::function<std::optional<QuoteReading>()> m_sessionReading;
    QuoteReading m_reading = QuoteReading::standard;
    bool m_readable = true;
    QList<TextStatement> m_beforeRunning;
    QList<TextStatement> m_pending; // the rest as read under m_reading, ends counted in m_text
    qsizetype m_at = 0;             // the next of m_pending
    qsizetype m_taken = 0;
    TextStatement m_current;
};

} // namespace postgres
