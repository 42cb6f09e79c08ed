/*
 * Computes aggregates over a fetched result in memory, either one figure for a whole column or one
 * row per group. Each figure is built by an accumulator that sees the rows in order and is asked
 * for its result after the last one. Grouping maps a byte key made from the group cells to a group
 * number, which in turn locates the first row and the accumulators of that group. Numbers and
 * strings are read directly from the result's store, so the source rows must stay unchanged until
 * the output is finished.
 */
#include "model/notebook/ConvexAggregation.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <bit>
#include <deque>
#include <string_view>
#include <vector>

namespace {

const QString missingText = QStringLiteral("NULL");

// Reads cells where the result's store keeps them, so a pass over a column makes no values for
// its numbers and no texts for its strings. The store is reached through a row view of it.
class StoreReader : query_result_detail::RowReader {
public:
    explicit StoreReader(const QueryResult &rows) : RowReader(rows.rawRows().at(0)), m_rowCount(rows.rowCount()) { }

    // value(...)->doubleValue().
    std::optional<double> number(qint64 row, qsizetype column) const
    {
        if (!holds(row, column))
            return std::nullopt;
        using K = DatabaseValue::Kind;
        // Each column keeps a tag and a 64-bit slot per row; the tag says how the slot is to be
        // read.
        const query_store::Column &cells = m_store->columns[size_t(column)];
        const quint64 slot = cells.cellSlots[size_t(row)];
        switch (query_store::stateOf(cells.tags[size_t(row)])) {
        case quint8(K::Int):
        // The slot holds a signed integer. As a double it is exact only up to 2^53:
        // 9007199254740993 becomes 9007199254740992.
        case quint8(K::Int64): return double(qint64(slot));
        case quint8(K::Double): return std::bit_cast<double>(slot);
        default: {
            // Other kinds take the slower way through a DatabaseValue, which decides whether the
            // cell counts as a number.
            const std::optional<DatabaseValue> value = m_store->valueAt(row, column);
            return value ? value->doubleValue() : std::nullopt;
        }
        }
    }
    // The UTF-8 of a cell holding a plain string, where the store keeps it.
    std::optional<std::string_view> stringBytes(qint64 row, qsizetype column) const
    {
        if (!holds(row, column))
            return std::nullopt;
        const query_store::Column &cells = m_store->columns[size_t(column)];
        if (query_store::stateOf(cells.tags[size_t(row)]) != quint8(DatabaseValue::Kind::String))
            return std::nullopt;
        // The slot locates the bytes within the block that holds the row. The view owns nothing
        // and is valid only as long as the store keeps those bytes.
        return QueryResultStore::bytesAt(cells.blocks[size_t(row >> query_store::blockShift)], cells.cellSlots[size_t(row)]);
    }

private:
    bool holds(qint64 row, qsizetype column) const
    {
        // A negative column, the index of a column that was not found, is refused here, so
        // number() and stringBytes() give nothing for it.
        return row >= 0 && row < m_rowCount && column >= 0 && column < qsizetype(m_store->columns.size());
    }
    qint64 m_rowCount;
};

// One aggregate of one column over the rows handed to it one at a time, in row order, so a whole
// result is aggregated in a single pass without lists of member rows.
class FieldAccumulator {
public:
    FieldAccumulator(qsizetype column, AggregationFunction function) : m_column(column), m_function(function) { }

    void add(const QueryResult &rows, const StoreReader &cells, qint64 row)
    {
        // Counts the row whatever its cell holds and remembers the first one, which figure() reads
        // for the function none.
        if (m_rows++ == 0)
            m_firstRow = row;
        switch (m_function) {
        case AggregationFunction::count:
        // A count needs no cell, so it includes rows with a missing value and works even without a
        // valid column.
        case AggregationFunction::none:
            return;
        case AggregationFunction::countDistinct:
            // Values are told apart by their description, and a missing value counts as one more
            // distinct text. Without a column nothing is inserted and the figure is 0.
            if (const std::optional<QueryRowInfo> cell = m_column < 0 ? std::nullopt : rows.cell(row, m_column))
                m_distinct.insert(cell->value() ? cell->value()->description() : missingText);
            return;
        case AggregationFunction::sum:
        case AggregationFunction::average:
        case AggregationFunction::min:
        case AggregationFunction::max: {
            const std::optional<double> number = cells.number(row, m_column);
            // Cells that give no number are left out, so they do not lower an average: 2, missing,
            // 4 averages 6 / 2 = 3.
            if (!number)
                return;
            m_sum += *number;
            ++m_numbers;
            // The first number is taken as it is. On a tie min keeps the earlier number and max
            // takes the later.
            if (!m_extreme || (m_function == AggregationFunction::min ? *number < *m_extreme : !(*number < *m_extreme)))
                m_extreme = *number;
            return;
        }
        }
    }

    std::optional<double> figure(const StoreReader &cells) const
    {
        switch (m_function) {
        case AggregationFunction::count: return double(m_rows);
        case AggregationFunction::countDistinct: return double(m_distinct.size());
        case AggregationFunction::none: return m_rows == 0 ? std::nullopt : cells.number(m_firstRow, m_column);
        // Without any number the sum is 0, while average, min and max have no figure.
        case AggregationFunction::sum: return m_sum;
        case AggregationFunction::average:
            return m_numbers == 0 ? std::nullopt : std::optional<double>(m_sum / double(m_numbers));
        case AggregationFunction::min:
        case AggregationFunction::max: return m_extreme;
        }
        return std::nullopt;
    }

private:
    qsizetype m_column;
    AggregationFunction m_function;
    qint64 m_rows = 0;
    qint64 m_firstRow = 0;
    double m_sum = 0;
    // Counts only the rows that gave a number, unlike m_rows; it is the divisor of the average.
    qint64 m_numbers = 0;
    std::optional<double> m_extreme;
    QSet<QString> m_distinct;
};

// The grouping text of a cell as UTF-8: a string's bytes where the store keeps them, otherwise its
// description ("NULL" for a missing value) written into the scratch buffer.
QByteArrayView cellKey(const QueryResult &rows, const StoreReader &cells, qint64 row, qsizetype column,
                       QByteArray &scratch)
{
    // The result points either into the store or into scratch. In the second case the next call
    // overwrites it, so the caller must copy it before then.
    if (const std::optional<std::string_view> bytes = cells.stringBytes(row, column))
        return QByteArrayView(bytes->data(), qsizetype(bytes->size()));
    const std::optional<DatabaseValue> value = rows.value(row, column);
    scratch = (value ? value->description() : missingText).toUtf8();
    return scratch;
}

} // namespace

QString aggregateColumnAlias(const QString &column, AggregationFunction function)
{
    switch (function) {
    case AggregationFunction::sum: return column + QStringLiteral("_sum");
    case AggregationFunction::average: return column + QStringLiteral("_avg");
    case AggregationFunction::count: return column + QStringLiteral("_count");
    case AggregationFunction::countDistinct: return column + QStringLiteral("_count_distinct");
    case AggregationFunction::min: return column + QStringLiteral("_min");
    case AggregationFunction::max: return column + QStringLiteral("_max");
    case AggregationFunction::none: return column;
    }
    return column;
}

std::optional<double> convexAggregateValue(const QueryResult &rows, const QString &column, AggregationFunction function)
{
    const StoreReader cells(rows);
    FieldAccumulator accumulator(rows.storedColumnIndex(column), function);
    for (qint64 row = 0; row < rows.rowCount(); ++row)
        accumulator.add(rows, cells, row);
    return accumulator.figure(cells);
}

QueryResult convexAggregateRows(const QueryResult &rows, const QStringList &groupColumns,
                                const QList<AggregatedField> &fields)
{
    QList<QueryColumnInfo> columns;
    // The size of the list so far serves as the column's position: group columns come first, then
    // the aggregates in the order of fields.
    for (const QString &name : groupColumns)
        columns.append(QueryColumnInfo{name, QStringLiteral("text"), std::nullopt, columns.size()});
    for (const AggregatedField &field : fields)
        columns.append(QueryColumnInfo{aggregateColumnAlias(field.column, field.function), QStringLiteral("float8"),
                                       std::nullopt, columns.size()});

    QList<qsizetype> groupIndexes;
    for (const QString &name : groupColumns)
        groupIndexes.append(rows.storedColumnIndex(name));
    QList<qsizetype> fieldIndexes;
    for (const AggregatedField &field : fields)
        fieldIndexes.append(rows.storedColumnIndex(field.column));

    // Keys point into the store or into the owned copies, both unchanged while the pass runs.
    QHash<QByteArrayView, qsizetype> groupByKey;
    // A deque, because adding at its end leaves the existing elements in place, and the hash keys
    // refer to their bytes.
    std::deque<QByteArray> ownedKeys;
    std::vector<qint64> firstRows;
    std::vector<FieldAccumulator> accumulators; // fields.size() per group, in group order
    const StoreReader stored(rows);
    QByteArray scratch;
    QByteArray joined;
    for (qint64 row = 0; row < rows.rowCount(); ++row) {
        QByteArrayView key;
        bool owned = false;
        if (groupIndexes.size() == 1) {
            key = cellKey(rows, stored, row, groupIndexes.first(), scratch);
            // Tells by address whether the key lies in scratch, which the next row reuses. A key
            // in the store needs no copy.
            owned = key.data() == scratch.constData();
        } else {
            joined.clear();
            for (qsizetype c = 0; c < groupIndexes.size(); ++c) {
                // The separator keeps the pairs ab, c and a, bc apart. Without group columns the
                // key is empty for every row, so all rows form one group; without rows there is no
                // group at all.
                if (c > 0)
                    joined.append('\0');
                joined.append(cellKey(rows, stored, row, groupIndexes.at(c), scratch));
            }
            key = joined;
            owned = true;
        }
        auto found = groupByKey.constFind(key);
        if (found == groupByKey.cend()) {
            // Only a new group pays for a copy; a lookup works with the temporary key.
            if (owned)
                key = ownedKeys.emplace_back(key.toByteArray());
            // Groups are numbered by first appearance, which is also the order of the output rows.
            found = groupByKey.insert(key, qsizetype(firstRows.size()));
            firstRows.push_back(row);
            for (qsizetype f = 0; f < fields.size(); ++f)
                accumulators.emplace_back(fieldIndexes.at(f), fields.at(f).function);
        }
        // Computed anew for each row, since adding a group may move the vector. With 2 fields,
        // group 3 owns elements 6 and 7.
        FieldAccumulator *group = accumulators.data() + *found * fields.size();
        for (qsizetype f = 0; f < fields.size(); ++f)
            group[f].add(rows, stored, row);
    }

    QueryResult result(columns);
    const QueryCellTypeRef textType = QueryRowInfo::sharedType(QStringLiteral("text"));
    const QueryCellTypeRef numberType = QueryRowInfo::sharedType(QStringLiteral("float8"));
    for (size_t group = 0; group < firstRows.size(); ++group) {
        QueryRowCells cells;
        // The group cells come from the group's first row, not from the key text, so a missing
        // value stays missing.
        for (qsizetype c = 0; c < groupColumns.size(); ++c)
            cells.insert(groupColumns.at(c), QueryRowInfo(rows.value(firstRows[group], groupIndexes.at(c)), textType));
        for (qsizetype f = 0; f < fields.size(); ++f) {
            const std::optional<double> figure = accumulators[group * size_t(fields.size()) + size_t(f)].figure(stored);
            // The name must be built as for the column list above, so that the cell lands in its
            // column. A missing figure gives a cell without a value.
            cells.insert(aggregateColumnAlias(fields.at(f).column, fields.at(f).function),
                         QueryRowInfo(figure ? std::optional(DatabaseValue::makeDouble(*figure)) : std::nullopt, numberType));
        }
        result.appendRow(cells);
    }
    // Counts the groups, not the source rows.
    result.totalCount = qint64(firstRows.size());
    return result;
}
