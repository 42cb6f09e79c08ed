// The statement splitter of MySQL and SQLite; the first byte picks the dialect.
#include "FuzzSupport.h"

#include "StatementPieces.h"

#include "drivers/sql/SQLStatementSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const SQLDialect dialect = data[0] & 1 ? SQLDialect::sqlite : SQLDialect::mysql;
    const QString text = fuzzText(data + 1, size - 1);
    // After a MySQL DELIMITER line a piece keeps the semicolons a split without it cuts at.
    const bool setsDelimiter = dialect == SQLDialect::mysql && text.contains(QLatin1String("delimiter"), Qt::CaseInsensitive);
    checkStatementPieces(text, splitSQLStatements(text, dialect), [dialect, setsDelimiter](const QString &piece) {
        return setsDelimiter ? QStringList{piece} : splitSQLStatements(piece, dialect);
    }, [](QChar c) { return c.isSpace(); });
    return 0;
}
