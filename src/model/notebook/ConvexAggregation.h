#pragma once

#include "model/QueryResult.h"
#include "model/notebook/AggregationFunction.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One aggregated column of a grouped read: the column and what is computed over it.
struct AggregatedField {
    QString column;
    AggregationFunction function = AggregationFunction::count;

    bool operator==(const AggregatedField &) const = default;
};

// The name an aggregated column comes back under: the column plus "_sum", "_avg", "_count",
// "_count_distinct", "_min" or "_max"; the bare column for none. SQL reads, the client-side
// aggregator and the point builders all use this one table.
QString aggregateColumnAlias(const QString &column, AggregationFunction function);

// Aggregates computed on the client over the rows of a result (documents read raw). Numbers are
// numeric cells and texts that are exactly one number; count counts rows; countDistinct counts the
// distinct texts of the cells present (an empty cell as "NULL"); none is the first row's number.
std::optional<double> convexAggregateValue(const QueryResult &rows, const QString &column, AggregationFunction function);

// One row per distinct combination of the group columns' texts (a missing value counts as
// "NULL"), in first-seen order: the group columns (type "text"), then one "float8" column per
// field, named by aggregateColumnAlias. A none field named like a group column shares its cell.
QueryResult convexAggregateRows(const QueryResult &rows, const QStringList &groupColumns,
                                const QList<AggregatedField> &fields);
