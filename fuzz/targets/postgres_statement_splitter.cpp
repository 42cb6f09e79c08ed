// The PostgreSQL statement splitter, under both ways a session reads '...' strings.
#include "FuzzSupport.h"

#include "StatementPieces.h"

#include "drivers/postgres/PostgreSQLStatementSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    // The server's blanks; any other space is code to it.
    const auto isBlank = [](QChar c) { return QStringView(u" \t\n\r\f\v").contains(c); };
    for (const postgres::QuoteReading reading : {postgres::QuoteReading::standard, postgres::QuoteReading::backslashEscapes}) {
        checkStatementPieces(
            text, postgres::splitStatements(text, reading),
            [reading](const QString &piece) { return postgres::splitStatements(piece, reading); }, isBlank);
    }
    return 0;
}
