#pragma once

#include "model/QueryHistoryEntry.h"
#include "platform/CoalescedCall.h"
#include "services/history/QueryHistoryRecorder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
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

    // One line of at most 100 characters (then "...").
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
    // the fetch before the filters apply.
    QCoro::Task<QList<QueryHistoryEntryViewModel>> fetchEntries(int limit, int offset,
                                                                std::optional<QString> searchText = std::nullopt,
                                                                std::optional<QSet<QueryType>> queryTypes = std::nullopt,
                                                                std::optional<QSet<QuerySource>> sources = std::nullopt,
                                                                std::optional<bool> successOnly = std::nullopt,
                                                                std::optional<QString> databaseName = std::nullopt);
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
    // Records one finished operation from the next main-loop turn on. Each record waits for the
    // history key on its own, but they are stored in the order they were posted: of operations that
    // ended within one millisecond, the one that ended last is stored last and lists first.
    void post(QueryHistoryRecord record);

signals:
    void retentionDaysChanged();
    void maxEntriesPerConnectionChanged();

private:
    QList<QueryHistoryEntry> connectionEntries() const;
    // Starts the records posted since the last main-loop turn, in the order they came.
    void startPosted();
    static QCoro::Task<void> recordPosted(QPointer<QueryHistoryService> self, QueryHistoryRecord record, quint64 turn);
    // Keeps the entry of a posted record (none when it is dropped) until those posted before it
    // are done, then stores what is due.
    void storeInTurn(quint64 turn, std::optional<QueryHistoryEntry> entry);
    QList<QueryHistoryEntryViewModel> openEntries(const QByteArray &key, int limit, int offset,
                                                  const std::optional<QString> &searchText,
                                                  const std::optional<QSet<QueryType>> &queryTypes,
                                                  const std::optional<QSet<QuerySource>> &sources,
                                                  std::optional<bool> successOnly,
                                                  const std::optional<QString> &databaseName) const;

    QPointer<ObjectStore> m_modelContext;
    QueryHistoryKeyring &m_keyring;
    QString m_connectionKeychainId;
    int m_retentionDays = 90;
    int m_maxEntriesPerConnection = 10000;
    quint64 m_postedRecords = 0;
    quint64 m_doneRecords = 0;
    std::map<quint64, std::optional<QueryHistoryEntry>> m_entriesInTurn;
    QList<QueryHistoryRecord> m_postedWaiting;
    CoalescedCall m_startingPosted{[this] { startPosted(); }};
    // The records stored in one turn are trimmed to the history's bounds once.
    CoalescedCall m_trimming{[this] { enforceRetention(); }};
};
