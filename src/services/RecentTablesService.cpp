/*
 * Remembers which tables were opened on one connection, newest first, one entry per table and
 * limited in number. Recording only queues an entry and starts a timer, so opening a table does
 * not wait for the store. When the timer fires, the queue is written, and each saved entry is
 * followed by removing its older duplicates and then the surplus. Fetching and destruction write
 * the queue first, so no recording is overlooked.
 */
#include "services/RecentTablesService.h"

#include "platform/ObjectStore.h"
#include "services/OpenSteps.h"

#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcRecentTables, "tavo.recent-tables", QtInfoMsg)

RecentTablesService::RecentTablesService(ObjectStore *modelContext, const QString &connectionKeychainId, int maxItems,
                                         QObject *parent)
    : QObject(parent), m_modelContext(modelContext), m_connectionKeychainId(connectionKeychainId), m_maxItems(maxItems),
      m_writeTimer(new QTimer(this))
{
    m_writeTimer->setSingleShot(true);
    m_writeTimer->setInterval(writeDelayMs);
    connect(m_writeTimer, &QTimer::timeout, this, &RecentTablesService::writePending);
}

// Entries still waiting for the timer are written here, so the store must still be usable at this
// point.
RecentTablesService::~RecentTablesService()
{
    writePending();
}

QList<RecentTableEntry> RecentTablesService::connectionEntries() const
{
    if (!m_modelContext)
        throw ObjectStoreError(QStringLiteral("No object store"));
    QList<RecentTableEntry> entries;
    for (const StoreRecord &record : m_modelContext->fetchWhere(
             RecentTableEntry::storeModelName, QStringLiteral("connectionKeychainId"), m_connectionKeychainId)) {
        if (std::optional<RecentTableEntry> entry = RecentTableEntry::fromStoreRecord(record))
            entries.append(*entry);
    }
    // Records come in the order they were first saved, so ties keep the later one first.
    std::reverse(entries.begin(), entries.end());
    // The sort must be stable to keep the reversed order for ties: if A and then B were saved with
    // the same openedAt, B comes first. removeDuplicates relies on this to keep the later one.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RecentTableEntry &a, const RecentTableEntry &b) { return a.openedAt > b.openedAt; });
    return entries;
}

void RecentTablesService::recordOpenedTable(const QString &tableName, const QString &databaseName,
                                            const std::optional<QString> &schemaName, const QString &tableType)
{
    m_pending.append(RecentTableEntry::make(m_connectionKeychainId, tableName, databaseName, schemaName, tableType));
    // A running timer is not restarted, so a steady series of openings cannot postpone the write;
    // the delay counts from the first queued entry.
    if (!m_writeTimer->isActive())
        m_writeTimer->start();
}

void RecentTablesService::writePending()
{
    m_writeTimer->stop();
    if (m_pending.isEmpty())
        return;
    // The queue is emptied before writing and goes out in recording order, which the tie rule in
    // connectionEntries depends on.
    const QList<RecentTableEntry> pending = std::exchange(m_pending, {});
    for (const RecentTableEntry &entry : pending)
        write(entry);
    OpenSteps::mark("recent tables written");
}

void RecentTablesService::write(const RecentTableEntry &entry)
{
    try {
        if (!m_modelContext)
            throw ObjectStoreError(QStringLiteral("No object store"));
        m_modelContext->save(RecentTableEntry::storeModelName, entry.toStoreRecord());
    } catch (const std::exception &error) {
        qCDebug(lcRecentTables) << "Failed to record recent table:" << error.what();
        // Without a saved entry there is nothing to tidy, so the older entry for the table stays.
        // The failed one is not queued again.
        return;
    }
    // Duplicates go before the limit is applied. With a limit of 3 and A, B, C stored, reopening A
    // gives A, A, B, C; limiting first would drop C and then leave only two tables.
    removeDuplicates(entry.tableName, entry.databaseName, entry.schemaName);
    enforceLimit();
}

void RecentTablesService::removeDuplicates(const QString &tableName, const QString &databaseName,
                                           const std::optional<QString> &schemaName)
{
    try {
        bool newestSeen = false;
        for (const RecentTableEntry &entry : connectionEntries()) {
            // The table type is not compared, and a missing schema differs from an empty one.
            if (entry.tableName != tableName || entry.databaseName != databaseName || entry.schemaName != schemaName)
                continue;
            if (!newestSeen) {
                newestSeen = true;
                continue;
            }
            m_modelContext->remove(RecentTableEntry::storeModelName, entry.id);
        }
    } catch (const std::exception &error) {
        qCDebug(lcRecentTables) << "Failed to cleanup duplicate recent tables:" << error.what();
    }
}

void RecentTablesService::enforceLimit()
{
    try {
        const QList<RecentTableEntry> entries = connectionEntries();
        // At most 100 per call; every recording calls this, so the list stays at maxItems.
        const qsizetype end = std::min<qsizetype>(entries.size(), qsizetype(m_maxItems) + 100);
        // With a limit of 10 and 130 entries, this removes positions 10 to 109, and the 20 left
        // over go with the next write. Up to the limit, the loop does not run.
        for (qsizetype i = m_maxItems; i < end; ++i)
            m_modelContext->remove(RecentTableEntry::storeModelName, entries.at(i).id);
    } catch (const std::exception &error) {
        qCDebug(lcRecentTables) << "Failed to enforce recent tables limit:" << error.what();
    }
}

QList<RecentTableEntry> RecentTablesService::fetchRecentTables(int limit, const std::optional<QString> &databaseName)
{
    // Tables recorded moments ago must appear in the result, so the timer is not waited for.
    writePending();
    try {
        QList<RecentTableEntry> entries = connectionEntries();
        if (databaseName)
            entries.removeIf([&databaseName](const RecentTableEntry &entry) { return entry.databaseName != *databaseName; });
        // Cut after the database filter, so limit counts matching tables only; a negative limit
        // gives an empty list.
        return entries.mid(0, std::max(limit, 0));
    } catch (const std::exception &error) {
        qCDebug(lcRecentTables) << "Failed to fetch recent tables:" << error.what();
        return {};
    }
}
