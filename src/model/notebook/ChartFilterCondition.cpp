/*
 * Turns one filter condition into a WHERE fragment for the engine, a line of text for people and a
 * JSON record, and reads that record back. The SQL path picks the dialect from the database type,
 * quotes the field through chart_sql and then decides in which form the value may enter the
 * statement. The JSON record holds the operator's raw value while the readable text uses
 * displayName, so a label can be reworded without touching stored records.
 */
#include "model/notebook/ChartFilterCondition.h"

#include "model/BooleanFilterValue.h"
#include "model/UuidText.h"
#include "model/notebook/ChartSQL.h"

using namespace json_coding;

QString displayName(ChartFilterOperator filterOperator)
{
    switch (filterOperator) {
    case ChartFilterOperator::equals: return QStringLiteral("Is equal to");
    case ChartFilterOperator::notEquals: return QStringLiteral("Is not equal to");
    case ChartFilterOperator::greaterThan: return QStringLiteral("Greater than");
    case ChartFilterOperator::greaterThanOrEquals: return QStringLiteral("Greater or equal to");
    case ChartFilterOperator::lessThan: return QStringLiteral("Less than");
    case ChartFilterOperator::lessThanOrEquals: return QStringLiteral("Less than or equal to");
    // The label follows what sqlClause builds: the value is looked for anywhere in the text, not
    // compared as a pattern typed by the user.
    case ChartFilterOperator::like: return QStringLiteral("Contains");
    case ChartFilterOperator::isNull: return QStringLiteral("Is empty");
    case ChartFilterOperator::isNotNull: return QStringLiteral("Is not empty");
    }
    return {};
}

QString ChartFilterCondition::sqlClause(DatabaseType databaseType, bool booleanColumn) const
{
    const SQLDialect dialect = chart_sql::dialectFor(databaseType);
    const QString column = chart_sql::quoteIdentifier(field, dialect);
    QString comparison;
    switch (filterOperator) {
    // The null tests return before the value is looked at, so a value left over from another
    // operator has no effect.
    case ChartFilterOperator::isNull: return column + QStringLiteral(" IS NULL");
    case ChartFilterOperator::isNotNull: return column + QStringLiteral(" IS NOT NULL");
    case ChartFilterOperator::like:
        // Returns before the operand is chosen, so neither the boolean nor the date reading
        // applies: with like, the value now() is searched for as text.
        return chart_sql::caseInsensitiveLike(column, chart_sql::containsPattern(value), dialect);
    case ChartFilterOperator::equals: comparison = QStringLiteral("="); break;
    case ChartFilterOperator::notEquals: comparison = QStringLiteral("!="); break;
    case ChartFilterOperator::greaterThan: comparison = QStringLiteral(">"); break;
    case ChartFilterOperator::greaterThanOrEquals: comparison = QStringLiteral(">="); break;
    case ChartFilterOperator::lessThan: comparison = QStringLiteral("<"); break;
    case ChartFilterOperator::lessThanOrEquals: comparison = QStringLiteral("<="); break;
    }
    // The boolean reading takes precedence over the date reading. On other columns active becomes
    // 'active' and 10 becomes '10', while now() - interval '7 days' enters the statement exactly
    // as typed.
    const QString operand = booleanColumn              ? boolean_filter::literal(field, value, databaseType)
        : chart_sql::isDateExpressionValue(value) ? value
                                                  : chart_sql::quoteLiteral(value, dialect);
    return column + QLatin1Char(' ') + comparison + QLatin1Char(' ') + operand;
}

QString ChartFilterCondition::displayText() const
{
    QString text = field + QLatin1Char(' ') + displayName(filterOperator);
    if (filterOperator != ChartFilterOperator::isNull && filterOperator != ChartFilterOperator::isNotNull)
        text += QLatin1Char(' ') + value;
    return text;
}

Json ChartFilterCondition::toJson() const
{
    Json json = Json::object();
    json["id"] = toStd(upperCaseUuidText(id));
    json["field"] = toStd(field);
    json["filterOperator"] = toStd(rawValue(filterOperator));
    json["value"] = toStd(value);
    return json;
}

ChartFilterCondition ChartFilterCondition::fromJson(const Json &json, const QStringList &path)
{
    ChartFilterCondition condition;
    const QString idText = decodeString(requireKey(json, QStringLiteral("id"), path), appended(path, QStringLiteral("id")));
    const auto id = parseCodedUuid(idText);
    // The dereference below relies on throwDataCorrupted leaving the function; the operator is
    // checked the same way.
    if (!id)
        throwDataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."),
                           appended(path, QStringLiteral("id")));
    condition.id = *id;
    condition.field =
        decodeString(requireKey(json, QStringLiteral("field"), path), appended(path, QStringLiteral("field")));
    const QString operatorText = decodeString(requireKey(json, QStringLiteral("filterOperator"), path),
                                              appended(path, QStringLiteral("filterOperator")));
    const auto filterOperator = fromRawValue<ChartFilterOperator>(operatorText);
    if (!filterOperator)
        throwDataCorrupted(QStringLiteral("Cannot initialize ChartFilterOperator from invalid String value %1")
                               .arg(operatorText),
                           appended(path, QStringLiteral("filterOperator")));
    condition.filterOperator = *filterOperator;
    // Required for the null tests too, which matches toJson writing the value whatever the
    // operator is.
    condition.value =
        decodeString(requireKey(json, QStringLiteral("value"), path), appended(path, QStringLiteral("value")));
    return condition;
}
