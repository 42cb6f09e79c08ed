#pragma once

#include "model/DatabaseDriver.h"
#include "model/DatabaseError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QTemporaryFile;
class SocketShutdown;
struct pg_cancel;
struct pg_conn;
struct pg_result;

// Big-endian helpers of PostgreSQL's binary formats.
namespace PgWire {
inline qint16 readInt16(const char *p) { return qint16((quint16(quint8(p[0])) << 8) | quint8(p[1])); }
inline qint32 readInt32(const char *p)
{
    return qint32((quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) | quint8(p[3]));
}
inline qint64 readInt64(const char *p) { return (qint64(readInt32(p)) << 32) | quint32(readInt32(p + 4)); }
inline float readFloat4(const char *p)
{
    const quint32 bits = quint32(readInt32(p));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
inline double readFloat8(const char *p)
{
    const quint64 bits = quint64(readInt64(p));
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}
void appendInt16(QByteArray &out, qint16 value);
void appendInt32(QByteArray &out, qint32 value);
void appendInt64(QByteArray &out, qint64 value);
// Microseconds between 1970-01-01 and PostgreSQL's epoch 2000-01-01 (UTC).
constexpr qint64 epochOffsetMicroseconds = 946684800LL * 1000000LL;
} // namespace PgWire

// A cell that does not decode for its type.
class PgDecodingError : public std::exception {
public:
    enum class Code { missingData, typeMismatch, failure };
    PgDecodingError(Code code, QString expected, QString columnName = {}, int columnIndex = -1, quint32 typeOid = 0);
    Code code;
    QString expected;
    QString columnName;
    int columnIndex;
    quint32 typeOid;
    const char *what() const noexcept override;

private:
    QByteArray m_what;
};

// The upper-case SQL name of a built-in type OID ("INTEGER", "TEXT[]"), "NULL" for 0 and
// "UNKNOWN <oid>" for types the table does not know.
namespace postgres {
QString postgresTypeDisplayName(quint32 oid);
// One of PostgreSQL's own array types (int4[], text[], ...), not one a database created.
bool isBuiltInArrayType(quint32 oid);
// The element type of one of PostgreSQL's own array types; none for any other type.
std::optional<quint32> builtInArrayElementType(quint32 oid);
} // namespace postgres

// The form the server writes a result's values in: libpq asks one for all its columns.
enum class PgResultFormat { text = 0, binary = 1 };

// One statement parameter: typed binary, or text with the type left to the server (OID 0).
struct PgParam {
    quint32 typeOid = 0;
    QByteArray bytes;
    bool binary = false;
    bool isNull = false;

    static PgParam null() { return PgParam{0, {}, false, true}; }
    static PgParam text(const QString &text) { return PgParam{0, text.toUtf8(), false, false}; }
    static PgParam typedText(quint32 oid, const QString &text) { return PgParam{oid, text.toUtf8(), false, false}; }
    static PgParam binaryValue(quint32 oid, QByteArray bytes) { return PgParam{oid, std::move(bytes), true, false}; }
};

// libpq reads a statement's text and a text parameter to their first NUL, and PostgreSQL text holds
// none: a statement holding one fails here with an operationFailed DatabaseError, before anything
// of it is sent, where libpq would send a part of it.
void refuseNulCharacters(const QString &sql, const QList<PgParam> &params);

// A failure of the wire client: its kind and, for server errors, the server's fields.
class PostgresWireError : public std::exception {
public:
    enum class Kind {
        missingPassword,
        unsupportedAuthentication,
        saslFailed,
        connectionError,
        serverClosedConnection,
        clientClosedConnection,
        protocolError,
        server,
    };
    struct ServerFields {
        std::optional<QString> sqlState;
        std::optional<QString> message;
        std::optional<QString> detail;
        std::optional<QString> hint;
        std::optional<QString> position;
    };

    PostgresWireError(Kind kind, QString clientMessage, std::optional<ServerFields> fields = std::nullopt);

    Kind kind;
    QString clientMessage; // libpq's own text: the debug log's, and a failed connect's reason
    std::optional<ServerFields> fields;
    // For a connection lost under a statement: whether the statement had left for the server.
    std::optional<ConnectionLostError::Outcome> lostOutcome;
    // The server's error ends its session (FATAL, PANIC): the link goes with it.
    bool endsSession = false;
    // How many statements of the answer read had answered whole before that error: one whose answer
    // had come may have committed.
    int answersBefore = 0;
    // Why the server ended the session, where it said so (also while the connection was idle).
    std::optional<QString> sessionEndReason;
    // The lost session held the transaction block the user opened, which ended uncommitted with it.
    bool openTransactionLost = false;

    QString kindName() const;
    const char *what() const noexcept override;

private:
    QByteArray m_what;
};

// The DatabaseError of a wire-client failure; statement goes to query for plain server errors. A
// connection lost under a statement is thrown as the ConnectionLostError that tells whether it was
// sent (throwIfConnectionLost), so that `throw mapPostgresError(...)` keeps its type.
namespace postgres {
DatabaseError mapPostgresError(const PostgresWireError &error, const std::optional<QString> &statement = std::nullopt);
void throwIfConnectionLost(const PostgresWireError &error, const std::optional<QString> &statement);
} // namespace postgres

// The parameters of one libpq connection, every one given explicitly; owns the private
// temporary files of certificate and key texts.
struct PgConnectParams {
    std::vector<std::pair<QByteArray, QByteArray>> keywords;
    std::vector<std::shared_ptr<QTemporaryFile>> files;
    QString databaseName; // as the connection string gave it ("" when none)

    void set(const QByteArray &keyword, const QByteArray &value);
    std::optional<QByteArray> get(const QByteArray &keyword) const;
};

// A result of libpq; movable, owns the PGresult.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result *result) : m_result(result) { }
    PgResult(PgResult &&other) noexcept : m_result(std::exchange(other.m_result, nullptr)) { }
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;
    ~PgResult();

    int rowCount() const;
    int columnCount() const;
    QString columnName(int column) const;
    quint32 columnType(int column) const;
    int columnFormat(int column) const;
    bool isNull(int row, int column) const;
    const char *value(int row, int column) const;
    int length(int row, int column) const;
    // The number of rows the statement changed (INSERT, UPDATE, DELETE), or -1.
    qint64 affectedRows() const;
    // The first column of a row as text (binary text, name, and the like).
    QString text(int row, int column) const;

private:
    pg_result *m_result = nullptr;
};

// Takes the rows of a statement as they arrive, in results of one row or (where libpq groups
// them) a few.
using PgRowHandler = std::function<void(const PgResult &rows)>;

// Asks the server to end what one connection runs; usable from any thread while the
// connection works on another.
class PgCancelHandle {
public:
    explicit PgCancelHandle(pg_conn *connection);
    ~PgCancelHandle();
    PgCancelHandle(const PgCancelHandle &) = delete;
    PgCancelHandle &operator=(const PgCancelHandle &) = delete;
    // False when the request could not be sent.
    bool send() const;

private:
    pg_cancel *m_cancel;
};

class PgPipeline;
class PgPipelineAnswers;

// One libpq connection. Blocking calls; a statement given a limit whose first answer does not
// arrive in time is cancelled on the server before the time-out is reported.
class PgConnection {
public:
    // Connects within the limit; throws PostgresWireError or the time-out DatabaseError.
    static std::unique_ptr<PgConnection> open(const PgConnectParams &params, std::chrono::seconds limit);
    ~PgConnection();

    // One statement outside any pipeline, its answer read whole (a COPY, which no pipeline
    // carries; a check). Without a limit, waits for the answer until it comes or the statement is
    // cancelled.
    PgResult exec(const QString &sql, const QList<PgParam> &params, std::optional<std::chrono::seconds> limit,
                  PgResultFormat format = PgResultFormat::binary);
    // The statements of the text in one simple Query message, in one transaction unless they open a
    // block of their own, their rows in text to onRows as they arrive; the last one's result is
    // returned. No limit: it waits until the answer comes or the statement is cancelled. The server
    // may read more statements in the text than the caller counted in statements (its quotes read
    // otherwise): the call then fails, and the rows of those beyond are not handed over.
    PgResult execInOneQuery(const QString &sql, int statements, const PgRowHandler &onRows);
    // Sends every statement of the pipeline at once and reads each answer (PostgresPipeline.h); a
    // statement whose rows stream to a handler runs as a pipeline of its own. A statement's server
    // failure is its answer. A time-out or a failure of a row handler ends the pipeline early: what
    // runs is cancelled and the rest read to its last Sync (or the connection closed), so the
    // connection is never left inside a pipeline; then it is thrown.
    PgPipelineAnswers runPipeline(const PgPipeline &pipeline);
    bool isUsable() const;
    // Whether an idle connection is still open, found without sending anything: reads what the
    // server or a pooler sent meanwhile, which ends in a closed socket where it ended the session.
    bool stillOpen();
    // Why the server ended this connection's session, where it said so.
    const std::optional<QString> &sessionEndReason() const { return m_sessionEndReason; }
    // The notices and warnings the server sent since the last call ("WARNING: there is no
    // transaction in progress"), the most recent few.
    QStringList takeNotices();
    // Inside a transaction block, aborted or not.
    bool inTransaction() const;
    // Inside a transaction block that failed: it takes nothing but its end.
    bool inAbortedTransaction() const;
    // Idle outside any transaction block (false while a statement runs or the link is lost).
    bool isOutsideTransaction() const;
    int serverVersion() const;
    // The version text the server gave at the login ("15.6 (Debian 15.6-1)"); none when it gave none.
    std::optional<QString> serverVersionText() const;
    // The value the server last reported of one of the settings it reports to the client
    // (ParameterStatus: DateStyle, IntervalStyle, client_encoding, standard_conforming_strings...),
    // current whenever the connection is idle; none when it reported none.
    std::optional<QByteArray> parameterStatus(const char *name) const;
    // For a cancel from another thread; none once the link is gone.
    std::shared_ptr<PgCancelHandle> cancelHandle() const;
    // For closing the link from another thread while this one waits on it; none once it is gone.
    std::shared_ptr<SocketShutdown> linkShutdown() const;

    // Makes the session as a new caller expects it: no transaction block.
    // False when that cannot be done and the connection should be closed.
    bool resetSession(std::chrono::seconds limit);

private:
    // One pipeline's run, from its sending to its last Sync (PostgresPipeline.cpp).
    friend class PgPipelineRun;

    PgConnection(pg_conn *connection, std::shared_ptr<const void> keepAlive);
    // exec, or with the count of its statements execInOneQuery.
    PgResult execute(const QString &sql, const QList<PgParam> &params, std::optional<std::chrono::seconds> limit,
                     const PgRowHandler &onRows, PgResultFormat format, std::optional<int> inOneQuery);
    // Queues one statement (in pipeline mode, without its Sync).
    void sendStatement(const QString &sql, const QList<PgParam> &params, PgResultFormat format);
    // Sends what is queued; the limit covers the sending.
    void flushOut(std::optional<std::chrono::seconds> limit);
    // Asks for the rows of the statement whose answer comes next a few at a time; false when libpq
    // cannot, its answer having begun.
    bool askForRowsAFewAtATime();
    // Reads the answer of the statement next in line: its rows to onRows as they arrive, its last
    // result returned, a server's failure in failure, skipped set when a pipeline skipped it after
    // an earlier failure. The limit covers the start of the answer. With statements, the answer is
    // that of a Query message holding so many: one of more fails it (execInOneQuery).
    PgResult readAnswer(const PgRowHandler &onRows, std::optional<std::chrono::seconds> limit,
                        std::optional<PostgresWireError> &failure, bool &skipped, std::optional<int> statements = std::nullopt);
    // Waits until libpq holds a whole result (or the link failed, which libpq then reports); false
    // when the deadline passed first or the input could not be read.
    bool awaitInput(std::optional<std::chrono::steady_clock::time_point> deadline);
    // Ends what runs after a time-out or a failed row handler: cancels it on the server and, outside
    // a pipeline, reads its answer to the end (a pipeline's run reads the rest of what it sent);
    // closes the connection when it cannot.
    void interrupt();
    // Closes the connection: nothing more can be sent or read on it.
    void close();
    // The failure of what the connection cannot do now, from libpq's message.
    PostgresWireError connectionFailure() const;
    // The failure a result of libpq's reports.
    PostgresWireError failureOf(const pg_result *result) const;
    // The failure, marked with the statement's outcome where it is the link's and the link is gone.
    PostgresWireError lostUnder(PostgresWireError failure, ConnectionLostError::Outcome outcome) const;
    // libpq's notice receiver: the server's notices, and the FATAL it sends before it ends an idle session.
    static void receiveNotice(void *connection, const pg_result *notice);

    pg_conn *m_connection;
    std::shared_ptr<const void> m_keepAlive; // the temporary files the connection reads
    std::optional<QString> m_sessionEndReason;
    QStringList m_notices;
    // A statement outside a pipeline asked for its rows a few at a time: libpq keeps that row mode
    // for the first statement of the next pipeline.
    bool m_rowModeMayStand = false;
    mutable std::shared_ptr<PgCancelHandle> m_cancelHandle; // made once: the server's key stays
    mutable std::shared_ptr<SocketShutdown> m_linkShutdown;  // made once: the socket stays
};

// The time-out of connecting and of the checks on a connection (the driver's own limit).
namespace postgres {
DatabaseError timeoutError(std::chrono::seconds limit);
} // namespace postgres

// 1 to max connections, handed out most recently used first so one caller keeps one session.
// A connection comes back reset (PgConnection::resetSession), or is closed.
class PgPool {
public:
    PgPool(std::shared_ptr<const PgConnectParams> params, int maxConnections, std::chrono::seconds limit);
    ~PgPool();

    class Lease {
    public:
        Lease(PgPool *pool, std::unique_ptr<PgConnection> connection) : m_pool(pool), m_connection(std::move(connection)) { }
        Lease(Lease &&other) noexcept
            : m_pool(std::exchange(other.m_pool, nullptr)), m_connection(std::move(other.m_connection)) { }
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        PgConnection &connection() { return *m_connection; }
        // Closes the connection instead of handing it back.
        void discard() { m_connection.reset(); }

    private:
        PgPool *m_pool;
        std::unique_ptr<PgConnection> m_connection;
    };

    Lease acquire();
    const PgConnectParams &params() const { return *m_params; }

private:
    void release(std::unique_ptr<PgConnection> connection);

    std::shared_ptr<const PgConnectParams> m_params;
    int m_maxConnections;
    std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::vector<std::unique_ptr<PgConnection>> m_idle;
    int m_total = 0;
};

// Runs statements on one leased connection.
class PgStatementRunner {
public:
    virtual ~PgStatementRunner() = default;
    PgResult run(const QString &sql, const QList<PgParam> &params = {}) { return run(sql, params, PgRowHandler()); }
    PgResult run(const QString &sql, const QList<PgParam> &params, const PgRowHandler &onRows)
    {
        return run(sql, params, onRows, PgResultFormat::binary);
    }
    // With onRows, hands it the rows as they arrive (PgPipeline::Statement::onRows).
    virtual PgResult run(const QString &sql, const QList<PgParam> &params, const PgRowHandler &onRows, PgResultFormat format) = 0;
    // Every statement of the pipeline in one round trip (PgConnection::runPipeline).
    virtual PgPipelineAnswers run(const PgPipeline &pipeline) = 0;
    // The statements of the text in one Query message (PgConnection::execInOneQuery).
    virtual PgResult runInOneQuery(const QString &sql, int statements, const PgRowHandler &onRows) = 0;
    virtual PgConnection &connection() = 0;
};
