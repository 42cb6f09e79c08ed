/*
 * Converts filter conditions into clause objects and packs a filter text into the Base64 argument
 * of a page read. build() skips incomplete conditions, maps each operator to its code and types
 * the value through typedValue(). What cannot be expressed is thrown as a DatabaseError;
 * refusalText() can wrap that message as an ordinary filter text, and filtersArgument() finds it
 * there and throws it again. The refusal thus travels through code that passes the filter along as
 * plain text.
 */
#include "drivers/convex/ConvexFilterClauses.h"

#include "drivers/convex/ConvexValue.h"
#include "model/DatabaseError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstdlib>

namespace {

// Shared by refusalText(), which writes this key, and filtersArgument(), which looks for it; both
// must use the same name or a refused filter would be sent as a normal one.
const QString refusalKey = QStringLiteral("unsupportedFilter");

DatabaseError refused(const QString &message)
{
    return DatabaseError(DatabaseError::Code::operationFailed, message);
}

// Accepts an optional sign and digits and nothing else, so "1.0" and "1e3" give none. Digits
// beyond the 64-bit range also give none: "9223372036854775808" matches the pattern but fails the
// conversion.
std::optional<qint64> decimalInteger(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> wholeDouble(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    const double number = std::strtod(bytes.constData(), &end);
    // strtod stops at the first character it cannot use, so the end pointer must reach the end of
    // the text: "12abc" stops after two of five bytes and is refused, while "1e3" is read whole as
    // 1000.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return number;
}

// The text rule for fields without a declared type.
QVariant textTypedValue(const QString &trimmed)
{
    const QString lowered = trimmed.toLower();
    if (lowered == QLatin1String("true"))
        return true;
    if (lowered == QLatin1String("false"))
        return false;
    // Integers are tried before doubles because wholeDouble() would accept them too: "42" stays a
    // qint64, "4.5" becomes a double, and an integer too large for 64 bits falls through to a
    // double.
    if (const auto integer = decimalInteger(trimmed))
        return QVariant::fromValue(*integer);
    if (const auto number = wholeDouble(trimmed))
        return *number;
    return trimmed;
}

// The Convex JSON form of a 64-bit integer.
QVariant int64Json(qint64 number)
{
    // The eight bytes go in least significant first whatever the host's byte order, and negative
    // numbers keep their two's complement bits through the unsigned cast. The number 1 becomes 01
    // followed by seven zero bytes, so "$integer" holds "AQAAAAAAAAA=".
    QByteArray bytes(8, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        bytes[i] = char(quint64(number) >> (8 * i));
    return QVariantMap{{QStringLiteral("$integer"), QString::fromLatin1(bytes.toBase64())}};
}

// Null tests map to a type comparison, for which build() supplies the value "null". Pattern
// operators have no code, and build() turns that into a refusal.
std::optional<QString> operatorCode(FilterOperator filterOperator)
{
    switch (filterOperator) {
    case FilterOperator::equals: return QStringLiteral("eq");
    case FilterOperator::notEquals: return QStringLiteral("neq");
    case FilterOperator::greaterThan: return QStringLiteral("gt");
    case FilterOperator::greaterThanOrEquals: return QStringLiteral("gte");
    case FilterOperator::lessThan: return QStringLiteral("lt");
    case FilterOperator::lessThanOrEquals: return QStringLiteral("lte");
    case FilterOperator::isIn: return QStringLiteral("anyOf");
    case FilterOperator::isNull: return QStringLiteral("type");
    case FilterOperator::isNotNull: return QStringLiteral("notype");
    case FilterOperator::startsWith:
    case FilterOperator::endsWith:
    case FilterOperator::like:
    case FilterOperator::ilike:
    case FilterOperator::notLike: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

namespace ConvexFilterClauses {

// A declared type is binding: "abc" for an int64 field throws instead of falling back to a string,
// and "42" for a string field stays text. Without a declared type the text alone decides, so the
// same "42" becomes an integer.
QVariant typedValue(const QString &text, const std::optional<QString> &declaredType, const QString &field)
{
    const QString trimmed = text.trimmed();
    if (!declaredType)
        return textTypedValue(trimmed);
    const QString &type = *declaredType;
    if (type == QLatin1String("string") || type == QLatin1String("id"))
        return trimmed;
    auto unfit = [&](const char *kind) {
        return refused(QStringLiteral("The filter value '%1' is not %2, the type of field '%3'").arg(trimmed, QLatin1String(kind), field));
    };
    if (type == QLatin1String("float64") || type == QLatin1String("number")) {
        if (const auto number = wholeDouble(trimmed))
            return *number;
        throw unfit("a number");
    }
    if (type == QLatin1String("int64")) {
        if (const auto integer = decimalInteger(trimmed))
            return int64Json(*integer);
        throw unfit("a 64-bit integer");
    }
    if (type == QLatin1String("boolean")) {
        const QString lowered = trimmed.toLower();
        if (lowered == QLatin1String("true") || lowered == QLatin1String("false"))
            return lowered == QLatin1String("true");
        throw unfit("true or false");
    }
    // Unions, literals, nested values: the declared type does not tell, the text does.
    return textTypedValue(trimmed);
}

std::optional<QVariantMap> build(const QList<FilterCondition> &conditions, const QHash<QString, QString> &fieldTypes)
{
    QVariantList clauses;
    for (const FilterCondition &condition : conditions) {
        const bool testsNull = condition.filterOperator == FilterOperator::isNull || condition.filterOperator == FilterOperator::isNotNull;
        // Incomplete conditions drop out before the operator and conjunction checks, so a pattern
        // operator with a blank value causes no refusal. Null tests need no value and stay.
        if (condition.field.isEmpty() || (!testsNull && condition.value.trimmed().isEmpty()))
            continue;
        const std::optional<QString> code = operatorCode(condition.filterOperator);
        if (!code)
            throw refused(QStringLiteral("Convex filters cannot test '%1': use equals, not equals, a comparison, in or a null test")
                              .arg(rawValue(condition.filterOperator)));
        // The first clause kept has nothing before it to join, so its conjunction is ignored; an
        // "or" is refused from the second kept clause on.
        if (!clauses.isEmpty() && condition.conjunction == FilterConjunction::or_)
            throw refused(QStringLiteral("Convex filters combine every condition with AND: 'or' cannot be applied"));
        const auto declared = fieldTypes.constFind(condition.field);
        const std::optional<QString> type = declared == fieldTypes.cend() ? std::nullopt : std::optional<QString>(*declared);
        QVariant value;
        if (testsNull) {
            value = QStringLiteral("null");
        } else if (condition.filterOperator == FilterOperator::isIn) {
            QVariantList pieces;
            // Each piece is trimmed and typed on its own: "1, 2,,3" on a number field gives three
            // doubles, with the empty piece skipped. One piece that does not fit refuses the whole
            // filter.
            for (const QString &piece : condition.value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                pieces.append(typedValue(piece, type, condition.field));
            value = pieces;
        } else {
            value = typedValue(condition.value, type, condition.field);
        }
        // Numbering follows the clauses kept, not the conditions given: when the second of three
        // conditions is skipped, the ids are filter_0 and filter_1.
        clauses.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("filter_%1").arg(clauses.size())},
                                   {QStringLiteral("field"), condition.field},
                                   {QStringLiteral("op"), *code},
                                   {QStringLiteral("value"), value},
                                   {QStringLiteral("enabled"), true}});
    }
    if (clauses.isEmpty())
        return std::nullopt;
    return QVariantMap{{QStringLiteral("clauses"), clauses}};
}

QString refusalText(const QString &message)
{
    return ConvexValues::jsonOrDescription(QVariantMap{{refusalKey, message}});
}

// Blank text, or JSON that is an array, leaves the starting object with its empty clause list, so
// the argument is still a complete filter object.
QString filtersArgument(const std::optional<QString> &rawText, const std::optional<QString> &order,
                        const std::optional<QString> &defaultOrder)
{
    QVariantMap object{{QStringLiteral("clauses"), QVariantList()}};
    if (rawText && !rawText->trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(rawText->trimmed().toUtf8(), &error);
        // This early return encodes the untrimmed text and leaves out both order and defaultOrder,
        // since there is no object to insert them into.
        if (error.error != QJsonParseError::NoError)
            return QString::fromLatin1(rawText->toUtf8().toBase64());
        if (document.isObject())
            object = document.object().toVariantMap();
    }
    // Checked before any order is added or anything encoded, so a refused filter ends in an
    // exception and yields no argument.
    if (const QVariant refusal = object.value(refusalKey); refusal.typeId() == QMetaType::QString)
        throw refused(refusal.toString());
    // An explicit order replaces one in the text; the default fills in when the text has none.
    // With "asc" in the text and "desc" as default, "asc" stays.
    if (order)
        object.insert(QStringLiteral("order"), *order);
    else if (defaultOrder && !object.contains(QStringLiteral("order")))
        object.insert(QStringLiteral("order"), *defaultOrder);
    const std::optional<QString> text = ConvexValues::jsonText(object);
    if (!text)
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("The filter object cannot be written as JSON"));
    return QString::fromLatin1(text->toUtf8().toBase64());
}

} // namespace ConvexFilterClauses
