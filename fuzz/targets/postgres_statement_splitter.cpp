// The PostgreSQL statement splitter.
#include "FuzzSupport.h"

#include "StatementPieces.h"

#include "drivers/postgres/PostgreSQLSql.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    checkStatementPieces(text, splitStatements(text), [](const QString &piece) { return splitStatements(piece); });
    return 0;
}
