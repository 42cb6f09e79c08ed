#pragma once

#include "model/RecentTableEntry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ObjectStore;

// The tables a connection opened last, newest first, one entry per table, at most maxItems.
class RecentTablesService : public QObject {
    Q_OBJECT
public:
    RecentTablesService(ObjectStore *modelContext, const QString &connectionKeychainId, int maxItems = 50,
                        QObject *parent = nullptr);

    ObjectStore *modelContext() const { return m_modelContext; }
    QString connectionKeychainId() const { return m_connectionKeychainId; }
    int maxItems() const { return m_maxItems; }

    void recordOpenedTable(const QString &tableName, const QString &databaseName,
                           const std::optional<QString> &schemaName, const QString &tableType);
    QList<RecentTableEntry> fetchRecentTables(int limit, const std::optional<QString> &databaseName = std::nullopt) const;

    void removeDuplicates(const QString &tableName, const QString &databaseName, const std::optional<QString> &schemaName);
    void enforceLimit();

private:
    QList<RecentTableEntry> connectionEntries() const; // newest first; throws ObjectStoreError

    QPointer<ObjectStore> m_modelContext;
    QString m_connectionKeychainId;
    int m_maxItems;
};
