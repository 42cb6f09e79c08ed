/*
 * Builds query history entries, words their duration and converts them to and from store records.
 * An entry starts in make, which adds fresh identifiers and the current time; toStoreRecord turns
 * it into keyed values, and fromStoreRecord rebuilds it or gives nothing when a required value is
 * missing. The field names are repeated as plain strings in storeModel, toStoreRecord and
 * fromStoreRecord, so a renamed or added field has to change in all three.
 */
#include "model/QueryHistoryEntry.h"

#include "model/UuidText.h"

#include <QLocale>

namespace {

// An empty optional becomes an invalid QVariant, which optionalText and optionalInteger read back
// as absent. A count of 0 thus stays apart from an unknown count.
template <typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Absence is tested before converting, because toString would turn a missing value into an empty
// string.
std::optional<QString> optionalText(const StoreRecord &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.isValid() && !value.isNull() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// As with texts, the test comes first: toLongLong gives 0 for an invalid value, which would pass
// for a real measurement.
std::optional<qint64> optionalInteger(const StoreRecord &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.isValid() && !value.isNull() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
}

} // namespace

// Stores its arguments as given: nothing is encrypted or sanitized here, so encryptedQuery must
// arrive in its final form and wasSanitized must already describe it.
QueryHistoryEntry QueryHistoryEntry::make(const QString &connectionKeychainId,
                                          const std::optional<QString> &encryptedQuery, QueryType queryType,
                                          QuerySource querySource, const QString &databaseType,
                                          const std::optional<QString> &databaseName,
                                          const std::optional<QString> &schemaName,
                                          const std::optional<QString> &tableName,
                                          std::optional<qint64> executionDurationMs,
                                          std::optional<qint64> rowsAffected, bool wasSuccessful,
                                          const std::optional<QString> &errorMessage, bool wasSanitized)
{
    QueryHistoryEntry entry;
    // id and entryId come from two separate random UUIDs, so neither can be derived from the
    // other.
    entry.id = QUuid::createUuid();
    entry.entryId = upperCaseUuidText(QUuid::createUuid());
    entry.connectionKeychainId = connectionKeychainId;
    entry.encryptedQuery = encryptedQuery;
    // The enums are kept as their raw texts. fromStoreRecord copies these back without parsing, so
    // a text that matches no current case survives a round trip.
    entry.queryType = rawValue(queryType);
    entry.querySource = rawValue(querySource);
    entry.databaseType = databaseType;
    entry.databaseName = databaseName;
    entry.schemaName = schemaName;
    entry.tableName = tableName;
    // The moment make is called, in UTC; it is not adjusted by executionDurationMs.
    entry.executedAt = QDateTime::currentDateTimeUtc();
    entry.executionDurationMs = executionDurationMs;
    entry.rowsAffected = rowsAffected;
    entry.wasSuccessful = wasSuccessful;
    entry.errorMessage = errorMessage;
    entry.wasSanitized = wasSanitized;
    return entry;
}

std::optional<QString> QueryHistoryEntry::formattedDuration() const
{
    // An unmeasured duration gives no text, unlike a measured 0, which gives "0ms".
    if (!executionDurationMs)
        return std::nullopt;
    // Whole milliseconds up to 999, then seconds with two decimals: 999 gives "999ms", 1000 gives
    // "1.00s" and 1534 gives "1.53s". The seconds use the default locale, so the decimal separator
    // may be a comma.
    if (*executionDurationMs > 999)
        return QLocale().toString(double(*executionDurationMs) / 1000.0, 'f', 2) + u's';
    return QString::number(*executionDurationMs) + QStringLiteral("ms");
}

const StoreModel &QueryHistoryEntry::storeModel()
{
    // Built once, on the first call, and shared afterwards, so the returned reference stays valid.
    // Each type here has to suit the value toStoreRecord writes under the same name. The record's
    // "id" is not among these fields.
    static const StoreModel model{storeModelName,
                                  {{QStringLiteral("entryId"), StoreFieldType::text},
                                   {QStringLiteral("connectionKeychainId"), StoreFieldType::text},
                                   {QStringLiteral("encryptedQuery"), StoreFieldType::text},
                                   {QStringLiteral("queryType"), StoreFieldType::text},
                                   {QStringLiteral("querySource"), StoreFieldType::text},
                                   {QStringLiteral("databaseType"), StoreFieldType::text},
                                   {QStringLiteral("databaseName"), StoreFieldType::text},
                                   {QStringLiteral("schemaName"), StoreFieldType::text},
                                   {QStringLiteral("tableName"), StoreFieldType::text},
                                   {QStringLiteral("executedAt"), StoreFieldType::date},
                                   {QStringLiteral("executionDurationMs"), StoreFieldType::integer},
                                   {QStringLiteral("rowsAffected"), StoreFieldType::integer},
                                   {QStringLiteral("wasSuccessful"), StoreFieldType::boolean},
                                   {QStringLiteral("errorMessage"), StoreFieldType::text},
                                   {QStringLiteral("wasSanitized"), StoreFieldType::boolean}}};
    return model;
}

StoreRecord QueryHistoryEntry::toStoreRecord() const
{
    // Every key is written even when its optional is empty; the value is then an invalid QVariant
    // rather than a missing entry.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("entryId"), entryId},
            {QStringLiteral("connectionKeychainId"), connectionKeychainId},
            {QStringLiteral("encryptedQuery"), optionalValue(encryptedQuery)},
            {QStringLiteral("queryType"), queryType},
            {QStringLiteral("querySource"), querySource},
            {QStringLiteral("databaseType"), databaseType},
            {QStringLiteral("databaseName"), optionalValue(databaseName)},
            {QStringLiteral("schemaName"), optionalValue(schemaName)},
            {QStringLiteral("tableName"), optionalValue(tableName)},
            {QStringLiteral("executedAt"), executedAt},
            {QStringLiteral("executionDurationMs"), optionalValue(executionDurationMs)},
            {QStringLiteral("rowsAffected"), optionalValue(rowsAffected)},
            {QStringLiteral("wasSuccessful"), wasSuccessful},
            {QStringLiteral("errorMessage"), optionalValue(errorMessage)},
            {QStringLiteral("wasSanitized"), wasSanitized}};
}

std::optional<QueryHistoryEntry> QueryHistoryEntry::fromStoreRecord(const StoreRecord &record)
{
    // Fields without which an entry is not rebuilt. The optional ones may be absent, and the two
    // flags have defaults below. Only presence is tested here, not whether a value converts to its
    // field's type.
    for (const char *required : {"id", "entryId", "connectionKeychainId", "queryType", "querySource", "databaseType",
                                 "executedAt"}) {
        const QVariant value = record.value(QLatin1String(required));
        // One missing value rejects the whole record, so callers don't receive a half-filled
        // entry.
        if (!value.isValid() || value.isNull())
            return std::nullopt;
    }
    QueryHistoryEntry entry;
    entry.id = record.value(QStringLiteral("id")).toUuid();
    entry.entryId = record.value(QStringLiteral("entryId")).toString();
    entry.connectionKeychainId = record.value(QStringLiteral("connectionKeychainId")).toString();
    entry.encryptedQuery = optionalText(record, QStringLiteral("encryptedQuery"));
    entry.queryType = record.value(QStringLiteral("queryType")).toString();
    entry.querySource = record.value(QStringLiteral("querySource")).toString();
    entry.databaseType = record.value(QStringLiteral("databaseType")).toString();
    entry.databaseName = optionalText(record, QStringLiteral("databaseName"));
    entry.schemaName = optionalText(record, QStringLiteral("schemaName"));
    entry.tableName = optionalText(record, QStringLiteral("tableName"));
    entry.executedAt = record.value(QStringLiteral("executedAt")).toDateTime();
    entry.executionDurationMs = optionalInteger(record, QStringLiteral("executionDurationMs"));
    entry.rowsAffected = optionalInteger(record, QStringLiteral("rowsAffected"));
    // A record without this key counts as successful, and one without wasSanitized as not
    // sanitized.
    entry.wasSuccessful = record.value(QStringLiteral("wasSuccessful"), true).toBool();
    entry.errorMessage = optionalText(record, QStringLiteral("errorMessage"));
    entry.wasSanitized = record.value(QStringLiteral("wasSanitized"), false).toBool();
    return entry;
}
