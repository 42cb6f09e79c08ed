// The filter bar's conditions as the filter text of ConvexDriver.
#include "drivers/convex/ConvexDriver.h"

#include "drivers/convex/ConvexFilterClauses.h"

// A refusal is returned as text instead of thrown, so callers get no exception from build(); the
// error surfaces when filtersArgument() reads that text. None means no condition was left to
// apply.
std::optional<QString> ConvexDriver::convexFilterText(const QList<FilterCondition> &conditions, const QHash<QString, QString> &fieldTypes)
{
    std::optional<QVariantMap> object;
    try {
        object = ConvexFilterClauses::build(conditions, fieldTypes);
    } catch (const DatabaseError &refusal) {
        return ConvexFilterClauses::refusalText(refusal.message);
    }
    if (!object)
        return std::nullopt;
    return ConvexValues::jsonText(*object);
}
