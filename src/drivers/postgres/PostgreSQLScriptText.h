#pragma once

#include "drivers/postgres/PostgreSQLStatementSplitter.h"
#include "drivers/sql/SessionReadScript.h"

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
// setting, as the server will read it. Where the session did not report the setting, the text must
// read alike under both (readable).
class PostgreSQLScriptText : public SessionReadScript<TextStatement, QuoteReading> {
public:
    PostgreSQLScriptText(const QString &text, const std::function<std::optional<QuoteReading>()> &sessionReading);
    // A COMMIT that ran, AND CHAIN among them; a failed one rolled the block back.
    bool committedTransaction(bool succeeded, bool openAfter) const override;
};

} // namespace postgres
