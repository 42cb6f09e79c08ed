/*
 * Puts scripted answers behind the database driver interface, so editor tests decide what a
 * statement returns and when. The test and the driver share one control object; driver calls read
 * it under its mutex, and a held call sleeps on the condition variable until the test releases it.
 * Statement texts are matched exactly, and one without an answer gets the base driver's result.
 * The control's plain fields take no lock themselves, so fill them in before starting a call that
 * may run at the same time.
 */
#pragma once

#include "support/FakeDriver.h"

#include <QHash>

// One text column with these values, as a statement's answer.
inline QueryResult rows(const QString &column, const QStringList &values)
{
    QueryResult result({QueryColumnInfo{column, QStringLiteral("text")}});
    for (const QString &value : values)
        result.appendRow(QueryRowCells{{column, QueryRowInfo(DatabaseValue::makeString(value), value)}});
    result.totalCount = values.size();
    return result;
}

// The fake driver the query editor tests share: schema names, per-table columns, answers per
// statement, and statements and schema lists held until the test lets them go.
struct EditorFakeControl {
    std::mutex mutex;
    std::condition_variable released;
    QStringList schemas;
    QHash<QString, QList<DatabaseSchemaInfo>> columns; // by table name
    QHash<QString, QList<QueryResult>> answers;        // by statement text
    QSet<QString> held;                                // statements that wait for release()
    bool holdSchemas = false;                          // lists, read, wait for releaseSchemas()
    bool failSchemas = false;
    int schemaFetches = 0;

    void release(const QString &statement)
    {
        std::lock_guard lock(mutex);
        held.remove(statement);
        // One condition variable serves held statements and held schema lists, so all waiters are
        // woken and each checks its own condition again.
        released.notify_all();
    }
    void releaseSchemas()
    {
        std::lock_guard lock(mutex);
        holdSchemas = false;
        released.notify_all();
    }
};

class EditorFakeDriver : public FakeDriver {
public:
    EditorFakeDriver(std::shared_ptr<FakeDriverControl> control, std::shared_ptr<EditorFakeControl> editor)
        : FakeDriver(std::move(control)), m_editor(std::move(editor))
    {
    }
    QList<InformationSchema> listSchemas() override
    {
        std::unique_lock lock(m_editor->mutex);
        ++m_editor->schemaFetches;
        if (m_editor->failSchemas)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("schemas unavailable"));
        QList<InformationSchema> list;
        for (const QString &name : m_editor->schemas)
            list.append(InformationSchema{name});
        // The list is built before the wait, so names changed while it is held don't show in this
        // answer. Waiting gives up the mutex, which lets releaseSchemas() get in.
        m_editor->released.wait(lock, [&] { return !m_editor->holdSchemas; });
        return list;
    }
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &schema) override
    {
        FakeDriver::fetchTableSchema(table, schema);
        std::lock_guard lock(m_editor->mutex);
        // Columns are found by table name alone, whatever the schema; an unknown table has none.
        return DatabaseSchemaResult{table, schema.value_or(QString()), m_editor->columns.value(table), 0};
    }
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) override
    {
        // The base call comes first, outside the lock, so it also takes place for a statement that
        // is then held.
        const QList<QueryResult> fallback = FakeDriver::executeRawQuery(query, schema);
        std::unique_lock lock(m_editor->mutex);
        m_editor->released.wait(lock, [&] { return !m_editor->held.contains(query); });
        return m_editor->answers.contains(query) ? m_editor->answers.value(query) : fallback;
    }

private:
    std::shared_ptr<EditorFakeControl> m_editor;
};
