/*
 * Keeps a bounded text copy of a query result that can be stored as JSON and turned back into a
 * result. fromQueryResult cuts the rows and records the true total, toJson and fromJson carry the
 * copy through storage, and toQueryResult rebuilds a result whose cells are strings or nulls. Rows
 * are keyed by column name, so columns sharing a name share one cell per row, although the column
 * list keeps them all. Three cell states stay distinct on the whole way: text, database null and
 * no cell at all.
 */
#include "model/notebook/CachedQueryData.h"

#include "model/notebook/ConfigJSON.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace json_coding;

namespace {

// The store column each name reads from, in the order rows list their cells (a name once).
QList<std::pair<QString, qsizetype>> cellColumns(const QueryResult &result)
{
    // For stored columns a, b, a this gives two entries, a and b. The index comes from the lookup
    // by name, not from c, so the result itself decides which of the two a columns is read.
    QList<std::pair<QString, qsizetype>> columns;
    QSet<QString> seen;
    for (qsizetype c = 0; c < result.storedColumnCount(); ++c) {
        const QString &name = result.storedColumnName(c);
        if (seen.contains(name))
            continue;
        seen.insert(name);
        columns.append({name, result.storedColumnIndex(name)});
    }
    return columns;
}

const Json &requireArray(const Json &json, const QStringList &path)
{
    if (!json.is_array())
        throwTypeMismatch(QStringLiteral("Array<Any>"), json, path);
    return json;
}

CachedQueryData::Column decodeColumn(const Json &json, const QStringList &path)
{
    // Looks up a required member and decodes it with the member's name added to the path, so a bad
    // name in the first column is reported at "columns", "Index 0", "name". Only format may be
    // missing.
    const auto member = [&](const QString &key, auto decode) {
        return decode(requireKey(json, key, path), appended(path, key));
    };
    return {member(QStringLiteral("name"), decodeString), member(QStringLiteral("dataType"), decodeString),
            decodeOptionalString(json, QStringLiteral("format"), path), member(QStringLiteral("index"), decodeInt64)};
}

CachedQueryData::Row decodeRow(const Json &json, const QStringList &path)
{
    requireObject(json, path);
    CachedQueryData::Row row;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString name = toQString(it.key());
        // A JSON null becomes an entry without text, the database null. A cell that was missing
        // has no key in the object and so gets no entry. Any other value has to be a string.
        if (it.value().is_null())
            row.insert(name, std::nullopt);
        else
            row.insert(name, decodeString(it.value(), appended(path, name)));
    }
    return row;
}

} // namespace

CachedQueryData CachedQueryData::fromQueryResult(const QueryResult &result)
{
    CachedQueryData data;
    data.columns.reserve(result.columns().size());
    for (const QueryColumnInfo &column : result.columns())
        data.columns.append({column.name, column.dataType, column.format, column.index});

    // Worked out once, since the mapping from names to columns is the same for every row.
    const auto cells = cellColumns(result);
    // A result of 1200 rows keeps the first 500, one of 20 rows keeps all 20.
    const qint64 kept = std::min(result.rowCount(), rowLimit);
    data.rows.reserve(kept);
    for (qint64 r = 0; r < kept; ++r) {
        Row row;
        for (const auto &[name, column] : cells) {
            // No entry for a missing cell; NULL in either form is the JSON null.
            if (const std::optional<QueryRowInfo> cell = result.cell(r, column))
                row.insert(name, cell->isNull() ? std::nullopt : std::optional(cell->value()->description()));
        }
        data.rows.append(std::move(row));
    }
    // A result whose total was never set still has its rows.
    data.totalCount = std::max(result.totalCount, result.rowCount());
    // Measured on the rows the result holds, not on totalCount: 300 held rows out of a total of
    // 10000 are all kept, so this is false. Exactly 500 rows are not truncated either.
    data.isTruncated = result.rowCount() > rowLimit;
    return data;
}

QueryResult CachedQueryData::toQueryResult() const
{
    QList<QueryColumnInfo> infos;
    infos.reserve(columns.size());
    QHash<QString, QueryCellTypeRef> types; // of two columns with one name, the later one
    for (const Column &column : columns) {
        infos.append({column.name, column.dataType, column.format, column.index});
        types.insert(column.name, QueryRowInfo::sharedType(column.dataType, column.format));
    }
    // Stands in for names that occur in a row but not in the column list.
    const QueryCellTypeRef unknownType = QueryRowInfo::sharedType(QStringLiteral("text"));

    QueryResult result(std::move(infos));
    for (const Row &row : rows) {
        // Only names the row has are filled in, so a missing cell is handed on as missing and not
        // as a null.
        QueryRowCells cells;
        cells.reserve(row.size());
        for (const auto &[name, text] : row)
            cells.insert(name, QueryRowInfo(text ? DatabaseValue::makeString(*text) : DatabaseValue::makeNull(),
                                            types.value(name, unknownType)));
        result.appendRow(cells);
    }
    result.squeeze();
    // This can exceed the rows appended above, for example 1200 with 500 rows.
    result.totalCount = totalCount;
    return result;
}

Json CachedQueryData::toJson() const
{
    // Started as an explicit array, because a default Json is null and an empty column list would
    // then fail the array check in fromJson.
    Json columnArray = Json::array();
    for (const Column &column : columns) {
        Json object{{"name", toStd(column.name)}, {"dataType", toStd(column.dataType)}};
        if (column.format)
            object["format"] = toStd(*column.format);
        object["index"] = column.index;
        columnArray.push_back(std::move(object));
    }
    Json rowArray = Json::array();
    for (const Row &row : rows) {
        // For the same reason a row without cells has to start as an object: it is written as an
        // empty object, not as null.
        Json object = Json::object();
        for (const auto &[name, text] : row)
            object[toStd(name)] = text ? Json(toStd(*text)) : Json(nullptr);
        rowArray.push_back(std::move(object));
    }
    return {{"columns", std::move(columnArray)},
            {"rows", std::move(rowArray)},
            {"totalCount", totalCount},
            {"isTruncated", isTruncated}};
}

std::optional<QString> CachedQueryData::toJsonText() const
{
    return config_json::write(toJson());
}

CachedQueryData CachedQueryData::fromJson(const Json &json)
{
    CachedQueryData data;
    const QStringList columnsPath{QStringLiteral("columns")};
    const Json &columnArray = requireArray(requireKey(json, QStringLiteral("columns"), {}), columnsPath);
    for (size_t i = 0; i < columnArray.size(); ++i)
        data.columns.append(decodeColumn(columnArray[i], appended(columnsPath, QStringLiteral("Index %1").arg(i))));

    const QStringList rowsPath{QStringLiteral("rows")};
    const Json &rowArray = requireArray(requireKey(json, QStringLiteral("rows"), {}), rowsPath);
    for (size_t i = 0; i < rowArray.size(); ++i)
        data.rows.append(decodeRow(rowArray[i], appended(rowsPath, QStringLiteral("Index %1").arg(i))));

    // Read after the rows, since their number is the fallback when the key is absent.
    const auto total = json.find("totalCount");
    data.totalCount = total == json.end() ? data.rows.size() : decodeInt64(*total, {QStringLiteral("totalCount")});
    // The total may never be below the rows present: 5 rows with a total of 3 throw, a total of 5
    // passes.
    if (data.totalCount < data.rows.size())
        throwDataCorrupted(QStringLiteral("The total count is below the number of cached rows."),
                           {QStringLiteral("totalCount")});
    const auto truncated = json.find("isTruncated");
    // The end check comes first, so a missing key gives false and the iterator is not
    // dereferenced.
    data.isTruncated = truncated != json.end() && decodeBool(*truncated, {QStringLiteral("isTruncated")});
    return data;
}
