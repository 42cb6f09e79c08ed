/*
 * Lets a test play the database: the driver reaches no server, writes most calls into a log and
 * answers from fields the test has filled in. Log and answers live in a control object that test
 * and driver share by pointer, so the test can still read them once the driver is gone. A scripted
 * call records itself first, then waits if it has a hold flag that is set, then throws its error
 * or returns its value. Most answers are read without the mutex, so set them before the call that
 * uses them starts.
 */
#pragma once

#include "support/WaitUntil.h"

#include "model/DatabaseDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What a FakeDriver did and how it answers; shared between the test and the driver's worker thread.
struct FakeDriverControl {
    // Guards the log, the hold flags and readOnlyLimits. It is not recursive, so record() has to
    // return before a method takes the lock itself.
    std::mutex mutex;
    // Shared by the four holds. A wait tests its own flag, so a wakeup meant for another hold puts
    // the caller back to sleep, and a release() that comes before the wait is not lost.
    std::condition_variable released;
    bool holdConnect = false;         // connect waits until release()
    bool holdCreateTable = false;     // createTable waits until release()
    bool holdReadOnly = false;        // executeReadOnlyQuery waits until release()
    bool holdCollections = false;     // listCollections waits until release()
    // Thrown by connect and by ping alike, until the test clears it.
    std::optional<DatabaseError> connectError;
    std::optional<DatabaseError> testError;
    std::optional<DatabaseError> selectError;
    // Thrown by executeRawQuery and by executeReadOnlyQuery.
    std::optional<DatabaseError> rawQueryError;
    std::optional<DatabaseError> listDatabasesError;
    std::optional<DatabaseError> listCollectionsError;
    std::optional<DatabaseError> tableSchemaError;
    DatabaseWrapper connectedDatabase{QStringLiteral("main")};
    QList<DatabaseWrapper> databases{{QStringLiteral("main")}, {QStringLiteral("other")}};
    QList<CollectionWrapper> collections;
    QList<InformationSchema> schemas; // what listSchemas answers
    // executeRawQuery returns the whole list; executeReadOnlyQuery uses the first entry only, or a
    // default QueryResult when the list is empty.
    QList<QueryResult> rawResults;
    DatabaseSchemaResult tableSchema; // what fetchTableSchema answers
    std::optional<QString> environment;
    QString naturalLanguagePrompt;
    // Answers fetchFunctionDefinition; none: the driver's default refusal.
    std::optional<QString> functionDefinition;
    // Answers dropFunction with the statement it ran; none: the driver's default refusal.
    std::optional<QString> dropFunctionStatement;
    QStringList calls;
    // The bounds of each executeReadOnlyQuery, in call order.
    QList<ReadOnlyQueryLimits> readOnlyLimits;
    // Atomic, so the test can poll it without the mutex while the driver's thread is in connect.
    // Nothing here sets it back, so it tells of the first connect only.
    std::atomic<bool> connectStarted{false};

    void record(const QString &call)
    {
        std::lock_guard lock(mutex);
        calls.append(call);
    }
    // Drivers end on their box's own thread, so the log is cleared under the lock too.
    void clearLog()
    {
        std::lock_guard lock(mutex);
        calls.clear();
    }
    // Returns a copy taken under the lock, so the caller can walk it while the driver goes on
    // recording.
    QStringList log()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Matches the start of an entry only: with "connect a", "disconnect" and "connect b" logged,
    // the prefix "connect" gives 2.
    int count(const QString &prefix)
    {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const QString &call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }
    // Ends all four holds at once; a hold stays off until the test sets its flag again. notify_all
    // is needed because calls held by different flags may be waiting on the same condition
    // variable.
    void release()
    {
        std::lock_guard lock(mutex);
        holdConnect = false;
        holdCreateTable = false;
        holdReadOnly = false;
        holdCollections = false;
        released.notify_all();
    }
};

class FakeDriver : public DatabaseDriver {
public:
    explicit FakeDriver(std::shared_ptr<FakeDriverControl> control) : m_control(std::move(control)) { }
    // Leaves an entry that a test can look for after the driver has gone; the shared pointer keeps
    // the control alive for it.
    ~FakeDriver() override { m_control->record(QStringLiteral("destroyed")); }

    DatabaseWrapper connect(const QString &uri) override
    {
        m_control->record(QStringLiteral("connect ") + uri);
        // Set after the log entry and before the wait, so a test that sees it true finds the
        // connect in the log, whether or not the call is held.
        m_control->connectStarted = true;
        std::unique_lock lock(m_control->mutex);
        m_control->released.wait(lock, [this] { return !m_control->holdConnect; });
        // Read after the wait, so a test that holds connect can still choose the outcome during
        // the hold, before it calls release().
        if (m_control->connectError)
            throw *m_control->connectError;
        return m_control->connectedDatabase;
    }
    void disconnect() override { m_control->record(QStringLiteral("disconnect")); }
    void testConnection() override
    {
        m_control->record(QStringLiteral("testConnection"));
        if (m_control->testError)
            throw *m_control->testError;
    }
    // Shares connect's error but neither its hold nor connectStarted, so a ping answers at once
    // even while a connect is held.
    void ping(const QString &uri) override
    {
        m_control->record(QStringLiteral("ping ") + uri);
        if (m_control->connectError)
            throw *m_control->connectError;
    }
    std::pair<QString, DatabaseType> serverVersion() override { return {QStringLiteral("15.4"), DatabaseType::postgres}; }
    void selectDatabase(const QString &name) override
    {
        m_control->record(QStringLiteral("selectDatabase ") + name);
        if (m_control->selectError)
            throw *m_control->selectError;
    }
    std::optional<QString> currentEnvironment() override { return m_control->environment; }
    QList<DatabaseWrapper> listDatabases() override
    {
        m_control->record(QStringLiteral("listDatabases"));
        if (m_control->listDatabasesError)
            throw *m_control->listDatabasesError;
        return m_control->databases;
    }
    // Unlike listDatabases, this leaves no log entry and ignores listDatabasesError.
    QList<DatabaseWrapper> listDatabasesWithMetadata() override { return m_control->databases; }
    QList<CollectionWrapper> listCollections(const std::optional<QString> &schema) override
    {
        // A call without a schema is logged as "listCollections -", which tells it from one that
        // names a schema, such as "listCollections public".
        m_control->record(QStringLiteral("listCollections ") + schema.value_or(QStringLiteral("-")));
        {
            // The entry is already logged, so a test can see that the call has arrived while it is
            // held. The block gives the lock back before the answer is chosen.
            std::unique_lock lock(m_control->mutex);
            m_control->released.wait(lock, [this] { return !m_control->holdCollections; });
        }
        if (m_control->listCollectionsError)
            throw *m_control->listCollectionsError;
        return m_control->collections;
    }
    QueryResult findDocuments(const QString &, const std::optional<QString> &, const DatabaseValueMap &, qint64, qint64,
                              const std::optional<QString> &, bool) override
    {
        return {};
    }
    void insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values) override
    {
        // Logs how many values came, not the values: two fields for the table users give "insert
        // users 2".
        m_control->record(QStringLiteral("insert %1 %2").arg(table).arg(values.size()));
    }
    void updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &,
                        const DatabaseValueMap &) override
    {
        m_control->record(QStringLiteral("update ") + table);
    }
    void deleteDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &) override
    {
        m_control->record(QStringLiteral("delete ") + table);
    }
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) override
    {
        // Both texts go into one arg() call, so a "%2" inside the query is kept as it is and not
        // taken for the schema's place. SELECT 1 without a schema gives "raw SELECT 1 schema=-".
        m_control->record(QStringLiteral("raw %1 schema=%2").arg(query, schema.value_or(QStringLiteral("-"))));
        if (m_control->rawQueryError)
            throw *m_control->rawQueryError;
        return m_control->rawResults;
    }
    // Answers with the first scripted result, cut at the row limit.
    QueryResult executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                     const ReadOnlyQueryLimits &limits) override
    {
        m_control->record(QStringLiteral("readOnly %1 schema=%2").arg(query, schema.value_or(QStringLiteral("-"))));
        {
            std::unique_lock lock(m_control->mutex);
            // Stored before the wait, so the test can check the bounds while the query is still
            // held.
            m_control->readOnlyLimits.append(limits);
            m_control->released.wait(lock, [this] { return !m_control->holdReadOnly; });
        }
        if (m_control->rawQueryError)
            throw *m_control->rawQueryError;
        // A copy, so the cut below leaves the scripted result whole for the next call.
        QueryResult result = m_control->rawResults.value(0);
        cutToRowLimit(result, limits);
        return result;
    }
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &) override
    {
        m_control->record(QStringLiteral("fetchTableSchema ") + table);
        if (m_control->tableSchemaError)
            throw *m_control->tableSchemaError;
        return m_control->tableSchema;
    }
    QList<InformationSchema> listSchemas() override
    {
        m_control->record(QStringLiteral("listSchemas"));
        return m_control->schemas;
    }
    QList<DatabaseIndexInfo> listIndexes(const QString &, const std::optional<QString> &) override { return {}; }
    void createTable(const QString &name) override
    {
        m_control->record(QStringLiteral("createTable ") + name);
        // The hold is the only thing a test can script here; once past it the call succeeds.
        std::unique_lock lock(m_control->mutex);
        m_control->released.wait(lock, [this] { return !m_control->holdCreateTable; });
    }
    // Renaming and dropping a table do nothing and are not logged, so a test cannot find them in
    // the log.
    void renameTable(const std::optional<QString> &, const QString &, const QString &) override { }
    void dropTable(const QString &, const std::optional<QString> &) override { }
    QString naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &) override
    {
        m_control->record(QStringLiteral("naturalLanguageQueryPrompt ") + table);
        std::lock_guard lock(m_control->mutex);
        return m_control->naturalLanguagePrompt;
    }
    QString quickActionPrompt() override { return {}; }
    QString fetchFunctionDefinition(const QString &oid) override
    {
        m_control->record(QStringLiteral("fetchFunctionDefinition ") + oid);
        // The answer is copied inside the lock and the base class is called outside it, so the
        // default refusal runs without the mutex held.
        std::optional<QString> definition;
        {
            std::lock_guard lock(m_control->mutex);
            definition = m_control->functionDefinition;
        }
        return definition ? *definition : DatabaseDriver::fetchFunctionDefinition(oid);
    }
    QString dropFunction(const QString &oid) override
    {
        m_control->record(QStringLiteral("dropFunction ") + oid);
        std::optional<QString> statement;
        {
            std::lock_guard lock(m_control->mutex);
            statement = m_control->dropFunctionStatement;
        }
        // Returns the scripted text whatever the oid; nothing is dropped. With no script the base
        // class decides the outcome.
        return statement ? *statement : DatabaseDriver::dropFunction(oid);
    }
    void clearSubscriptionCache(const QString &table) override { m_control->record(QStringLiteral("clearCache ") + table); }
    void invalidateSchemaCache(const QString &table, const std::optional<QString> &) override
    {
        m_control->record(QStringLiteral("invalidate ") + table);
    }

private:
    std::shared_ptr<FakeDriverControl> m_control;
};

