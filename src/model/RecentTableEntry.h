#pragma once

#include "platform/ObjectStore.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One opened table of a connection, for the "Open Quickly" list.
struct RecentTableEntry {
    QUuid id; // the store's record id
    QString entryId;
    QString connectionKeychainId;
    QString tableName;
    QString databaseName;
    std::optional<QString> schemaName;
    QString tableType = QStringLiteral("table");
    QDateTime openedAt;

    // A new entry: fresh ids and the current time.
    static RecentTableEntry make(const QString &connectionKeychainId, const QString &tableName,
                                 const QString &databaseName, const std::optional<QString> &schemaName,
                                 const QString &tableType);

    static inline const QString storeModelName = QStringLiteral("RecentTableEntry");
    static const StoreModel &storeModel();
    StoreRecord toStoreRecord() const;
    static std::optional<RecentTableEntry> fromStoreRecord(const StoreRecord &record);
};
