// The Convex texts read and written outside the driver.
#include "drivers/convex/ConvexQueryText.h"

#include "drivers/convex/ConvexDriverState.h"
#include "drivers/convex/ConvexFilterClauses.h"
#include "drivers/convex/ConvexValue.h"

using convex_driver_detail::parseJsonContainer;

namespace {

// Recognition is by substring, not by parsing JavaScript, so a marker counts wherever it stands in
// the text.
bool looksLikeQueryModule(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return false;
    const QString trimmed = text->trimmed();
    // Filter JSON has to be ruled out before the marker search, because a filter value may itself
    // contain a marker: {"clauses":[{"value":"ctx.db.get("}]} is still a filter.
    if (const std::optional<QVariant> parsed = parseJsonContainer(trimmed); parsed && parsed->typeId() == QMetaType::QVariantMap) {
        const QVariantMap object = parsed->toMap();
        if (object.contains(QStringLiteral("clauses")) || object.contains(QStringLiteral("table")))
            return false;
    }
    for (const char *marker : {"export default query", "ctx.db.query(", "ctx.db.get(", "import { query }"})
        if (trimmed.contains(QLatin1String(marker)))
            return true;
    return false;
}

} // namespace

namespace ConvexQueryText {

bool isCustomQueryText(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return false;
    const QString trimmed = text->trimmed();
    // This test comes first because looksLikeQueryModule answers false for an object with "table".
    // So {"table":"users"} is a custom query, while {"clauses":[]} is not.
    if (const std::optional<QVariant> parsed = parseJsonContainer(trimmed);
        parsed && parsed->typeId() == QMetaType::QVariantMap && parsed->toMap().contains(QStringLiteral("table")))
        return true;
    return looksLikeQueryModule(trimmed);
}

std::optional<QString> convexFilterText(const QList<FilterCondition> &conditions, const QHash<QString, QString> &fieldTypes)
{
    std::optional<QVariantMap> object;
    // A refusal is handed on as filter text, not as an exception, so callers have one kind of
    // result to deal with.
    try {
        object = ConvexFilterClauses::build(conditions, fieldTypes);
    } catch (const DatabaseError &refusal) {
        return ConvexFilterClauses::refusalText(refusal.message);
    }
    if (!object)
        return std::nullopt;
    return ConvexValues::jsonText(*object);
}

} // namespace ConvexQueryText
