#include "drivers/postgres/PostgresResultRows.h"

#include "drivers/postgres/PostgreSQLLogging.h"
#include "drivers/postgres/PostgresCellDecoding.h"
#include "drivers/postgres/PostgresDatabaseTypes.h"
#include "drivers/postgres/PostgresResultFormat.h"

#include <algorithm>
#include <optional>

using postgres::decodeCell;
using postgres::postgresCellTypes;

namespace {

// How the cells of a libpq result's columns go into a result.
struct PgColumnDecoding {
    QStringList names;
    std::vector<quint32> types;
    std::vector<int> formats;
    std::vector<PgCellTypes> cellTypes;
    // Binary cells of a type read only as text, which a result chosen before a column's type
    // changed can hold: left out rather than shown as bytes.
    std::vector<bool> leftOut;
};

// A result with the columns of a libpq result, no rows yet; types names the database's own.
QueryResult startRows(const PgResult &result, PgColumnDecoding &decoding, const PostgresDatabaseTypes &types)
{
    const int columns = result.columnCount();
    QList<QueryColumnInfo> columnInfos;
    columnInfos.reserve(columns);
    decoding.names.reserve(columns);
    decoding.types.reserve(size_t(columns));
    decoding.formats.reserve(size_t(columns));
    decoding.leftOut.reserve(size_t(columns));
    decoding.cellTypes.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        const QString name = result.columnName(c);
        decoding.names.append(name);
        decoding.types.push_back(result.columnType(c));
        decoding.formats.push_back(result.columnFormat(c));
        decoding.leftOut.push_back(decoding.formats.back() == 1 && !postgres::readsBinaryForm(decoding.types.back()));
        columnInfos.append(QueryColumnInfo{name, types.displayName(decoding.types.back()),
                                           decoding.formats.back() == 1 ? QStringLiteral("binary") : QStringLiteral("text"), c});
    }
    QueryResult output(std::move(columnInfos));
    for (int c = 0; c < columns; ++c)
        decoding.cellTypes.push_back(
            postgresCellTypes(output, c, decoding.types[size_t(c)], decoding.formats[size_t(c)], &types));
    return output;
}

// Writes the cells of the libpq result's row r into the writer's row.
void decodeRow(const PgResult &result, int r, const PgColumnDecoding &decoding, PgCell &cell, QueryCellWriter &writer,
               qint64 row)
{
    const int columns = int(decoding.types.size());
    for (int c = 0; c < columns; ++c) {
        if (decoding.leftOut[size_t(c)])
            continue;
        cell.data = result.isNull(r, c) ? nullptr : result.value(r, c);
        cell.length = result.length(r, c);
        cell.typeOid = decoding.types[size_t(c)];
        cell.format = decoding.formats[size_t(c)];
        cell.columnName = &decoding.names.at(c);
        cell.columnIndex = c;
        try {
            decodeCell(cell, writer, row, c, decoding.cellTypes[size_t(c)]);
        } catch (const PgDecodingError &error) {
            // A cell that does not decode is left out; the row keeps its other cells.
            qCDebug(lcPostgres) << "cell left out:" << error.what();
        }
    }
}

// Decodes rows into a result as they arrive, a libpq result of one or a few at a time; the first
// names the columns.
class PgRowStream {
public:
    PgRowStream(qint64 expectedRows, const PostgresDatabaseTypes &types) : m_expectedRows(expectedRows), m_types(types)
    {
        m_cell.localOffsets = &m_localOffsets;
        m_cell.databaseTypes = &m_types;
    }

    void add(const PgResult &rows)
    {
        if (!m_appender) {
            m_output = startRows(rows, m_decoding, m_types);
            m_appender.emplace(m_output, m_expectedRows);
        }
        for (int r = 0; r < rows.rowCount(); ++r) {
            const qint64 at = m_appender->startRow();
            decodeRow(rows, r, m_decoding, m_cell, m_appender->writer(), at);
        }
    }
    // Whether a column came in binary that reads only in text.
    bool leftOutColumns() const
    {
        return std::find(m_decoding.leftOut.begin(), m_decoding.leftOut.end(), true) != m_decoding.leftOut.end();
    }
    QueryResult finish()
    {
        if (!m_appender)
            return QueryResult();
        m_appender->finish();
        m_output.totalCount = m_output.rowCount();
        return std::move(m_output);
    }

private:
    qint64 m_expectedRows;
    const PostgresDatabaseTypes &m_types;
    PgColumnDecoding m_decoding;
    PgLocalOffsets m_localOffsets;
    PgCell m_cell;
    QueryResult m_output;
    std::optional<QueryRowAppender> m_appender; // after m_output, which it fills
};

} // namespace

namespace postgres {

QueryResult collectRows(const PgResult &result, const PostgresDatabaseTypes &types, EmptyResult empty)
{
    const int rows = result.rowCount();
    if (rows == 0 && empty == EmptyResult::noColumns)
        return QueryResult();
    PgColumnDecoding decoding;
    QueryResult output = startRows(result, decoding, types);
    // Rows are independent: a large result is decoded by a few threads, each a stretch of rows.
    output.appendRowsInStretches(rows, [&](qint64 first, qint64 last, QueryCellWriter &writer) {
        PgLocalOffsets localOffsets;
        PgCell cell;
        cell.localOffsets = &localOffsets;
        cell.databaseTypes = &types;
        for (int r = int(first); r < int(last); ++r)
            decodeRow(result, r, decoding, cell, writer, r);
    });
    output.totalCount = rows;
    return output;
}

QueryResult streamRows(qint64 expectedRows, const PostgresDatabaseTypes &types, const std::function<void(const PgRowHandler &)> &run,
                       bool *leftOut)
{
    // A result of unknown size begins with room for a few rows, so that a statement's one row
    // takes no whole block of rows; a larger one goes on a block at a time.
    constexpr qint64 firstRoom = 64;
    PgRowStream stream(expectedRows > 0 ? expectedRows : firstRoom, types);
    run([&](const PgResult &row) { stream.add(row); });
    if (leftOut)
        *leftOut = stream.leftOutColumns();
    return stream.finish();
}

} // namespace postgres
