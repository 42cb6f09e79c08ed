#include "model/notebook/ConvexAggregation.h"

#include <QHash>
#include <QSet>

namespace {

// Aggregates over a subset of rows of one store column; an empty subset list means none.
std::optional<double> aggregateOver(const QueryResult &rows, const QList<qint64> &members, qsizetype column,
                                    AggregationFunction function)
{
    switch (function) {
    case AggregationFunction::count: return double(members.size());
    case AggregationFunction::countDistinct: {
        QSet<QString> distinct;
        for (const qint64 row : members)
            if (const std::optional<QueryRowInfo> cell = column < 0 ? std::nullopt : rows.cell(row, column))
                distinct.insert(cell->value() ? cell->value()->description() : QStringLiteral("NULL"));
        return double(distinct.size());
    }
    case AggregationFunction::none: {
        if (members.isEmpty())
            return std::nullopt;
        const std::optional<DatabaseValue> value = rows.value(members.first(), column);
        return value ? value->doubleValue() : std::nullopt;
    }
    case AggregationFunction::sum:
    case AggregationFunction::average:
    case AggregationFunction::min:
    case AggregationFunction::max: {
        double sum = 0;
        qsizetype count = 0;
        std::optional<double> extreme;
        for (const qint64 row : members) {
            const std::optional<DatabaseValue> value = rows.value(row, column);
            const std::optional<double> number = value ? value->doubleValue() : std::nullopt;
            if (!number)
                continue;
            sum += *number;
            ++count;
            if (!extreme || (function == AggregationFunction::min ? *number < *extreme : !(*number < *extreme)))
                extreme = *number;
        }
        if (function == AggregationFunction::sum)
            return sum;
        if (function == AggregationFunction::average)
            return count == 0 ? std::nullopt : std::optional<double>(sum / double(count));
        return extreme;
    }
    }
    return std::nullopt;
}

QList<qint64> allRows(const QueryResult &rows)
{
    QList<qint64> members(rows.rowCount());
    for (qint64 row = 0; row < rows.rowCount(); ++row)
        members[row] = row;
    return members;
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
    return aggregateOver(rows, allRows(rows), rows.storedColumnIndex(column), function);
}

QueryResult convexAggregateRows(const QueryResult &rows, const QStringList &groupColumns,
                                const QList<AggregatedField> &fields)
{
    QList<QueryColumnInfo> columns;
    for (const QString &name : groupColumns)
        columns.append(QueryColumnInfo{name, QStringLiteral("text"), std::nullopt, columns.size()});
    for (const AggregatedField &field : fields)
        columns.append(QueryColumnInfo{aggregateColumnAlias(field.column, field.function), QStringLiteral("float8"),
                                       std::nullopt, columns.size()});

    QList<qsizetype> groupIndexes;
    for (const QString &name : groupColumns)
        groupIndexes.append(rows.storedColumnIndex(name));
    QStringList order;
    QHash<QString, QList<qint64>> groups;
    const QString missing = QStringLiteral("NULL");
    const auto textAt = [&rows, &missing](qint64 row, qsizetype column) {
        const std::optional<DatabaseValue> value = rows.value(row, column);
        return value ? value->description() : missing;
    };
    QStringList parts;
    for (qint64 row = 0; row < rows.rowCount(); ++row) {
        QString key;
        if (groupIndexes.size() == 1) {
            key = textAt(row, groupIndexes.first()); // the common case, without joining
        } else {
            parts.clear();
            for (const qsizetype column : std::as_const(groupIndexes))
                parts.append(textAt(row, column));
            key = parts.join(QChar(0));
        }
        auto it = groups.find(key);
        if (it == groups.end()) {
            order.append(key);
            it = groups.insert(key, {});
        }
        it->append(row);
    }

    QueryResult result(columns);
    const QueryCellTypeRef textType = QueryRowInfo::sharedType(QStringLiteral("text"));
    const QueryCellTypeRef numberType = QueryRowInfo::sharedType(QStringLiteral("float8"));
    for (const QString &key : std::as_const(order)) {
        const QList<qint64> &members = groups[key];
        QueryRowCells cells;
        for (qsizetype c = 0; c < groupColumns.size(); ++c)
            cells.insert(groupColumns.at(c), QueryRowInfo(rows.value(members.first(), groupIndexes.at(c)), textType));
        for (const AggregatedField &field : fields) {
            const std::optional<double> figure =
                aggregateOver(rows, members, rows.storedColumnIndex(field.column), field.function);
            cells.insert(aggregateColumnAlias(field.column, field.function),
                         QueryRowInfo(figure ? std::optional(DatabaseValue::makeDouble(*figure)) : std::nullopt, numberType));
        }
        result.appendRow(cells);
    }
    result.totalCount = order.size();
    return result;
}
