#include "drivers/mysql/MySQLDriver.h"

#include "drivers/mysql/MySQLBitValue.h"
#include "drivers/mysql/MySQLClient.h"
#include "drivers/mysql/MySQLConnectionURL.h"
#include "drivers/mysql/MySQLGeometryValue.h"
#include "drivers/mysql/MySQLScriptText.h"
#include "drivers/mysql/MySQLSessionState.h"
#include "drivers/mysql/MySQLStatementEffects.h"
#include "drivers/sql/FilterText.h"
#include "drivers/sql/ReadSavepoint.h"
#include "drivers/sql/SQLQuoting.h"
#include "drivers/sql/SQLStatementSplitter.h"
#include "drivers/sql/UsersBlockLoss.h"
#include "model/UriLayout.h"
#include "platform/SocketShutdown.h"

#include <QHostAddress>

#include <mysql.h>

#include <algorithm>

namespace {

// What an editor's COMMIT or ROLLBACK outside any transaction is told, which the server does not say.
const QString noTransactionNotice = QStringLiteral("There is no transaction in progress, so there was none to end");
// What the editor is told of a statement that would give the session another character set.
const QString characterSetRefusal = QStringLiteral(
    "Tavo keeps the connection's character set at utf8mb4: it reads and writes all text in UTF-8, which the server "
    "converts to and from each column's character set itself");

DatabaseError configurationError(const QString &message)
{
    return DatabaseError(DatabaseError::Code::configurationError, message);
}

QString where(const MySQLDriver::ConnectionInfo &info)
{
    if (info.socketPath)
        return *info.socketPath;
    return info.host + QLatin1Char(':') + QString::number(info.port);
}

} // namespace

MySQLDriver::MySQLDriver() = default;

MySQLDriver::~MySQLDriver() = default;

MySQLDriver::ConnectionInfo MySQLDriver::parseConnectionInfo(const QString &uri)
{
    const QString text = UriLayout(uri).schemeSeparator() >= 0 ? uri : QStringLiteral("mysql://") + uri;
    ParsedConnectionURL parsed;
    try {
        parsed = parseMySQLConnectionURL(text);
    } catch (const ConnectionURLParserError &error) {
        throw DatabaseError(DatabaseError::Code::invalidConnectionString, error.description());
    }
    ConnectionInfo info;
    info.host = parsed.hostname;
    info.port = parsed.port;
    info.username = parsed.username;
    info.password = parsed.password;
    info.database = parsed.database.value_or(QString());
    info.socketPath = parsed.socketPath;
    info.queryItems = parsed.queryItems;
    info.hasQuery = parsed.hasQuery;
    return info;
}

MySQLDriver::SSLConfiguration MySQLDriver::parseSSLConfiguration(const ConnectionInfo &info)
{
    SSLConfiguration config;
    auto item = [&info](std::initializer_list<const char *> names) -> std::optional<QString> {
        for (const auto &[name, value] : info.queryItems) {
            for (const char *wanted : names) {
                if (name.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                    return value;
            }
        }
        return std::nullopt;
    };
    auto path = [&item](std::initializer_list<const char *> names) -> std::optional<QString> {
        std::optional<QString> value = item(names);
        if (value && value->isEmpty())
            return std::nullopt;
        return value;
    };
    config.keyPath = path({"sslkey", "ssl-key"});
    config.certificatePath = path({"sslcert", "ssl-cert"});
    config.rootCertificatePath = path({"sslrootcert", "ssl-ca"});

    if (!info.hasQuery) {
        config.enabled = true;
        return config;
    }
    const std::optional<QString> mode = item({"sslmode", "ssl-mode", "tlsmode", "tls-mode", "ssl", "tls"});
    if (!mode || mode->isEmpty())
        return config;
    const QString value = mode->toLower();
    if (value == u"disable" || value == u"disabled" || value == u"false" || value == u"0")
        return config;
    config.enabled = true;
    if (value == u"require" || value == u"required" || value == u"true" || value == u"1") {
        config.required = true;
    } else if (value == u"verify-ca" || value == u"verify_ca") {
        config.required = true;
        config.verification = CertificateVerification::chain;
    } else if (value == u"verify-full" || value == u"verify_full" || value == u"verify-identity") {
        config.required = true;
        config.verification = CertificateVerification::full;
    }
    return config;
}

bool MySQLDriver::isIPAddressLiteral(const QString &host)
{
    QHostAddress address;
    return address.setAddress(host);
}

MySQLConnectOptions MySQLDriver::connectOptions(const ConnectionInfo &info, const SSLConfiguration &ssl)
{
    MySQLConnectOptions options;
    options.host = info.host;
    options.port = info.port;
    options.socketPath = info.socketPath;
    options.user = info.username;
    options.password = info.password;
    options.database = info.database;
    options.tls = ssl.enabled;
    options.tlsRequired = ssl.required;
    // The connector checks chain and host name together; verify-ca gets both.
    options.verifyServerCertificate = ssl.verification != CertificateVerification::off;
    options.keyPath = ssl.keyPath;
    options.certificatePath = ssl.certificatePath;
    options.rootCertificatePath = ssl.rootCertificatePath;
    return options;
}

std::unique_ptr<MySQLClientConnection> MySQLDriver::connectToMySQL(const ConnectionInfo &info,
                                                                   const SSLConfiguration &ssl)
{
    auto connection = std::make_unique<MySQLClientConnection>(connectOptions(info, ssl));
    // The connector goes on without TLS only when the server offers none and TLS is not
    // required; a refused handshake, certificate or login is an error, never retried in the clear.
    if (ssl.enabled && !connection->usesTLS())
        qCWarning(lcMySQL) << "The server offers no TLS; connected without TLS";
    return connection;
}

DatabaseWrapper MySQLDriver::establishConnection(const QString &uri)
{
    const ConnectionInfo info = parseConnectionInfo(uri);
    const SSLConfiguration ssl = parseSSLConfiguration(info);
    qCInfo(lcMySQL).noquote() << "Connecting to MySQL at" << where(info)
                              << (ssl.enabled ? "(SSL: enabled)" : "(SSL: disabled)");
    std::unique_ptr<MySQLClientConnection> connection;
    try {
        connection = connectToMySQL(info, ssl);
    } catch (const DatabaseError &error) {
        qCWarning(lcMySQL).noquote() << "Failed to connect to MySQL:" << error.message;
        throw DatabaseError(DatabaseError::Code::connectionFailed,
                            QStringLiteral("Failed to connect to MySQL at ") + where(info) + QStringLiteral(" - ")
                                + error.description());
    }
    m_connection = std::move(connection);
    m_sessionState = std::make_unique<MySQLSessionState>();
    {
        std::lock_guard lock(m_cancelMutex);
        m_cancelTarget = CancelTarget{connectOptions(info, ssl), m_connection->threadId(), m_connection->linkShutdown()};
    }
    if (!info.database.isEmpty())
        m_currentDatabase = info.database;
    m_sessionDatabase = info.database.isEmpty() ? std::nullopt : std::optional(info.database);
    qCInfo(lcMySQL) << "Successfully connected to MySQL database";
    DatabaseWrapper wrapper;
    wrapper.name = info.database;
    return wrapper;
}

DatabaseWrapper MySQLDriver::connect(const QString &connectionString)
{
    m_connectionUri = connectionString;
    return establishConnection(connectionString);
}

void MySQLDriver::closeConnection()
{
    {
        std::lock_guard lock(m_cancelMutex);
        m_cancelTarget.reset();
    }
    m_connection.reset();
    m_sessionState.reset();
    // Another session may change a table while none of this one is open.
    m_tableSchemas.clear();
}

void MySQLDriver::cancelRunningStatement()
{
    std::optional<CancelTarget> target;
    {
        std::lock_guard lock(m_cancelMutex);
        target = m_cancelTarget;
    }
    holdStopOnServer(
        [target] {
            if (!target)
                return;
            // The session that runs the statement is busy: a second one asks the server to end it.
            try {
                MySQLClientConnection killer(target->options);
                killer.execute(QStringLiteral("KILL QUERY ") + QString::number(target->threadId));
            } catch (const DatabaseError &error) {
                qCWarning(lcMySQL).noquote() << "Could not cancel the running statement:" << error.message;
            }
        },
        [target] {
            qCWarning(lcMySQL) << "The server did not answer the Stop; closing its connection";
            if (target && target->link)
                target->link->shutDown();
        });
}

void MySQLDriver::disconnect()
{
    if (m_connection) {
        closeConnection();
        qCInfo(lcMySQL) << "MySQL connection closed successfully";
    }
    m_currentDatabase.reset();
    m_sessionDatabase.reset();
    m_connectionUri.reset();
}

MySQLClientConnection &MySQLDriver::reconnect()
{
    if (!m_connectionUri)
        throw configurationError(QStringLiteral("No connection URI stored for reconnection"));
    // A block the user opened ended uncommitted with its session. A loss under a command was told to
    // that command's caller; one found while the session stood idle (a restart, a time-out) is told
    // here, to the action that finds it, which therefore does not run.
    const bool blockLost = m_connection && !m_connection->lostUnderCommand() && m_connection->inTransaction();
    const std::optional<QString> reason = m_connection ? m_connection->lostReason() : std::nullopt;
    if (!blockLost)
        return openNewSession();
    try {
        openNewSession();
    } catch (const DatabaseError &error) {
        qCInfo(lcMySQL).noquote() << "Could not connect again after the open transaction was lost:" << error.description();
    }
    throw ConnectionLostError(ConnectionLostError::Outcome::notSent, std::nullopt,
                              {.serverReason = reason, .openTransactionLost = true});
}

MySQLClientConnection &MySQLDriver::openNewSession()
{
    // The new session starts in the address's database; the one chosen since must hold again for
    // the tables, and the session stands where the user's USE put it, or the user's next statement
    // would read or write tables of another database.
    const std::optional<QString> selected = m_currentDatabase;
    const std::optional<QString> session = m_sessionDatabase ? m_sessionDatabase : selected;
    closeConnection();
    establishConnection(*m_connectionUri);
    if (!m_connection)
        throw DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("Failed to reconnect to MySQL database"));
    if (selected)
        m_currentDatabase = selected;
    if (session && session != m_sessionDatabase) {
        try {
            m_connection->execute(QStringLiteral("USE ") + quoteIdentifier(*session));
        } catch (const ConnectionLostError &) {
            // Lost before what the caller runs next was sent.
            throw ConnectionLostError(ConnectionLostError::Outcome::notSent);
        }
        m_sessionDatabase = session;
    }
    return *m_connection;
}

MySQLClientConnection &MySQLDriver::requireConnection()
{
    MySQLClientConnection &connection = m_connection && m_connection->isActive() ? *m_connection : reconnect();
    m_usersBlockAtStart = connection.inTransaction();
    return connection;
}

ConnectionLostError MySQLDriver::lostInAction(const ConnectionLostError &loss) const
{
    // The actions that ask for it neither commit nor end a block, so none of the block's work was kept.
    if (!m_usersBlockAtStart || loss.circumstances.openTransactionLost)
        return loss;
    return sql::withUsersBlockLost(loss);
}

void MySQLDriver::testConnection()
{
    if (!m_connection || !m_connection->isActive()) {
        requireConnection();
        return;
    }
    MySQLClientConnection &connection = requireConnection();
    try {
        connection.query(QStringLiteral("SELECT 1"));
        return;
    } catch (const ConnectionLostError &loss) {
        // A new session would not hold the user's block: its loss is told here, not hidden
        // behind the new session until a COMMIT runs there.
        if (m_usersBlockAtStart)
            throw lostInAction(loss);
        qCInfo(lcMySQL).noquote() << "Connection test failed, reconnecting:" << loss.message;
    } catch (const DatabaseError &error) {
        qCInfo(lcMySQL).noquote() << "Connection test failed, reconnecting:" << error.message;
    }
    reconnect();
}

void MySQLDriver::ping(const QString &connectionString)
{
    const ConnectionInfo info = parseConnectionInfo(connectionString);
    SSLConfiguration ssl = parseSSLConfiguration(info);
    try {
        connectToMySQL(info, ssl);
    } catch (const DatabaseError &error) {
        throw DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("Ping failed: ") + error.description());
    }
}

std::pair<QString, DatabaseType> MySQLDriver::serverVersion()
{
    const QString version = requireConnection().serverVersion();
    return {version.isEmpty() ? QStringLiteral("Unknown") : version, DatabaseType::mysql};
}

void MySQLDriver::selectDatabase(const QString &name)
{
    useDatabase(requireConnection(), name);
    m_currentDatabase = name;
}

void MySQLDriver::useDatabase(MySQLClientConnection &connection, const QString &name)
{
    const QString statement = QStringLiteral("USE ") + quoteIdentifier(name);
    m_sessionState->noteStatement(connection, statement);
    connection.execute(statement);
    m_sessionDatabase = name;
}

void MySQLDriver::inCurrentDatabase(MySQLClientConnection &connection, const std::function<void()> &body)
{
    if (!m_currentDatabase || m_sessionDatabase == m_currentDatabase) {
        body();
        return;
    }
    // A session in no database cannot go back to none: it stays in the current one.
    const std::optional<QString> session = m_sessionDatabase;
    useDatabase(connection, *m_currentDatabase);
    // What body did is its outcome, whether the session then gets back or not.
    const auto goBack = [&] {
        if (!session)
            return;
        try {
            useDatabase(connection, *session);
        } catch (const ConnectionLostError &) {
            // A lost session goes back there as it connects again.
            m_sessionDatabase = session;
        } catch (const DatabaseError &error) {
            // Another session dropped that database: this one stays in the current one.
            qCDebug(lcMySQL).noquote() << "The session did not go back to its database:" << error.message;
        }
    };
    try {
        body();
    } catch (...) {
        goBack();
        throw;
    }
    goBack();
}

QList<InformationSchema> MySQLDriver::listSchemas()
{
    throw DatabaseError(DatabaseError::Code::notImplemented, QStringLiteral("MySql driver not yet implemented"));
}

const QString &MySQLDriver::requireCurrentDatabase() const
{
    if (!m_currentDatabase)
        throw DatabaseError(DatabaseError::Code::noDatabaseSelected, QStringLiteral("No database selected"));
    return *m_currentDatabase;
}

void MySQLDriver::learnSessionDatabase(MySQLClientConnection &connection)
{
    try {
        std::vector<MySQLResult> sets = connection.query(QStringLiteral("SELECT DATABASE()"));
        if (!sets.empty() && sets.front().next())
            m_sessionDatabase = sets.front().text(0);
    } catch (const DatabaseError &error) {
        qCDebug(lcMySQL).noquote() << "The session's database is not known:" << error.message;
    }
}

QString MySQLDriver::qualifiedTable(const QString &table) const
{
    return quoteIdentifier(requireCurrentDatabase()) + QLatin1Char('.') + quoteIdentifier(table);
}

QString MySQLDriver::quoteIdentifier(const QString &name)
{
    return sql::quotedName(name, QLatin1Char('`'));
}

QString MySQLDriver::literal(MySQLClientConnection &connection, const QString &text) const
{
    return connection.literal(text);
}

QString MySQLDriver::whereClause(MySQLClientConnection &connection, const DatabaseValueMap &filter) const
{
    const DatabaseValueMap conditions = removingRawQueryKey(filter);
    if (conditions.isEmpty())
        return {};
    QStringList parts;
    for (const auto &entry : conditions)
        parts.append(sql::equalityCondition(quoteIdentifier(entry.key), entry.value,
                                            [&](const QString &text) { return literal(connection, text); }));
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

QString MySQLDriver::orderByClause(const std::optional<QString> &sortBy, bool ascending)
{
    if (!sortBy || sortBy->trimmed().isEmpty())
        return {};
    return QStringLiteral(" ORDER BY ") + quoteIdentifier(*sortBy) + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
}

QString MySQLDriver::columnTypeName(int typeCode)
{
    static const QHash<int, QString> names = {
        {0, QStringLiteral("decimal")},      {1, QStringLiteral("tiny")},         {2, QStringLiteral("short")},
        {3, QStringLiteral("long")},         {4, QStringLiteral("float")},        {5, QStringLiteral("double")},
        {6, QStringLiteral("null")},         {7, QStringLiteral("timestamp")},    {8, QStringLiteral("longlong")},
        {9, QStringLiteral("int24")},        {10, QStringLiteral("date")},        {11, QStringLiteral("time")},
        {12, QStringLiteral("datetime")},    {13, QStringLiteral("year")},        {14, QStringLiteral("newdate")},
        {15, QStringLiteral("varchar")},     {16, QStringLiteral("bit")},         {17, QStringLiteral("timestamp2")},
        {18, QStringLiteral("datetime2")},   {19, QStringLiteral("time2")},       {245, QStringLiteral("json")},
        {246, QStringLiteral("newdecimal")}, {247, QStringLiteral("enum")},       {248, QStringLiteral("set")},
        {249, QStringLiteral("tiny_blob")},  {250, QStringLiteral("medium_blob")}, {251, QStringLiteral("long_blob")},
        {252, QStringLiteral("blob")},       {253, QStringLiteral("var_string")}, {254, QStringLiteral("string")},
        {255, QStringLiteral("geometry")},
    };
    const auto found = names.constFind(typeCode);
    if (found != names.constEnd())
        return *found;
    return QStringLiteral("unknown (") + QString::number(typeCode) + QLatin1Char(')');
}

namespace {

// How the fields of a result go into the cells of a column list: a column the result lacks
// gets no cell, as a value that was not read (a cell without a value is NULL). Every cell is typed
// as the server names its field.
class MySQLRowDecoding {
public:
    MySQLRowDecoding(const MySQLResult &result, QueryResult &out)
    {
        const QList<QueryColumnInfo> &columns = out.columns();
        for (const QueryColumnInfo &column : columns)
            m_sources.push_back(result.fieldIndex(column.name));
        for (const MySQLField &field : result.fields())
            m_forms.push_back(field.form);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const int source = m_sources[size_t(c)];
            if (source < 0) {
                m_cellTypes.push_back(CellTypes{});
            } else {
                const QString &name = result.fields().at(source).typeName;
                const quint8 bare = out.cellTypeIndex(c, QueryRowInfo::sharedType(name));
                m_cellTypes.push_back(
                    CellTypes{out.cellTypeIndex(c, QueryRowInfo::sharedType(name, QStringLiteral("text"))), bare, bare});
            }
        }
    }

    // Writes one row of the result (its fields' bytes and lengths) into the writer's row.
    template <typename Length>
    void decode(char *const *cellData, const Length *cellLengths, QueryCellWriter &writer, qint64 row) const
    {
        for (qsizetype c = 0; c < qsizetype(m_sources.size()); ++c) {
            const int source = m_sources[size_t(c)];
            const CellTypes &types = m_cellTypes[size_t(c)];
            if (source < 0)
                continue;
            if (!cellData[source])
                writer.writeNoValue(row, c, types.nil);
            else
                decodeCell(cellData[source], cellLengths[source], m_forms[size_t(source)], types, writer, row, c);
        }
    }

private:
    using CellForm = MySQLField::Form;
    // One type part per kind of cell: text, bytes, NULL.
    struct CellTypes {
        quint8 text = 0, data = 0, nil = 0;
    };
    static void decodeCell(const char *data, size_t length, CellForm form, const CellTypes &types,
                           QueryCellWriter &writer, qint64 row, qsizetype column)
    {
        switch (form) {
        case CellForm::bytes:
            writer.writeData(row, column, data, length, types.data);
            return;
        case CellForm::integerText:
            // Kept as a number when the digits are exactly one.
            writer.writeTextOfInteger(row, column, data, length, types.text);
            return;
        case CellForm::bits: {
            const QByteArray digits = mysql::bitDigits(data, length);
            writer.writeText(row, column, DatabaseValue::Kind::String, digits.constData(), size_t(digits.size()), types.text);
            return;
        }
        case CellForm::geometry:
            // Bytes that hold no geometry the server writes stay bytes, so nothing is lost.
            if (const std::optional<QString> text = mysql::geometryText(data, length))
                writer.writeText(row, column, DatabaseValue::Kind::String, *text, types.text);
            else
                writer.writeData(row, column, data, length, types.data);
            return;
        case CellForm::text:
            writer.writeText(row, column, DatabaseValue::Kind::String, data, length, types.text);
            return;
        }
    }

    std::vector<int> m_sources;
    std::vector<CellForm> m_forms;
    std::vector<CellTypes> m_cellTypes;
};

// The rows of one stored result shaped by a column list.
QueryResult assembleRows(MySQLResult *result, const QList<QueryColumnInfo> &columns)
{
    QueryResult out(columns);
    if (!result)
        return out;
    const MySQLRowDecoding decoding(*result, out);
    // The stored rows are walked once (the connector links them), then decoded in stretches,
    // large results by a few threads.
    // Lengths as 32 bits: no packet, so no cell, is larger.
    const size_t fieldCount = size_t(result->fields().size());
    std::vector<char **> rowData;
    std::vector<quint32> lengths;
    rowData.reserve(size_t(result->rowCount()));
    lengths.reserve(size_t(result->rowCount()) * fieldCount);
    while (result->next()) {
        rowData.push_back(result->rowData());
        for (size_t f = 0; f < fieldCount; ++f)
            lengths.push_back(quint32(result->lengths()[f]));
    }
    out.appendRowsInStretches(qint64(rowData.size()), [&](qint64 first, qint64 last, QueryCellWriter &writer) {
        for (qint64 r = first; r < last; ++r)
            decoding.decode(rowData[size_t(r)], lengths.data() + size_t(r) * fieldCount, writer, r);
    });
    out.totalCount = out.rowCount();
    return out;
}

// What shapes a streamed read: the column list, or none to keep the one given.
using RowShape = std::function<std::optional<QList<QueryColumnInfo>>(const MySQLResult &result)>;

// The rows of a statement shaped by a column list, or by the one shape gives once the result's
// fields are known, decoded as they arrive; expectedRows: the most the statement can bring.
QueryResult streamRows(MySQLClientConnection &connection, const QString &statement, const QList<QueryColumnInfo> &columns,
                       qint64 expectedRows, const RowShape &shape = {})
{
    std::optional<QueryResult> out;
    {
        std::optional<MySQLRowDecoding> decoding;
        std::optional<QueryRowAppender> appender;
        connection.queryRows(
            statement,
            [&](const MySQLResult &result) {
                const qint64 row = appender->startRow();
                decoding->decode(result.rowData(), result.lengths(), appender->writer(), row);
            },
            [&](const MySQLResult &result) {
                std::optional<QList<QueryColumnInfo>> shaped = shape ? shape(result) : std::nullopt;
                out.emplace(shaped ? *shaped : columns);
                decoding.emplace(result, *out);
                appender.emplace(*out, expectedRows);
            });
        if (appender)
            appender->finish();
    }
    if (!out)
        out.emplace(columns);
    out->totalCount = out->rowCount();
    return std::move(*out);
}

// The kinds of values that a result's field tells apart.
enum class ValueKind { integer, decimal, floating, temporal, bit, spatial, text, unknown };

// The kind of a column of that type as the catalog names it (its DATA_TYPE).
ValueKind columnValueKind(const QString &dataType)
{
    static const QHash<QString, ValueKind> kinds = [] {
        QHash<QString, ValueKind> table;
        const auto add = [&](ValueKind kind, std::initializer_list<const char *> names) {
            for (const char *name : names)
                table.insert(QString::fromLatin1(name), kind);
        };
        add(ValueKind::integer, {"tinyint", "smallint", "mediumint", "int", "bigint", "year"});
        add(ValueKind::decimal, {"decimal"});
        add(ValueKind::floating, {"float", "double"});
        add(ValueKind::temporal, {"date", "time", "datetime", "timestamp"});
        add(ValueKind::bit, {"bit"});
        add(ValueKind::text, {"char", "varchar", "tinytext", "text", "mediumtext", "longtext", "binary", "varbinary", "tinyblob",
                              "blob", "mediumblob", "longblob", "enum", "set", "json"});
        return table;
    }();
    if (mysql::isSpatialType(dataType))
        return ValueKind::spatial;
    return kinds.value(dataType.toLower(), ValueKind::unknown);
}

ValueKind fieldValueKind(int type)
{
    switch (type) {
    case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_LONGLONG: case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR: return ValueKind::integer;
    case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL: return ValueKind::decimal;
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE: return ValueKind::floating;
    case MYSQL_TYPE_TIMESTAMP: case MYSQL_TYPE_DATE: case MYSQL_TYPE_TIME: case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_TIMESTAMP2: case MYSQL_TYPE_DATETIME2: case MYSQL_TYPE_TIME2: return ValueKind::temporal;
    case MYSQL_TYPE_BIT: return ValueKind::bit;
    case MYSQL_TYPE_GEOMETRY: return ValueKind::spatial;
    case MYSQL_TYPE_VARCHAR: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_STRING: case MYSQL_TYPE_ENUM: case MYSQL_TYPE_SET:
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_JSON: return ValueKind::text;
    default: return ValueKind::unknown;
    }
}

// Whether a field is of the column's kind: its name, and the kind of its values where both tell it
// (BIT and spatial columns always, which a row write binds as the texts the grid shows for them).
bool fieldIsOfColumnsKind(const MySQLField &field, const QueryColumnInfo &column)
{
    if (field.name != column.name || (field.type == MYSQL_TYPE_BIT) != mysql::isBitType(column.dataType)
        || (field.type == MYSQL_TYPE_GEOMETRY) != mysql::isSpatialType(column.dataType))
        return false;
    const ValueKind shown = fieldValueKind(field.type);
    const ValueKind described = columnValueKind(column.dataType);
    return shown == ValueKind::unknown || described == ValueKind::unknown || shown == described;
}

// Whether a read of a table's whole rows gives the columns its cached schema holds, in their order
// and of their kinds.
bool fieldsAreColumns(const MySQLResult &result, const QList<QueryColumnInfo> &columns)
{
    const QList<MySQLField> &fields = result.fields();
    if (fields.size() != columns.size())
        return false;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (!fieldIsOfColumnsKind(fields.at(i), columns.at(i)))
            return false;
    }
    return true;
}

// The columns of a result whose table changed since its schema was read: its fields, typed as the
// schema typed a column of that name and kind, otherwise as the server sends them.
QList<QueryColumnInfo> changedTableColumns(const MySQLResult &result, const QList<QueryColumnInfo> &cached)
{
    QList<QueryColumnInfo> columns;
    for (qsizetype i = 0; i < result.fields().size(); ++i) {
        const MySQLField &field = result.fields().at(i);
        const auto same = std::find_if(cached.cbegin(), cached.cend(),
                                       [&](const QueryColumnInfo &column) { return fieldIsOfColumnsKind(field, column); });
        columns.append(QueryColumnInfo{field.name, same != cached.cend() ? same->dataType : MySQLDriver::columnTypeName(field.type),
                                       std::nullopt, i});
    }
    return columns;
}

// The columns of a result set, also when it holds no rows.
QList<QueryColumnInfo> fieldColumns(const MySQLResult &result)
{
    QList<QueryColumnInfo> columns;
    for (qsizetype i = 0; i < result.fields().size(); ++i) {
        const MySQLField &field = result.fields().at(i);
        columns.append(QueryColumnInfo{field.name, MySQLDriver::columnTypeName(field.type), std::nullopt, i});
    }
    return columns;
}

// A raw statement's result without rows has no columns.
QList<QueryColumnInfo> resultColumns(const MySQLResult &result)
{
    return result.rowCount() == 0 ? QList<QueryColumnInfo>() : fieldColumns(result);
}

// A failure's answer carries no status, so the session's transaction is read anew from the status of
// a statement that does nothing: a statement that commits first may have ended it before it failed.
void readStatusAfterFailure(MySQLClientConnection &connection)
{
    try {
        connection.query(QStringLiteral("DO 0"));
    } catch (const DatabaseError &error) {
        qCWarning(lcMySQL).noquote() << "the session's transaction after a failed statement is not known:" << error.description();
    }
}

const QString unknownQuoteReadingRefusal =
    QStringLiteral("Failed to execute statement: the text reads as other statements with sql_mode's ANSI_QUOTES than without it, "
                   "and the server does not say which the session uses; nothing was run");

} // namespace

QList<QueryResult> MySQLDriver::executeRawQuery(const QString &query, const std::optional<QString> &)
{
    MySQLClientConnection &connection = requireConnection();
    // Each statement is read as the session reads its quotes once those before it ran.
    mysql::MySQLScriptText statements(query, [&] { return connection.quoteReadings(); });
    if (!statements.readable())
        throw DatabaseError(DatabaseError::Code::operationFailed, unknownQuoteReadingRefusal);
    QList<QueryResult> results;
    if (statements.count() == 0) {
        results.append(QueryResult{});
        return results;
    }
    runScript(statements, [&](const QString &statement) {
        qCDebug(lcMySQL).noquote() << "Executing statement:" << statement;
        if (mysql::setsCharacterSet(statement))
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Failed to execute statement: ") + characterSetRefusal);
        // Inside the user's block a lost session takes the block's work with it, unless the statement
        // may have committed it.
        const bool inBlock = connection.inTransaction();
        const auto lost = [&](const ConnectionLostError &loss, ConnectionLostError::Outcome outcome) {
            const bool blockLost = inBlock && (outcome == ConnectionLostError::Outcome::notSent || !mysql::mayCommit(statement));
            return ConnectionLostError(outcome, statement,
                                       {.serverReason = loss.circumstances.serverReason, .openTransactionLost = blockLost});
        };
        try {
            m_sessionState->noteStatement(connection, statement);
        } catch (const ConnectionLostError &loss) {
            // Lost on what the session asked first: the statement itself never left.
            throw lost(loss, ConnectionLostError::Outcome::notSent);
        }
        if (mysql::mayChangeTableDefinitions(statement))
            m_tableSchemas.clear();
        std::vector<MySQLResult> sets;
        try {
            sets = connection.query(statement);
        } catch (const ConnectionLostError &loss) {
            throw lost(loss, loss.outcome);
        } catch (const DatabaseError &error) {
            if (inBlock && mysql::commitsTransactionFirst(statement))
                readStatusAfterFailure(connection);
            throw DatabaseError(DatabaseError::Code::operationFailed,
                                QStringLiteral("Failed to execute statement: ") + error.description());
        }
        // Outside strict mode a value a column cannot hold is stored cut or converted, which only the
        // warnings tell; read before the session's own statements clear them.
        const QStringList warnings = connection.warnings();
        m_sessionState->noteStatementRan(statement);
        if (mysql::mayChangeDatabase(statement))
            learnSessionDatabase(connection);
        if (sets.empty()) {
            results.append(QueryResult{});
            results.last().notices = warnings;
            // The server says nothing of an end with no transaction to end.
            if (!inBlock && mysql::endsTransaction(statement))
                results.last().notices.append(noTransactionNotice);
            return;
        }
        for (MySQLResult &set : sets)
            results.append(assembleRows(&set, resultColumns(set)));
        results.last().notices = warnings;
    }, [&] { return connection.inTransaction(); });
    return results;
}

bool MySQLDriver::restoreAutocommit()
{
    // A lost session took its settings with it; the next one starts in autocommit.
    if (!m_connection || m_connection->lostUnderCommand() || m_connection->inAutocommit() || m_connection->inTransaction())
        return false;
    m_connection->query(QStringLiteral("SET autocommit = 1"));
    return true;
}

QString MySQLDriver::readOnlyStatement(const QString &query, const MySQLClientConnection &connection)
{
    // DDL commits by itself, so a read-only transaction alone would not hold it back: the read rule
    // lets only reads through.
    return mysql::readOnlyStatementOf(query, connection.quoteReadings());
}

namespace {

// MySQL and MariaDB cannot make a read inside a read-write block read-only, and a savepoint does not.
const QString openBlockRefusal = QStringLiteral("A transaction is open in this session: commit or roll it back first");
// A savepoint undoes only what transactional tables hold.
const QString storedCodeInBlockRefusal = QStringLiteral(
    "A transaction is open in this session, and this read runs stored code, which may write tables no rollback "
    "undoes: commit or roll it back first");
const QString untoldNamesInBlockRefusal = QStringLiteral(
    "A transaction is open in this session, and the server could not tell whether the tables this read names are "
    "views that run stored code, which may write tables no rollback undoes: commit or roll it back first");

// The statements around a read and the text it sends, as the session stands.
struct ReadFrame {
    QStringList begin;
    QString text;
    QStringList end;
};

ReadFrame readFrame(MySQLClientConnection &connection, const QString &statement, const ReadOnlyQueryLimits &limits)
{
    // Inside a block the read did not open, a transaction of its own would commit the block.
    const bool insideBlock = connection.inTransaction();
    ReadFrame frame;
    if (insideBlock) {
        frame.begin.append(sql::readSavepoint());
        frame.end = sql::readSavepointEnd();
    }
    // The server stops a top-level SELECT after the rows kept and one to tell that more follow.
    const std::optional<QString> rowLimit =
        limits.maxRows ? std::optional(QString::number(*limits.maxRows + 1)) : std::nullopt;
    if (connection.isMariaDBServer()) {
        // Settings for the one statement: the server puts them back after it, whatever a function
        // it calls sets meanwhile. Read-only holds where the read begins its own transaction, and
        // for a function's SET SESSION too.
        QStringList settings;
        if (!insideBlock)
            settings.append(QStringLiteral("tx_read_only = 1"));
        if (rowLimit)
            settings.append(QStringLiteral("sql_select_limit = ") + *rowLimit);
        if (limits.timeLimit)
            settings.append(QStringLiteral("max_statement_time = ")
                            + QString::number(double(limits.timeLimit->count()) / 1000.0, 'f', 3));
        frame.text = settings.isEmpty() ? statement
                                        : QStringLiteral("SET STATEMENT ") + settings.join(QStringLiteral(", "))
                                              + QStringLiteral(" FOR ") + statement;
        // Without autocommit the statement opens a transaction that outlives it.
        if (!insideBlock && !connection.inAutocommit())
            frame.end.append(QStringLiteral("ROLLBACK"));
        return frame;
    }
    frame.text = statement;
    if (!insideBlock) {
        // DDL commits the transaction before it runs; the session's own read-only setting still
        // holds it back, since the statement's implicit transaction takes it.
        frame.begin.append(QStringLiteral("SET SESSION TRANSACTION READ ONLY"));
        frame.end = {QStringLiteral("ROLLBACK"), QStringLiteral("SET SESSION TRANSACTION READ WRITE")};
    }
    if (rowLimit) {
        frame.begin.append(QStringLiteral("SET SESSION sql_select_limit = ") + *rowLimit);
        frame.end.append(QStringLiteral("SET SESSION sql_select_limit = DEFAULT"));
    }
    if (limits.timeLimit) {
        frame.begin.append(QStringLiteral("SET SESSION max_execution_time = ") + QString::number(limits.timeLimit->count()));
        frame.end.append(QStringLiteral("SET SESSION max_execution_time = DEFAULT"));
    }
    if (!insideBlock)
        frame.begin.append(QStringLiteral("START TRANSACTION READ ONLY"));
    return frame;
}

} // namespace

void MySQLDriver::asRead(MySQLClientConnection &connection, const QString &statement, const ReadOnlyQueryLimits &limits,
                         const std::function<void(const QString &text)> &run)
{
    // The agent's read must stay read-only, which no read inside the user's block can be here.
    if (connection.inTransaction()) {
        if (limits.author == ReadOnlyQueryAuthor::agent)
            throw DatabaseError(DatabaseError::Code::operationFailed, openBlockRefusal);
        const std::optional<bool> reachesStoredCode = m_sessionState->readReachesStoredCode(connection, statement);
        if (!reachesStoredCode)
            throw DatabaseError(DatabaseError::Code::operationFailed, untoldNamesInBlockRefusal);
        if (*reachesStoredCode)
            throw DatabaseError(DatabaseError::Code::operationFailed, storedCodeInBlockRefusal);
    }
    m_sessionState->keepAcrossRead(connection, statement, [&] {
        const ReadFrame frame = readFrame(connection, statement, limits);
        try {
            for (const QString &step : frame.begin)
                connection.execute(step);
            runStoppable([&] { run(frame.text); });
        } catch (...) {
            // The statement's own failure is the one to report: when it lost the session, ending
            // the read fails too, and its message would only say the session is gone.
            try {
                for (const QString &step : frame.end)
                    connection.execute(step);
            } catch (const std::exception &ending) {
                qCDebug(lcMySQL) << "Read not ended after its failure:" << ending.what();
            }
            throw;
        }
        for (const QString &step : frame.end)
            connection.execute(step);
    });
}

std::vector<MySQLResult> MySQLDriver::queryReadOnly(MySQLClientConnection &connection, const QString &statement,
                                                    const ReadOnlyQueryLimits &limits)
{
    std::vector<MySQLResult> sets;
    asRead(connection, statement, limits, [&](const QString &text) { sets = connection.query(text); });
    return sets;
}

QueryResult MySQLDriver::executeReadOnlyQuery(const QString &query, const std::optional<QString> &,
                                              const ReadOnlyQueryLimits &limits)
try {
    MySQLClientConnection &connection = requireConnection();
    std::vector<MySQLResult> sets = queryReadOnly(connection, readOnlyStatement(query, connection), limits);
    if (sets.empty())
        return QueryResult{};
    // A read without rows still shows what it would have shown.
    QueryResult result = assembleRows(&sets.front(), fieldColumns(sets.front()));
    cutToRowLimit(result, limits);
    return result;
} catch (const ConnectionLostError &loss) {
    throw lostInAction(loss);
}

QueryResult MySQLDriver::findDocuments(const QString &table, const std::optional<QString> &,
                                       const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                                       const std::optional<QString> &sortBy, bool ascending)
try {
    MySQLClientConnection &connection = requireConnection();
    QString statement;
    if (const std::optional<QString> raw = rawQueryText(filter)) {
        // A filter statement only reads, one page at a time, whoever wrote it.
        const QString read = readOnlyStatement(*raw, connection);
        // The connection reads nothing else while the rows arrive: the columns are asked first.
        const QList<QueryColumnInfo> columns = fetchColumns(table);
        std::optional<QueryResult> out;
        inCurrentDatabase(connection, [&] {
            asRead(connection, pagedFilterStatement(read, skip, limit), {},
                   [&](const QString &text) { out = streamRows(connection, text, columns, limit); });
        });
        return std::move(*out);
    } else {
        statement = QStringLiteral("SELECT * FROM ") + qualifiedTable(table) + whereClause(connection, filter)
            + orderByClause(sortBy, ascending) + QStringLiteral(" LIMIT ") + QString::number(limit)
            + QStringLiteral(" OFFSET ") + QString::number(skip);
    }
    const QList<QueryColumnInfo> columns = fetchColumns(table);
    qCDebug(lcMySQL).noquote() << "Executing MySQL query:" << statement;
    bool tableChanged = false;
    std::optional<QueryResult> out;
    try {
        out = streamRows(connection, statement, columns, limit, [&](const MySQLResult &result) {
            tableChanged = !fieldsAreColumns(result, columns);
            return tableChanged ? std::optional(changedTableColumns(result, columns)) : std::nullopt;
        });
    } catch (const DatabaseError &) {
        // A column or the table the page names may be gone since its schema was read.
        forgetTableSchema(table);
        throw;
    }
    if (tableChanged)
        forgetTableSchema(table);
    qCDebug(lcMySQL) << "MySQL query returned" << out->rowCount() << "rows";
    return std::move(*out);
} catch (const ConnectionLostError &loss) {
    throw lostInAction(loss);
}

qint64 MySQLDriver::countDocuments(const QString &table, const std::optional<QString> &, const DatabaseValueMap &filter)
try {
    MySQLClientConnection &connection = requireConnection();
    std::vector<MySQLResult> sets;
    if (const std::optional<QString> raw = rawQueryText(filter)) {
        const QString read = filterRowCountStatement(readOnlyStatement(*raw, connection));
        inCurrentDatabase(connection, [&] { sets = queryReadOnly(connection, read); });
    } else {
        sets = connection.query(QStringLiteral("SELECT COUNT(*) FROM ") + qualifiedTable(table) + whereClause(connection, filter));
    }
    return mysql::firstRow(sets).text(0).value_or(QString()).toLongLong();
} catch (const ConnectionLostError &loss) {
    throw lostInAction(loss);
}
