#pragma once

#include "model/QueryHistoryEntry.h"
#include "platform/CoalescedCall.h"
#include "services/history/QueryHistoryRecorder.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>

class ObjectStore;
class QueryHistoryKeyring;

Q_DECLARE_LOGGING_CATEGORY(lcQueryHistory)

// One decrypted history row for display.
struct QueryHistoryEntryViewModel {
    QString id;
    QString query;
    QueryType queryType = QueryType::raw;
    QuerySource querySource = QuerySource::sqlEditor;
    std::optional<QString> databaseName;
    std::optional<QString> schemaName;
    std::optional<QString> tableName;
    QDateTime executedAt;
    std::optional<QString> formattedDuration;
    std::optional<qint64> rowsAffected;
    bool wasSuccessful = true;
    std::optional<QString> errorMessage;
    bool wasSanitized = false;

    // One line of at most 100 characters (then "..."), read from the statement's beginning only.
    QString preview() const;
};

// The kind of a statement from how its text begins.
QueryType classifyQueryKind(const QString &statement);

// The encrypted statement history of one connection. Statements are sealed with AES-GCM under
// SHA-256(keychainId + the history secret); the secret is 256 random bits made on first use and
// kept in the Keychain, so no key is built into the application.
class QueryHistoryService : public QObject {
    Q_OBJECT
public:
    // The keyring holds the history secret and outlives the service.
    QueryHistoryService(ObjectStore *modelContext, QueryHistoryKeyring &keyring, const QString &connectionKeychainId,
                        QObject *parent = nullptr);
    // What was posted is stored first, in order: nothing run just before quitting is lost.
    ~QueryHistoryService() override;

    ObjectStore *modelContext() const { return m_modelContext; }
    QString connectionKeychainId() const { return m_connectionKeychainId; }
    int retentionDays() const { return m_retentionDays; }
    int maxEntriesPerConnection() const { return m_maxEntriesPerConnection; }
    void setRetentionDays(int days);
    void setMaxEntriesPerConnection(int count);

    // This connection's key from the keyring; none while the history secret is not at hand.
    QCoro::Task<std::optional<QByteArray>> historyKey() const;
    // Standard Base64 of nonce || ciphertext || tag; none for empty text.
    static std::optional<QString> encryptQuery(const QString &statement, const QByteArray &key);
    // The opened text, or none when the text was sealed under another key or is damaged.
    static std::optional<QString> decryptQuery(const QString &sealed, const QByteArray &key);

    // Newest first, once the history key is at hand (none without it); limit and offset bound
    // the fetch before the filters apply. The entries are read, opened and searched on the
    // history's worker thread, after what was handed to it before.
    QCoro::Task<QList<QueryHistoryEntryViewModel>> fetchEntries(int limit, int offset,
                                                                std::optional<QString> searchText = std::nullopt,
                                                                std::optional<QSet<QueryType>> queryTypes = std::nullopt,
                                                                std::optional<QSet<QuerySource>> sources = std::nullopt,
                                                                std::optional<bool> successOnly = std::nullopt,
                                                                std::optional<QString> databaseName = std::nullopt);
    // Deletes on the worker thread; a later fetch no longer finds the entry.
    void deleteEntry(const QString &entryId);
    static void deleteHistory(ObjectStore *modelContext, const QString &keychainId);
    // The same removal for callers that undo their other steps when it fails: throws ObjectStoreError.
    static void removeHistory(ObjectStore &modelContext, const QString &keychainId);
    // Drops entries older than retentionDays, then all but the newest maxEntriesPerConnection.
    void enforceRetention();
    // Stores one entry; failures are logged for developers only.
    bool insert(const QueryHistoryEntry &entry);
    // Stores one entry, then trims the history on the next main-loop turn.
    void store(const QueryHistoryEntry &entry);
    // Records one finished operation from the next main-loop turn on: once the history key is at
    // hand, it is redacted, sealed and stored on the history's worker thread, whose cost grows with
    // the statement (tens of MB for a script or a large value). Records are stored in the order they
    // were posted: of operations that ended within one millisecond, the one that ended last is
    // stored last and lists first.
    void post(QueryHistoryRecord record);
    // The entry of one record, made on the history's worker thread after what was handed to it
    // before; key: the history key, which a statement with text needs.
    QFuture<std::optional<QueryHistoryEntry>> makeEntry(QueryHistoryRecord record, std::optional<QByteArray> key);

signals:
    void retentionDaysChanged();
    void maxEntriesPerConnectionChanged();

private:
    // The connection's entries without their sealed statements, which may be tens of MB each.
    static QList<QueryHistoryEntry> connectionEntries(ObjectStore *store, const QString &keychainId);
    static bool insertInto(ObjectStore *store, const QueryHistoryEntry &entry);
    static void trim(ObjectStore *store, const QString &keychainId, int retentionDays, int maxEntries);
    void startPosted();
    // Hands the posted records to the worker in the order they came, each once the key is at hand.
    static QCoro::Task<void> handOverPosted(QPointer<QueryHistoryService> self);
    // Makes and stores one record's entry on the worker; the last of a burst trims the history.
    void storeOnWorker(QueryHistoryRecord record, std::optional<QByteArray> key);
    static QList<QueryHistoryEntryViewModel> openEntries(ObjectStore *store, const QString &keychainId,
                                                         const QByteArray &key, int limit, int offset,
                                                         const std::optional<QString> &searchText,
                                                         const std::optional<QSet<QueryType>> &queryTypes,
                                                         const std::optional<QSet<QuerySource>> &sources,
                                                         std::optional<bool> successOnly,
                                                         const std::optional<QString> &databaseName);

    QPointer<ObjectStore> m_modelContext;
    QueryHistoryKeyring &m_keyring;
    QString m_connectionKeychainId;
    int m_retentionDays = 90;
    int m_maxEntriesPerConnection = 10000;
    // Posted records not yet handed to the worker, oldest first.
    QList<QueryHistoryRecord> m_postedWaiting;
    bool m_handingOver = false;
    // The key the last hand-over had, for the records still waiting when the service ends: the
    // keyring may be gone by then.
    std::optional<QByteArray> m_lastKey;
    // Jobs handed to the worker and not yet done, shared with them.
    std::shared_ptr<std::atomic_int> m_workerJobs = std::make_shared<std::atomic_int>(0);
    // One thread, so records are stored in the order they were handed over.
    QThreadPool m_worker;
    CoalescedCall m_startingPosted{[this] { startPosted(); }};
    // The records stored in one turn are trimmed to the history's bounds once.
    CoalescedCall m_trimming{[this] { enforceRetention(); }};
};
