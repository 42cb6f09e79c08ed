#pragma once

#include "model/DatabaseType.h"
#include "model/QueryResult.h"
#include "model/notebook/ChartFilterCondition.h"
#include "model/notebook/ConvexAggregation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class DatabaseDriver;

// The reads of chart and single-value blocks. SQL engines get one read-only statement in their
// dialect: names quoted, WHERE fragments and aggregates written for the engine, every value a
// quoted literal (only the date grammar stands bare). Convex and MongoDB read documents and
// aggregate them on the client. Each read is a blocking driver call, made on the driver's own
// thread by whoever holds the driver.

// What a chart reads from: the table, its schema and the filters set on the chart.
struct ChartReadSource {
    DatabaseType databaseType = DatabaseType::postgres;
    QString table;
    std::optional<QString> schema;
    QList<ChartFilterCondition> filters;
    // The columns the engine reads as its booleans, whose filter values are read as booleans; the
    // fetches fill it from the table's schema.
    QSet<QString> booleanColumns = {};
};

// A read's rows and the caps that cut it (each seen by reading one row more than the cap).
struct ChartReadResult {
    QueryResult rows;
    bool rowCapReached = false;      // more rows or groups than the row limit
    bool documentCapReached = false; // a client-side aggregate saw only the first documentCap documents
};

namespace chart_reads {

// The most documents a client-side aggregate covers.
inline constexpr qint64 documentCap = 10000;

// Filters with a field and, unless they test for null, a value; in their order.
QList<ChartFilterCondition> usableFilters(const QList<ChartFilterCondition> &filters);
// True for the kinds read as documents and aggregated here.
bool readsDocuments(DatabaseType type);

// The quoted schema, a full stop and the quoted table; the quoted table alone without a schema.
QString tableReference(const ChartReadSource &source);
// " WHERE " and the usable filters' fragments joined with " AND "; empty without one. Throws
// DatabaseError for a value holding a NUL byte, which a PostgreSQL or SQLite statement cannot carry,
// and for one on a boolean column that names no boolean.
QString whereClause(const ChartReadSource &source);

// SELECT * over the source, reading one row past the limit.
QString rawRowsStatement(const ChartReadSource &source, qint64 rowLimit);
// The group columns, then each field's aggregate under its alias, grouped and ordered by the
// group columns, reading one row past the limit.
QString aggregatedRowsStatement(const ChartReadSource &source, const QStringList &groupColumns,
                                const QList<AggregatedField> &fields, qint64 rowLimit);
// One aggregate under the alias "metric_value"; without an aggregation the first row only.
QString singleValueStatement(const ChartReadSource &source, const QString &column, AggregationFunction function);
// The number in the first row's "metric_value" cell.
std::optional<double> singleValueOf(const QueryResult &result);

// Up to rowLimit rows of the table. Throws DatabaseError from the driver, and, before asking it,
// for filters the document road cannot express and values the engine cannot hold.
ChartReadResult fetchRows(DatabaseDriver &driver, const ChartReadSource &source, qint64 rowLimit);
// Up to rowLimit groups; the document road aggregates up to documentCap documents.
ChartReadResult fetchAggregatedRows(DatabaseDriver &driver, const ChartReadSource &source,
                                    const QStringList &groupColumns, const QList<AggregatedField> &fields,
                                    qint64 rowLimit);
// A histogram counted in the database: each x text with its row count under "*_count".
ChartReadResult fetchHistogramRows(DatabaseDriver &driver, const ChartReadSource &source, const QString &xColumn,
                                   qint64 rowLimit);
// One figure over the whole table (the document road: up to documentCap documents).
struct ChartSingleValue {
    std::optional<double> value;
    bool documentCapReached = false;
};
ChartSingleValue fetchSingleValue(DatabaseDriver &driver, const ChartReadSource &source, const QString &column,
                                  AggregationFunction function);

} // namespace chart_reads
