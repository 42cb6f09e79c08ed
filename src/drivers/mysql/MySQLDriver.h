#pragma once

#include "drivers/mysql/MySQLClient.h"
#include "drivers/sql/TableSchemaCache.h"
#include "drivers/sql/TypedRowWrite.h"
#include "model/DatabaseDriver.h"
#include "model/RowFilter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QPair>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <optional>

class MySQLClientConnection;
class MySQLResult;
class MySQLSessionState;

using MySQLDatabaseWrapper = DatabaseWrapper;
using MySQLCollectionWrapper = CollectionWrapper;

// The driver of MySQL connections, over MariaDB Connector/C. Blocking: one caller at a time
// (the services run it on its own worker thread). The one connection is re-opened from the
// stored URI when it is found closed.
class MySQLDriver : public DatabaseDriver {
public:
    struct ConnectionInfo {
        QString host;
        int port = 3306;
        QString username;
        std::optional<QString> password;
        QString database; // empty: none
        // Set for "mysql+uds" URLs: connect over this socket file, never over TCP.
        std::optional<QString> socketPath;
        // The URL's query items, and whether it had a query at all.
        QList<QPair<QString, QString>> queryItems;
        bool hasQuery = false;
    };

    enum class CertificateVerification { off, chain, full };

    struct SSLConfiguration {
        bool enabled = false;  // try TLS
        bool required = false; // TLS or fail
        CertificateVerification verification = CertificateVerification::off;
        std::optional<QString> keyPath;
        std::optional<QString> certificatePath;
        std::optional<QString> rootCertificatePath;
    };

    MySQLDriver();
    ~MySQLDriver() override;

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
    void createDatabase(const QString &name, const DatabaseOptions &options) override;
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
    QStringList takeWriteWarnings() override;
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) override;
    QueryResult executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                     const ReadOnlyQueryLimits &limits = {}) override;
    bool restoreAutocommit() override;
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
    void invalidateSchemaCache(const QString &table, const std::optional<QString> &schema) override;

    // The database the connection is known to use.
    const std::optional<QString> &currentDatabase() const { return m_currentDatabase; }
    // "Table: ...\nSchema: ...\nColumns:\n..." of one table; never fails.
    QString schemaDescription(const QString &table);
    // The columns of a table of the current database, in declared order, from its schema as
    // fetchTableSchema gives it.
    QList<QueryColumnInfo> fetchColumns(const QString &table);

    // Reads a connection URI ("mysql://" is put in front of a text without "://").
    static ConnectionInfo parseConnectionInfo(const QString &uri);
    static SSLConfiguration parseSSLConfiguration(const ConnectionInfo &info);

    // The filter bar's conditions as one SELECT of the table; "" when none is usable. Needs no
    // connection: its literals read the same with and without NO_BACKSLASH_ESCAPES. columns: as
    // sql::filterText reads them.
    static QString filterQuery(const QList<FilterCondition> &conditions, const QString &table,
                               const QList<DatabaseSchemaInfo> &columns = {});
    // `name` with inner backticks doubled.
    static QString quoteIdentifier(const QString &name);
    // Literal for statements built without a connection, the same in every SQL mode.
    static QString unconnectedLiteral(const QString &text);
    // A LIKE pattern for such statements, with an ESCAPE clause when the pattern needs one.
    static QString unconnectedLikePattern(const QString &pattern);
    static QString orderByClause(const std::optional<QString> &sortBy, bool ascending);
    // MYSQL_TYPE_* name of a protocol type code, lower case without the prefix.
    static QString columnTypeName(int typeCode);
    static std::optional<QStringList> parseEnumValues(const QString &columnType);
    static bool isIPAddressLiteral(const QString &host);
    // The statement fetchTableSchema reads a table's columns and foreign keys with: it reads only
    // the catalog of that table, however many the server holds.
    static QString tableSchemaStatement(const QString &database, const QString &table);

private:
    // The session an action runs on, opened anew where it was lost; notes whether the user's
    // transaction block stands open as the action starts (between calls no other can).
    MySQLClientConnection &requireConnection();
    // The failure of an action other than the user's SQL whose session was lost: where the user's
    // block stood open as it started, the block went with it, which the failure says.
    ConnectionLostError lostInAction(const ConnectionLostError &loss) const;
    // The query's one statement when it reads, as the session reads its quotes; throws otherwise.
    static QString readOnlyStatement(const QString &query, const MySQLClientConnection &connection);
    // Runs a read-only statement: run gets the text to send (the statement with its limits) and
    // sends it read-only, or under a savepoint rolled back after inside a block the read did not
    // open; the session is put back as the read found it.
    void asRead(MySQLClientConnection &connection, const QString &statement, const ReadOnlyQueryLimits &limits,
                const std::function<void(const QString &text)> &run);
    std::vector<MySQLResult> queryReadOnly(MySQLClientConnection &connection, const QString &statement,
                                           const ReadOnlyQueryLimits &limits = {});
    // A new session in place of the lost one; a block the user had open in it is told lost.
    MySQLClientConnection &reconnect();
    MySQLClientConnection &openNewSession();
    DatabaseWrapper establishConnection(const QString &uri);
    static MySQLConnectOptions connectOptions(const ConnectionInfo &info, const SSLConfiguration &ssl);
    std::unique_ptr<MySQLClientConnection> connectToMySQL(const ConnectionInfo &info, const SSLConfiguration &ssl);
    void closeConnection();

    // A literal escaped for the live connection.
    QString literal(MySQLClientConnection &connection, const QString &text) const;
    QString whereClause(MySQLClientConnection &connection, const DatabaseValueMap &filter) const;
    const QString &requireCurrentDatabase() const;
    // The table of the current database, the one the sidebar lists it under: named so, it is that
    // table whatever database the editor's USE left the session in.
    QString qualifiedTable(const QString &table) const;
    // Runs body, which sends text naming tables without their database, with the session in the
    // current database; the session then goes back where it stood.
    void inCurrentDatabase(MySQLClientConnection &connection, const std::function<void()> &body);
    // Makes name the session's database.
    void useDatabase(MySQLClientConnection &connection, const QString &name);
    // Asks the session where it stands, after a statement that may have moved it.
    void learnSessionDatabase(MySQLClientConnection &connection);
    // The table of the current database is read anew next time: the session changed it, or a read
    // or write showed that it is no longer as its cached schema says.
    void forgetTableSchema(const QString &table);

    // A value for a column of that type name as statement text: BIT and spatial columns take the
    // texts the grid shows for them. The append form writes it at the end of the statement.
    static QString valueExpression(const DatabaseValue &value, const QString &columnType);
    static void appendValueExpression(QString &statement, const DatabaseValue &value, const QString &columnType);
    // A row write as built from the types of the table's columns (by name): an insert of values
    // into columns, or an update or delete statement of the one row rowCondition finds.
    struct RowWrite {
        QStringList columns{};
        QStringList values{};
        QString statement{};
        // The statement with "?" for each value, as the session's readers read it.
        QString shape{};
        std::optional<QString> rowCondition{};
    };
    // Runs the write build makes; columns: those whose values it writes by their types. The write
    // holds those types against the columns' own as it runs; where another session changed one,
    // nothing is written, and the table's columns are read again and the write built anew, once.
    void writeRow(const QString &table, const QStringList &columns,
                  const std::function<RowWrite(const sql::ColumnTypes &types)> &build);

    std::unique_ptr<MySQLClientConnection> m_connection;
    // What the session keeps across reads; a new connection starts a new one.
    std::unique_ptr<MySQLSessionState> m_sessionState;
    // Where cancelRunningStatement sends its KILL QUERY: the session's options and its id; and the
    // session's link, closed when the KILL gets no answer.
    struct CancelTarget {
        MySQLConnectOptions options;
        unsigned long threadId = 0;
        std::shared_ptr<SocketShutdown> link;
    };
    std::mutex m_cancelMutex;
    std::optional<CancelTarget> m_cancelTarget;
    // The database the driver's tables are of: the address's, or the one selected since.
    std::optional<QString> m_currentDatabase;
    // The session's own, where names without a database resolve: the current one, or where the
    // user's USE put it since.
    std::optional<QString> m_sessionDatabase;
    std::optional<QString> m_connectionUri;
    // What requireConnection noted.
    bool m_usersBlockAtStart = false;
    // The schemas fetchTableSchema read, by database and table.
    TableSchemaCache m_tableSchemas;
    // The server's warnings of the last insert or update writeRow ran.
    QStringList m_writeWarnings;
};
