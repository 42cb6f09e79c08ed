#include "drivers/postgres/PostgresWire.h"

#include "drivers/postgres/PostgresClientLibrary.h"
#include "platform/ExitWait.h"
#include "platform/SocketShutdown.h"

#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcPostgresWire, "tavo.postgres.wire", QtInfoMsg)

using postgres::timeoutError;

namespace PgWire {
namespace {

template <typename Unsigned>
void appendBigEndian(QByteArray &out, Unsigned value)
{
    const qsizetype at = out.size();
    out.resize(at + qsizetype(sizeof(Unsigned)));
    char *bytes = out.data() + at;
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        bytes[i] = char((value >> (8 * (sizeof(Unsigned) - 1 - i))) & 0xff);
}

} // namespace

void appendInt16(QByteArray &out, qint16 value) { appendBigEndian(out, quint16(value)); }
void appendInt32(QByteArray &out, qint32 value) { appendBigEndian(out, quint32(value)); }
void appendInt64(QByteArray &out, qint64 value) { appendBigEndian(out, quint64(value)); }
} // namespace PgWire

PgDecodingError::PgDecodingError(Code code, QString expected, QString columnName, int columnIndex, quint32 typeOid)
    : code(code), expected(std::move(expected)), columnName(std::move(columnName)), columnIndex(columnIndex), typeOid(typeOid)
{
    static const char *names[] = {"missing data", "type mismatch", "failure"};
    m_what = QStringLiteral("Cannot decode %1 (%2) from column %3 of type %4")
                 .arg(this->expected, QLatin1String(names[int(code)]), this->columnName)
                 .arg(typeOid)
                 .toUtf8();
}

const char *PgDecodingError::what() const noexcept
{
    return m_what.constData();
}

namespace {

// Each built-in array type and its element type.
constexpr std::pair<quint32, quint32> builtInArrays[] = {
    {1000, 16}, {1001, 17}, {1002, 18}, {1003, 19}, {1016, 20}, {1005, 21}, {1006, 22}, {1007, 23}, {1008, 24},
    {1009, 25}, {1028, 26}, {1010, 27}, {1011, 28}, {1012, 29}, {1013, 30}, {199, 114}, {143, 142}, {1017, 600},
    {1018, 601}, {1019, 602}, {1020, 603}, {1027, 604}, {629, 628}, {651, 650}, {1021, 700}, {1022, 701},
    {719, 718}, {775, 774}, {791, 790}, {1040, 829}, {1041, 869}, {1034, 1033}, {1014, 1042}, {1015, 1043},
    {1182, 1082}, {1183, 1083}, {1115, 1114}, {1185, 1184}, {1187, 1186}, {1270, 1266}, {1561, 1560},
    {1563, 1562}, {1231, 1700}, {2201, 1790}, {2207, 2202}, {2208, 2203}, {2209, 2204}, {2210, 2205},
    {2211, 2206}, {1263, 2275}, {2951, 2950}, {2949, 2970}, {3221, 3220}, {3643, 3614}, {3645, 3615},
    {3735, 3734}, {3770, 3769}, {3807, 3802}, {4073, 4072}, {3905, 3904}, {3907, 3906}, {3909, 3908},
    {3911, 3910}, {3913, 3912}, {3927, 3926}, {6150, 4451}, {6151, 4532}, {6152, 4533}, {6153, 4534},
    {6155, 4535}, {6157, 4536}, {4090, 4089}, {4097, 4096}, {4192, 4191}, {5039, 5038}, {271, 5069},
};

} // namespace

QString postgres::postgresTypeDisplayName(quint32 oid)
{
    static const QHash<quint32, QString> names = [] {
        QHash<quint32, QString> table;
        const std::pair<quint32, const char *> scalars[] = {
            {16, "BOOLEAN"}, {17, "BYTEA"}, {18, "CHAR"}, {19, "NAME"}, {20, "BIGINT"}, {21, "SMALLINT"},
            {22, "INT2VECTOR"}, {23, "INTEGER"}, {24, "REGPROC"}, {25, "TEXT"}, {26, "OID"}, {27, "TID"},
            {28, "XID"}, {29, "CID"}, {30, "OIDVECTOR"}, {114, "JSON"}, {142, "XML"}, {194, "PG_NODE_TREE"},
            {600, "POINT"}, {601, "LSEG"}, {602, "PATH"}, {603, "BOX"}, {604, "POLYGON"}, {628, "LINE"},
            {650, "CIDR"}, {700, "REAL"}, {701, "DOUBLE PRECISION"}, {718, "CIRCLE"}, {774, "MACADDR8"},
            {790, "MONEY"}, {829, "MACADDR"}, {869, "INET"}, {1033, "ACLITEM"}, {1042, "CHARACTER"},
            {1043, "VARCHAR"}, {1082, "DATE"}, {1083, "TIME"}, {1114, "TIMESTAMP"}, {1184, "TIMESTAMPTZ"},
            {1186, "INTERVAL"}, {1266, "TIMETZ"}, {1560, "BIT"}, {1562, "VARBIT"}, {1700, "NUMERIC"},
            {1790, "REFCURSOR"}, {2202, "REGPROCEDURE"}, {2203, "REGOPER"}, {2204, "REGOPERATOR"},
            {2205, "REGCLASS"}, {2206, "REGTYPE"}, {2249, "RECORD"}, {2275, "CSTRING"}, {2276, "ANY"},
            {2278, "VOID"}, {2950, "UUID"}, {2970, "TXID_SNAPSHOT"}, {3220, "PG_LSN"}, {3614, "TSVECTOR"},
            {3615, "TSQUERY"}, {3734, "REGCONFIG"}, {3769, "REGDICTIONARY"}, {3802, "JSONB"}, {4072, "JSONPATH"},
            {3904, "INT4RANGE"}, {3906, "NUMRANGE"}, {3908, "TSRANGE"}, {3910, "TSTZRANGE"}, {3912, "DATERANGE"},
            {3926, "INT8RANGE"}, {4451, "INT4MULTIRANGE"}, {4532, "NUMMULTIRANGE"}, {4533, "TSMULTIRANGE"},
            {4534, "TSTZMULTIRANGE"}, {4535, "DATEMULTIRANGE"}, {4536, "INT8MULTIRANGE"}, {705, "UNKNOWN"},
            {4089, "REGNAMESPACE"}, {4096, "REGROLE"}, {4191, "REGCOLLATION"}, {5038, "PG_SNAPSHOT"}, {5069, "XID8"},
        };
        for (const auto &[id, name] : scalars)
            table.insert(id, QString::fromLatin1(name));
        for (const auto &[arrayOid, element] : builtInArrays)
            table.insert(arrayOid, table.value(element) + QStringLiteral("[]"));
        return table;
    }();
    if (oid == 0)
        return QStringLiteral("NULL");
    const auto found = names.constFind(oid);
    if (found != names.constEnd())
        return *found;
    return QStringLiteral("UNKNOWN ") + QString::number(oid);
}

bool postgres::isBuiltInArrayType(quint32 oid)
{
    return builtInArrayElementType(oid).has_value();
}

std::optional<quint32> postgres::builtInArrayElementType(quint32 oid)
{
    for (const auto &[array, element] : builtInArrays) {
        if (array == oid)
            return element;
    }
    return std::nullopt;
}

PostgresWireError::PostgresWireError(Kind kind, QString clientMessage, std::optional<ServerFields> fields)
    : kind(kind), clientMessage(std::move(clientMessage)), fields(std::move(fields))
{
    m_what = (kindName() + QStringLiteral(": ") + this->clientMessage).toUtf8();
}

QString PostgresWireError::kindName() const
{
    switch (kind) {
    case Kind::missingPassword: return QStringLiteral("missingPassword");
    case Kind::unsupportedAuthentication: return QStringLiteral("unsupportedAuthenticationMechanism");
    case Kind::saslFailed: return QStringLiteral("saslError");
    case Kind::connectionError: return QStringLiteral("connectionError");
    case Kind::serverClosedConnection: return QStringLiteral("serverClosedConnection");
    case Kind::clientClosedConnection: return QStringLiteral("clientClosedConnection");
    case Kind::protocolError: return QStringLiteral("unexpectedBackendMessage");
    case Kind::server: return QStringLiteral("server");
    }
    return QStringLiteral("unknown");
}

const char *PostgresWireError::what() const noexcept
{
    return m_what.constData();
}

void postgres::throwIfConnectionLost(const PostgresWireError &error, const std::optional<QString> &statement)
{
    if (error.lostOutcome)
        throw ConnectionLostError(*error.lostOutcome, statement,
                                  {.serverReason = error.sessionEndReason, .openTransactionLost = error.openTransactionLost});
}

DatabaseError postgres::mapPostgresError(const PostgresWireError &error, const std::optional<QString> &statement)
{
    using Code = DatabaseError::Code;
    using Kind = PostgresWireError::Kind;
    throwIfConnectionLost(error, statement);
    switch (error.kind) {
    case Kind::missingPassword: return DatabaseError(Code::authenticationFailed, QStringLiteral("Password required for authentication"));
    case Kind::unsupportedAuthentication: return DatabaseError(Code::authenticationFailed, QStringLiteral("Unsupported authentication mechanism"));
    case Kind::saslFailed: return DatabaseError(Code::authenticationFailed, QStringLiteral("SASL authentication failed"));
    case Kind::connectionError: {
        // libpq's reason on one line: a certificate refused tells itself apart from a server that is down.
        const QString reason = error.clientMessage.simplified();
        return DatabaseError(Code::connectionFailed, QStringLiteral("Cannot connect to PostgreSQL server")
                                                         + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    case Kind::serverClosedConnection: return DatabaseError(Code::connectionFailed, QStringLiteral("Server closed the connection"));
    case Kind::clientClosedConnection: return DatabaseError(Code::connectionFailed, QStringLiteral("Client connection was closed"));
    case Kind::protocolError: return DatabaseError(Code::operationFailed, QStringLiteral("PostgreSQL error: ") + error.kindName());
    case Kind::server: break;
    }
    if (!error.fields)
        return DatabaseError(Code::operationFailed, QStringLiteral("PostgreSQL server error"));
    const auto &fields = *error.fields;
    const QString sqlState = fields.sqlState.value_or(QString());
    if (sqlState == QLatin1String("28000") || sqlState == QLatin1String("28P01"))
        return DatabaseError(Code::authenticationFailed, QStringLiteral("Invalid username or password"));
    if (sqlState == QLatin1String("3D000"))
        return DatabaseError(Code::databaseNotFound, QStringLiteral("Database does not exist"));
    // The server's reason tells a policy's refusal from a table or column the role may not write.
    if (sqlState == QLatin1String("42501"))
        return DatabaseError(Code::authenticationFailed, QStringLiteral("Insufficient database privileges")
                                                             + (fields.message ? QStringLiteral(": ") + *fields.message : QString()));
    if (!fields.message)
        return DatabaseError(Code::operationFailed, QStringLiteral("PostgreSQL server error"));
    std::optional<qint64> position;
    if (fields.position)
        position = DatabaseError::parsePosition(*fields.position);
    return DatabaseError(Code::operationFailed, *fields.message, fields.detail, position, fields.hint, statement);
}

void PgConnectParams::set(const QByteArray &keyword, const QByteArray &value)
{
    for (auto &entry : keywords) {
        if (entry.first == keyword) {
            entry.second = value;
            return;
        }
    }
    keywords.emplace_back(keyword, value);
}

std::optional<QByteArray> PgConnectParams::get(const QByteArray &keyword) const
{
    for (const auto &entry : keywords) {
        if (entry.first == keyword)
            return entry.second;
    }
    return std::nullopt;
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        if (m_result)
            PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

int PgResult::rowCount() const { return m_result ? PQntuples(m_result) : 0; }
int PgResult::columnCount() const { return m_result ? PQnfields(m_result) : 0; }
QString PgResult::columnName(int column) const { return QString::fromUtf8(PQfname(m_result, column)); }
quint32 PgResult::columnType(int column) const { return PQftype(m_result, column); }
int PgResult::columnFormat(int column) const { return PQfformat(m_result, column); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(m_result, row, column); }
const char *PgResult::value(int row, int column) const { return PQgetvalue(m_result, row, column); }
int PgResult::length(int row, int column) const { return PQgetlength(m_result, row, column); }

qint64 PgResult::affectedRows() const
{
    if (!m_result)
        return -1;
    const char *text = PQcmdTuples(m_result);
    if (!text || !*text)
        return -1;
    return QByteArray(text).toLongLong();
}

QString PgResult::text(int row, int column) const
{
    return QString::fromUtf8(value(row, column), length(row, column));
}

DatabaseError postgres::timeoutError(std::chrono::seconds limit)
{
    return DatabaseError(DatabaseError::Code::connectionFailed,
                         QStringLiteral("Unable to reach the database server within ") + QString::number(limit.count())
                             + QStringLiteral(" seconds"));
}

namespace {

using Clock = std::chrono::steady_clock;

void ignoreNotice(void *, const char *) { }

// Waits for the socket; false when the deadline passed first.
bool waitSocket(int socket, bool forWrite, std::optional<Clock::time_point> deadline)
{
    for (;;) {
        int timeoutMs = -1;
        if (deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            timeoutMs = int(std::min<qint64>(left, 1000 * 60));
        }
        pollfd fd{socket, short(forWrite ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&fd, 1, timeoutMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // let libpq report the socket's failure
    }
}

std::optional<QString> field(const PGresult *result, int code)
{
    const char *value = PQresultErrorField(result, code);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(value);
}

// libpq reports start-up failures as text; with verbose errors the server's SQLSTATE is in it.
PostgresWireError classifyConnectFailure(const QString &message)
{
    using Kind = PostgresWireError::Kind;
    if (message.contains(QLatin1String("no password supplied")))
        return PostgresWireError(Kind::missingPassword, message);
    static const QRegularExpression serverError(
        QStringLiteral("(?:FATAL|ERROR|PANIC):\\s+([0-9A-Z]{5}):\\s+([^\\n]*)"));
    const QRegularExpressionMatch match = serverError.match(message);
    if (match.hasMatch()) {
        PostgresWireError::ServerFields fields;
        fields.sqlState = match.captured(1);
        fields.message = match.captured(2);
        static const QRegularExpression detail(QStringLiteral("\\nDETAIL:\\s+([^\\n]*)"));
        static const QRegularExpression hint(QStringLiteral("\\nHINT:\\s+([^\\n]*)"));
        if (const auto m = detail.match(message); m.hasMatch())
            fields.detail = m.captured(1);
        if (const auto m = hint.match(message); m.hasMatch())
            fields.hint = m.captured(1);
        return PostgresWireError(Kind::server, message, fields);
    }
    if (message.contains(QLatin1String("authentication method")) && message.contains(QLatin1String("not supported")))
        return PostgresWireError(Kind::unsupportedAuthentication, message);
    if (message.contains(QLatin1String("SCRAM")) || message.contains(QLatin1String("SASL")))
        return PostgresWireError(Kind::saslFailed, message);
    if (message.contains(QLatin1String("server closed the connection")))
        return PostgresWireError(Kind::serverClosedConnection, message);
    return PostgresWireError(Kind::connectionError, message);
}

// The server sends FATAL (or PANIC) just before it ends the session.
bool endsSession(const PGresult *error)
{
    const char *severity = PQresultErrorField(error, PG_DIAG_SEVERITY_NONLOCALIZED);
    return severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0);
}

PostgresWireError statementFailure(PGconn *connection, const PGresult *result)
{
    using Kind = PostgresWireError::Kind;
    const QString message = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
    if (result && PQresultStatus(result) == PGRES_BAD_RESPONSE)
        return PostgresWireError(Kind::protocolError, message);
    if (result && PQresultErrorField(result, PG_DIAG_SQLSTATE)) {
        PostgresWireError::ServerFields fields;
        fields.sqlState = field(result, PG_DIAG_SQLSTATE);
        fields.message = field(result, PG_DIAG_MESSAGE_PRIMARY);
        fields.detail = field(result, PG_DIAG_MESSAGE_DETAIL);
        fields.hint = field(result, PG_DIAG_MESSAGE_HINT);
        fields.position = field(result, PG_DIAG_STATEMENT_POSITION);
        PostgresWireError failure(Kind::server, message, fields);
        if (endsSession(result)) {
            failure.endsSession = true;
            failure.sessionEndReason = fields.message;
        }
        return failure;
    }
    if (message.contains(QLatin1String("server closed the connection")) || message.contains(QLatin1String("terminating connection")))
        return PostgresWireError(Kind::serverClosedConnection, message);
    if (message.contains(QLatin1String("no connection to the server")))
        return PostgresWireError(Kind::clientClosedConnection, message);
    if (PQstatus(connection) == CONNECTION_BAD)
        return PostgresWireError(Kind::connectionError, message);
    return PostgresWireError(Kind::server, message);
}

// The failure of a Query message in which the server read more statements than it was sent with.
PostgresWireError::ServerFields moreStatementsThanSent()
{
    PostgresWireError::ServerFields fields;
    fields.message = QStringLiteral("The server read more than one statement in the statement's text, and ran them: their results "
                                    "are not shown");
    return fields;
}

} // namespace

PgConnection::PgConnection(pg_conn *connection, std::shared_ptr<const void> keepAlive)
    : m_connection(connection), m_keepAlive(std::move(keepAlive))
{
    PQsetNoticeReceiver(m_connection, receiveNotice, this);
}

void PgConnection::receiveNotice(void *connection, const PGresult *notice)
{
    auto *self = static_cast<PgConnection *>(connection);
    const std::optional<QString> message = field(notice, PG_DIAG_MESSAGE_PRIMARY);
    if (!message)
        return;
    // libpq hands on as a notice the error the server sends an idle session before it ends it.
    if (endsSession(notice)) {
        self->m_sessionEndReason = message;
        return;
    }
    // A statement may raise any number of them: the most recent are kept.
    constexpr qsizetype kept = 50;
    if (self->m_notices.size() == kept)
        self->m_notices.removeFirst();
    self->m_notices.append(field(notice, PG_DIAG_SEVERITY).value_or(QStringLiteral("NOTICE")) + QStringLiteral(": ") + *message);
}

QStringList PgConnection::takeNotices()
{
    return std::exchange(m_notices, {});
}

PgConnection::~PgConnection()
{
    if (m_connection)
        PQfinish(m_connection);
}

std::unique_ptr<PgConnection> PgConnection::open(const PgConnectParams &params, std::chrono::seconds limit)
{
    if (const std::optional<std::string> failure = loadPostgresClientLibrary())
        throw PostgresWireError(PostgresWireError::Kind::connectionError,
                                QStringLiteral("The PostgreSQL client library could not be loaded: ")
                                    + QString::fromStdString(*failure));
    static std::once_flag clientReady;
    std::call_once(clientReady, [] {
        // An encrypted client key is offered the empty pass phrase, never a terminal prompt.
        PQsetSSLKeyPassHook_OpenSSL([](char *buffer, int size, PGconn *) {
            if (size > 0)
                buffer[0] = '\0';
            return 0;
        });
    });
    std::vector<const char *> keys;
    std::vector<const char *> values;
    for (const auto &[key, value] : params.keywords) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    const auto deadline = Clock::now() + limit;
    PGconn *connection = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!connection)
        throw PostgresWireError(PostgresWireError::Kind::connectionError, QStringLiteral("out of memory"));
    // Verbose errors carry the server's SQLSTATE in start-up failures.
    PQsetErrorVerbosity(connection, PQERRORS_VERBOSE);
    PQsetNoticeProcessor(connection, ignoreNotice, nullptr);
    if (PQstatus(connection) == CONNECTION_BAD) {
        const QString message = QString::fromUtf8(PQerrorMessage(connection));
        PQfinish(connection);
        throw classifyConnectFailure(message);
    }
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    for (;;) {
        if (state == PGRES_POLLING_OK)
            break;
        if (state == PGRES_POLLING_FAILED) {
            const QString message = QString::fromUtf8(PQerrorMessage(connection));
            PQfinish(connection);
            throw classifyConnectFailure(message);
        }
        if (!waitSocket(PQsocket(connection), state == PGRES_POLLING_WRITING, deadline)) {
            PQfinish(connection);
            throw timeoutError(limit);
        }
        state = PQconnectPoll(connection);
    }
    PQsetErrorVerbosity(connection, PQERRORS_DEFAULT);
    std::shared_ptr<const void> keepAlive(std::make_shared<std::vector<std::shared_ptr<QTemporaryFile>>>(params.files));
    return std::unique_ptr<PgConnection>(new PgConnection(connection, std::move(keepAlive)));
}

bool PgConnection::isUsable() const
{
    return m_connection && PQstatus(m_connection) == CONNECTION_OK;
}

bool PgConnection::stillOpen()
{
    // libpq learns of a close only from a read that finds it: a last error the server sent first
    // is read before, and parsed, so that its reason is kept. A few reads at most, so a stream of
    // notices cannot hold the caller.
    for (int read = 0; read < 8 && isUsable(); ++read) {
        pollfd fd{PQsocket(m_connection), POLLIN, 0};
        if (::poll(&fd, 1, 0) <= 0)
            break;
        const bool consumed = PQconsumeInput(m_connection);
        PQisBusy(m_connection);
        if (!consumed)
            return false;
    }
    return isUsable();
}

bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_connection);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

bool PgConnection::inAbortedTransaction() const
{
    return PQtransactionStatus(m_connection) == PQTRANS_INERROR;
}

bool PgConnection::isOutsideTransaction() const
{
    return m_connection && PQtransactionStatus(m_connection) == PQTRANS_IDLE;
}

bool PgConnection::resetSession(std::chrono::seconds limit)
{
    if (!isUsable())
        return false;
    try {
        if (PQtransactionStatus(m_connection) != PQTRANS_IDLE)
            exec(QStringLiteral("ROLLBACK"), {}, limit);
    } catch (const std::exception &error) {
        qCDebug(lcPostgresWire) << "session not reset:" << error.what();
        return false;
    }
    return isOutsideTransaction();
}

PgCancelHandle::PgCancelHandle(pg_conn *connection) : m_cancel(PQgetCancel(connection)) { }

PgCancelHandle::~PgCancelHandle()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
}

bool PgCancelHandle::send() const
{
    char error[256];
    return m_cancel && PQcancel(m_cancel, error, sizeof error);
}

std::shared_ptr<PgCancelHandle> PgConnection::cancelHandle() const
{
    if (!m_connection)
        return nullptr;
    if (!m_cancelHandle)
        m_cancelHandle = std::make_shared<PgCancelHandle>(m_connection);
    return m_cancelHandle;
}

std::shared_ptr<SocketShutdown> PgConnection::linkShutdown() const
{
    if (!m_connection || PQsocket(m_connection) < 0)
        return nullptr;
    if (!m_linkShutdown)
        m_linkShutdown = std::make_shared<SocketShutdown>(PQsocket(m_connection));
    return m_linkShutdown;
}

int PgConnection::serverVersion() const
{
    return PQserverVersion(m_connection);
}

std::optional<QString> PgConnection::serverVersionText() const
{
    const std::optional<QByteArray> text = parameterStatus("server_version");
    if (!text || text->isEmpty())
        return std::nullopt;
    return QString::fromUtf8(*text);
}

std::optional<QByteArray> PgConnection::parameterStatus(const char *name) const
{
    const char *value = m_connection ? PQparameterStatus(m_connection, name) : nullptr;
    if (!value)
        return std::nullopt;
    return QByteArray(value);
}

void PgConnection::interrupt()
{
    // The cancel request opens a connection of its own, which can hang on a lost network: it
    // runs on a thread of its own and is given a few seconds.
    struct CancelState {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<bool> sent;
    };
    auto state = std::make_shared<CancelState>();
    if (PGcancel *cancel = PQgetCancel(m_connection)) {
        ExitWait::startHeld([cancel, state] {
            char error[256];
            const bool sent = PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
            std::lock_guard lock(state->mutex);
            state->sent = sent;
            state->done.notify_all();
        });
    }
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    bool sent = false;
    {
        std::unique_lock lock(state->mutex);
        state->done.wait_until(lock, deadline, [&] { return state->sent.has_value(); });
        sent = state->sent.value_or(false);
    }
    // The server answers the cancelled statement with an error; wait for it, so the statement is
    // known to be over before the time-out is reported. A pipeline's run reads it with the rest of
    // what the pipeline sent.
    bool finished = sent && PQpipelineStatus(m_connection) != PQ_PIPELINE_OFF;
    if (sent && !finished) {
        finished = awaitInput(deadline) || !PQisBusy(m_connection);
        if (finished) {
            while (PGresult *result = PQgetResult(m_connection))
                PQclear(result);
        }
    }
    if (!finished) {
        // The server could not be told: drop the connection, which also ends its session.
        qCWarning(lcPostgresWire) << "could not cancel a timed-out statement; closing its connection";
        close();
    }
}

void PgConnection::close()
{
    if (m_connection)
        PQfinish(m_connection);
    m_connection = nullptr;
}

PostgresWireError PgConnection::connectionFailure() const
{
    return statementFailure(m_connection, nullptr);
}

PostgresWireError PgConnection::failureOf(const pg_result *result) const
{
    return statementFailure(m_connection, result);
}

PostgresWireError PgConnection::lostUnder(PostgresWireError failure, ConnectionLostError::Outcome outcome) const
{
    using Kind = PostgresWireError::Kind;
    using Outcome = ConnectionLostError::Outcome;
    // A server's own error stays the statement's answer, though the server closes after it, unless
    // it ended the session: a statement it cut short that way did not commit.
    const bool linkFailure = failure.kind == Kind::serverClosedConnection || failure.kind == Kind::clientClosedConnection
                             || failure.kind == Kind::connectionError || failure.endsSession;
    if (!linkFailure || isUsable())
        return failure;
    failure.lostOutcome =
        failure.endsSession && failure.answersBefore == 0 && outcome == Outcome::mayHaveRun ? Outcome::notCommitted : outcome;
    if (!failure.sessionEndReason)
        failure.sessionEndReason = m_sessionEndReason;
    return failure;
}

bool PgConnection::awaitInput(std::optional<Clock::time_point> deadline)
{
    while (PQisBusy(m_connection)) {
        if (!waitSocket(PQsocket(m_connection), false, deadline) || !PQconsumeInput(m_connection))
            return false;
    }
    return true;
}

void refuseNulCharacters(const QString &sql, const QList<PgParam> &params)
{
    const bool inParameter = std::any_of(params.begin(), params.end(), [](const PgParam &param) {
        return !param.binary && !param.isNull && param.bytes.contains('\0');
    });
    if (inParameter || sql.contains(QChar(0)))
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("The statement holds a NUL character, which PostgreSQL cannot read in a statement nor "
                                           "hold in text; nothing was sent."));
}

void PgConnection::sendStatement(const QString &sql, const QList<PgParam> &params, PgResultFormat format)
{
    const QByteArray text = sql.toUtf8();
    const int count = int(params.size());
    std::vector<Oid> types(static_cast<size_t>(count));
    std::vector<const char *> values(static_cast<size_t>(count));
    std::vector<int> lengths(static_cast<size_t>(count));
    std::vector<int> formats(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const PgParam &param = params.at(i);
        types[size_t(i)] = param.typeOid;
        values[size_t(i)] = param.isNull ? nullptr : param.bytes.constData();
        lengths[size_t(i)] = int(param.bytes.size());
        formats[size_t(i)] = param.binary ? 1 : 0;
    }
    if (PQsendQueryParams(m_connection, text.constData(), count, types.data(), values.data(), lengths.data(),
                          formats.data(), int(format)))
        return;
    const PostgresWireError failure = statementFailure(m_connection, nullptr);
    if (PQpipelineStatus(m_connection) != PQ_PIPELINE_OFF) {
        // Part of the pipeline may be queued already: the connection cannot be trusted with another.
        PQfinish(m_connection);
        m_connection = nullptr;
    }
    throw failure;
}

void PgConnection::flushOut(std::optional<std::chrono::seconds> limit)
{
    const std::optional<Clock::time_point> deadline = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    PQsetnonblocking(m_connection, 1);
    int flushState;
    while ((flushState = PQflush(m_connection)) == 1) {
        // What the server already answers is taken in meanwhile, so neither side waits on the other.
        pollfd fd{PQsocket(m_connection), short(POLLOUT | POLLIN), 0};
        const int waitMs = deadline ? int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  *deadline - Clock::now()).count()))
                                    : 1000 * 60;
        const int ready = ::poll(&fd, 1, waitMs);
        if (ready == 0 && deadline && Clock::now() >= *deadline) {
            PQsetnonblocking(m_connection, 0);
            interrupt();
            throw timeoutError(*limit);
        }
        if (ready > 0 && (fd.revents & POLLIN) && !PQconsumeInput(m_connection))
            break;
    }
    if (m_connection)
        PQsetnonblocking(m_connection, 0);
    if (flushState < 0)
        throw statementFailure(m_connection, nullptr);
}

PgResult PgConnection::exec(const QString &sql, const QList<PgParam> &params, std::optional<std::chrono::seconds> limit,
                            PgResultFormat format)
{
    return execute(sql, params, limit, {}, format, std::nullopt);
}

PgResult PgConnection::execInOneQuery(const QString &sql, int statements, const PgRowHandler &onRows)
{
    return execute(sql, {}, std::nullopt, onRows, PgResultFormat::text, statements);
}

PgResult PgConnection::execute(const QString &sql, const QList<PgParam> &params, std::optional<std::chrono::seconds> limit,
                               const PgRowHandler &onRows, PgResultFormat format, std::optional<int> inOneQuery)
{
    using Outcome = ConnectionLostError::Outcome;
    if (!m_connection)
        throw lostUnder(PostgresWireError(PostgresWireError::Kind::clientClosedConnection, QStringLiteral("no connection to the server")),
                        Outcome::notSent);
    refuseNulCharacters(sql, params);
    try {
        if (!inOneQuery)
            sendStatement(sql, params, format);
        else if (!PQsendQuery(m_connection, sql.toUtf8().constData()))
            throw statementFailure(m_connection, nullptr);
        if (onRows) {
            if (!askForRowsAFewAtATime())
                throw statementFailure(m_connection, nullptr);
            m_rowModeMayStand = true;
        }
    } catch (const PostgresWireError &failure) {
        throw lostUnder(failure, Outcome::notSent);
    }
    try {
        flushOut(limit);
    } catch (const PostgresWireError &failure) {
        // Part of it may have left.
        throw lostUnder(failure, Outcome::mayHaveRun);
    }
    std::optional<PostgresWireError> failure;
    bool skipped = false;
    PgResult last = readAnswer(onRows, limit, failure, skipped, inOneQuery);
    if (failure)
        throw lostUnder(*failure, Outcome::mayHaveRun);
    if (PQstatus(m_connection) == CONNECTION_BAD)
        throw lostUnder(statementFailure(m_connection, nullptr), Outcome::mayHaveRun);
    return last;
}

bool PgConnection::askForRowsAFewAtATime()
{
    // Rows then come a few at a time, so the whole answer is never held at once.
#ifdef LIBPQ_HAS_CHUNK_MODE
    constexpr int rowsPerChunk = 256;
    return PQsetChunkedRowsMode(m_connection, rowsPerChunk);
#else
    return PQsetSingleRowMode(m_connection);
#endif
}

PgResult PgConnection::readAnswer(const PgRowHandler &onRows, std::optional<std::chrono::seconds> limit,
                                  std::optional<PostgresWireError> &failure, bool &skipped, std::optional<int> statements)
{
    using Kind = PostgresWireError::Kind;
    const std::optional<Clock::time_point> deadline = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    // The limit covers the start of the answer; the rows then stream without one.
    bool answered = false;
    const auto awaitResult = [&] {
        while (PQisBusy(m_connection)) {
            if (!waitSocket(PQsocket(m_connection), false, answered ? std::nullopt : deadline)) {
                interrupt();
                throw timeoutError(*limit);
            }
            if (!PQconsumeInput(m_connection))
                return;
            answered = true;
        }
    };
    const auto handRows = [&](const PgResult &rows) {
        if (failure)
            return;
        try {
            onRows(rows);
        } catch (...) {
            interrupt();
            throw;
        }
    };

    PgResult last;
    int answeredWhole = 0;
    // A result past the statements the Query message was counted to hold: the server read more.
    bool beyond = false;
    for (;;) {
        awaitResult();
        PGresult *result = PQgetResult(m_connection);
        if (!result)
            break;
        const ExecStatusType status = PQresultStatus(result);
        // A failure after every statement answered is that of the message's own COMMIT (a
        // deferred constraint), which undid them all.
        const bool failed = status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR;
        if (statements && answeredWhole >= *statements && !beyond && !failed) {
            beyond = true;
            failure = PostgresWireError(Kind::server, *moreStatementsThanSent().message, moreStatementsThanSent());
        }
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
            ++answeredWhole;
#ifdef LIBPQ_HAS_CHUNK_MODE
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_CHUNK) {
#else
        if (status == PGRES_SINGLE_TUPLE) {
#endif
            if (!onRows) {
                // Rows one at a time that no one asked for: the answer cannot be trusted.
                PQclear(result);
                interrupt();
                throw PostgresWireError(Kind::protocolError, QStringLiteral("rows came one at a time without a reader"));
            }
            handRows(PgResult(result));
            continue;
        }
        if (status == PGRES_PIPELINE_ABORTED) {
            skipped = true;
            PQclear(result);
            continue;
        }
        if (failed) {
            PostgresWireError current = statementFailure(m_connection, result);
            PQclear(result);
            current.answersBefore = answeredWhole;
            const bool sessionEnded = current.endsSession;
            if (sessionEnded)
                m_sessionEndReason = current.sessionEndReason;
            if (!failure)
                failure = std::move(current);
            // Nothing follows the server's FATAL, though a pooler may keep the link open: it goes now.
            if (sessionEnded) {
                PQfinish(m_connection);
                m_connection = nullptr;
                break;
            }
            if (PQstatus(m_connection) == CONNECTION_BAD)
                break;
            continue;
        }
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
            // COPY to or from the client has no place in a result grid: end it and report it.
            PQclear(result);
            if (!failure) {
                PostgresWireError::ServerFields fields;
                fields.sqlState = QStringLiteral("0A000");
                fields.message = QStringLiteral("COPY to or from the client is not supported");
                failure = PostgresWireError(Kind::server, *fields.message, fields);
            }
            if (status == PGRES_COPY_IN) {
                PQputCopyEnd(m_connection, "COPY from the client is not supported");
            } else if (status == PGRES_COPY_OUT) {
                char *buffer = nullptr;
                while (PQgetCopyData(m_connection, &buffer, 0) >= 0) {
                    PQfreemem(buffer);
                    buffer = nullptr;
                }
            } else {
                PQfinish(m_connection);
                m_connection = nullptr;
                throw *failure;
            }
            continue;
        }
        // A result whose rows did not come one at a time (its row mode was not taken) still hands them over.
        if (onRows && status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
            handRows(PgResult(result));
            continue;
        }
        last = PgResult(result);
    }
    return last;
}

PgPool::PgPool(std::shared_ptr<const PgConnectParams> params, int maxConnections, std::chrono::seconds limit)
    : m_params(std::move(params)), m_maxConnections(maxConnections), m_limit(limit)
{
}

PgPool::~PgPool() = default;

PgPool::Lease::~Lease()
{
    if (m_pool)
        m_pool->release(std::move(m_connection));
}

PgPool::Lease PgPool::acquire()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_idle.empty()) {
            std::unique_ptr<PgConnection> connection = std::move(m_idle.back());
            m_idle.pop_back();
            // A server or pooler may have ended an idle session (a restart, a time-out, a
            // terminated backend): it is dropped before anything is sent on it.
            if (connection->stillOpen())
                return Lease(this, std::move(connection));
            --m_total;
        }
        if (m_total < m_maxConnections) {
            ++m_total;
            lock.unlock();
            try {
                return Lease(this, PgConnection::open(*m_params, m_limit));
            } catch (...) {
                lock.lock();
                --m_total;
                m_available.notify_one();
                throw;
            }
        }
        m_available.wait(lock);
    }
}

void PgPool::release(std::unique_ptr<PgConnection> connection)
{
    // Whatever the last caller left open or aborted is never lent to the next one.
    if (connection && !connection->resetSession(m_limit))
        connection.reset();
    std::lock_guard lock(m_mutex);
    if (connection)
        m_idle.push_back(std::move(connection));
    else
        --m_total;
    m_available.notify_one();
}
