/*
 * Keeps, lists and trims the sealed statement history of one connection. Posted records wait in a
 * list until a main-loop turn hands them over; once the key is known, a single worker thread
 * redacts, seals and stores them in order. Fetches and single deletions queue on that same worker,
 * so they see everything handed over before them. Worker jobs carry copies of the settings and a
 * plain store pointer instead of the service, and the destructor waits for them before it stores
 * what is still posted. Store failures end in the debug log, except in removeHistory, which lets
 * them through.
 */
#include "services/history/QueryHistoryService.h"

#include "model/RecordSetter.h"
#include "platform/Crypto.h"
#include "platform/LocalizedSearch.h"
#include "platform/ObjectStore.h"
#include "services/history/QueryHistoryKeyring.h"

#include <QHash>
#include <QStringDecoder>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

// The category starts at info level, so the qCDebug messages below appear only when logging rules
// turn them on.
Q_LOGGING_CATEGORY(lcQueryHistory, "tavo.history", QtInfoMsg)

namespace {

// Must match the field's name in the store model. Otherwise connectionEntries would load each
// sealed statement with its entry, and openEntries would find no text to open.
const QString sealedField = QStringLiteral("encryptedQuery");

// Entries come in the order they were stored; two run within one millisecond keep that order
// reversed, so the later one is still listed first.
void sortNewestFirst(QList<QueryHistoryEntry> &entries)
{
    // Stored A at 5 ms, then B and C at 7 ms: reversing gives C, B, A, and the sort leaves C
    // before B because it is stable. An unstable sort could swap those two.
    std::reverse(entries.begin(), entries.end());
    std::stable_sort(entries.begin(), entries.end(), [](const QueryHistoryEntry &a, const QueryHistoryEntry &b) {
        return a.executedAt > b.executedAt;
    });
}

} // namespace

// Trimming comes before the cut, so leading blanks do not use up the eight characters, the length
// of TRUNCATE. Only the beginning is compared: "  delete from t" is a delete, WITH counts as a
// select whatever follows it, and a text that opens with an SQL comment is raw.
QueryType classifyQueryKind(const QString &statement)
{
    // Upper-casing runs character by character, so the longest keyword's length decides.
    const QString text = QStringView(statement).trimmed().left(8).toString().toUpper();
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
    // Reads a bounded beginning, whatever the statement's size: the collapsing below at most halves
    // a text, so 400 characters still give more than the 100 shown, the same as the whole would.
    const QStringView whole = QStringView(query).trimmed();
    QString text = whole.left(400).toString();
    // Line feeds become spaces first, so that one followed by a space is then collapsed too: "a\n
    // b" turns into "a  b" and then "a b". The collapse is a single pass, so four spaces end as
    // two.
    text.replace(u'\n', u' ');
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    if (text.size() <= 100)
        return text;
    return text.left(100) + QStringLiteral("...");
}

QueryHistoryService::QueryHistoryService(ObjectStore *modelContext, QueryHistoryKeyring &keyring,
                                         const QString &connectionKeychainId, QObject *parent)
    : QObject(parent), m_modelContext(modelContext), m_keyring(keyring), m_connectionKeychainId(connectionKeychainId)
{
    // Storing in order, fetching after earlier deletions and counting down to the last job of a
    // burst all rest on there being one thread.
    m_worker.setMaxThreadCount(1);
}

void QueryHistoryService::store(const QueryHistoryEntry &entry)
{
    // Saves at once on the calling thread, unlike post. The trim is scheduled whether or not the
    // save succeeded.
    insert(entry);
    m_trimming.schedule();
}

QueryHistoryService::~QueryHistoryService()
{
    // Jobs already handed over hold older records than the waiting list, so they finish first.
    // This also keeps the store pointer they carry in use only while the service exists.
    m_worker.waitForDone();
    bool stored = false;
    for (const QueryHistoryRecord &record : std::as_const(m_postedWaiting)) {
        // The insert stands left of the || on purpose: with stored first, one success would
        // short-circuit and skip the remaining inserts. While no key was ever obtained, records
        // with text yield no entry here.
        if (const std::optional<QueryHistoryEntry> entry = QueryHistoryRecorder::entryOf(record, m_connectionKeychainId, m_lastKey))
            stored = insert(*entry) || stored;
    }
    if (stored)
        enforceRetention();
}

void QueryHistoryService::post(QueryHistoryRecord record)
{
    m_postedWaiting.append(std::move(record));
    m_startingPosted.schedule();
}

void QueryHistoryService::startPosted()
{
    // One hand-over runs at a time. Records posted while it waits for the key are picked up by its
    // own loop, so a second one is not needed.
    if (!std::exchange(m_handingOver, true))
        handOverPosted(this);
}

// Static, with a QPointer, because the service may be destroyed while the key is awaited; self is
// tested after that wait, before any member is touched.
QCoro::Task<void> QueryHistoryService::handOverPosted(QPointer<QueryHistoryService> self)
{
    while (self && !self->m_postedWaiting.isEmpty()) {
        std::optional<QByteArray> key = self->m_keyring.keyAtHand(self->m_connectionKeychainId);
        const bool needsKey = std::any_of(self->m_postedWaiting.cbegin(), self->m_postedWaiting.cend(),
                                          [](const QueryHistoryRecord &record) { return !record.statement.isEmpty(); });
        // Only a batch that holds some text waits for the Keychain; one made of empty statements
        // goes straight to the worker.
        if (!key && needsKey) {
            auto keying = self->historyKey();
            key = co_await std::move(keying);
            if (!self)
                co_return;
        }
        // A failed read leaves the previous key in place for the destructor.
        if (key)
            self->m_lastKey = key;
        // Every record waiting now shared that read, so a refused keyring asks once, not once a record.
        // Without the key nothing of a statement is kept.
        for (QueryHistoryRecord &record : std::exchange(self->m_postedWaiting, {})) {
            // Without a key, records with text are dropped here rather than put back, so the loop
            // ends instead of asking the keyring again for them.
            if (key || record.statement.isEmpty())
                self->storeOnWorker(std::move(record), key);
        }
    }
    // No wait lies between the last look at the empty list and this reset, so a post made on the
    // service's thread cannot fall between them and be left without a hand-over.
    if (self)
        self->m_handingOver = false;
}

QFuture<std::optional<QueryHistoryEntry>> QueryHistoryService::makeEntry(QueryHistoryRecord record,
                                                                         std::optional<QByteArray> key)
{
    // The job owns copies of all it reads. It stays out of m_workerJobs because it stores nothing:
    // whoever awaits the entry passes it to store, which schedules its own trim.
    return QtConcurrent::run(&m_worker, [record = std::move(record), key = std::move(key),
                                         keychainId = m_connectionKeychainId] {
        std::optional<QueryHistoryEntry> entry = QueryHistoryRecorder::entryOf(record, keychainId, key);
        // The worker's thread may still be idle at the program's exit, after OpenSSL's own clean-up.
        Crypto::releaseThreadState();
        return entry;
    });
}

void QueryHistoryService::storeOnWorker(QueryHistoryRecord record, std::optional<QByteArray> key)
{
    // The store serialises its callers and outlives the service, which waits for its worker.
    ObjectStore *const store = m_modelContext.data();
    // Counted before the job is queued, so an earlier job that ends meanwhile sees that more is to
    // come. Three records handed over together count down 2, 1, 0 and trim once; a job that ends
    // before the next is counted trims as well.
    ++*m_workerJobs;
    // Retention settings are copied at hand-over, so a later change does not reach jobs already
    // queued.
    QtConcurrent::run(&m_worker, [record = std::move(record), key = std::move(key), keychainId = m_connectionKeychainId,
                                  store, jobs = m_workerJobs, retentionDays = m_retentionDays,
                                  maxEntries = m_maxEntriesPerConnection] {
        if (const std::optional<QueryHistoryEntry> entry = QueryHistoryRecorder::entryOf(record, keychainId, key))
            insertInto(store, *entry);
        Crypto::releaseThreadState();
        // Counts down even when no entry was made or the save failed; otherwise the count would
        // never return to zero and this trim would stop for good.
        if (--*jobs == 0)
            trim(store, keychainId, retentionDays, maxEntries);
    });
}

void QueryHistoryService::setRetentionDays(int days)
{
    // Changing a bound does not trim by itself; it takes effect with the next trim that reads it.
    if (assignIfChanged(m_retentionDays, days))
        emit retentionDaysChanged();
}

void QueryHistoryService::setMaxEntriesPerConnection(int count)
{
    if (assignIfChanged(m_maxEntriesPerConnection, count))
        emit maxEntriesPerConnectionChanged();
}

QCoro::Task<std::optional<QByteArray>> QueryHistoryService::historyKey() const
{
    return m_keyring.key(m_connectionKeychainId);
}

std::optional<QString> QueryHistoryService::encryptQuery(const QString &statement, const QByteArray &key)
{
    // None stands for both "nothing to seal" and "sealing failed"; entryOf rules out the first by
    // testing for empty text before it calls.
    if (statement.isEmpty())
        return std::nullopt;
    try {
        // One step at a time, so that each copy of a statement of tens of megabytes goes before the
        // next is made.
        QByteArray sealed = Crypto::aesGcmSeal(key, statement.toUtf8());
        sealed = sealed.toBase64();
        return QString::fromLatin1(sealed);
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Encryption failed:" << error.what();
        return std::nullopt;
    }
}

std::optional<QString> QueryHistoryService::decryptQuery(const QString &sealed, const QByteArray &key)
{
    // Strict decoding: one invalid character rejects the whole text instead of being skipped, and
    // a line feed is refused as well.
    const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || sealed.contains(u'\n'))
        return std::nullopt;
    // Shorter data cannot hold a nonce and a tag, so it is turned away before the cipher sees it.
    // Exactly that length would be an empty ciphertext and passes.
    if (decoded.decoded.size() < Crypto::aesGcmNonceSize + Crypto::aesGcmTagSize) {
        qCDebug(lcQueryHistory) << "Decryption failed: sealed text too short";
        return std::nullopt;
    }
    const std::optional<QByteArray> opened = Crypto::aesGcmOpen(key, decoded.decoded);
    if (!opened) {
        qCDebug(lcQueryHistory) << "Decryption failed: authentication failed";
        return std::nullopt;
    }
    // Stateless makes a multi-byte character cut off at the end an error; a stateful decoder would
    // hold it back for a next call. The error flag is meaningful only once the result has been
    // converted to a QString, as the next line does.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*opened);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QList<QueryHistoryEntry> QueryHistoryService::connectionEntries(ObjectStore *store, const QString &keychainId)
{
    // Built once, on first use, from the store model, so a field added to the model is read here
    // without further change.
    static const QStringList unsealedFields = [] {
        QStringList names;
        for (const StoreField &field : QueryHistoryEntry::storeModel().fields) {
            if (field.name != sealedField)
                names.append(field.name);
        }
        return names;
    }();
    QList<QueryHistoryEntry> entries;
    // Thrown for the caller to catch: openEntries calls this inside its try block, before it uses
    // the store itself.
    if (!store)
        throw ObjectStoreError(QStringLiteral("No object store"));
    for (const StoreRecord &record : store->fetchFieldsWhere(QueryHistoryEntry::storeModelName, unsealedFields,
                                                             QStringLiteral("connectionKeychainId"), keychainId)) {
        // Records that do not convert to an entry are left out, and the rest keep the order in
        // which the store gave them.
        if (std::optional<QueryHistoryEntry> entry = QueryHistoryEntry::fromStoreRecord(record))
            entries.append(*entry);
    }
    return entries;
}

QCoro::Task<QList<QueryHistoryEntryViewModel>> QueryHistoryService::fetchEntries(
    int limit, int offset, std::optional<QString> searchText, std::optional<QSet<QueryType>> queryTypes,
    std::optional<QSet<QuerySource>> sources, std::optional<bool> successOnly, std::optional<QString> databaseName)
{
    // The filters are taken by value because the coroutine outlives the call that started it;
    // references could dangle by the time the key arrives. The service may be gone by then too,
    // hence the guarded pointer.
    QPointer<QueryHistoryService> self(this);
    auto keying = historyKey();
    const std::optional<QByteArray> key = co_await std::move(keying);
    if (!self || !key)
        co_return {};
    // Reading and opening grow with what is held (a script of tens of MB is one entry), so they run
    // on the worker, after the records and deletions handed to it before.
    QFuture<QList<QueryHistoryEntryViewModel>> opening =
        QtConcurrent::run(&self->m_worker, [store = self->m_modelContext.data(), keychainId = self->m_connectionKeychainId,
                                            key = *key, limit, offset, searchText = std::move(searchText),
                                            queryTypes = std::move(queryTypes), sources = std::move(sources), successOnly,
                                            databaseName = std::move(databaseName)] {
            QList<QueryHistoryEntryViewModel> models =
                openEntries(store, keychainId, key, limit, offset, searchText, queryTypes, sources, successOnly, databaseName);
            Crypto::releaseThreadState();
            return models;
        });
    co_return co_await std::move(opening);
}

QList<QueryHistoryEntryViewModel> QueryHistoryService::openEntries(ObjectStore *store, const QString &keychainId,
                                                                   const QByteArray &key, int limit, int offset,
                                                                   const std::optional<QString> &searchText,
                                                                   const std::optional<QSet<QueryType>> &queryTypes,
                                                                   const std::optional<QSet<QuerySource>> &sources,
                                                                   std::optional<bool> successOnly,
                                                                   const std::optional<QString> &databaseName)
{
    QList<QueryHistoryEntry> entries;
    QHash<QUuid, QString> sealedById;
    try {
        entries = connectionEntries(store, keychainId);
        if (databaseName) {
            // An entry with no database name differs from any requested one, so it is dropped too.
            entries.removeIf([&databaseName](const QueryHistoryEntry &entry) { return entry.databaseName != databaseName; });
        }
        sortNewestFirst(entries);
        // The page is cut after the database filter but before the others, so it can come back
        // short: limit 5 at offset 10 takes rows 11 to 15, and if two of them failed, successOnly
        // set to true returns three. Clamping matters because QList::mid reads a length of -1 as
        // "to the end" and takes a negative offset out of the length.
        entries = entries.mid(std::max(offset, 0), std::max(limit, 0));
        // Only the page's statements are read.
        QList<QUuid> ids;
        for (const QueryHistoryEntry &entry : std::as_const(entries))
            ids.append(entry.id);
        // Kept by id, so the order in which the store returns these records does not matter.
        for (const StoreRecord &record : store->fetchAmong(QueryHistoryEntry::storeModelName, ids))
            sealedById.insert(record.value(QStringLiteral("id")).toUuid(), record.value(sealedField).toString());
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Failed to fetch query history:" << error.what();
        return {};
    }

    QList<QueryHistoryEntryViewModel> models;
    for (const QueryHistoryEntry &entry : std::as_const(entries)) {
        // An empty set filters nothing, just like none. An entry whose stored type is unknown is
        // left out only while this filter is in use.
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
        // Three states: none lists both outcomes, true only successes, false only failures.
        if (successOnly && entry.wasSuccessful != *successOnly)
            continue;
        // Entries stored without a statement stop here, so they count towards the page but are
        // never listed.
        const QString sealed = sealedById.value(entry.id);
        if (sealed.isEmpty())
            continue;
        // An entry that cannot be opened, for example one sealed under another secret, is passed
        // over and the rest of the page still shows.
        const std::optional<QString> query = decryptQuery(sealed, key);
        if (!query)
            continue;
        // Searching needs the opened text, so it comes after the cheaper tests and covers this
        // page only, not the whole history.
        if (searchText && !searchText->isEmpty() && !localizedStandardContains(*query, *searchText))
            continue;
        models.append(QueryHistoryEntryViewModel{entry.entryId, *query, entry.kind(), entry.source(),
                                                 entry.databaseName, entry.schemaName, entry.tableName,
                                                 entry.executedAt, entry.formattedDuration(), entry.rowsAffected,
                                                 entry.wasSuccessful, entry.errorMessage, entry.wasSanitized});
    }
    return models;
}

bool QueryHistoryService::insert(const QueryHistoryEntry &entry)
{
    return insertInto(m_modelContext, entry);
}

// Takes the store as an argument so that worker jobs can save without touching the service. A
// missing store is thrown into the local catch and ends like a failed save: logged, with false
// returned.
bool QueryHistoryService::insertInto(ObjectStore *store, const QueryHistoryEntry &entry)
{
    try {
        if (!store)
            throw ObjectStoreError(QStringLiteral("No object store"));
        store->save(QueryHistoryEntry::storeModelName, entry.toStoreRecord());
        return true;
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Failed to save query history entry:" << error.what();
        return false;
    }
}

void QueryHistoryService::deleteEntry(const QString &entryId)
{
    // Later fetches run after it on the same worker.
    QtConcurrent::run(&m_worker, [store = m_modelContext.data(), entryId] {
        try {
            if (!store)
                throw ObjectStoreError(QStringLiteral("No object store"));
            // The store removes by its own id, so entryId is looked up first. No further field is
            // asked for, since id comes with each record anyway, as trim relies on too. An unknown
            // entryId removes nothing.
            const QList<StoreRecord> found =
                store->fetchFieldsWhere(QueryHistoryEntry::storeModelName, {}, QStringLiteral("entryId"), entryId);
            if (!found.isEmpty())
                store->remove(QueryHistoryEntry::storeModelName, found.first().value(QStringLiteral("id")).toUuid());
        } catch (const std::exception &error) {
            qCDebug(lcQueryHistory) << "Failed to delete query history entry:" << error.what();
        }
    });
}

// Runs on the calling thread and swallows failures, for callers that go on regardless;
// removeHistory is the throwing form.
void QueryHistoryService::deleteHistory(ObjectStore *modelContext, const QString &keychainId)
{
    try {
        if (!modelContext)
            throw ObjectStoreError(QStringLiteral("No object store"));
        removeHistory(*modelContext, keychainId);
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Failed to delete history for connection:" << error.what();
    }
}

void QueryHistoryService::removeHistory(ObjectStore &modelContext, const QString &keychainId)
{
    modelContext.removeWhere(QueryHistoryEntry::storeModelName, QStringLiteral("connectionKeychainId"), keychainId);
}

void QueryHistoryService::enforceRetention()
{
    // Runs on the calling thread, whereas the jobs from storeOnWorker call trim on the worker.
    trim(m_modelContext, m_connectionKeychainId, m_retentionDays, m_maxEntriesPerConnection);
}

void QueryHistoryService::trim(ObjectStore *store, const QString &keychainId, int retentionDays, int maxEntries)
{
    try {
        if (!store)
            throw ObjectStoreError(QStringLiteral("No object store"));
        // Only ids and dates are read: a sealed statement may be tens of MB.
        const QString executedAtField = QStringLiteral("executedAt");
        const QList<StoreRecord> records =
            store->fetchFieldsWhere(QueryHistoryEntry::storeModelName, {executedAtField},
                                    QStringLiteral("connectionKeychainId"), keychainId);
        // QDateTime compares instants, so this local time can be set against dates recorded in
        // UTC. With 90 days, an entry exactly at the cutoff stays; only older ones go.
        const QDateTime cutoff = QDateTime::currentDateTime().addDays(-retentionDays);
        QList<QUuid> doomed;
        QList<std::pair<QUuid, QDateTime>> kept;
        // Store order reversed, so that a stable sort lists the later of one millisecond first.
        for (auto record = records.crbegin(); record != records.crend(); ++record) {
            const QDateTime executedAt = record->value(executedAtField).toDateTime();
            // Entries without a readable date are neither removed nor counted against the maximum.
            if (!executedAt.isValid())
                continue;
            const QUuid id = record->value(QStringLiteral("id")).toUuid();
            if (executedAt < cutoff)
                doomed.append(id);
            else
                kept.append({id, executedAt});
        }
        // Sorting is needed only when there is a surplus. With a maximum of 10000 and 10003 kept,
        // indexes 10000 to 10002 are removed, the three that fetchEntries would list last.
        if (kept.size() > maxEntries) {
            std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
            for (qsizetype i = maxEntries; i < kept.size(); ++i)
                doomed.append(kept.at(i).first);
        }
        // Removal waits until the choice is complete. If one removal throws, the rest stay until a
        // later trim chooses them again.
        for (const QUuid &id : std::as_const(doomed))
            store->remove(QueryHistoryEntry::storeModelName, id);
    } catch (const std::exception &error) {
        qCDebug(lcQueryHistory) << "Failed to enforce retention limits:" << error.what();
    }
}
