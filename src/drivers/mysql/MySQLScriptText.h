#pragma once

#include "drivers/sql/SQLStatementSplitter.h"
#include "drivers/sql/SessionReadScript.h"

namespace mysql {

// The editor's text, read one statement at a time as the session reads its quotes: where a
// statement changed sql_mode's NO_BACKSLASH_ESCAPES or ANSI_QUOTES (a dump's own SET SQL_MODE), the
// rest of the text is read again under the new mode, as the server will read it, with the DELIMITER
// in effect there. Where the session did not tell its mode whole, the text must read alike under
// every reading it may use (readable).
class MySQLScriptText : public SessionReadScript<MySQLTextStatement, sql::LexicalReading> {
public:
    MySQLScriptText(const QString &text, SessionReadings sessionReadings);
    // A statement that commits before it runs: where it failed, the session left outside any
    // transaction tells that its commit came first (a syntax error commits nothing).
    bool committedTransaction(bool succeeded, bool openAfter) const override;
};

// The one statement of a read's text as a session of those readings reads it; throws DatabaseError
// (operationFailed) where it holds none or more than one, the read rule refuses it, or it reads
// otherwise under another of the readings.
QString readOnlyStatementOf(const QString &text, const QList<sql::LexicalReading> &readings);

} // namespace mysql
