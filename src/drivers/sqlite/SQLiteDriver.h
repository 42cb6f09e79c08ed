#pragma once

#include "model/DatabaseDriver.h"
#include "model/RowFilter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

struct sqlite3;

using SQLiteDatabaseWrapper = DatabaseWrapper;
using SQLiteCollectionWrapper = CollectionWrapper;

namespace sqlite {

// Whether the file's header says WAL (write version 2). Reads only the 100-byte header.
bool isWALDatabase(const QString &path);

} // namespace sqlite

// The driver of SQLite database files. Blocking: one caller at a time. A connection text names
// a file or a folder holding one: "bookmark:" + Base64(path) + "|" + stored path, "sqlite://" +
// path, "file:" + path, or a plain path.
// What ends a statement while it runs, checked by SQLite every thousand virtual machine steps: a
// Stop that reached the call in progress, or a read's own deadline.
struct SQLiteStatementStop {
    explicit SQLiteStatementStop(const DatabaseDriver *owner) : driver(owner) { }
    const DatabaseDriver *driver;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool timedOut = false;
    static int check(void *context);
};

class SQLiteDriver : public DatabaseDriver {
public:
    // A text given as its bytes, which need not be UTF-8 (a text read from such bytes goes back as them).
    struct TextBytes {
        QByteArray bytes;
    };
    // One value to bind: integer, real, text, blob, null, or text as it was read.
    using BoundValue = std::variant<std::monostate, qint64, double, QString, QByteArray, TextBytes>;

    SQLiteDriver();
    ~SQLiteDriver() override;

    DatabaseWrapper connect(const QString &connectionString) override;
    void disconnect() override;
    void cancelRunningStatement() override;
    void testConnection() override;
    void ping(const QString &connectionString) override;
    std::pair<QString, DatabaseType> serverVersion() override;
    void selectDatabase(const QString &name) override;
    QList<DatabaseWrapper> listDatabases() override;
    QList<DatabaseWrapper> listDatabasesWithMetadata() override;
    QList<CollectionWrapper> listCollections(const std::optional<QString> &schema) override;
    QueryResult findDocuments(const QString &table, const std::optional<QString> &schema,
                              const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                              const std::optional<QString> &sortBy, bool ascending) override;
    qint64 countDocuments(const QString &table, const std::optional<QString> &schema,
                          const DatabaseValueMap &filter) override;
    void insertDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseValueMap &values) override;
    void updateDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseRecordID &id, const DatabaseValueMap &changes) override;
    void deleteDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseRecordID &id) override;
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) override;
    QueryResult executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                     const ReadOnlyQueryLimits &limits = {}) override;
    // DDL is part of the transaction in SQLite.
    bool rollsBackSchemaChanges() const override { return true; }
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &schema) override;
    QList<InformationSchema> listSchemas() override;
    QList<DatabaseIndexInfo> listIndexes(const QString &table, const std::optional<QString> &schema) override;
    void createTable(const QString &name) override;
    void renameTable(const std::optional<QString> &schema, const QString &currentName,
                     const QString &newName) override;
    void dropTable(const QString &table, const std::optional<QString> &schema) override;
    QString naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &schema) override;
    QString quickActionPrompt() override;
    void addColumn(const QString &table, const std::optional<QString> &schema,
                   const DatabaseSchemaInfo &column) override;
    void modifyColumn(const QString &table, const std::optional<QString> &schema,
                      const QString &columnName, const DatabaseSchemaInfo &newColumn) override;
    void dropColumn(const QString &table, const std::optional<QString> &schema, const QString &columnName) override;
    void createIndex(const QString &table, const std::optional<QString> &schema,
                     const DatabaseIndexInfo &index) override;
    void dropIndex(const QString &indexName, const QString &tableName, const std::optional<QString> &schema) override;

    bool isConnected() const { return m_isConnected; }
    const std::optional<QString> &databasePath() const { return m_databasePath; }
    // The file or folder the driver was given access to.
    const std::optional<QString> &accessPath() const { return m_accessPath; }

    // The path a connection text names (":memory:" for "sqlite://"); throws DatabaseError.
    QString resolveDatabasePath(const QString &connectionText);
    // The first SQLite file of a folder: .db, .sqlite, .sqlite3 first, then files without extension.
    static std::optional<QString> findSQLiteFile(const QString &folder);
    // The file starts with "SQLite format 3\0". Reads only the header.
    static bool isSQLiteFile(const QString &path);

    // "name" trimmed, inner double quotes doubled; throws configurationError for a blank name.
    static QString quoteIdentifier(const QString &name);
    // "name" untrimmed, inner double quotes doubled.
    static QString quoteColumnName(const QString &name);
    static QString whereClause(const DatabaseValueMap &filter);
    static QString orderByClause(const std::optional<QString> &sortBy, bool ascending);
    // The filter bar's conditions as one SELECT of the table; columns: as sql::filterText reads them.
    static QString filterQuery(const QList<FilterCondition> &conditions, const QString &table,
                               const QList<DatabaseSchemaInfo> &columns = {});
    static BoundValue boundValue(const DatabaseValue &value);

    // The journal mode the open file reports ("wal", "delete"...); throws when not connected.
    QString journalMode();

private:
    struct Rows;

    sqlite3 *requireConnection();
    DatabaseWrapper openDatabase();
    void closeHandle();
    Rows run(sqlite3 *db, const QString &sql, const QList<BoundValue> &values = {});
    // Runs body in a transaction of its own, or in a savepoint inside the user's.
    void inWriteFrame(sqlite3 *db, const std::function<void()> &body);
    // Runs an update or delete of table's row that condition (its values conditionValues) finds:
    // exactly one row changes, or nothing.
    void changeExactlyOneRow(sqlite3 *db, const QString &table, const QString &condition, const QList<BoundValue> &conditionValues,
                             const QString &statement, const QList<BoundValue> &values);
    // Whether the name the statements write resolves to a view (written through INSTEAD OF triggers).
    bool isView(sqlite3 *db, const QString &table);
    // The declared type of each column of the table, generated ones included; throws DatabaseError.
    QHash<QString, QString> declaredTypes(sqlite3 *db, const QString &quotedTable);
    // The reals of the infinities a row write gives as text to columns whose affinity stores numbers,
    // by column: SQLite reads no text as an infinity, so such a column would keep the text.
    QHash<QString, double> infinitiesForNumericColumns(sqlite3 *db, const QString &quotedTable, const DatabaseValueMap &values);

    sqlite3 *m_db = nullptr;
    // Guards m_db against a cancel from another thread while it opens or closes.
    std::mutex m_handleMutex;
    // sqlite3_interrupt ends only the statements running as it is called; a Stop held for the call
    // ends its later ones through this.
    SQLiteStatementStop m_stop{this};
    bool m_isConnected = false;
    std::optional<QString> m_databasePath;
    std::optional<QString> m_accessPath;
};
