#pragma once

#include "model/RecentTableEntry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class ObjectStore;
class QTimer;

// The tables a connection opened last, newest first, one entry per table, at most maxItems.
// An opened table is written to the store a moment later, once its first page is on screen: the
// write would otherwise run while the tab is built. Reading the list, or the service going, writes
// what is still waiting first.
class RecentTablesService : public QObject {
    Q_OBJECT
public:
    // Well after an opened table's first page is read and drawn.
    static constexpr int writeDelayMs = 1000;

    RecentTablesService(ObjectStore *modelContext, const QString &connectionKeychainId, int maxItems = 50,
                        QObject *parent = nullptr);
    ~RecentTablesService() override;

    ObjectStore *modelContext() const { return m_modelContext; }
    QString connectionKeychainId() const { return m_connectionKeychainId; }
    int maxItems() const { return m_maxItems; }

    void recordOpenedTable(const QString &tableName, const QString &databaseName,
                           const std::optional<QString> &schemaName, const QString &tableType);
    // Whether an opened table still waits for its write.
    bool hasPendingWrites() const { return !m_pending.isEmpty(); }
    QList<RecentTableEntry> fetchRecentTables(int limit, const std::optional<QString> &databaseName = std::nullopt);

    void removeDuplicates(const QString &tableName, const QString &databaseName, const std::optional<QString> &schemaName);
    void enforceLimit();

private:
    QList<RecentTableEntry> connectionEntries() const; // newest first; throws ObjectStoreError
    void writePending();
    void write(const RecentTableEntry &entry);

    QPointer<ObjectStore> m_modelContext;
    QString m_connectionKeychainId;
    int m_maxItems;
    // Made when opened, so each keeps its opening time.
    QList<RecentTableEntry> m_pending;
    QTimer *m_writeTimer = nullptr;
};
