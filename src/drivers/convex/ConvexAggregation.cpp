// Aggregation of Convex documents read raw: groups and their measures as a result.
#include "drivers/convex/ConvexValue.h"

#include "drivers/convex/ConvexResultBuilder.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

QString suffixOf(AggregationFunction function)
{
    switch (function) {
    case AggregationFunction::sum: return QStringLiteral("_sum");
    case AggregationFunction::average: return QStringLiteral("_avg");
    case AggregationFunction::count: return QStringLiteral("_count");
    case AggregationFunction::countDistinct: return QStringLiteral("_count_distinct");
    case AggregationFunction::min: return QStringLiteral("_min");
    case AggregationFunction::max: return QStringLiteral("_max");
    case AggregationFunction::none: return {};
    }
    return {};
}

} // namespace

namespace ConvexValues {

QString measureColumnName(const ConvexMeasure &measure)
{
    return measure.column + suffixOf(measure.function);
}

QList<QueryColumnInfo> aggregateColumns(const QStringList &groupBy, const QList<ConvexMeasure> &measures)
{
    QList<QueryColumnInfo> columns;
    for (const QString &name : groupBy)
        columns.append(QueryColumnInfo{name, QStringLiteral("text"), std::nullopt, columns.size()});
    for (const ConvexMeasure &measure : measures)
        columns.append(QueryColumnInfo{measureColumnName(measure), QStringLiteral("float8"), std::nullopt, columns.size()});
    return columns;
}

std::optional<double> numericValue(const std::optional<DatabaseValue> &value)
{
    if (!value)
        return std::nullopt;
    switch (value->kind()) {
    case DatabaseValue::Kind::Int:
    case DatabaseValue::Kind::Int64: return double(value->toInteger());
    case DatabaseValue::Kind::Double: return value->toDouble();
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString: {
        const QByteArray text = value->text().toUtf8();
        if (text.isEmpty() || std::isspace(static_cast<unsigned char>(text.front())))
            return std::nullopt;
        char *end = nullptr;
        const double number = std::strtod(text.constData(), &end);
        if (end != text.constData() + text.size())
            return std::nullopt;
        return number;
    }
    default: return std::nullopt;
    }
}

std::optional<double> aggregate(const QList<ConvexRawRow> &rows, const QString &column, AggregationFunction function)
{
    auto valueOf = [&column](const ConvexRawRow &row) { return row.value(column, std::nullopt); };
    switch (function) {
    case AggregationFunction::count: return double(rows.size());
    case AggregationFunction::countDistinct: {
        QSet<QString> distinct;
        for (const ConvexRawRow &row : rows)
            if (const auto it = row.constFind(column); it != row.cend())
                distinct.insert(it.value() ? it.value()->description() : QStringLiteral("NULL"));
        return double(distinct.size());
    }
    case AggregationFunction::none:
        return rows.isEmpty() ? std::nullopt : numericValue(valueOf(rows.first()));
    case AggregationFunction::sum:
    case AggregationFunction::average:
    case AggregationFunction::min:
    case AggregationFunction::max: {
        double sum = 0;
        qsizetype count = 0;
        std::optional<double> extreme;
        for (const ConvexRawRow &row : rows) {
            const std::optional<double> number = numericValue(valueOf(row));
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

QueryResult aggregateResult(const QList<ConvexRawRow> &rows, const QStringList &groupBy, const QList<ConvexMeasure> &measures)
{
    const QList<QueryColumnInfo> columns = aggregateColumns(groupBy, measures);
    QList<QString> order;
    QHash<QString, QList<ConvexRawRow>> groups;
    for (const ConvexRawRow &row : rows) {
        QStringList parts;
        for (const QString &name : groupBy) {
            const std::optional<DatabaseValue> value = row.value(name, std::nullopt);
            parts.append(value ? value->description() : QStringLiteral("NULL"));
        }
        const QString key = parts.join(QChar(0));
        auto it = groups.find(key);
        if (it == groups.end()) {
            order.append(key);
            it = groups.insert(key, {});
        }
        it->append(row);
    }
    ConvexResultBuilder builder(columns, order.size());
    const qsizetype groupCount = groupBy.size();
    for (qsizetype g = 0; g < order.size(); ++g) {
        const QList<ConvexRawRow> &members = groups[order.at(g)];
        for (qsizetype c = 0; c < groupCount; ++c)
            builder.setCell(g, c, QueryRowInfo(members.first().value(groupBy.at(c), std::nullopt), QStringLiteral("text")));
        for (qsizetype m = 0; m < measures.size(); ++m) {
            const std::optional<double> figure = aggregate(members, measures.at(m).column, measures.at(m).function);
            const qsizetype target = groupBy.indexOf(measures.at(m).column);
            const QueryRowInfo cell(figure ? std::optional(DatabaseValue::makeDouble(*figure)) : std::nullopt, QStringLiteral("float8"));
            // A measure named like a group-by column (function none) takes that column's cell.
            builder.setCell(g, measures.at(m).function == AggregationFunction::none && target >= 0 ? target : groupCount + m, cell);
        }
    }
    QueryResult result = builder.finish();
    result.totalCount = order.size();
    return result;
}

} // namespace ConvexValues
