// The statement splitter of MySQL, under each sql_mode reading a session can hold, and of SQLite;
// the first byte picks the dialect.
#include "FuzzSupport.h"

#include "StatementPieces.h"

#include "drivers/sql/SQLCodeReading.h"
#include "drivers/sql/SQLStatementSplitter.h"

namespace {

QStringList mysqlPieces(const QString &text, const sql::LexicalReading &reading)
{
    QStringList pieces;
    for (const MySQLTextStatement &statement : mysqlStatementsOf(text, reading))
        pieces.append(statement.text);
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QString text = fuzzText(data + 1, size - 1);
    const auto isBlank = [](QChar c) { return c.isSpace(); };
    if (!(data[0] & 1)) {
        // After a DELIMITER line a piece keeps the semicolons a split without it cuts at.
        const bool setsDelimiter = text.contains(QLatin1String("delimiter"), Qt::CaseInsensitive);
        for (const sql::LexicalReading &reading : sql::readingsOf(sql::LexicalDialect::mysql)) {
            checkStatementPieces(
                text, mysqlPieces(text, reading),
                [&](const QString &piece) { return setsDelimiter ? QStringList{piece} : mysqlPieces(piece, reading); }, isBlank);
        }
        return 0;
    }
    checkStatementPieces(
        text, splitSQLStatements(text, SplitterDialect::sqlite),
        [](const QString &piece) { return splitSQLStatements(piece, SplitterDialect::sqlite); }, isBlank);
    return 0;
}
