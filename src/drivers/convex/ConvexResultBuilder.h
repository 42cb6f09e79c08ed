#pragma once

#include "model/QueryResult.h"

#include <QHash>
#include <QVariant>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Writes a result of known columns and row count straight into its column store, sharing one type
// part per column and data type.
class ConvexResultBuilder {
public:
    ConvexResultBuilder(const QList<QueryColumnInfo> &columns, qint64 rowCount);

    // The shared type part of a data type and format.
    const QueryCellTypeRef &type(const QString &dataType, const std::optional<QString> &format = std::nullopt);
    void setCell(qint64 row, qsizetype column, const std::optional<DatabaseValue> &value, const QueryCellTypeRef &type);
    void setCell(qint64 row, qsizetype column, const QueryRowInfo &cell) { setCell(row, column, cell.value(), cell.type()); }
    // The same cells as setCell with a string, double or bool value, without building the value;
    // utf8 is well-formed UTF-8.
    void setText(qint64 row, qsizetype column, std::string_view utf8, const QueryCellTypeRef &type);
    void setDouble(qint64 row, qsizetype column, double value, const QueryCellTypeRef &type);
    void setBool(qint64 row, qsizetype column, bool value, const QueryCellTypeRef &type);
    // The cell value a display value gives: its DatabaseValue, else its text, else none.
    static std::optional<DatabaseValue> cellValue(const QVariant &display);

    QueryResult finish();

private:
    // The column's index of a type part; none when the column has no room for another.
    std::optional<quint8> typeIndex(qsizetype column, const QueryCellTypeRef &type);
    // Writes through write(index), or keeps makeValue()'s cell for finish() when the column is full.
    template <typename Write, typename MakeValue>
    void put(qint64 row, qsizetype column, const QueryCellTypeRef &type, Write write, MakeValue makeValue);

    QueryResult m_result;
    QueryCellWriter m_writer;
    QHash<QString, QueryCellTypeRef> m_types;
    // Per column, the type parts already given an index (a column holds at most a few).
    std::vector<std::vector<std::pair<const void *, quint8>>> m_typeIndexes;
    // Cells whose column has no room for another type part, set after the writer is done.
    std::vector<std::tuple<qint64, qsizetype, QueryRowInfo>> m_deferred;
};
