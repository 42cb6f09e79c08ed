// The PostgreSQL statement splitter.
#include "FuzzSupport.h"

#include "StatementPieces.h"

#include "drivers/postgres/PostgreSQLStatementSplitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    checkStatementPieces(text, postgres::splitStatements(text), [](const QString &piece) { return postgres::splitStatements(piece); });
    return 0;
}
