/*
 * Splits a text into MySQL statements under the session's quoting, and narrows a read's text to
 * its one permitted statement, refusing text whose meaning depends on an unknown mode.
 */
#include "drivers/mysql/MySQLScriptText.h"

#include "drivers/mysql/MySQLStatementEffects.h"
#include "model/DatabaseError.h"

#include <utility>

namespace mysql {

MySQLScriptText::MySQLScriptText(const QString &text, SessionReadings sessionReadings)
    : SessionReadScript([&text](const MySQLTextStatement *after,
                                const sql::LexicalReading &reading) { return mysqlStatementsOf(text, reading, after); },
                        std::move(sessionReadings))
{
}

bool MySQLScriptText::committedTransaction(bool succeeded, bool openAfter) const
{
    // After a failure with a transaction still open, the answer is false whatever the statement.
    return (succeeded || !openAfter) && commitsTransactionFirst(current().text);
}

QString readOnlyStatementOf(const QString &text, const QList<sql::LexicalReading> &readings)
{
    const MySQLScriptText script(text, [&] { return readings; });
    // Checked before any statement is taken, since the split itself could differ between readings.
    if (!script.readable())
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("The query reads as other statements with sql_mode's ANSI_QUOTES than without it, and "
                                           "the server does not say which the session uses; nothing was run"));
    return singleReadOnlyStatement(script.textsBeforeRunning(), readings);
}

} // namespace mysql
