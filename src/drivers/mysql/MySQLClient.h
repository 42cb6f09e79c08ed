#pragma once

#include "drivers/sql/SQLCodeReading.h"
#include "model/DatabaseError.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcMySQL)

class SocketShutdown;
struct st_mysql;
struct st_mysql_res;

namespace mysql {

// The user-facing text of a Connector/C error number and message: "MySQL error: " followed by
// "Duplicate entry: ", "Invalid syntax: " or "Server error: " and the server's message for
// server errors, "Connection closed." for a lost connection, the connector's text otherwise.
QString mysqlErrorDescription(unsigned int errorNumber, const QString &message);
// Errors that mean the connection is gone.
bool isConnectionLostError(unsigned int errorNumber);

} // namespace mysql

// A failure the server or the connector reported: a DatabaseError (operationFailed) whose message
// is the description, with the error's number.
class MySQLError : public DatabaseError {
public:
    MySQLError(unsigned int errorNumber, const QString &message);
    unsigned int errorNumber;
};

namespace mysql {

MySQLError mysqlClientError(unsigned int errorNumber, const QString &message);

} // namespace mysql

// One column of a text-protocol result.
struct MySQLField {
    // How the field's values read: text as sent, an integer type's decimal digits, bytes (BLOB,
    // BINARY), the bits of a BIT, a stored geometry.
    enum class Form { text, integerText, bytes, bits, geometry };
    QString name;
    int type = 0;
    Form form = Form::text;
    // As the server names a column of the field's type (mysql::fieldTypeName).
    QString typeName;
};

// The rows of one text-protocol result, held by the connector until this object goes.
class MySQLResult {
public:
    explicit MySQLResult(st_mysql_res *result);
    ~MySQLResult();
    MySQLResult(MySQLResult &&other) noexcept;
    MySQLResult(const MySQLResult &) = delete;
    MySQLResult &operator=(const MySQLResult &) = delete;

    const QList<MySQLField> &fields() const { return m_fields; }
    qint64 rowCount() const;
    // The first field of that name, or -1.
    int fieldIndex(const QString &name) const;
    // Moves to the next row; false after the last.
    bool next();
    bool isNull(int column) const { return m_row[column] == nullptr; }
    const char *data(int column) const { return m_row[column]; }
    unsigned long length(int column) const { return m_lengths[column]; }
    std::optional<QString> text(int column) const;
    std::optional<QString> text(const QString &name) const;
    // The current row's cells and lengths; the cells stay valid until this result goes.
    char **rowData() const { return m_row; }
    const unsigned long *lengths() const { return m_lengths; }
    void rewind();

private:
    st_mysql_res *m_result = nullptr;
    QList<MySQLField> m_fields;
    char **m_row = nullptr;
    unsigned long *m_lengths = nullptr;
};

namespace mysql {

// The first result of a statement that answers with a row (a count), standing on that row; a
// statement that gave none fails.
MySQLResult &firstRow(std::vector<MySQLResult> &results);

} // namespace mysql

struct MySQLConnectOptions {
    QString host;
    int port = 3306;
    std::optional<QString> socketPath;
    QString user;
    std::optional<QString> password;
    QString database;
    bool tls = false;
    bool tlsRequired = false;
    bool verifyServerCertificate = false;
    std::optional<QString> keyPath;
    std::optional<QString> certificatePath;
    std::optional<QString> rootCertificatePath;
    int connectTimeoutSeconds = 15;
};

// One Connector/C session. Every failure throws a MySQLError, but a lost connection throws
// ConnectionLostError: whether the command had left for the server, and which command it was.
// The session sends and reads all text in utf8mb4: where a command changed its client, connection
// or results character set out of sight (a procedure, a stored function or trigger), that set goes
// back to utf8mb4 before the command returns, or before the next one is sent.
class MySQLClientConnection {
public:
    explicit MySQLClientConnection(const MySQLConnectOptions &options);
    ~MySQLClientConnection();
    MySQLClientConnection(const MySQLClientConnection &) = delete;
    MySQLClientConnection &operator=(const MySQLClientConnection &) = delete;

    // Whether the session is still open; asks the server only when it sent something unasked.
    bool isActive();
    // The session was lost under a command, whose caller heard it (ConnectionLostError).
    bool lostUnderCommand() const { return m_lost; }
    // Why the server ended the session, where it said so before it closed.
    const std::optional<QString> &lostReason() const { return m_lostReason; }
    bool usesTLS() const;
    // The server's id of this session (what KILL names).
    unsigned long threadId() const;
    // For closing the link from another thread while this one waits on it; none without a socket.
    std::shared_ptr<SocketShutdown> linkShutdown() const;
    bool inTransaction() const;
    // Each statement commits by itself (the session's autocommit is on).
    bool inAutocommit() const;
    // The server is MariaDB, whose settings and syntax differ from MySQL's in places.
    bool isMariaDBServer() const;
    // The server's version, as its greeting gave it.
    QString serverVersion() const;
    // How the session reads quotes now, by its sql_mode as the server's status in every answer
    // tells it: NO_BACKSLASH_ESCAPES on every server, ANSI_QUOTES on MariaDB's. The readings it may
    // use: one where both are told, both readings of "..." where ANSI_QUOTES is not.
    QList<sql::LexicalReading> quoteReadings() const;

    // Runs one statement; one result per result set it produced (none for a statement
    // without rows).
    std::vector<MySQLResult> query(const QString &sql);
    // Runs one statement and hands each row of its first result set to onRow as it arrives, with
    // the result at that row, after handing the result to onFields before its first row; later
    // result sets are read and dropped. The session answers nothing else meanwhile. When onFields
    // or onRow throws, the rest of the answer is read before the exception goes on, so the session
    // can run the next statement.
    void queryRows(const QString &sql, const std::function<void(const MySQLResult &)> &onRow,
                   const std::function<void(const MySQLResult &)> &onFields = {});
    // Runs one statement and discards what it returns; gives the rows it wrote (found, for an
    // update).
    qint64 execute(const QString &sql);
    // The server's warnings of the statement run last, as "Warning 1366: Incorrect string value: ...";
    // asked for (SHOW WARNINGS) only when it counted some. Where they cannot be read, one line says so.
    QStringList warnings();
    // The text between single quotes, escaped for this session's character set and SQL mode.
    QString literal(const QString &text);

private:
    [[noreturn]] void fail();
    [[noreturn]] void failWith(unsigned int errorNumber, const QString &message);
    // Where the connector gave no result of the answer: fails unless the answer had none to give.
    void requireNoResult();
    // Notes the command a lost connection names.
    void startCommand(const QString &sql);
    // Sends one statement as the caller's command; its answer is read next.
    void send(const QString &sql);
    // Sends one statement and reads the head of its answer.
    void transmit(const QString &sql);
    // Reads the result sets after the current one; fails on the first error among them.
    void readRemainingResults(std::vector<MySQLResult> *results);
    // After a whole answer of the server (an OK, or the end of a result's rows): notes the session's
    // character sets the server reports changed.
    void noteSessionChanges();
    // Sets back to utf8mb4 what a command changed, asking the server first when it said only that
    // something changed. A session lost meanwhile is the caller's command's loss: afterCommand, once
    // the command ran; otherwise before it was sent.
    void keepCharacterSets(bool afterCommand);

    st_mysql *m_mysql = nullptr;
    bool m_lost = false;
    std::optional<QString> m_lostReason;
    QString m_command; // the one sent last
    // The character set variables the server last reported in another set than utf8mb4.
    QStringList m_movedCharacterSets;
    // Whether the server may have changed them without saying which (a result's rows, a failure).
    bool m_characterSetsUnknown = false;
};
