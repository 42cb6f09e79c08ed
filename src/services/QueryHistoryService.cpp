/*
 * Keeps one connection's query history in the object store with the statement text sealed by
 * AES-GCM, and reads it back as decrypted view models. The key itself is not stored: it is derived
 * from a keychain secret and the connection's keychain id, so text opens only under the id it was
 * sealed with. Reading loads the connection's records, sorts and pages them, and decrypts just
 * those that pass the cheaper filters. Inserting, deleting and enforcing retention work without
 * the key. Store errors end as an empty list, false or a log line for the caller.
 */
#include "services/QueryHistoryService.h"

#include "model/RecordSetter.h"
#include "platform/Crypto.h"
#include "platform/KeychainHelper.h"
#include "platform/LocalizedSearch.h"
#include "platform/ObjectStore.h"

#include <QStringDecoder>

#include <algorithm>

// The info threshold keeps the qCDebug messages below silent until a logging rule enables them;
// the keychain warning shows regardless.
Q_LOGGING_CATEGORY(lcQueryHistory, "tavo.history", QtInfoMsg)

namespace {

void sortNewestFirst(QList<QueryHistoryEntry> &entries)
{
    // The stable sort keeps entries with equal executedAt in the order the store returned them.
    std::stable_sort(entries.begin(), entries.end(), [](const QueryHistoryEntry &a, const QueryHistoryEntry &b) {
        return a.executedAt > b.executedAt;
    });
}

} // namespace

// Looks only at how the trimmed, upper-cased text begins, without parsing: "  drop table t" gives
// ddl, while a statement that starts with a comment gives raw.
QueryType classifyQueryKind(const QString &statement)
{
    const QString text = statement.trimmed().toUpper();
    // A statement that opens with WITH counts as a select, whatever follows the common table
    // expression.
    if (text.startsWith(QStringLiteral("SELECT")) || text.startsWith(QStringLiteral("WITH")))
        return QueryType::select;
    if (text.startsWith(QStringLiteral("INSERT")))
        return QueryType::insert;
    if (text.startsWith(QStringLiteral("UPDATE")))
        return QueryType::update;
    if (text.startsWith(QStringLiteral("DELETE")))
        return QueryType::delete_;
    for (const char *keyword : {"CREATE", "ALTER", "DROP", "TRUNCATE"}) {
        if (text.startsWith(QLatin1String(keyword)))
            return QueryType::ddl;
    }
    return QueryType::raw;
}

QString QueryHistoryEntryViewModel::preview() const
{
    QString text = query.trimmed();
    // Newlines become spaces before double spaces are replaced, so "a\n b" first turns into "a",
    // two spaces, "b" and then into "a b".
    text.replace(u'\n', u' ');
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    if (text.size() <= 100)
        return text;
    // The dots come on top of the 100 characters, so a 120-character statement gives a preview of
    // 103.
    return text.left(100) + QStringLiteral("...");
}

QueryHistoryService::QueryHistoryService(ObjectStore *modelContext, const KeychainHelper &keychain,
                                         const QString &connectionKeychainId, QObject *parent)
    : QObject(parent), m_modelContext(modelContext), m_keychain(keychain), m_connectionKeychainId(connectionKeychainId)
{
}

// A new limit deletes nothing by itself; it takes effect the next time enforceRetention runs. The
// same holds for the entry count below.
void QueryHistoryService::setRetentionDays(int days)
{
    if (assignIfChanged(m_retentionDays, days))
        emit retentionDaysChanged();
}

void QueryHistoryService::setMaxEntriesPerConnection(int count)
{
    if (assignIfChanged(m_maxEntriesPerConnection, count))
        emit maxEntriesPerConnectionChanged();
}

// Gives the 32-byte key for one connection, creating the shared secret on first use, so even a
// fetch may write to the keychain. None means the history can be neither sealed nor opened for
// now.
std::optional<QByteArray> QueryHistoryService::historyKey(const KeychainHelper &keychain, const QString &keychainId)
{
    const KeychainReadResult read = keychain.read(historySecretAccount);
    if (read.isFailure()) {
        // Not "no secret yet": a new secret would replace the kept one and orphan every sealed entry.
        qCWarning(lcQueryHistory).noquote()
            << QStringLiteral("Could not read the query history key from the %1; the history is not used: %2")
                   .arg(keychain.backend().storeName(), read.errorMessage);
        return std::nullopt;
    }
    QString secret = read.value;
    if (secret.isEmpty()) {
        const QString created = QString::fromLatin1(Crypto::randomBytes(32).toBase64());
        const KeychainResult stored = keychain.set(created, historySecretAccount);
        if (!stored) {
            // A key that cannot be kept would seal entries nobody can ever open; the helper logged why.
            return std::nullopt;
        }
        secret = created;
    }
    // All connections share one secret, and mixing in the id gives each its own key. Changing this
    // concatenation, its order or the secret's text form would make the entries already stored
    // unreadable.
    return Crypto::sha256((keychainId + secret).toUtf8());
}

std::optional<QString> QueryHistoryService::encryptQuery(const KeychainHelper &keychain, const QString &statement,
                                                         const QString &keychainId)
{
    // An empty statement has nothing to seal; fetchEntries likewise skips entries without sealed
    // text.
    if (statement.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> key = historyKey(keychain, keychainId);
    if (!key)
        return std::nullopt;
    try {
        return QString::fromLatin1(Crypto::aesGcmSeal(*key, statement.toUtf8()).toBase64());
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Encryption failed:" << error.what();
        return std::nullopt;
    }
}

// Reverses encryptQuery in steps: base64, length, authentication, then UTF-8. Failing at any step
// gives none, which lets fetchEntries leave out one damaged entry and still show the others.
std::optional<QString> QueryHistoryService::decryptQuery(const QString &sealed, const QByteArray &key)
{
    const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || sealed.contains(u'\n'))
        return std::nullopt;
    // Sealed data carries a nonce and a tag besides the text, so anything shorter than both cannot
    // be opened.
    if (decoded.decoded.size() < Crypto::aesGcmNonceSize + Crypto::aesGcmTagSize) {
        qCDebug(lcQueryHistory) << "Decryption failed: sealed text too short";
        return std::nullopt;
    }
    const std::optional<QByteArray> opened = Crypto::aesGcmOpen(key, decoded.decoded);
    if (!opened) {
        qCDebug(lcQueryHistory) << "Decryption failed: authentication failed";
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next chunk. The assignment to QString is what runs the decoding, so hasError must be
    // asked after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*opened);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Throws without a store or when the fetch fails, so callers need a try block. The order is the
// store's own; callers that need the newest first must sort.
QList<QueryHistoryEntry> QueryHistoryService::connectionEntries() const
{
    QList<QueryHistoryEntry> entries;
    if (!m_modelContext)
        throw ObjectStoreError(QStringLiteral("No object store"));
    for (const StoreRecord &record :
         m_modelContext->fetchWhere(QueryHistoryEntry::storeModelName, QStringLiteral("connectionKeychainId"),
                                    m_connectionKeychainId)) {
        // Records that cannot be read as an entry are passed over, so one bad record does not hide
        // the rest.
        if (std::optional<QueryHistoryEntry> entry = QueryHistoryEntry::fromStoreRecord(record))
            entries.append(*entry);
    }
    return entries;
}

QList<QueryHistoryEntryViewModel> QueryHistoryService::fetchEntries(int limit, int offset,
                                                                    const std::optional<QString> &searchText,
                                                                    const std::optional<QSet<QueryType>> &queryTypes,
                                                                    const std::optional<QSet<QuerySource>> &sources,
                                                                    std::optional<bool> successOnly,
                                                                    const std::optional<QString> &databaseName) const
{
    QList<QueryHistoryEntry> entries;
    try {
        entries = connectionEntries();
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Failed to fetch query history:" << error.what();
        return {};
    }
    if (databaseName) {
        entries.removeIf([&databaseName](const QueryHistoryEntry &entry) { return entry.databaseName != databaseName; });
    }
    sortNewestFirst(entries);
    // The page is cut after the database filter but before the filters in the loop, so limit and
    // offset count entries of any type, source or outcome, and a page can return fewer than limit.
    // A negative offset counts as 0, and a negative limit gives nothing.
    entries = entries.mid(std::max(offset, 0), std::max(limit, 0));

    // Read once for the whole page, since each call goes to the keychain.
    const std::optional<QByteArray> key = historyKey(m_keychain, m_connectionKeychainId);
    if (!key)
        return {};
    QList<QueryHistoryEntryViewModel> models;
    for (const QueryHistoryEntry &entry : std::as_const(entries)) {
        // An empty set means no filter, like a missing one. With a filter set, an entry whose
        // stored type is unknown is left out because it cannot match; the source filter below
        // works the same way.
        if (queryTypes && !queryTypes->isEmpty()) {
            const std::optional<QueryType> type = fromRawValue<QueryType>(entry.queryType);
            if (!type || !queryTypes->contains(*type))
                continue;
        }
        if (sources && !sources->isEmpty()) {
            const std::optional<QuerySource> source = fromRawValue<QuerySource>(entry.querySource);
            if (!source || !sources->contains(*source))
                continue;
        }
        if (successOnly && entry.wasSuccessful != *successOnly)
            continue;
        if (!entry.encryptedQuery || entry.encryptedQuery->isEmpty())
            continue;
        const std::optional<QString> query = decryptQuery(*entry.encryptedQuery, *key);
        if (!query)
            continue;
        // The text search comes last because it needs the decrypted statement.
        if (searchText && !searchText->isEmpty() && !localizedStandardContains(*query, *searchText))
            continue;
        models.append(QueryHistoryEntryViewModel{entry.entryId, *query, entry.kind(), entry.source(),
                                                 entry.databaseName, entry.schemaName, entry.tableName,
                                                 entry.executedAt, entry.formattedDuration(), entry.rowsAffected,
                                                 entry.wasSuccessful, entry.errorMessage, entry.wasSanitized});
    }
    return models;
}

// Stores the entry as it is given: sealing the statement is up to the caller, through
// encryptQuery. False means that nothing was confirmed as saved.
bool QueryHistoryService::insert(const QueryHistoryEntry &entry)
{
    try {
        if (!m_modelContext)
            throw ObjectStoreError(QStringLiteral("No object store"));
        m_modelContext->save(QueryHistoryEntry::storeModelName, entry.toStoreRecord());
        return true;
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Failed to save query history entry:" << error.what();
        return false;
    }
}

void QueryHistoryService::deleteEntry(const QString &entryId)
{
    try {
        if (!m_modelContext)
            throw ObjectStoreError(QStringLiteral("No object store"));
        // entryId is a field of the record, while remove wants the record's own id, hence the
        // lookup first. An unknown entryId does nothing.
        const QList<StoreRecord> found =
            m_modelContext->fetchWhere(QueryHistoryEntry::storeModelName, QStringLiteral("entryId"), entryId);
        if (!found.isEmpty())
            m_modelContext->remove(QueryHistoryEntry::storeModelName, found.first().value(QStringLiteral("id")).toUuid());
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Failed to delete query history entry:" << error.what();
    }
}

// Takes the store and id as arguments, so it can clear the history of a connection other than a
// service's own. The keychain secret stays, as other connections' keys depend on it.
void QueryHistoryService::deleteHistory(ObjectStore *modelContext, const QString &keychainId)
{
    try {
        if (!modelContext)
            throw ObjectStoreError(QStringLiteral("No object store"));
        modelContext->removeWhere(QueryHistoryEntry::storeModelName, QStringLiteral("connectionKeychainId"), keychainId);
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Failed to delete history for connection:" << error.what();
    }
}

// Applies the age limit first and the count limit to what remains, so expired entries do not use
// up places. Both only collect ids; the removal follows at the end.
void QueryHistoryService::enforceRetention()
{
    try {
        QList<QueryHistoryEntry> entries = connectionEntries();
        const QDateTime cutoff = QDateTime::currentDateTime().addDays(-m_retentionDays);
        QList<QUuid> doomed;
        QList<QueryHistoryEntry> kept;
        for (const QueryHistoryEntry &entry : std::as_const(entries)) {
            if (entry.executedAt < cutoff)
                doomed.append(entry.id);
            else
                kept.append(entry);
        }
        // With a maximum of 3 and 5 entries kept, the sort puts the newest at 0 to 2, and those at
        // 3 and 4 are removed.
        if (kept.size() > m_maxEntriesPerConnection) {
            sortNewestFirst(kept);
            for (qsizetype i = m_maxEntriesPerConnection; i < kept.size(); ++i)
                doomed.append(kept.at(i).id);
        }
        // The store is not null here, as connectionEntries would have thrown. An exception ends
        // the loop; entries not yet removed are found again by the next run.
        for (const QUuid &id : std::as_const(doomed))
            m_modelContext->remove(QueryHistoryEntry::storeModelName, id);
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Failed to enforce retention limits:" << error.what();
    }
}
