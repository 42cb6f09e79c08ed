// Raw Convex values as numbers and as a result for the client-side aggregator.
#include "drivers/convex/ConvexValue.h"

namespace ConvexValues {

std::optional<double> numericValue(const std::optional<DatabaseValue> &value)
{
    return value ? value->doubleValue() : std::nullopt;
}

QueryResult rawRowsResult(const QList<ConvexRawRow> &rows)
{
    QueryResult result;
    const QueryCellTypeRef type = QueryRowInfo::sharedType(QString());
    for (const ConvexRawRow &row : rows) {
        QueryRowCells cells;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            cells.insert(it.key(), QueryRowInfo(it.value(), type));
        result.appendRow(cells);
    }
    return result;
}

} // namespace ConvexValues
