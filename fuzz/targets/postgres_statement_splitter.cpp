// The PostgreSQL statement splitter.
#include "FuzzSupport.h"

#include "StatementPieces.h"

#include "drivers/postgres/PostgreSQLStatementSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    // The server's blanks; any other space is code to it.
    const auto isBlank = [](QChar c) { return QStringView(u" \t\n\r\f\v").contains(c); };
    checkStatementPieces(text, postgres::splitStatements(text), [](const QString &piece) { return postgres::splitStatements(piece); }, isBlank);
    return 0;
}
