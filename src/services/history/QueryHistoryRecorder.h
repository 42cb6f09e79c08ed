#pragma once

#include "model/ColumnMap.h"
#include "model/DatabaseDriver.h"
#include "model/QueryHistoryEntry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QueryHistoryService;

// Values of an insert or update: column -> loosely typed value; an invalid QVariant or a
// nullptr stands for SQL NULL.
using RecordValues = ColumnMap<QVariant>;

// One statement or row operation handed to the history.
struct QueryHistoryRecord {
    QString statement{};
    std::optional<QueryType> kind = std::nullopt; // none: classified from the statement
    QuerySource source = QuerySource::sqlEditor;
    DatabaseType databaseType = DatabaseType::postgres;
    std::optional<QString> databaseName = std::nullopt;
    std::optional<QString> schemaName = std::nullopt;
    std::optional<QString> tableName = std::nullopt; // none: taken from the statement
    std::optional<qint64> executionDurationMs = std::nullopt;
    std::optional<qint64> rowsAffected = std::nullopt;
    bool wasSuccessful = true;
    std::optional<QString> errorMessage = std::nullopt;
    // When it finished; invalid: when it is recorded.
    QDateTime executedAt = {};
};

// Times one statement or row operation from its construction and records its outcome in a
// history service.
class QueryHistoryRecorder {
public:
    explicit QueryHistoryRecorder(QueryHistoryRecord record);

    // Stops the clock: a failure's description, or the rows the operation affected.
    void finish(const std::exception_ptr &failure, qint64 rowsAffected);
    // For an operation whose statement only the driver knew until it ran.
    void setStatement(QString statement) { m_record.statement = std::move(statement); }
    const QueryHistoryRecord &record() const { return m_record; }

    // Hands the finished operation to the service, under the database it ran in; it is recorded
    // from the next main-loop turn on, after those handed in before it. Nothing waits for it.
    void post(QPointer<QueryHistoryService> service, const std::optional<QString> &databaseName) const;

    // Redacts, classifies and seals one record into the entry to store; none when the statement
    // has text and no key is given, or its sealing fails. It reads only its arguments, so it runs on
    // any thread, and its cost grows with the statement's length alone.
    static std::optional<QueryHistoryEntry> entryOf(const QueryHistoryRecord &record, const QString &connectionKeychainId,
                                                    const std::optional<QByteArray> &key);
    // The entry of one record stored at once, then the history trimmed. Without the key nothing
    // is stored.
    static QCoro::Task<void> record(QPointer<QueryHistoryService> service, QueryHistoryRecord record);

    // History texts of row operations (for the history list only; never sent to a server).
    static QString insertHistoryText(const QString &table, const RecordValues &values);
    static QString updateHistoryText(const QString &table, const std::optional<QString> &schema,
                                     const DatabaseRecordID &id, const RecordValues &changes);
    static QString deleteHistoryText(const QString &table, const std::optional<QString> &schema,
                                     const DatabaseRecordID &id);

private:
    QueryHistoryRecord m_record;
    QElapsedTimer m_started;
};
