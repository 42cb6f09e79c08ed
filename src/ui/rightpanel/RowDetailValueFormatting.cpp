/*
 * Turns database cells into text for display and for editing, and turns edited text back into
 * typed values. A cell takes one of two paths out: displayText follows the locale and time zone,
 * while storedText and storedForm keep to one fixed notation that does not vary with either. On
 * the way back, parseEditedValue reads the text by the field kind that fieldKind or
 * fieldKindForType chose, and gives either a value or a message to show. The fixed notation and
 * the parser belong together: a change to how storedText writes a number, boolean, date or UUID
 * must stay readable for parseEditedValue. The functions keep no state between calls beyond their
 * compiled patterns.
 */
#include "ui/rightpanel/RowDetailValueFormatting.h"

#include "model/DoubleText.h"
#include "ui/kit/DatabaseValueJson.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace RowDetailValueFormatting {

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// Seconds since 1970 split into whole seconds and microseconds, rounded to the microsecond.
std::pair<qint64, qint64> wholeAndMicroseconds(double secondsSinceReferenceDate)
{
    const double total = secondsSinceReferenceDate + DatabaseValue::referenceDateOffset;
    // Floor rather than truncation keeps the microseconds from going negative before 1970: a total
    // of -0.25 gives whole -1 and micro 750000.
    qint64 whole = qint64(std::floor(total));
    qint64 micro = std::llround((total - double(whole)) * 1e6);
    // Rounding can reach a full second: 1.9999996 gives whole 1 and micro 1000000, which is
    // carried to 2 and 0. Without the carry, isoDate would print a seven-digit fraction.
    if (micro >= 1000000) {
        ++whole;
        micro -= 1000000;
    }
    return {whole, micro};
}

QString isoDate(double secondsSinceReferenceDate, bool withFraction)
{
    const auto [whole, micro] = wholeAndMicroseconds(secondsSinceReferenceDate);
    QString text = QDateTime::fromSecsSinceEpoch(whole, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (withFraction && micro != 0) {
        // Padding to six digits keeps the place value, so 5 microseconds become 000005. Trailing
        // zeros then go, so 120000 prints as .12; the loop ends because micro is not zero here.
        QString fraction = QStringLiteral("%1").arg(micro, 6, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char('.') + fraction;
    }
    return text + QLatin1Char('Z');
}

// The patterns are matched with case, so the type must already be in lower case.
bool containsWord(const QString &type, const char *pattern)
{
    return QRegularExpression(QLatin1String(pattern)).match(type).hasMatch();
}

// The words a boolean field reads, in any case.
std::optional<bool> parseBoolean(const QString &text)
{
    const QString word = text.trimmed().toLower();
    for (const char *yes : {"true", "t", "yes", "1"})
        if (word == QLatin1String(yes))
            return true;
    for (const char *no : {"false", "f", "no", "0"})
        if (word == QLatin1String(no))
            return false;
    // No value, rather than false, lets parseEditedValue refuse a word such as "maybe" instead of
    // storing it as false.
    return std::nullopt;
}

// Searches nested arrays and objects to any depth, looking at the values of an object and not its
// keys. An empty container holds nothing non-finite.
bool holdsNonFinite(const nlohmann::ordered_json &json)
{
    if (json.is_number_float())
        return !std::isfinite(json.get<double>());
    if (json.is_array() || json.is_object())
        for (const nlohmann::ordered_json &element : json)
            if (holdsNonFinite(element))
                return true;
    return false;
}

} // namespace

// The tests run in order and the first match wins. Lengths and further words do not matter:
// "numeric(10,2)" is decimal and "timestamp with time zone" is a date. "tinyint(1)" is an integer,
// not a boolean, and a type no pattern knows, such as "varchar(20)", is text.
FieldKind fieldKindForType(const QString &dataType)
{
    const QString type = dataType.toLower();
    // Whole words, so that point and interval stay text.
    if (containsWord(type, "\\b(tiny|small|medium|big)?int(eger)?[0-9]*\\b|\\b(small|big)?serial[0-9]*\\b"))
        return FieldKind::integer;
    if (containsWord(type, "\\b(double|float[0-9]*|real)\\b"))
        return FieldKind::floating;
    if (containsWord(type, "\\b(decimal|numeric|decimal128)\\b"))
        return FieldKind::decimal;
    if (containsWord(type, "\\bbool(ean)?\\b"))
        return FieldKind::boolean;
    if (containsWord(type, "\\b(date|datetime|timestamp|timestamptz)\\b"))
        return FieldKind::date;
    if (containsWord(type, "\\buuid\\b"))
        return FieldKind::uuid;
    if (containsWord(type, "\\bobjectid\\b"))
        return FieldKind::objectID;
    if (containsWord(type, "\\b(bytea|blob|tinyblob|mediumblob|longblob|binary|varbinary|bindata)\\b"))
        return FieldKind::binary;
    return FieldKind::text;
}

FieldKind fieldKind(const QueryRowInfo &cell, const std::optional<QString> &columnType)
{
    // The column's type, where given, goes before the type the cell itself reports.
    const QString type = columnType.value_or(cell.dataType());
    if (cell.isNull())
        return fieldKindForType(type);
    // A value that carries its own kind overrules the column's type; the type decides only for
    // NULL and for strings. So the string "42" in an int4 column is an integer field, and an edit
    // of it is parsed as a number.
    switch (cell.value()->kind()) {
    case DatabaseValue::Kind::Bool: return FieldKind::boolean;
    case DatabaseValue::Kind::Int:
    case DatabaseValue::Kind::Int64: return FieldKind::integer;
    case DatabaseValue::Kind::Double: return FieldKind::floating;
    case DatabaseValue::Kind::DecimalString: return FieldKind::decimal;
    case DatabaseValue::Kind::Date: return FieldKind::date;
    case DatabaseValue::Kind::Uuid: return FieldKind::uuid;
    case DatabaseValue::Kind::ObjectID: return FieldKind::objectID;
    case DatabaseValue::Kind::Data: return FieldKind::binary;
    // Engines that read every cell as text leave the kind to the column's type.
    case DatabaseValue::Kind::String: return fieldKindForType(type);
    case DatabaseValue::Kind::Null:
    case DatabaseValue::Kind::Array:
    case DatabaseValue::Kind::Object: break;
    }
    return FieldKind::text;
}

std::optional<CellPlaceholder> placeholderOf(const QueryRowInfo &cell)
{
    // Must come before value() is dereferenced below.
    if (cell.isNull())
        return CellPlaceholder::null;
    switch (cell.value()->kind()) {
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString:
    case DatabaseValue::Kind::ObjectID:
        // Only a text of no length counts as empty; one made of spaces is shown as it is.
        if (cell.value()->text().isEmpty())
            return CellPlaceholder::empty;
        return std::nullopt;
    default: return std::nullopt;
    }
}

QString displayText(const QueryRowInfo &cell, const QLocale &locale, const QTimeZone &zone)
{
    if (const std::optional<CellPlaceholder> placeholder = placeholderOf(cell))
        return *placeholder == CellPlaceholder::null ? QStringLiteral("NULL") : QStringLiteral("(empty)");
    // NULL cells have returned above as a placeholder, which this dereference relies on.
    const DatabaseValue &value = *cell.value();
    switch (value.kind()) {
    case DatabaseValue::Kind::Double:
        return doubleText(locale, value.toDouble());
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString:
    case DatabaseValue::Kind::ObjectID:
        return value.text();
    case DatabaseValue::Kind::Date: {
        QString time = locale.timeFormat(QLocale::LongFormat);
        // The standard time style: hours, minutes and seconds, without the zone's name.
        static const QRegularExpression zoneName(QStringLiteral("\\s*t+\\s*"));
        // Takes the zone's "t" out together with the spaces around it, so "HH:mm:ss t" becomes
        // "HH:mm:ss".
        time.remove(zoneName);
        // The time is shown in the caller's zone, whereas storedText writes the same moment in
        // UTC.
        const QDateTime local = value.toDateTime().toTimeZone(zone);
        return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(local.time(), time);
    }
    case DatabaseValue::Kind::Array:
    case DatabaseValue::Kind::Object: {
        if (std::optional<QString> text = prettyJson(databaseValueJson(value)))
            return *text;
        return value.description();
    }
    // Booleans, integers, bytes and UUIDs read the same in every locale, so they share the stored
    // form.
    default: return storedText(value);
    }
}

QString storedText(const DatabaseValue &value)
{
    switch (value.kind()) {
    case DatabaseValue::Kind::Null: return QString();
    case DatabaseValue::Kind::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case DatabaseValue::Kind::Int:
    case DatabaseValue::Kind::Int64: return QString::number(value.toInteger());
    case DatabaseValue::Kind::Double: {
        const double number = value.toDouble();
        // Non-finite numbers get fixed spellings here, before the general number formatting.
        if (std::isnan(number))
            return QStringLiteral("nan");
        if (std::isinf(number))
            return number < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
        return doubleText(number);
    }
    case DatabaseValue::Kind::String:
    case DatabaseValue::Kind::DecimalString:
    case DatabaseValue::Kind::ObjectID: return value.text();
    // The fraction is kept so that opening and saving a date does not cut it to whole seconds;
    // anything finer than a microsecond is rounded off.
    case DatabaseValue::Kind::Date: return isoDate(value.dateSeconds(), true);
    case DatabaseValue::Kind::Data: return QString::fromLatin1(value.toData().toBase64());
    case DatabaseValue::Kind::Uuid: return DatabaseValue::uuidText(value.toUuid());
    case DatabaseValue::Kind::Array:
    case DatabaseValue::Kind::Object: {
        // prettyJson gives nothing when a NaN or infinity lies somewhere inside; the value's own
        // description is used then.
        if (std::optional<QString> text = prettyJson(databaseValueJson(value)))
            return *text;
        return value.description();
    }
    }
    return QString();
}

// The flag, not the text, tells NULL from an empty string: both have empty text, but only NULL has
// the flag set.
EditedField storedForm(const QueryRowInfo &cell)
{
    if (cell.isNull())
        return {QString(), true};
    return {storedText(*cell.value()), false};
}

// Gives seconds from the reference date, not from 1970. Time, seconds, fraction and zone may each
// be left out, though a fraction needs seconds; text without a zone is read as UTC.
std::optional<double> parseISODate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?)?\\s*(Z|[+-]\\d{2}(?::?\\d{2})?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Parts left out capture as empty text, which toInt turns into 0, so a date alone means
    // midnight.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    // The pattern checks only the number of digits; this turns away dates such as 2024-02-30 and
    // times such as 25:00.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    qint64 offsetSeconds = 0;
    if (const QString zone = match.captured(8); !zone.isEmpty() && zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        // "+05:30" becomes 0530 and then 5 * 3600 + 30 * 60 = 19800 seconds. With "+05" the
        // minutes are empty and count as 0.
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    // The written time is ahead of UTC by the offset, so the offset is subtracted: 12:00+02:00 is
    // 10:00 UTC.
    const qint64 whole = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch() - offsetSeconds;
    double fraction = 0;
    if (const QString digits = match.captured(7); !digits.isEmpty())
        fraction = (QStringLiteral("0.") + digits).toDouble();
    // The fraction always counts forward, also before 1970: 23:59:59.75 on 1969-12-31 is -1 +
    // 0.75, matching the floor in wholeAndMicroseconds.
    return double(whole) - DatabaseValue::referenceDateOffset + fraction;
}

// A result without a value means the edit was refused, and the message beside it names the column.
// With a value, the message is empty.
ParsedValue parseEditedValue(const QString &columnName, const EditedField &field, FieldKind kind)
{
    // NULL is settled before text and kind are looked at, so leftover text is ignored and even a
    // binary field can be set to NULL.
    if (field.isNull)
        return {DatabaseValue(), {}};
    const QString &text = field.text;
    const QString name = QLatin1Char('"') + columnName + QLatin1Char('"');
    auto refuse = [&name](const QString &what) { return ParsedValue{std::nullopt, name + QLatin1Char(' ') + what}; };
    // Blank input is a valid value only for text, where it is stored as typed, spaces included.
    if (text.trimmed().isEmpty() && kind != FieldKind::text)
        return refuse(QStringLiteral("is empty; turn NULL on to clear it."));
    switch (kind) {
    case FieldKind::text: return {DatabaseValue::makeString(text), {}};
    case FieldKind::objectID: return {DatabaseValue::makeObjectID(text.trimmed()), {}};
    case FieldKind::integer: {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        // A number beyond 64 bits, such as 9223372036854775808, clears ok and is refused rather
        // than clipped.
        const qint64 number = text.trimmed().toLongLong(&ok, 10);
        if (!digits.match(text.trimmed()).hasMatch() || !ok)
            return refuse(QStringLiteral("is not a whole number in 64 bits."));
        return {DatabaseValue::makeInt64(number), {}};
    }
    case FieldKind::floating: {
        bool ok = false;
        const QString trimmed = text.trimmed();
        double number = QLocale::c().toDouble(trimmed, &ok);
        if (!ok)
            return refuse(QStringLiteral("is not a number (use a full stop for the decimal point)."));
        // The conversion drops the sign of a negative zero.
        if (number == 0 && trimmed.startsWith(QLatin1Char('-')))
            number = -0.0;
        return {DatabaseValue::makeDouble(number), {}};
    }
    case FieldKind::decimal: {
        static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        if (!decimal.match(text.trimmed()).hasMatch())
            return refuse(QStringLiteral("is not a decimal number (use a full stop for the decimal point)."));
        // The digits stay text and never pass through a double, so long decimals lose no
        // precision.
        return {DatabaseValue::makeDecimalString(text.trimmed()), {}};
    }
    case FieldKind::boolean: {
        const std::optional<bool> value = parseBoolean(text);
        if (!value)
            return refuse(QStringLiteral("is not true or false."));
        return {DatabaseValue::makeBool(*value), {}};
    }
    case FieldKind::date: {
        const std::optional<double> seconds = parseISODate(text);
        if (!seconds)
            return refuse(QStringLiteral("is not an ISO 8601 date, such as 2024-01-05T15:04:05Z."));
        return {DatabaseValue::makeDate(*seconds), {}};
    }
    case FieldKind::uuid: {
        const QUuid uuid = QUuid::fromString(text.trimmed());
        // fromString gives the null UUID for text it cannot read, so the all-zero UUID, a proper
        // value, has to be told apart by its text.
        if (uuid.isNull() && text.trimmed() != QLatin1String("00000000-0000-0000-0000-000000000000"))
            return refuse(QStringLiteral("is not a UUID."));
        return {DatabaseValue::makeUuid(uuid), {}};
    }
    case FieldKind::binary: return refuse(QStringLiteral("holds bytes, which cannot be edited here."));
    }
    return refuse(QString());
}

std::optional<QString> prettyJson(const nlohmann::ordered_json &json)
{
    // The JSON library writes NaN and infinity as null, which would show a wrong value; giving
    // nothing lets the callers fall back.
    if (holdsNonFinite(json))
        return std::nullopt;
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw.
    return fromStd(json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace RowDetailValueFormatting
