#include "drivers/mysql/MySQLClient.h"

#include "drivers/mysql/MariaDBClientLibrary.h"
#include "drivers/mysql/MySQLFieldTypeName.h"
#include "drivers/sql/FlightCork.h"
#include "model/DatabaseDriver.h"
#include "platform/SocketShutdown.h"
#include "platform/TransportProbes.h"

#include <mysql.h>
#include <mysql/plugin_auth.h>
#include <errmsg.h>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <exception>
#include <mutex>
#include <utility>

Q_LOGGING_CATEGORY(lcMySQL, "tavo.mysql", QtInfoMsg)

using mysql::isConnectionLostError;
using mysql::mysqlClientError;

namespace {

constexpr unsigned int duplicateEntry = 1062;
constexpr unsigned int syntaxError = 1064;

bool isClientErrorNumber(unsigned int number)
{
    return number >= CR_MIN_ERROR && number <= CR_MAX_ERROR;
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// The session's variables that say in which character set it reads statements, reads their
// literals and sends results, as the server reports them.
const QStringList &characterSetVariables()
{
    static const QStringList names = {QStringLiteral("character_set_client"), QStringLiteral("character_set_connection"),
                                      QStringLiteral("character_set_results")};
    return names;
}

// When TLS is required, the login opens with this method instead of the account's own. It
// refuses before anything is sent when the server offers no TLS; otherwise its first packet
// starts TLS and carries the user name without password data, and the server then switches
// to the account's method, which runs (clear text included) only once TLS is confirmed up.
constexpr const char *tlsGuardMethodName = "tavo_tls_guard";
// An authentication method's record as the connector reads it (its client_plugin.h, which
// Debian ships without the headers it includes).
constexpr int authenticationMethodType = 2;
constexpr unsigned int authenticationMethodInterface = 0x0100;
struct AuthenticationMethod {
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticate_user)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
};
// Set on the connecting thread when the guard refused; the connector's own text says less.
thread_local bool tlsGuardRefused = false;

int guardLoginUntilTLS(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql)
{
    unsigned long capabilities = 0;
    if (mariadb_get_info(mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities) != 0
        || !(capabilities & CLIENT_SSL)) {
        tlsGuardRefused = true;
        return CR_ERROR;
    }
    if (vio->write_packet(vio, nullptr, 0) != 0)
        return CR_ERROR;
    if (!mysql_get_ssl_cipher(mysql)) {
        tlsGuardRefused = true;
        return CR_ERROR;
    }
    return CR_OK;
}

AuthenticationMethod tlsGuardMethod = {
    authenticationMethodType,
    authenticationMethodInterface,
    tlsGuardMethodName,
    "Tavo",
    "Refuses a login that would not run over TLS",
    {1, 0, 0},
    "LGPL",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    guardLoginUntilTLS,
};

MySQLField::Form fieldForm(const MYSQL_FIELD &field)
{
    using Form = MySQLField::Form;
    // ENUM and SET members are names, whatever their character set.
    if (field.flags & (ENUM_FLAG | SET_FLAG))
        return Form::text;
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return Form::integerText;
    // The binary character set (63) marks bytes; numbers and dates carry it as well, so only
    // the string-like types count.
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VARCHAR:
        return field.charsetnr == 63 ? Form::bytes : Form::text;
    case MYSQL_TYPE_BIT:
        return Form::bits;
    case MYSQL_TYPE_GEOMETRY:
        return Form::geometry;
    default:
        return Form::text;
    }
}

DatabaseError tlsRequiredError()
{
    return DatabaseError(DatabaseError::Code::operationFailed,
                         QStringLiteral("MySQL error: TLS is required, but the server does not offer it"));
}

} // namespace

bool mysql::isConnectionLostError(unsigned int errorNumber)
{
    return errorNumber == CR_SERVER_GONE_ERROR || errorNumber == CR_SERVER_LOST
        || errorNumber == CR_SERVER_LOST_EXTENDED || errorNumber == 4031 /* ER_CLIENT_INTERACTION_TIMEOUT */
        || errorNumber == 1927 /* ER_CONNECTION_KILLED */;
}

QString mysql::mysqlErrorDescription(unsigned int errorNumber, const QString &message)
{
    const QString prefix = QStringLiteral("MySQL error: ");
    if (isConnectionLostError(errorNumber))
        return prefix + QStringLiteral("Connection closed.");
    if (isClientErrorNumber(errorNumber))
        return prefix + message;
    if (errorNumber == duplicateEntry)
        return prefix + QStringLiteral("Duplicate entry: ") + message;
    if (errorNumber == syntaxError)
        return prefix + QStringLiteral("Invalid syntax: ") + message;
    return prefix + QStringLiteral("Server error: ") + message;
}

MySQLError::MySQLError(unsigned int errorNumber, const QString &message)
    : DatabaseError(Code::operationFailed, mysql::mysqlErrorDescription(errorNumber, message)), errorNumber(errorNumber)
{
}

MySQLError mysql::mysqlClientError(unsigned int errorNumber, const QString &message)
{
    return MySQLError(errorNumber, message);
}

MySQLResult::MySQLResult(st_mysql_res *result) : m_result(result)
{
    const unsigned int count = mysql_num_fields(result);
    const MYSQL_FIELD *fields = mysql_fetch_fields(result);
    m_fields.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        MySQLField field;
        field.name = QString::fromUtf8(fields[i].name, qsizetype(fields[i].name_length));
        field.type = int(fields[i].type);
        field.form = fieldForm(fields[i]);
        field.typeName = mysql::fieldTypeName(fields[i]);
        m_fields.append(field);
    }
}

MySQLResult::~MySQLResult()
{
    if (m_result)
        mysql_free_result(m_result);
}

MySQLResult::MySQLResult(MySQLResult &&other) noexcept
    : m_result(std::exchange(other.m_result, nullptr)), m_fields(std::move(other.m_fields)),
      m_row(std::exchange(other.m_row, nullptr)), m_lengths(std::exchange(other.m_lengths, nullptr))
{
}

qint64 MySQLResult::rowCount() const
{
    return qint64(mysql_num_rows(m_result));
}

int MySQLResult::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name == name)
            return i;
    }
    return -1;
}

bool MySQLResult::next()
{
    m_row = mysql_fetch_row(m_result);
    if (!m_row)
        return false;
    m_lengths = mysql_fetch_lengths(m_result);
    return true;
}

MySQLResult &mysql::firstRow(std::vector<MySQLResult> &results)
{
    if (results.empty() || !results.front().next())
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("The server answered the statement without a row"));
    return results.front();
}

void MySQLResult::rewind()
{
    mysql_data_seek(m_result, 0);
    m_row = nullptr;
}

std::optional<QString> MySQLResult::text(int column) const
{
    if (column < 0 || !m_row || !m_row[column])
        return std::nullopt;
    return QString::fromUtf8(m_row[column], qsizetype(m_lengths[column]));
}

std::optional<QString> MySQLResult::text(const QString &name) const
{
    return text(fieldIndex(name));
}

MySQLClientConnection::MySQLClientConnection(const MySQLConnectOptions &options)
{
    if (const std::optional<std::string> failure = loadMariaDBClientLibrary())
        throw DatabaseError(DatabaseError::Code::connectionFailed,
                            QStringLiteral("The MariaDB client library could not be loaded: ") + QString::fromStdString(*failure));
    // The first mysql_init would set the library up, but not safely from two threads at once.
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mysql_library_init(0, nullptr, nullptr); });
    m_mysql = mysql_init(nullptr);
    if (!m_mysql)
        throw DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("Out of memory"));
    static std::once_flag guardRegistered;
    std::call_once(guardRegistered, [this] {
        if (!mysql_client_register_plugin(m_mysql, reinterpret_cast<st_mysql_client_plugin *>(&tlsGuardMethod)))
            qCWarning(lcMySQL).noquote() << "Could not register the TLS guard:" << mysql_error(m_mysql);
    });
    const unsigned int timeout = unsigned(options.connectTimeoutSeconds);
    mysql_options(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A server must not be able to ask for files of this machine (LOAD DATA LOCAL).
    const unsigned int noLocalFiles = 0;
    mysql_options(m_mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalFiles);
    if (options.socketPath) {
        const unsigned int protocol = MYSQL_PROTOCOL_SOCKET;
        mysql_options(m_mysql, MYSQL_OPT_PROTOCOL, &protocol);
    } else {
        const unsigned int protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(m_mysql, MYSQL_OPT_PROTOCOL, &protocol);
    }

    const QByteArray key = utf8(options.keyPath.value_or(QString()));
    const QByteArray cert = utf8(options.certificatePath.value_or(QString()));
    const QByteArray ca = utf8(options.rootCertificatePath.value_or(QString()));
    if (options.tls) {
        const my_bool enable = 1;
        mysql_options(m_mysql, MYSQL_OPT_SSL_ENFORCE, &enable);
        if (!key.isEmpty())
            mysql_options(m_mysql, MYSQL_OPT_SSL_KEY, key.constData());
        if (!cert.isEmpty())
            mysql_options(m_mysql, MYSQL_OPT_SSL_CERT, cert.constData());
        if (!ca.isEmpty())
            mysql_options(m_mysql, MYSQL_OPT_SSL_CA, ca.constData());
        const my_bool verify = options.verifyServerCertificate ? 1 : 0;
        mysql_options(m_mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        if (options.tlsRequired)
            mysql_options(m_mysql, MYSQL_DEFAULT_AUTH, tlsGuardMethodName);
    }

    const QByteArray host = utf8(options.host);
    const QByteArray user = utf8(options.user);
    const QByteArray password = utf8(options.password.value_or(QString()));
    const QByteArray database = utf8(options.database);
    const QByteArray socket = utf8(options.socketPath.value_or(QString()));
    // Found rows, not changed rows: the one-row rule of row writes counts matches.
    const unsigned long flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS;
    tlsGuardRefused = false;
    // The login is not corked: the connector's TLS handshake writes, then reads blocking, inside
    // one call, and a cork held across that read would hold the write until the kernel's timer.
    if (!mysql_real_connect(m_mysql, options.socketPath ? "localhost" : host.constData(), user.constData(),
                            options.password ? password.constData() : nullptr,
                            database.isEmpty() ? nullptr : database.constData(),
                            options.socketPath ? 0 : unsigned(options.port),
                            options.socketPath ? socket.constData() : nullptr, flags)) {
        const unsigned int number = mysql_errno(m_mysql);
        const QString message = QString::fromUtf8(mysql_error(m_mysql));
        mysql_close(m_mysql);
        m_mysql = nullptr;
        if (tlsGuardRefused)
            throw tlsRequiredError();
        throw mysqlClientError(number, message);
    }
    if (options.tlsRequired && !usesTLS()) {
        mysql_close(m_mysql);
        m_mysql = nullptr;
        throw tlsRequiredError();
    }
    // The connector has no option for them: they go on its socket.
    if (!options.socketPath && !TransportProbes::apply(int(mysql_get_socket(m_mysql))))
        qCWarning(lcMySQL) << "Could not set the connection's TCP keepalive probes";
}

MySQLClientConnection::~MySQLClientConnection()
{
    if (m_mysql)
        mysql_close(m_mysql);
}

bool MySQLClientConnection::isActive()
{
    if (!m_mysql || m_lost)
        return false;
    const my_socket fd = mysql_get_socket(m_mysql);
    if (fd < 0)
        return false;
    pollfd entry{int(fd), POLLIN, 0};
    const int ready = ::poll(&entry, 1, 0);
    if (ready <= 0)
        return ready == 0 || errno == EINTR;
    if (entry.revents & (POLLHUP | POLLERR | POLLNVAL))
        return false;
    // Readable while idle: the peer closed, or sent something unasked (an error packet before
    // closing, a TLS record). A clean close is gone; anything else is asked of the server.
    char byte = 0;
    const ssize_t got = ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0)
        return false;
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (mysql_ping(m_mysql) == 0)
        return true;
    // The server's last word before it closed is what the ping read.
    if (!isClientErrorNumber(mysql_errno(m_mysql)))
        m_lostReason = QString::fromUtf8(mysql_error(m_mysql));
    return false;
}

std::shared_ptr<SocketShutdown> MySQLClientConnection::linkShutdown() const
{
    if (!m_mysql || mysql_get_socket(m_mysql) < 0)
        return nullptr;
    return std::make_shared<SocketShutdown>(int(mysql_get_socket(m_mysql)));
}

unsigned long MySQLClientConnection::threadId() const
{
    return m_mysql ? mysql_thread_id(m_mysql) : 0;
}

bool MySQLClientConnection::usesTLS() const
{
    return m_mysql && mysql_get_ssl_cipher(m_mysql) != nullptr;
}

bool MySQLClientConnection::isMariaDBServer() const
{
    return serverVersion().contains(QLatin1String("MariaDB"));
}

QString MySQLClientConnection::serverVersion() const
{
    const char *info = m_mysql ? mysql_get_server_info(m_mysql) : nullptr;
    return info ? QString::fromUtf8(info) : QString();
}

bool MySQLClientConnection::inTransaction() const
{
    unsigned int status = 0;
    if (m_mysql && mariadb_get_info(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0)
        return (status & SERVER_STATUS_IN_TRANS) != 0;
    return false;
}

bool MySQLClientConnection::inAutocommit() const
{
    unsigned int status = 0;
    if (m_mysql && mariadb_get_info(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0)
        return (status & SERVER_STATUS_AUTOCOMMIT) != 0;
    return true;
}

QList<sql::LexicalReading> MySQLClientConnection::quoteReadings() const
{
    unsigned int status = 0;
    if (m_mysql)
        mariadb_get_info(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    const bool backslashEscapes = !(status & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
    const auto reading = [&](bool doubleQuotedStrings) {
        return sql::LexicalReading{.dialect = sql::LexicalDialect::mysql, .backslashEscapes = backslashEscapes,
                                   .doubleQuotedStrings = doubleQuotedStrings};
    };
    // MySQL's status has no ANSI_QUOTES.
    if (!isMariaDBServer())
        return {reading(true), reading(false)};
    return {reading(!(status & SERVER_STATUS_ANSI_QUOTES))};
}

void MySQLClientConnection::failWith(unsigned int errorNumber, const QString &message)
{
    // Past the handshake, a TLS failure is the link's too.
    if (!isConnectionLostError(errorNumber) && errorNumber != CR_SSL_CONNECTION_ERROR) {
        // A failed procedure or statement reports nothing of what it changed before it failed.
        if (!isClientErrorNumber(errorNumber))
            m_characterSetsUnknown = true;
        throw mysqlClientError(errorNumber, message);
    }
    m_lost = true;
    if (!isClientErrorNumber(errorNumber))
        m_lostReason = message;
    // The connector reports a command it could not write as "gone away"; any later loss came
    // while the server had the command.
    throw ConnectionLostError(errorNumber == CR_SERVER_GONE_ERROR ? ConnectionLostError::Outcome::notSent
                                                                  : ConnectionLostError::Outcome::mayHaveRun,
                              m_command, {.serverReason = m_lostReason});
}

void MySQLClientConnection::fail()
{
    failWith(mysql_errno(m_mysql), QString::fromUtf8(mysql_error(m_mysql)));
}

void MySQLClientConnection::requireNoResult()
{
    // A link that broke while the rows came leaves no result and, as the connector forgets the
    // result's fields with the link, no field count either: only the error tells.
    if (mysql_errno(m_mysql) != 0 || mysql_field_count(m_mysql) != 0)
        fail();
}

void MySQLClientConnection::startCommand(const QString &sql)
{
    m_command = sql;
    if (!m_mysql)
        failWith(CR_SERVER_GONE_ERROR, QString());
}

void MySQLClientConnection::send(const QString &sql)
{
    startCommand(sql);
    keepCharacterSets(false);
    // The server does not report a change of the connection's collation, which sets its character
    // set too: the set is asked for once the command ends.
    if (sql.contains(QLatin1StringView("collation_connection"), Qt::CaseInsensitive))
        m_characterSetsUnknown = true;
    transmit(sql);
}

void MySQLClientConnection::transmit(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    {
        // A statement longer than the connector's buffer leaves in full segments, not in the
        // pieces the connector writes it in.
        FlightCork cork(int(mysql_get_socket(m_mysql)));
        if (mysql_send_query(m_mysql, text.constData(), (unsigned long)text.size()) != 0)
            fail();
    }
    if (mysql_read_query_result(m_mysql) != 0)
        fail();
    if (mysql_field_count(m_mysql) == 0)
        noteSessionChanges();
}

void MySQLClientConnection::noteSessionChanges()
{
    unsigned int status = 0;
    if (mariadb_get_info(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0 || !(status & SERVER_SESSION_STATE_CHANGED))
        return;
    // The end of a result's rows says only that something changed; an OK names the system
    // variables, as name and value in turn.
    if (mysql_field_count(m_mysql) != 0) {
        m_characterSetsUnknown = true;
        return;
    }
    const char *data = nullptr;
    size_t length = 0;
    for (int more = mysql_session_track_get_first(m_mysql, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length); more == 0;) {
        const QString name = QString::fromUtf8(data, qsizetype(length)).toLower();
        if (mysql_session_track_get_next(m_mysql, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length) != 0)
            return;
        const bool kept = QByteArrayView(data, qsizetype(length)) == "utf8mb4";
        if (characterSetVariables().contains(name)) {
            m_movedCharacterSets.removeAll(name);
            if (!kept)
                m_movedCharacterSets.append(name);
        }
        more = mysql_session_track_get_next(m_mysql, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length);
    }
}

void MySQLClientConnection::keepCharacterSets(bool afterCommand)
{
    if (m_movedCharacterSets.isEmpty() && !m_characterSetsUnknown)
        return;
    try {
        if (m_characterSetsUnknown) {
            transmit(QStringLiteral("SELECT @@character_set_client, @@character_set_connection, @@character_set_results"));
            MYSQL_RES *res = mysql_store_result(m_mysql);
            if (!res)
                fail();
            MySQLResult values(res);
            m_characterSetsUnknown = false;
            m_movedCharacterSets.clear();
            values.next();
            for (int i = 0; i < characterSetVariables().size(); ++i) {
                if (values.text(i) != QLatin1String("utf8mb4"))
                    m_movedCharacterSets.append(characterSetVariables().at(i));
            }
            readRemainingResults(nullptr);
        }
        if (m_movedCharacterSets.isEmpty())
            return;
        qCWarning(lcMySQL).noquote() << "A statement set" << m_movedCharacterSets.join(QStringLiteral(", "))
                                     << "to another character set - setting it back to utf8mb4";
        QStringList settings;
        for (const QString &name : std::as_const(m_movedCharacterSets)) {
            // The connection's collation as the login set it, which gives its character set too.
            settings.append(name == QLatin1String("character_set_connection") ? QStringLiteral("collation_connection = utf8mb4_general_ci")
                                                                              : name + QStringLiteral(" = utf8mb4"));
        }
        transmit(QStringLiteral("SET ") + settings.join(QStringLiteral(", ")));
        readRemainingResults(nullptr);
        m_movedCharacterSets.clear();
    } catch (const ConnectionLostError &loss) {
        throw ConnectionLostError(afterCommand ? ConnectionLostError::Outcome::mayHaveRun : ConnectionLostError::Outcome::notSent,
                                  m_command, loss.circumstances);
    }
}

std::vector<MySQLResult> MySQLClientConnection::query(const QString &sql)
{
    send(sql);
    std::vector<MySQLResult> results;
    if (MYSQL_RES *res = mysql_store_result(m_mysql)) {
        results.emplace_back(res);
        noteSessionChanges();
    } else {
        requireNoResult();
    }
    readRemainingResults(&results);
    keepCharacterSets(true);
    return results;
}

void MySQLClientConnection::readRemainingResults(std::vector<MySQLResult> *results)
{
    for (;;) {
        const int more = mysql_next_result(m_mysql);
        if (more < 0)
            return;
        if (more > 0)
            fail();
        if (mysql_field_count(m_mysql) == 0) {
            noteSessionChanges();
        } else if (MYSQL_RES *res = mysql_store_result(m_mysql)) {
            if (results)
                results->emplace_back(res);
            else
                mysql_free_result(res);
            noteSessionChanges();
        } else {
            fail();
        }
    }
}

void MySQLClientConnection::queryRows(const QString &sql, const std::function<void(const MySQLResult &)> &onRow,
                                      const std::function<void(const MySQLResult &)> &onFields)
{
    send(sql);
    if (MYSQL_RES *res = mysql_use_result(m_mysql)) {
        std::exception_ptr failure;
        {
            MySQLResult result(res);
            try {
                if (onFields)
                    onFields(result);
                while (result.next())
                    onRow(result);
            } catch (...) {
                failure = std::current_exception();
            }
            // The end of the rows, or the failure that cut them short.
            if (!failure && mysql_errno(m_mysql) != 0)
                fail();
        } // freeing an unbuffered result reads the rows it has not given
        noteSessionChanges();
        if (failure) {
            try {
                readRemainingResults(nullptr);
                keepCharacterSets(true);
            } catch (const DatabaseError &error) {
                qCDebug(lcMySQL) << "after a failed row:" << error.description();
            }
            std::rethrow_exception(failure);
        }
    } else {
        requireNoResult();
    }
    readRemainingResults(nullptr);
    keepCharacterSets(true);
}

qint64 MySQLClientConnection::execute(const QString &sql)
{
    send(sql);
    const qint64 written = qint64(mysql_affected_rows(m_mysql));
    if (MYSQL_RES *res = mysql_store_result(m_mysql)) {
        mysql_free_result(res);
        noteSessionChanges();
    } else {
        requireNoResult();
    }
    readRemainingResults(nullptr);
    keepCharacterSets(true);
    return written;
}

QStringList MySQLClientConnection::warnings()
{
    const unsigned int count = m_mysql ? mysql_warning_count(m_mysql) : 0;
    if (count == 0)
        return {};
    QStringList lines;
    try {
        std::vector<MySQLResult> sets = query(QStringLiteral("SHOW WARNINGS"));
        for (MySQLResult &rows : sets) {
            while (rows.next())
                lines.append(QStringLiteral("%1 %2: %3").arg(rows.text(0).value_or(QString()), rows.text(1).value_or(QString()),
                                                              rows.text(2).value_or(QString())));
        }
    } catch (const DatabaseError &error) {
        // The statement itself ran: its outcome stands, and a lost session shows at the next one.
        qCWarning(lcMySQL).noquote() << "The server's warnings could not be read:" << error.description();
        return {QStringLiteral("The server gave %1 warning(s), which could not be read").arg(count)};
    }
    return lines;
}

QString MySQLClientConnection::literal(const QString &text)
{
    const QByteArray from = text.toUtf8();
    QByteArray to(from.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long length = mysql_real_escape_string(m_mysql, to.data(), from.constData(), (unsigned long)from.size());
    to.truncate(qsizetype(length));
    return QLatin1Char('\'') + QString::fromUtf8(to) + QLatin1Char('\'');
}
