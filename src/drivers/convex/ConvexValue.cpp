#include "drivers/convex/ConvexValue.h"

#include "drivers/convex/ConvexError.h"
#include "drivers/convex/ConvexResultBuilder.h"
#include "platform/Base64.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const QString idName = QStringLiteral("_id");
const QString creationTimeName = QStringLiteral("_creationTime");

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

bool isIntegerType(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Long || type == QMetaType::Int || type == QMetaType::UInt
        || type == QMetaType::ULongLong;
}

// Saturating, so that out-of-range numbers never trap.
qint64 truncatedInteger(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

qint64 integerOf(const QVariant &value)
{
    return isIntegerType(value) ? value.toLongLong() : truncatedInteger(value.toDouble());
}

// The 8 bytes of a "$integer" or "$float" wrapper, little-endian.
std::optional<quint64> wrappedBits(const QVariant &text)
{
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto decoded = Base64::decode(text.toString().toStdString());
    const std::string *bytes = std::get_if<std::string>(&decoded);
    if (!bytes || bytes->size() != 8)
        return std::nullopt;
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | quint8((*bytes)[size_t(i)]);
    return bits;
}

// The single "$..." entry of a wrapper map, if the value is one.
std::optional<std::pair<QString, QVariant>> wrapperEntry(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    if (map.size() != 1 || !map.firstKey().startsWith(QLatin1Char('$')))
        return std::nullopt;
    return std::pair{map.firstKey(), map.first()};
}

std::optional<qint64> wrappedInteger(const QVariant &value)
{
    const auto entry = wrapperEntry(value);
    if (!entry || entry->first != QLatin1String("$integer"))
        return std::nullopt;
    const auto bits = wrappedBits(entry->second);
    return bits ? std::optional<qint64>(qint64(*bits)) : std::nullopt;
}

std::optional<double> wrappedFloat(const QVariant &value)
{
    const auto entry = wrapperEntry(value);
    if (!entry || entry->first != QLatin1String("$float"))
        return std::nullopt;
    const auto bits = wrappedBits(entry->second);
    return bits ? std::optional<double>(std::bit_cast<double>(*bits)) : std::nullopt;
}

std::optional<QByteArray> wrappedBytes(const QVariant &value)
{
    const auto entry = wrapperEntry(value);
    if (!entry || entry->first != QLatin1String("$bytes") || entry->second.typeId() != QMetaType::QString)
        return std::nullopt;
    const auto decoded = Base64::decode(entry->second.toString().toStdString());
    const std::string *bytes = std::get_if<std::string>(&decoded);
    return bytes ? std::optional<QByteArray>(QByteArray::fromStdString(*bytes)) : std::nullopt;
}

void appendJsonString(QString &out, const QString &text)
{
    out.append(QLatin1Char('"'));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out.append(QLatin1String("\\\"")); break;
        case '\\': out.append(QLatin1String("\\\\")); break;
        case '\n': out.append(QLatin1String("\\n")); break;
        case '\r': out.append(QLatin1String("\\r")); break;
        case '\t': out.append(QLatin1String("\\t")); break;
        case '\b': out.append(QLatin1String("\\b")); break;
        case '\f': out.append(QLatin1String("\\f")); break;
        default:
            if (c.unicode() < 0x20)
                out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
            else
                out.append(c);
        }
    }
    out.append(QLatin1Char('"'));
}

bool appendJson(QString &out, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: out.append(QLatin1String("null")); return true;
    case QMetaType::Bool: out.append(value.toBool() ? QLatin1String("true") : QLatin1String("false")); return true;
    case QMetaType::QString: appendJsonString(out, value.toString()); return true;
    case QMetaType::QVariantList: {
        out.append(QLatin1Char('['));
        bool first = true;
        for (const QVariant &element : value.toList()) {
            if (!first)
                out.append(QLatin1Char(','));
            first = false;
            if (!appendJson(out, element))
                return false;
        }
        out.append(QLatin1Char(']'));
        return true;
    }
    case QMetaType::QVariantMap: {
        // QVariantMap keeps its keys sorted.
        out.append(QLatin1Char('{'));
        const QVariantMap map = value.toMap();
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first)
                out.append(QLatin1Char(','));
            first = false;
            appendJsonString(out, it.key());
            out.append(QLatin1Char(':'));
            if (!appendJson(out, it.value()))
                return false;
        }
        out.append(QLatin1Char('}'));
        return true;
    }
    default: break;
    }
    if (isIntegerType(value)) {
        out.append(QString::number(value.toLongLong()));
        return true;
    }
    if (isNumber(value)) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return false;
        out.append(QString::number(number, 'g', QLocale::FloatingPointShortest));
        return true;
    }
    return false;
}

QDateTime parsedDate(const QString &text)
{
    const QLocale posix(QLocale::C);
    auto at = [&text](qsizetype i) { return i < text.size() ? text.at(i) : QChar(); };
    if (text.size() < 8 || text.size() > 40 || !text.at(0).isDigit())
        return {};
    if (at(4) == QLatin1Char('-')) {
        // ISO 8601 with a zone designator first.
        if (at(10) == QLatin1Char('T')) {
            const bool zoned = text.endsWith(QLatin1Char('Z'))
                || (text.size() >= 6 && (text.at(text.size() - 6) == QLatin1Char('+') || text.at(text.size() - 6) == QLatin1Char('-'))
                    && text.at(text.size() - 3) == QLatin1Char(':'));
            if (zoned) {
                const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
                if (iso.isValid())
                    return iso;
            }
        }
        for (const char *pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd'T'HH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime date = posix.toDateTime(text, QLatin1String(pattern));
            if (date.isValid())
                return date;
        }
        return {};
    }
    if (at(2) == QLatin1Char('/')) {
        for (const char *pattern : {"MM/dd/yyyy", "dd/MM/yyyy"}) {
            const QDateTime date = posix.toDateTime(text, QLatin1String(pattern));
            if (date.isValid())
                return date;
        }
    }
    return {};
}

const QStringList &dateFieldNameFragments()
{
    static const QStringList fragments{
        QStringLiteral("_time"),    QStringLiteral("time"),        QStringLiteral("date"),         QStringLiteral("created"),
        QStringLiteral("updated"),  QStringLiteral("modified"),    QStringLiteral("timestamp"),    QStringLiteral("at"),
        QStringLiteral("on"),       QStringLiteral("_at"),         QStringLiteral("_on"),          QStringLiteral("_date"),
        QStringLiteral("_created"), QStringLiteral("_updated"),    QStringLiteral("_modified"),    QStringLiteral("last_update"),
        QStringLiteral("create_date"), QStringLiteral("payment_date"), QStringLiteral("rental_date"), QStringLiteral("return_date"),
    };
    return fragments;
}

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

// MARK: - Classification

ConvexValue ConvexValue::classify(const QVariant &value, const std::optional<QString> &fieldName)
{
    if (fieldName == idName)
        return ConvexValue(Kind::id, value.typeId() == QMetaType::QString ? value.toString() : QString());
    if (fieldName == creationTimeName && isNumber(value))
        return ConvexValue(Kind::int64, integerOf(value));
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return ConvexValue(Kind::null, QVariant());
    case QMetaType::QString: {
        const QString text = value.toString();
        return ConvexValue(text.startsWith(QLatin1Char('j')) && text.size() >= 21 ? Kind::id : Kind::string, text);
    }
    case QMetaType::Bool: return ConvexValue(Kind::boolean, value.toBool());
    case QMetaType::QByteArray: return ConvexValue(Kind::bytes, value);
    case QMetaType::QVariantList: return ConvexValue(Kind::array, value);
    case QMetaType::QVariantMap: {
        if (const auto integer = wrappedInteger(value))
            return ConvexValue(Kind::int64, *integer);
        if (const auto number = wrappedFloat(value))
            return ConvexValue(Kind::float64, *number);
        if (const auto bytes = wrappedBytes(value))
            return ConvexValue(Kind::bytes, *bytes);
        return ConvexValue(Kind::object, value);
    }
    default: break;
    }
    if (isIntegerType(value))
        return ConvexValue(Kind::int64, value.toLongLong());
    if (isNumber(value)) {
        const double number = value.toDouble();
        if (!std::isfinite(number) || number - std::trunc(number) != 0)
            return ConvexValue(Kind::float64, number);
        return ConvexValue(Kind::int64, truncatedInteger(number));
    }
    return ConvexValue(Kind::string, ConvexValues::description(value));
}

QString ConvexValue::typeName(Kind kind)
{
    switch (kind) {
    case Kind::id: return QStringLiteral("id");
    case Kind::int64: return QStringLiteral("int64");
    case Kind::float64: return QStringLiteral("float64");
    case Kind::boolean: return QStringLiteral("boolean");
    case Kind::string: return QStringLiteral("string");
    case Kind::bytes: return QStringLiteral("bytes");
    case Kind::array: return QStringLiteral("array");
    case Kind::object: return QStringLiteral("object");
    case Kind::record: return QStringLiteral("record");
    case Kind::null: return QStringLiteral("null");
    }
    return {};
}

// MARK: - Field types

ConvexFieldType ConvexFieldType::fromFieldDefinition(const QVariantMap &definition)
{
    const QVariant fieldType = definition.value(QStringLiteral("fieldType"));
    const QVariantMap map = fieldType.toMap();
    if (fieldType.typeId() != QMetaType::QVariantMap || map.value(QStringLiteral("type")).typeId() != QMetaType::QString)
        throw ConvexError(ConvexError::Kind::decodingError, QStringLiteral("Invalid field type structure"));
    ConvexFieldType result;
    result.type = map.value(QStringLiteral("type")).toString();
    result.value = map.value(QStringLiteral("value"));
    const QVariant optional = definition.value(QStringLiteral("optional"));
    result.optional = optional.typeId() == QMetaType::Bool && optional.toBool();
    for (const QString &key : {QStringLiteral("tableName"), QStringLiteral("table_name")}) {
        const QVariant table = map.value(key);
        if (table.typeId() == QMetaType::QString) {
            result.referencedTableName = table.toString();
            break;
        }
    }
    result.isForeignKey = result.type == QLatin1String("id") && result.referencedTableName.has_value();
    return result;
}

QString ConvexFieldType::unionMemberType() const
{
    if (value.typeId() != QMetaType::QVariantList)
        return QStringLiteral("union");
    const QVariantList members = value.toList();
    for (const QVariant &member : members)
        if (member.typeId() != QMetaType::QVariantMap)
            return QStringLiteral("union");
    for (const QVariant &member : members) {
        const QVariant type = member.toMap().value(QStringLiteral("type"));
        if (type.typeId() == QMetaType::QString && type.toString() != QLatin1String("null"))
            return type.toString();
    }
    return QStringLiteral("union");
}

QString ConvexFieldType::mappedTypeName() const
{
    if (type == QLatin1String("number"))
        return QStringLiteral("float64");
    if (type == QLatin1String("union"))
        return unionMemberType();
    return type;
}

namespace ConvexValues {

// MARK: - Display

QString description(const QVariant &value)
{
    if (isIntegerType(value))
        return QString::number(value.toLongLong());
    if (isNumber(value))
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("%1 bytes").arg(value.toByteArray().size());
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QVariantMap) {
        // Lists and maps that JSON cannot hold are described element by element.
        QString out;
        if (value.typeId() == QMetaType::QVariantList) {
            QStringList parts;
            for (const QVariant &element : value.toList())
                parts.append(description(element));
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        const QVariantMap map = value.toMap();
        QStringList parts;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts.append(it.key() + QStringLiteral(": ") + description(it.value()));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    return value.toString();
}

std::optional<QString> jsonText(const QVariant &value)
{
    QString out;
    if (!appendJson(out, value))
        return std::nullopt;
    return out;
}

QString jsonOrDescription(const QVariant &value)
{
    return jsonText(value).value_or(description(value));
}

QString formatTimestamp(qint64 milliseconds)
{
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::systemTimeZone());
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(instant, QStringLiteral("M/d/yyyy, h:mm:ss AP"));
}

bool isDateLikeFieldName(const QString &name)
{
    const QString lowered = name.toLower();
    for (const QString &fragment : dateFieldNameFragments())
        if (lowered.contains(fragment))
            return true;
    return false;
}

QString reformatDateString(const QString &text)
{
    const QDateTime date = parsedDate(text);
    if (!date.isValid())
        return text;
    return formatTimestamp(date.toMSecsSinceEpoch());
}

QVariant displayValue(const QVariant &value, const std::optional<QString> &fieldName, const QString &typeName)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (typeName == QLatin1String("int64")) {
        std::optional<qint64> number;
        if (isNumber(value))
            number = integerOf(value);
        else
            number = wrappedInteger(value);
        if (!number)
            return value;
        if (fieldName == creationTimeName || (*number >= 1000000000001LL && *number <= 4099999999999LL))
            return formatTimestamp(*number);
        return QVariant::fromValue(*number);
    }
    if (typeName == QLatin1String("float64") || typeName == QLatin1String("number")) {
        const auto number = wrappedFloat(value);
        if (!number)
            return value;
        if (std::isnan(*number))
            return QStringLiteral("NaN");
        if (std::isinf(*number))
            return *number > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        return *number;
    }
    if (typeName == QLatin1String("boolean"))
        return value.typeId() == QMetaType::Bool ? QVariant(value.toBool() ? QStringLiteral("true") : QStringLiteral("false")) : value;
    if (typeName == QLatin1String("string")) {
        if (fieldName && value.typeId() == QMetaType::QString && isDateLikeFieldName(*fieldName))
            return reformatDateString(value.toString());
        return value;
    }
    if (typeName == QLatin1String("id"))
        return value;
    if (typeName == QLatin1String("bytes")) {
        if (const auto entry = wrapperEntry(value); entry && entry->first == QLatin1String("$bytes")
                                                    && entry->second.typeId() == QMetaType::QString)
            return entry->second;
        if (value.typeId() == QMetaType::QByteArray)
            return QString::fromLatin1(value.toByteArray().toBase64());
        return jsonOrDescription(value);
    }
    if (typeName == QLatin1String("array"))
        return value.typeId() == QMetaType::QVariantList ? QVariant(jsonOrDescription(value)) : value;
    if (typeName == QLatin1String("object") || typeName == QLatin1String("record"))
        return value.typeId() == QMetaType::QVariantMap ? QVariant(jsonOrDescription(value)) : value;
    if (typeName == QLatin1String("null"))
        return {};
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return jsonOrDescription(value);
    return value;
}

QueryRowInfo rowInfo(const QVariant &value, const std::optional<QString> &fieldName)
{
    const QString typeName = ConvexValue::classify(value, fieldName).typeName();
    return QueryRowInfo::fromAny(displayValue(value, fieldName, typeName), typeName);
}

// MARK: - Results

void writeFieldCell(ConvexResultBuilder &builder, qint64 row, qsizetype column, const QVariant &value,
                    const std::optional<QString> &fieldName)
{
    const QString typeName = ConvexValue::classify(value, fieldName).typeName();
    builder.setCell(row, column, ConvexResultBuilder::cellValue(displayValue(value, fieldName, typeName)), builder.type(typeName));
}

std::optional<DatabaseValue> rawDatabaseValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (std::optional<DatabaseValue> converted = DatabaseValue::fromAny(value))
        return converted;
    if (isNumber(value))
        return DatabaseValue::makeDouble(value.toDouble());
    if (value.canConvert<QString>())
        return DatabaseValue::makeString(value.toString());
    return std::nullopt;
}

QueryColumnInfo columnInfo(qint64 index, const QString &name, const QVariantList &documents)
{
    for (const QVariant &document : documents) {
        const QVariantMap map = document.toMap();
        const auto it = map.constFind(name);
        if (it != map.cend())
            return QueryColumnInfo{name, ConvexValue::classify(it.value(), name).typeName(), std::nullopt, index};
    }
    return QueryColumnInfo{name, ConvexValue::classify(QVariant(), name).typeName(), std::nullopt, index};
}

QueryResult queryResult(const QVariant &value)
{
    if (!value.isValid())
        return QueryResult();
    QVariantList documents;
    bool allDocuments = false;
    if (value.typeId() == QMetaType::QVariantMap) {
        documents.append(value);
        allDocuments = true;
    } else if (value.typeId() == QMetaType::QVariantList) {
        documents = value.toList();
        allDocuments = true;
        for (const QVariant &element : std::as_const(documents))
            if (element.typeId() != QMetaType::QVariantMap) {
                allDocuments = false;
                break;
            }
    }
    if (allDocuments) {
        if (documents.isEmpty())
            return QueryResult();
        QStringList names;
        QSet<QString> seen;
        bool hasId = false, hasCreationTime = false;
        for (const QVariant &document : std::as_const(documents)) {
            const QVariantMap map = document.toMap(); // keys come sorted
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (it.key() == idName)
                    hasId = true;
                else if (it.key() == creationTimeName)
                    hasCreationTime = true;
                else if (!seen.contains(it.key())) {
                    seen.insert(it.key());
                    names.append(it.key());
                }
            }
        }
        if (hasCreationTime)
            names.prepend(creationTimeName);
        if (hasId)
            names.prepend(idName);
        QList<QueryColumnInfo> columns;
        for (qsizetype i = 0; i < names.size(); ++i)
            columns.append(columnInfo(i, names.at(i), documents));
        ConvexResultBuilder builder(columns, documents.size());
        for (qsizetype row = 0; row < documents.size(); ++row) {
            const QVariantMap map = documents.at(row).toMap();
            for (qsizetype c = 0; c < names.size(); ++c)
                writeFieldCell(builder, row, c, map.value(names.at(c)), names.at(c));
        }
        QueryResult result = builder.finish();
        result.totalCount = documents.size();
        return result;
    }
    const QVariantList elements = value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList{value};
    ConvexResultBuilder builder({QueryColumnInfo{QStringLiteral("value"), QStringLiteral("text"), std::nullopt, 0}}, elements.size());
    for (qsizetype row = 0; row < elements.size(); ++row)
        writeFieldCell(builder, row, 0, elements.at(row), std::nullopt);
    QueryResult result = builder.finish();
    result.totalCount = elements.size();
    return result;
}

// MARK: - Aggregation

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

// MARK: - Arguments

convex::ConvexEncodable argumentValue(const DatabaseValue &value)
{
    using Kind = DatabaseValue::Kind;
    switch (value.kind()) {
    case Kind::Bool: return convex::ConvexEncodable(value.toBool());
    case Kind::Int: {
        const qint64 number = value.toInteger();
        // Ordinary integers travel as Convex numbers; large ones keep their exact 64-bit form.
        if (number > -2147483648LL && number < 2147483648LL)
            return convex::ConvexEncodable(double(number));
        return convex::ConvexEncodable(static_cast<long long>(number));
    }
    case Kind::Int64: return convex::ConvexEncodable(static_cast<long long>(value.toInteger()));
    case Kind::Double: return convex::ConvexEncodable(value.toDouble());
    case Kind::String:
    case Kind::DecimalString:
    case Kind::ObjectID: return convex::ConvexEncodable(value.text().toStdString());
    case Kind::Date:
        return convex::ConvexEncodable(value.toDateTime().toUTC().toString(Qt::ISODate).toStdString());
    case Kind::Data: return convex::ConvexEncodable(value.toData().toBase64().toStdString());
    case Kind::Uuid: return convex::ConvexEncodable(DatabaseValue::uuidText(value.toUuid()).toStdString());
    case Kind::Array: {
        convex::ConvexEncodable::List list;
        for (const DatabaseValue &element : value.toArray())
            list.push_back(argumentValue(element));
        return convex::ConvexEncodable(std::move(list));
    }
    case Kind::Object: {
        convex::ConvexEncodable::Map map;
        const DatabaseValueObject &members = value.toObject();
        for (auto it = members.cbegin(); it != members.cend(); ++it)
            map.emplace(it.key().toStdString(), argumentValue(it.value()));
        return convex::ConvexEncodable(std::move(map));
    }
    case Kind::Null: return convex::ConvexEncodable();
    }
    return convex::ConvexEncodable();
}

} // namespace ConvexValues
