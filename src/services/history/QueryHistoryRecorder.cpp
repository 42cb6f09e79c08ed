/*
 * Turns one finished statement or row operation into a history entry: it is timed, its text
 * redacted and that text sealed under the history key. A recorder starts its clock when built,
 * takes the outcome in finish and hands a copy of its record to the service with post. The service
 * later runs entryOf on the posted record, while record awaits the same work and has the entry
 * stored itself. The remaining functions spell row edits as SQL-like text for display, through
 * small helpers that append to one string.
 */
#include "services/history/QueryHistoryRecorder.h"

#include "services/history/QueryHistoryService.h"
#include "services/history/QueryRedaction.h"

#include "model/notebook/ChartSQL.h"

#include <qcoro/qcorofuture.h>

namespace {

// The history shows names and texts as PostgreSQL writes them, whatever the engine: "name", 'text'.
void appendName(QString &out, const QString &name)
{
    chart_sql::appendQuoted(out, name, u'"', u'"');
}

void appendValue(QString &out, const QString &text)
{
    chart_sql::appendQuoted(out, text, u'\'', u'\'');
}

void appendTable(QString &out, const QString &table, const std::optional<QString> &schema)
{
    if (schema) {
        appendName(out, *schema);
        out += u'.';
    }
    appendName(out, table);
}

bool isNullObject(const QVariant &value)
{
    // Three forms count as NULL: an invalid QVariant, a nullptr and a DatabaseValue that is itself
    // null. The type is compared before the value is taken out, so no other type is converted
    // here.
    return !value.isValid() || value.typeId() == QMetaType::Nullptr ||
           (value.metaType() == QMetaType::fromType<DatabaseValue>() && value.value<DatabaseValue>().isNull());
}

// One string for the whole statement: a changed value may be tens of megabytes, so each piece is
// appended once rather than copied through joins.
void appendSetItem(QString &out, const QString &column, const QVariant &value)
{
    appendName(out, column);
    if (isNullObject(value)) {
        out += QStringLiteral(" = NULL");
        return;
    }
    out += QStringLiteral(" = ");
    if (const std::optional<DatabaseValue> converted = DatabaseValue::fromAny(value))
        appendValue(out, converted->description());
    else
        appendValue(out, value.toString());
}

void appendWhereKey(QString &out, const DatabaseRecordID &id)
{
    out += QStringLiteral(" WHERE ");
    appendName(out, id.columnName);
    out += QStringLiteral(" = ");
    appendValue(out, id.value.description());
}

} // namespace

QueryHistoryRecorder::QueryHistoryRecorder(QueryHistoryRecord record) : m_record(std::move(record))
{
    m_started.start();
}

void QueryHistoryRecorder::finish(const std::exception_ptr &failure, qint64 rowsAffected)
{
    // Whole milliseconds, rounded down: 1,999,999 ns gives 1.
    m_record.executionDurationMs = m_started.nsecsElapsed() / 1000000;
    m_record.executedAt = QDateTime::currentDateTimeUtc();
    // A failure leaves rowsAffected as the record came in.
    if (failure) {
        m_record.wasSuccessful = false;
        m_record.errorMessage = describeException(failure);
    } else {
        m_record.rowsAffected = rowsAffected;
    }
}

void QueryHistoryRecorder::post(QPointer<QueryHistoryService> service, const std::optional<QString> &databaseName) const
{
    if (!service)
        return;
    // The recorder keeps its own record, so it is a copy that moves into the service's queue.
    QueryHistoryRecord finished = m_record;
    finished.databaseName = databaseName;
    service->post(std::move(finished));
}

std::optional<QueryHistoryEntry> QueryHistoryRecorder::entryOf(const QueryHistoryRecord &record,
                                                               const QString &connectionKeychainId,
                                                               const std::optional<QByteArray> &key)
{
    const RedactedStatement redacted = redactStatement(record.statement, record.databaseType);
    std::optional<QString> sealed;
    // Empty redacted text needs no key: the entry is still made, with no sealed statement.
    if (!redacted.text.isEmpty()) {
        // Without the history key nothing is kept, not even the statement's details.
        if (!key)
            return std::nullopt;
        sealed = QueryHistoryService::encryptQuery(redacted.text, *key);
        if (!sealed)
            return std::nullopt;
    }
    // A kind or table given by the caller wins; otherwise it is read from the statement as it was
    // run, not from the redacted text.
    const QueryType kind = record.kind.value_or(classifyQueryKind(record.statement));
    const std::optional<QString> table = record.tableName ? record.tableName : tableNameInStatement(record.statement);
    QueryHistoryEntry entry = QueryHistoryEntry::make(
        connectionKeychainId, sealed, kind, record.source, rawValue(record.databaseType), record.databaseName,
        record.schemaName, table, record.executionDurationMs, record.rowsAffected, record.wasSuccessful,
        record.errorMessage, redacted.wasSanitized);
    if (record.executedAt.isValid())
        entry.executedAt = record.executedAt;
    return entry;
}

QCoro::Task<void> QueryHistoryRecorder::record(QPointer<QueryHistoryService> service, QueryHistoryRecord record)
{
    if (!service)
        co_return;
    std::optional<QByteArray> key;
    // A record without text is stored without waiting for the Keychain.
    if (!record.statement.isEmpty()) {
        auto keying = service->historyKey();
        key = co_await std::move(keying);
        // The service can be destroyed while the key is awaited, so the pointer is tested again
        // before use.
        if (!key || !service)
            co_return;
    }
    const std::optional<QueryHistoryEntry> entry = co_await service->makeEntry(std::move(record), key);
    if (entry && service)
        service->store(*entry);
}

QString QueryHistoryRecorder::insertHistoryText(const QString &table, const RecordValues &values)
{
    // Only column names are listed, so no inserted value gets into this text: table users with
    // keys id and name gives INSERT INTO users - id, name.
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" - ") + values.keys().join(QStringLiteral(", "));
}

QString QueryHistoryRecorder::updateHistoryText(const QString &table, const std::optional<QString> &schema,
                                                const DatabaseRecordID &id, const RecordValues &changes)
{
    // For schema public, table users, id 7 and name set to Bob this builds UPDATE "public"."users"
    // SET "name" = 'Bob' WHERE "id" = '7'.
    QString text = QStringLiteral("UPDATE ");
    appendTable(text, table, schema);
    text += QStringLiteral(" SET ");
    bool first = true;
    for (const auto &entry : changes) {
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        appendSetItem(text, entry.key, entry.value);
    }
    appendWhereKey(text, id);
    return text;
}

QString QueryHistoryRecorder::deleteHistoryText(const QString &table, const std::optional<QString> &schema,
                                                const DatabaseRecordID &id)
{
    QString text = QStringLiteral("DELETE FROM ");
    appendTable(text, table, schema);
    appendWhereKey(text, id);
    return text;
}
