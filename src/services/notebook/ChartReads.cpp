/*
 * Reads chart data along two roads chosen by database type: SQL engines get a generated statement,
 * while document stores are read in bulk and aggregated in memory. On the SQL road a fetch first
 * copies the source with its boolean columns filled in, then builds the statement from that copy,
 * and the WHERE clause depends on this order. Caps are detected by requesting one row beyond the
 * limit. Filters that cannot be carried out raise DatabaseError, so a chart is not drawn from
 * unfiltered data.
 */
#include "services/notebook/ChartReads.h"

#include "drivers/convex/ConvexQueryText.h"
#include "model/BooleanFilterValue.h"
#include "model/DatabaseDriver.h"
#include "model/DatabaseError.h"
#include "model/RowFilter.h"
#include "model/notebook/ChartSQL.h"

#include <algorithm>

namespace chart_reads {

namespace {

// Written by singleValueStatement and looked up by singleValueOf; the two must agree on it.
const QString metricValueAlias = QStringLiteral("metric_value");

SQLDialect dialectOf(const ChartReadSource &source)
{
    return chart_sql::dialectFor(source.databaseType);
}

QString quoted(const QString &name, const ChartReadSource &source)
{
    return chart_sql::quoteIdentifier(name, dialectOf(source));
}

// The extra row shows whether more exist: a limit of 200 becomes LIMIT 201.
QString limitClause(qint64 rowLimit)
{
    return QStringLiteral(" LIMIT ") + QString::number(rowLimit + 1);
}

// Translates chart operators to those of the general row filter. Names correspond one to one
// except like, which becomes ilike.
FilterOperator convexOperator(ChartFilterOperator filterOperator)
{
    switch (filterOperator) {
    case ChartFilterOperator::equals: return FilterOperator::equals;
    case ChartFilterOperator::notEquals: return FilterOperator::notEquals;
    case ChartFilterOperator::greaterThan: return FilterOperator::greaterThan;
    case ChartFilterOperator::greaterThanOrEquals: return FilterOperator::greaterThanOrEquals;
    case ChartFilterOperator::lessThan: return FilterOperator::lessThan;
    case ChartFilterOperator::lessThanOrEquals: return FilterOperator::lessThanOrEquals;
    case ChartFilterOperator::like: return FilterOperator::ilike;
    case ChartFilterOperator::isNull: return FilterOperator::isNull;
    case ChartFilterOperator::isNotNull: return FilterOperator::isNotNull;
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new operator is left unmapped.
    return FilterOperator::equals;
}

// The document road's filter map; a filter it cannot express fails the read rather than
// widening it to the whole table.
DatabaseValueMap documentFilter(const ChartReadSource &source)
{
    // Incomplete filters are dropped before the type is checked, so a MongoDB chart with a
    // half-filled filter still reads, while one usable filter makes it throw.
    const QList<ChartFilterCondition> filters = usableFilters(source.filters);
    if (filters.isEmpty())
        return {};
    if (source.databaseType != DatabaseType::convex)
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("Chart filters cannot be applied to %1 collections; remove the filters to chart this data")
                                .arg(displayName(source.databaseType)));
    // All conditions are joined with and, matching the " AND " of the SQL road.
    QList<FilterCondition> conditions;
    for (const ChartFilterCondition &filter : filters)
        conditions.append(FilterCondition::make(FilterConjunction::and_, filter.field, convexOperator(filter.filterOperator),
                                                filter.value));
    const std::optional<QString> text = ConvexQueryText::convexFilterText(conditions, {});
    if (!text || text->isEmpty())
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("These chart filters cannot be applied to a Convex table"));
    // The converted text travels as a single "rawQuery" entry, not as one entry per field.
    DatabaseValueMap map;
    map.insert(QStringLiteral("rawQuery"), DatabaseValue::makeString(*text));
    return map;
}

// Up to limit documents, and whether the table holds more.
ChartReadResult readDocuments(DatabaseDriver &driver, const ChartReadSource &source, qint64 limit)
{
    // Built first, so a filter that cannot be expressed throws before the driver is called.
    const DatabaseValueMap filter = documentFilter(source);
    std::optional<QString> schema = source.schema;
    // For Convex the schema name "app" is passed on as no schema; other names, and MongoDB's
    // schema, go through unchanged.
    if (source.databaseType == DatabaseType::convex && schema == QStringLiteral("app"))
        schema.reset();
    ChartReadResult read;
    read.rows = driver.findDocuments(source.table, schema, filter, 0, limit + 1, std::nullopt, true);
    // With a limit of 200, 201 documents are requested; if all arrive, the surplus one is cut off
    // and the cap is flagged. Exactly 200 documents leave the flag unset.
    if (read.rows.rowCount() > limit) {
        read.rows.removeRowsFrom(limit);
        read.rowCapReached = true;
    }
    return read;
}

ChartReadResult readStatement(DatabaseDriver &driver, const ChartReadSource &source, const QString &statement,
                              qint64 rowLimit)
{
    ReadOnlyQueryLimits limits;
    // maxRows is the true cap, one less than the statement's LIMIT, so the surplus row is what
    // lets the driver report rowLimitReached.
    limits.maxRows = rowLimit;
    // Its own LIMIT reads one row past the cap.
    limits.endsAtItsOwnLimit = true;
    ChartReadResult read;
    read.rows = driver.executeReadOnlyQuery(statement, source.schema, limits);
    read.rowCapReached = read.rows.rowLimitReached;
    return read;
}

bool testsNull(const ChartFilterCondition &filter)
{
    return filter.filterOperator == ChartFilterOperator::isNull || filter.filterOperator == ChartFilterOperator::isNotNull;
}

} // namespace

QList<ChartFilterCondition> usableFilters(const QList<ChartFilterCondition> &filters)
{
    QList<ChartFilterCondition> usable;
    for (const ChartFilterCondition &filter : filters) {
        // A comparison on age with an empty value is dropped, but a null test on age stays because
        // it needs no value.
        if (!filter.field.isEmpty() && (testsNull(filter) || !filter.value.isEmpty()))
            usable.append(filter);
    }
    return usable;
}

bool readsDocuments(DatabaseType type)
{
    return type == DatabaseType::convex || type == DatabaseType::mongodb;
}

// Schema and table are quoted separately, since quoting the joined text would name one identifier
// containing a full stop. In PostgreSQL this gives "public"."orders".
QString tableReference(const ChartReadSource &source)
{
    const QString table = quoted(source.table, source);
    return source.schema ? quoted(*source.schema, source) + QLatin1Char('.') + table : table;
}

namespace {

// A MySQL literal carries the byte as hex. PostgreSQL holds no NUL in a text, and both PostgreSQL's
// client library and SQLite end the statement's text at one, inside the literal.
void refuseValuesNoStatementCarries(const ChartReadSource &source)
{
    if (dialectOf(source) == SQLDialect::mysql)
        return;
    // Only usable filters that compare a value are checked, because a null test does not put its
    // value to use.
    for (const ChartFilterCondition &filter : usableFilters(source.filters))
        if (!testsNull(filter) && filter.value.contains(QChar(0)))
            throw DatabaseError(DatabaseError::Code::operationFailed,
                                QStringLiteral("The filter on %1 cannot be applied: a filter value cannot hold a NUL byte")
                                    .arg(filter.field));
}

// The source with the boolean columns its comparisons name, from the table's schema; the schema is
// read only for such a filter.
ChartReadSource withBooleanColumns(DatabaseDriver &driver, ChartReadSource source)
{
    // Comes before the schema read so that a value the statement cannot hold fails without a round
    // trip to the database.
    refuseValuesNoStatementCarries(source);
    const QList<ChartFilterCondition> filters = usableFilters(source.filters);
    // Null tests and like do not need to know whether a column is boolean, so with only those the
    // extra schema query is skipped.
    const bool compares = std::any_of(filters.cbegin(), filters.cend(), [](const ChartFilterCondition &filter) {
        return !testsNull(filter) && filter.filterOperator != ChartFilterOperator::like;
    });
    if (!compares)
        return source;
    // The source was taken by value, so the caller's copy keeps its own set. Names are stored as
    // the schema spells them and are later matched exactly against the filter's field.
    for (const DatabaseSchemaInfo &column : driver.fetchTableSchema(source.table, source.schema).columns)
        if (boolean_filter::isBooleanColumn(column, source.databaseType))
            source.booleanColumns.insert(column.columnName);
    return source;
}

} // namespace

QString whereClause(const ChartReadSource &source)
{
    // Repeated here because the statement builders are public and can be called without going
    // through a fetch.
    refuseValuesNoStatementCarries(source);
    QStringList fragments;
    for (const ChartFilterCondition &filter : usableFilters(source.filters)) {
        // Relies on booleanColumns being filled already; with an empty set a comparison on a
        // boolean column is written like one on any other column. The excluded operators are the
        // same ones that skip the schema read, so the two conditions must change together.
        const bool onBoolean = !testsNull(filter) && filter.filterOperator != ChartFilterOperator::like
            && source.booleanColumns.contains(filter.field);
        fragments.append(filter.sqlClause(source.databaseType, onBoolean));
    }
    return fragments.isEmpty() ? QString() : QStringLiteral(" WHERE ") + fragments.join(QStringLiteral(" AND "));
}

QString rawRowsStatement(const ChartReadSource &source, qint64 rowLimit)
{
    return QStringLiteral("SELECT * FROM ") + tableReference(source) + whereClause(source) + limitClause(rowLimit);
}

// Grouping by month with a limit of 200 on PostgreSQL ends in GROUP BY "month" ORDER BY "month"
// LIMIT 201. The alias given to each aggregate is the one buildAggregatedDataPoints looks up
// later, so both must go on using aggregateColumnAlias.
QString aggregatedRowsStatement(const ChartReadSource &source, const QStringList &groupColumns,
                                const QList<AggregatedField> &fields, qint64 rowLimit)
{
    QStringList groups;
    for (const QString &column : groupColumns)
        groups.append(quoted(column, source));
    QStringList selected = groups;
    for (const AggregatedField &field : fields)
        selected.append(sqlExpression(field.function, field.column, source.databaseType) + QStringLiteral(" AS ")
                        + quoted(aggregateColumnAlias(field.column, field.function), source));
    QString statement = QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + tableReference(source) + whereClause(source);
    // Without group columns the aggregates run over the whole table and give one row, so there is
    // nothing to group or order.
    if (!groups.isEmpty()) {
        // Ordering by the group columns makes the cut predictable: when the limit bites, the first
        // groups in that order survive instead of an arbitrary selection.
        const QString list = groups.join(QStringLiteral(", "));
        statement += QStringLiteral(" GROUP BY ") + list + QStringLiteral(" ORDER BY ") + list;
    }
    return statement + limitClause(rowLimit);
}

QString singleValueStatement(const ChartReadSource &source, const QString &column, AggregationFunction function)
{
    QString statement = QStringLiteral("SELECT ") + sqlExpression(function, column, source.databaseType)
        + QStringLiteral(" AS ") + quoted(metricValueAlias, source) + QStringLiteral(" FROM ") + tableReference(source)
        + whereClause(source);
    // An aggregate without grouping returns one row by itself, but a bare column would return the
    // whole table. No order is set, so which row comes first is up to the engine.
    if (function == AggregationFunction::none)
        statement += QStringLiteral(" LIMIT 1");
    return statement;
}

std::optional<double> singleValueOf(const QueryResult &result)
{
    // An absent cell, or one that doubleValue cannot turn into a number, gives an empty optional,
    // not zero.
    const std::optional<DatabaseValue> value = result.value(0, result.storedColumnIndex(metricValueAlias));
    return value ? value->doubleValue() : std::nullopt;
}

ChartReadResult fetchRows(DatabaseDriver &driver, const ChartReadSource &source, qint64 rowLimit)
{
    if (readsDocuments(source.databaseType))
        return readDocuments(driver, source, rowLimit);
    // Both the statement and the read use the typed copy; building from the original source would
    // lose the boolean columns.
    const ChartReadSource typed = withBooleanColumns(driver, source);
    return readStatement(driver, typed, rawRowsStatement(typed, rowLimit), rowLimit);
}

ChartReadResult fetchAggregatedRows(DatabaseDriver &driver, const ChartReadSource &source,
                                    const QStringList &groupColumns, const QList<AggregatedField> &fields,
                                    qint64 rowLimit)
{
    if (!readsDocuments(source.databaseType)) {
        const ChartReadSource typed = withBooleanColumns(driver, source);
        return readStatement(driver, typed, aggregatedRowsStatement(typed, groupColumns, fields, rowLimit), rowLimit);
    }
    // The row limit applies to groups, so it cannot bound the documents read: 200 groups may need
    // thousands of documents. The fixed documentCap is used instead.
    const ChartReadResult documents = readDocuments(driver, source, documentCap);
    ChartReadResult read;
    // The cap hit while reading documents means the aggregates are partial, so it is reported as
    // documentCapReached. The row flag is kept for surplus groups: more than 10000 documents
    // forming 250 groups under a limit of 200 set both flags.
    read.documentCapReached = documents.rowCapReached;
    read.rows = convexAggregateRows(documents.rows, groupColumns, fields);
    if (read.rows.rowCount() > rowLimit) {
        read.rows.removeRowsFrom(rowLimit);
        read.rowCapReached = true;
    }
    return read;
}

ChartReadResult fetchHistogramRows(DatabaseDriver &driver, const ChartReadSource &source, const QString &xColumn,
                                   qint64 rowLimit)
{
    // A histogram is an aggregated read with x as its only group and a count of "*", so it
    // inherits the caps and both roads.
    return fetchAggregatedRows(driver, source, {xColumn}, {{QStringLiteral("*"), AggregationFunction::count}}, rowLimit);
}

ChartSingleValue fetchSingleValue(DatabaseDriver &driver, const ChartReadSource &source, const QString &column,
                                  AggregationFunction function)
{
    ChartSingleValue single;
    if (readsDocuments(source.databaseType)) {
        // The figure covers at most documentCap documents, and the flag tells the caller when the
        // table held more.
        const ChartReadResult documents = readDocuments(driver, source, documentCap);
        single.documentCapReached = documents.rowCapReached;
        single.value = convexAggregateValue(documents.rows, column, function);
        return single;
    }
    const ChartReadSource typed = withBooleanColumns(driver, source);
    // Called without row limits, as the statement yields at most one row.
    single.value = singleValueOf(driver.executeReadOnlyQuery(singleValueStatement(typed, column, function), typed.schema));
    return single;
}

} // namespace chart_reads
