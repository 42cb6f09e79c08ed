/*
 * Creates recent-table entries and maps them to and from store records. The key strings tie
 * storeModel(), toStoreRecord() and fromStoreRecord() together, so a field that is added or
 * renamed has to change in all three. An entry written by toStoreRecord() carries both keys that
 * fromStoreRecord() insists on.
 */
#include "model/RecentTableEntry.h"

#include "model/UuidText.h"

RecentTableEntry RecentTableEntry::make(const QString &connectionKeychainId, const QString &tableName,
                                        const QString &databaseName, const std::optional<QString> &schemaName,
                                        const QString &tableType)
{
    RecentTableEntry entry;
    // Two separate random UUIDs: id and entryId of one entry do not match, and a second call for
    // the same table gives another entry with new ids.
    entry.id = QUuid::createUuid();
    entry.entryId = upperCaseUuidText(QUuid::createUuid());
    entry.connectionKeychainId = connectionKeychainId;
    entry.tableName = tableName;
    entry.databaseName = databaseName;
    entry.schemaName = schemaName;
    entry.tableType = tableType;
    entry.openedAt = QDateTime::currentDateTimeUtc();
    return entry;
}

const StoreModel &RecentTableEntry::storeModel()
{
    // Built once, on the first call, then returned by reference. The record's "id" key is not
    // listed among these fields.
    static const StoreModel model{storeModelName,
                                  {{QStringLiteral("entryId"), StoreFieldType::text},
                                   {QStringLiteral("connectionKeychainId"), StoreFieldType::text},
                                   {QStringLiteral("tableName"), StoreFieldType::text},
                                   {QStringLiteral("databaseName"), StoreFieldType::text},
                                   {QStringLiteral("schemaName"), StoreFieldType::text},
                                   {QStringLiteral("tableType"), StoreFieldType::text},
                                   {QStringLiteral("openedAt"), StoreFieldType::date}}};
    return model;
}

StoreRecord RecentTableEntry::toStoreRecord() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("entryId"), entryId},
            {QStringLiteral("connectionKeychainId"), connectionKeychainId},
            {QStringLiteral("tableName"), tableName},
            {QStringLiteral("databaseName"), databaseName},
            {QStringLiteral("schemaName"), schemaName ? QVariant(*schemaName) : QVariant()},
            {QStringLiteral("tableType"), tableType},
            {QStringLiteral("openedAt"), openedAt}};
}

std::optional<RecentTableEntry> RecentTableEntry::fromStoreRecord(const StoreRecord &record)
{
    // Without an id or an opening time the record yields no entry; other missing keys fall back to
    // empty text, no schema or the default type.
    if (!record.value(QStringLiteral("id")).isValid() || !record.value(QStringLiteral("openedAt")).isValid())
        return std::nullopt;
    RecentTableEntry entry;
    entry.id = record.value(QStringLiteral("id")).toUuid();
    entry.entryId = record.value(QStringLiteral("entryId")).toString();
    entry.connectionKeychainId = record.value(QStringLiteral("connectionKeychainId")).toString();
    entry.tableName = record.value(QStringLiteral("tableName")).toString();
    entry.databaseName = record.value(QStringLiteral("databaseName")).toString();
    const QVariant schema = record.value(QStringLiteral("schemaName"));
    if (schema.isValid() && !schema.isNull())
        entry.schemaName = schema.toString();
    // The default applies when the key is missing, so such a record reads as "table".
    entry.tableType = record.value(QStringLiteral("tableType"), QStringLiteral("table")).toString();
    entry.openedAt = record.value(QStringLiteral("openedAt")).toDateTime();
    return entry;
}
