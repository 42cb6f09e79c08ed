#include "drivers/postgres/PostgreSQLDriver.h"

#include "drivers/postgres/PostgreSQLAgentReadCheck.h"
#include "drivers/postgres/PostgreSQLConnectionStringParser.h"
#include "drivers/postgres/PostgreSQLFailures.h"
#include "drivers/postgres/PostgreSQLLogging.h"
#include "drivers/postgres/PostgreSQLQuoting.h"
#include "drivers/postgres/PostgreSQLStatementSplitter.h"
#include "drivers/postgres/PostgresCellDecoding.h"
#include "drivers/postgres/PostgresResultCells.h"
#include "drivers/postgres/PostgresResultFormat.h"
#include "drivers/postgres/PostgresWire.h"
#include "drivers/sql/ReadSavepoint.h"
#include "drivers/sql/ReadStatementRule.h"
#include "drivers/sql/RowWriteRule.h"
#include "drivers/sql/SQLStatementSplitter.h"
#include "model/DoubleText.h"
#include "model/UriLayout.h"

#include <QRegularExpression>
#include <QUrl>

Q_LOGGING_CATEGORY(lcPostgres, "tavo.postgres", QtInfoMsg)

using postgres::decodeCell;
using postgres::errorText;
using postgres::mapPostgresError;
using postgres::postgresCellTypes;
using postgres::quoteColumnName;
using postgres::quotedName;
using postgres::quoteIdentifier;
using postgres::splitStatements;
using postgres::textAt;
using postgres::translated;

namespace {

using Code = DatabaseError::Code;

// Runs statements without a limit of its own: a statement that reached the server waits for its
// answer until it comes, Stop cancels it or the server's statement_timeout ends it.
class LeasedRunner : public PgStatementRunner {
public:
    LeasedRunner(PgConnection &connection, qint64 &counter) : m_connection(connection), m_counter(counter) { }
    using PgStatementRunner::run;
    PgResult run(const QString &sql, const QList<PgParam> &params, const PgRowHandler &onRows, PgResultFormat format) override
    {
        ++m_counter;
        qCDebug(lcPostgres) << "statement:" << sql;
        return m_connection.exec(sql, params, std::nullopt, onRows, format);
    }
    PgConnection &connection() override { return m_connection; }

private:
    PgConnection &m_connection;
    qint64 &m_counter;
};

} // namespace

PostgreSQLDriver::PostgreSQLDriver() = default;

PostgreSQLDriver::~PostgreSQLDriver()
{
    disconnect();
}

bool PostgreSQLDriver::usesDirectConnection() const
{
    return !m_pool && m_directConnection;
}

DatabaseWrapper PostgreSQLDriver::connect(const QString &connectionString)
{
    m_connectionUri = connectionString;
    PgConnectParams params = PostgreSQLConnectionStringParser::makeClientConfiguration(connectionString);
    return connectPool(params, connectionString);
}

DatabaseWrapper PostgreSQLDriver::connectPool(const PgConnectParams &params, const std::optional<QString> &connectionString)
{
    auto configuration = std::make_shared<const PgConnectParams>(params);
    m_clientConfiguration = configuration;
    auto pool = std::make_unique<PgPool>(configuration, 5, m_timeLimit);
    PostgresDatabaseTypes types;
    try {
        auto lease = pool->acquire();
        ++m_statementCount;
        // The check that the server answers reads the database's own types.
        types.remember(lease.connection().exec(PostgresDatabaseTypes::statement(), {}, m_timeLimit));
    } catch (const PostgresWireError &error) {
        qCDebug(lcPostgres) << "connect failed:" << error.kindName();
        throw mapPostgresError(error);
    } catch (const DatabaseError &error) {
        if (connectionString)
            return connectDirect(*connectionString);
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(Code::connectionFailed, QStringLiteral("Failed to establish PostgreSQL connection: ") + errorText(error));
    }
    endUserBlock();
    m_pool = std::move(pool);
    m_databaseTypes = std::move(types);
    m_isConnected = true;
    return DatabaseWrapper{configuration->databaseName, std::nullopt, std::nullopt, {}, {}, {}};
}

DatabaseWrapper PostgreSQLDriver::connectDirect(const QString &connectionString)
{
    PgConnectParams params = PostgreSQLConnectionStringParser::makeConnectionConfiguration(connectionString);
    try {
        auto connection = PgConnection::open(params, m_timeLimit);
        ++m_statementCount;
        PostgresDatabaseTypes types;
        types.remember(connection->exec(PostgresDatabaseTypes::statement(), {}, m_timeLimit));
        m_directConnection = std::move(connection);
        m_databaseTypes = std::move(types);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::connectionFailed, QStringLiteral("Failed to establish PostgreSQL connection: ") + errorText(error));
    }
    m_isConnected = true;
    return DatabaseWrapper{params.databaseName, std::nullopt, std::nullopt, {}, {}, {}};
}

void PostgreSQLDriver::disconnect()
{
    endUserBlock();
    m_pool.reset();
    m_directConnection.reset();
    m_schemaCache.clear();
    m_databaseTypes.clear();
    m_isConnected = false;
}

void PostgreSQLDriver::testConnection()
{
    // A check: the server answers within the driver's limit or is taken as unreachable.
    withConnection([&](PgStatementRunner &runner) {
        ++m_statementCount;
        runner.connection().exec(QStringLiteral("SELECT 1"), {}, m_timeLimit);
    });
}

void PostgreSQLDriver::ping(const QString &connectionString)
{
    const PgConnectParams params = PostgreSQLConnectionStringParser::makeConnectionConfiguration(connectionString);
    try {
        PgConnection::open(params, m_timeLimit);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::connectionFailed, QStringLiteral("Ping failed: ") + errorText(error));
    }
}

std::pair<QString, DatabaseType> PostgreSQLDriver::serverVersion()
{
    return translated(QStringLiteral("Failed to get build info: "), [&] {
        const PgResult result = runQuery(QStringLiteral("SELECT version()"));
        const QString text = result.rowCount() > 0 ? textAt(result, result.rowCount() - 1, 0) : QStringLiteral("Unknown");
        const auto version = extractVersion(text);
        if (!version)
            throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to extract build version"));
        return std::pair{*version, DatabaseType::postgres};
    });
}

std::optional<QString> PostgreSQLDriver::extractVersion(const QString &versionText)
{
    static const QRegularExpression pattern(QStringLiteral("PostgreSQL\\s+(\\d+(?:\\.\\d+)*)"));
    const QRegularExpressionMatch match = pattern.match(versionText);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

void PostgreSQLDriver::selectDatabase(const QString &name)
{
    if (!m_clientConfiguration)
        throw DatabaseError(Code::configurationError, QStringLiteral("No active connection configuration"));
    PgConnectParams copy = *m_clientConfiguration;
    copy.set("dbname", name.toUtf8());
    copy.databaseName = name;
    disconnect();
    connectPool(copy, urlWithDatabase(name));
}

std::optional<QString> PostgreSQLDriver::urlWithDatabase(const QString &name) const
{
    if (!m_connectionUri)
        return std::nullopt;
    QString text = *m_connectionUri;
    if (text.contains(QLatin1Char(' ')))
        text.replace(QLatin1Char(' '), QLatin1String("%20"));
    if (UriLayout(text).schemeSeparator() < 0)
        text.prepend(QLatin1String("postgres://"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    url.setPath(QLatin1Char('/') + name, QUrl::DecodedMode);
    if (!url.isValid())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

PgResult PostgreSQLDriver::runQuery(const QString &sql, const QList<PgParam> &params)
{
    std::optional<PgResult> result;
    withConnection([&](PgStatementRunner &runner) { result = runner.run(sql, params); });
    return std::move(*result);
}

void PostgreSQLDriver::withConnection(const std::function<void(PgStatementRunner &)> &body, LeftOpenBlock leftOpen)
{
    if (m_pinnedRunner) {
        body(*m_pinnedRunner);
        return;
    }
    std::optional<PgPool::Lease> lease;
    PgConnection *connection = nullptr;
    if (m_pool) {
        lease.emplace(m_userBlockLease ? std::move(*m_userBlockLease) : m_pool->acquire());
        m_userBlockLease.reset();
        connection = &lease->connection();
    } else if (m_directConnection) {
        connection = m_directConnection.get();
    } else {
        throw DatabaseError(Code::connectionFailed, QStringLiteral("No active connection"));
    }
    const auto settle = [&] {
        m_userBlockOpen = (m_userBlockOpen || leftOpen == LeftOpenBlock::keep) && connection->isUsable()
                          && connection->inTransaction();
        if (m_userBlockOpen && lease)
            m_userBlockLease.emplace(std::move(*lease));
        // The pool resets what it takes back; the direct connection is reset here.
        if (!m_userBlockOpen && !lease && connection->isUsable() && !connection->resetSession(m_timeLimit))
            qCWarning(lcPostgres) << "the direct connection could not leave a transaction block or put back its search path";
    };
    {
        std::lock_guard lock(m_runningMutex);
        m_running = connection->cancelHandle();
    }
    const auto leave = [&] {
        {
            std::lock_guard lock(m_runningMutex);
            m_running.reset();
        }
        settle();
    };
    LeasedRunner runner(*connection, m_statementCount);
    try {
        body(runner);
    } catch (...) {
        leave();
        throw;
    }
    leave();
}

void PostgreSQLDriver::cancelRunningStatement()
{
    std::shared_ptr<PgCancelHandle> running;
    {
        std::lock_guard lock(m_runningMutex);
        running = m_running;
    }
    holdStopOnServer([running] {
        if (running && !running->send())
            qCWarning(lcPostgres) << "could not ask the server to cancel the running statement";
    });
}

void PostgreSQLDriver::endUserBlock()
{
    // The block ends with its connection, unseen by anyone else.
    if (m_userBlockLease)
        m_userBlockLease->discard();
    m_userBlockLease.reset();
    m_userBlockOpen = false;
}

namespace {

// How the cells of a libpq result's columns go into a result.
struct PgColumnDecoding {
    QStringList names;
    std::vector<quint32> types;
    std::vector<int> formats;
    std::vector<PgCellTypes> cellTypes;
    // Binary cells of a type read only as text, which a result chosen before a column's type
    // changed can hold: left out rather than shown as bytes.
    std::vector<bool> leftOut;
};

// A result with the columns of a libpq result, no rows yet; types names the database's own.
QueryResult startRows(const PgResult &result, PgColumnDecoding &decoding, const PostgresDatabaseTypes &types)
{
    const int columns = result.columnCount();
    QList<QueryColumnInfo> columnInfos;
    for (int c = 0; c < columns; ++c) {
        const QString name = result.columnName(c);
        decoding.names.append(name);
        decoding.types.push_back(result.columnType(c));
        decoding.formats.push_back(result.columnFormat(c));
        decoding.leftOut.push_back(decoding.formats.back() == 1 && !postgres::readsBinaryForm(decoding.types.back()));
        columnInfos.append(QueryColumnInfo{name, types.displayName(decoding.types.back()),
                                           decoding.formats.back() == 1 ? QStringLiteral("binary") : QStringLiteral("text"), c});
    }
    QueryResult output(std::move(columnInfos));
    for (int c = 0; c < columns; ++c)
        decoding.cellTypes.push_back(
            postgresCellTypes(output, c, decoding.types[size_t(c)], decoding.formats[size_t(c)], &types));
    return output;
}

// Writes the cells of the libpq result's row r into the writer's row.
void decodeRow(const PgResult &result, int r, const PgColumnDecoding &decoding, PgCell &cell, QueryCellWriter &writer,
               qint64 row)
{
    const int columns = int(decoding.types.size());
    for (int c = 0; c < columns; ++c) {
        if (decoding.leftOut[size_t(c)])
            continue;
        cell.data = result.isNull(r, c) ? nullptr : result.value(r, c);
        cell.length = result.length(r, c);
        cell.typeOid = decoding.types[size_t(c)];
        cell.format = decoding.formats[size_t(c)];
        cell.columnName = &decoding.names.at(c);
        cell.columnIndex = c;
        try {
            decodeCell(cell, writer, row, c, decoding.cellTypes[size_t(c)]);
        } catch (const PgDecodingError &error) {
            // A cell that does not decode is left out; the row keeps its other cells.
            qCDebug(lcPostgres) << "cell left out:" << error.what();
        }
    }
}

// Decodes rows into a result as they arrive, a libpq result of one or a few at a time; the first
// names the columns.
class PgRowStream {
public:
    PgRowStream(qint64 expectedRows, const PostgresDatabaseTypes &types) : m_expectedRows(expectedRows), m_types(types)
    {
        m_cell.localOffsets = &m_localOffsets;
    }

    void add(const PgResult &rows)
    {
        if (!m_appender) {
            m_output = startRows(rows, m_decoding, m_types);
            m_appender.emplace(m_output, m_expectedRows);
        }
        for (int r = 0; r < rows.rowCount(); ++r) {
            const qint64 at = m_appender->startRow();
            decodeRow(rows, r, m_decoding, m_cell, m_appender->writer(), at);
        }
    }
    QueryResult finish()
    {
        if (!m_appender)
            return QueryResult();
        m_appender->finish();
        m_output.totalCount = m_output.rowCount();
        return std::move(m_output);
    }

private:
    qint64 m_expectedRows;
    const PostgresDatabaseTypes &m_types;
    PgColumnDecoding m_decoding;
    PgLocalOffsets m_localOffsets;
    PgCell m_cell;
    QueryResult m_output;
    std::optional<QueryRowAppender> m_appender; // after m_output, which it fills
};

} // namespace

QueryResult PostgreSQLDriver::collectRows(const PgResult &result, EmptyResult empty) const
{
    const int rows = result.rowCount();
    if (rows == 0 && empty == EmptyResult::noColumns)
        return QueryResult();
    PgColumnDecoding decoding;
    QueryResult output = startRows(result, decoding, m_databaseTypes);
    // Rows are independent: a large result is decoded by a few threads, each a stretch of rows.
    output.appendRowsInStretches(rows, [&](qint64 first, qint64 last, QueryCellWriter &writer) {
        PgLocalOffsets localOffsets;
        PgCell cell;
        cell.localOffsets = &localOffsets;
        for (int r = int(first); r < int(last); ++r)
            decodeRow(result, r, decoding, cell, writer, r);
    });
    output.totalCount = rows;
    return output;
}

QueryResult PostgreSQLDriver::streamRows(qint64 expectedRows, const std::function<void(const PgRowHandler &)> &run) const
{
    PgRowStream stream(expectedRows, m_databaseTypes);
    run([&](const PgResult &row) { stream.add(row); });
    return stream.finish();
}

void PostgreSQLDriver::inTransaction(const std::function<void(PgStatementRunner &)> &body)
{
    withConnection([&](PgStatementRunner &runner) {
        const sql::SavepointSession session{
            .run = [&](const QString &frameStatement) { runner.run(frameStatement); },
            .inTransaction = [&] { return runner.connection().inTransaction(); },
            .begin = QStringLiteral("BEGIN"),
            .log = lcPostgres,
        };
        sql::inSavepointFrame(session, [&] { body(runner); });
    });
}

namespace {

// " WHERE ..." of a filter map (without its "rawQuery"), empty without conditions. Values travel
// as parameters appended to params; the server reads each by its column's type.
QString whereConditions(const DatabaseValueMap &filter, QList<PgParam> &params)
{
    QStringList conditions;
    for (const auto entry : filter) {
        if (entry.key == QLatin1String("rawQuery"))
            continue;
        if (entry.value.isNull()) {
            conditions.append(quotedName(entry.key) + QStringLiteral(" IS NULL"));
            continue;
        }
        QString text;
        switch (entry.value.kind()) {
        case DatabaseValue::Kind::String:
        case DatabaseValue::Kind::DecimalString:
        case DatabaseValue::Kind::ObjectID: text = entry.value.text(); break;
        case DatabaseValue::Kind::Double: {
            text = doubleText(entry.value.toDouble());
            break;
        }
        default: text = entry.value.description(); break;
        }
        params.append(PgParam::text(text));
        conditions.append(quotedName(entry.key) + QStringLiteral(" = $") + QString::number(params.size()));
    }
    if (conditions.isEmpty())
        return {};
    return QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

} // namespace

QueryResult PostgreSQLDriver::findDocuments(const QString &table, const std::optional<QString> &schema,
                                            const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                                            const std::optional<QString> &sortBy, bool ascending)
{
    const QString qualified = quoteIdentifier(table, schema);
    try {
        if (const std::optional<QString> raw = rawQueryText(filter)) {
            // A filter statement only reads, one page at a time, whoever wrote it.
            const QString statement = singleReadOnlyStatement(splitStatements(*raw), sql::LexicalDialect::postgres);
            return streamRows(limit, [&](const PgRowHandler &onRows) {
                runReadOnly(pagedFilterStatement(statement, skip, limit), {}, onRows);
            });
        }
        QList<PgParam> params;
        const QString where = whereConditions(filter, params);
        const TablePageReading reading = tablePageReading(table, schema.value_or(publicSchema));
        const std::optional<QString> &primaryKey = reading.primaryKey;
        QString order;
        std::optional<QString> sortColumn;
        if (sortBy && !sortBy->isEmpty()) {
            try {
                sortColumn = quoteColumnName(*sortBy);
            } catch (const DatabaseError &) {
                sortColumn.reset();
            }
        }
        if (sortColumn)
            order = QStringLiteral("ORDER BY ") + *sortColumn + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        else if (primaryKey)
            order = QStringLiteral("ORDER BY ") + *primaryKey + QStringLiteral(" ASC");
        QString statement = QStringLiteral("SELECT * FROM ") + qualified;
        statement += where;
        if (!order.isEmpty())
            statement += QLatin1Char(' ') + order;
        statement += QStringLiteral(" LIMIT ") + QString::number(limit) + QStringLiteral(" OFFSET ") + QString::number(skip);
        return streamRows(limit, [&](const PgRowHandler &onRows) {
            withConnection([&](PgStatementRunner &runner) {
                const PgResultFormat format =
                    reading.format ? *reading.format
                                   : postgres::describedResultFormat(runner.connection(), statement, params, std::nullopt);
                runner.run(statement, params, onRows, format);
            });
        });
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to find documents: ") + errorText(error));
    }
}

qint64 PostgreSQLDriver::countDocuments(const QString &table, const std::optional<QString> &schema,
                                        const DatabaseValueMap &filter)
{
    const QString qualified = quoteIdentifier(table, schema);
    try {
        QString statement;
        QList<PgParam> params;
        if (const std::optional<QString> raw = rawQueryText(filter)) {
            // Results come in binary form; the count is read as text.
            const QString read = singleReadOnlyStatement(splitStatements(*raw), sql::LexicalDialect::postgres);
            const PgResult result =
                runReadOnly(QStringLiteral("SELECT n::text FROM (") + filterRowCountStatement(read) + QStringLiteral(") AS counted(n)"));
            return result.rowCount() == 0 ? 0 : textAt(result, 0, 0).toLongLong();
        } else {
            statement = QStringLiteral("SELECT COUNT(*)::text FROM ") + qualified + whereConditions(filter, params);
        }
        const PgResult result = runQuery(statement, params);
        return result.rowCount() == 0 ? 0 : textAt(result, 0, 0).toLongLong();
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    }
}

void PostgreSQLDriver::withPinnedConnection(const std::function<void()> &body)
{
    if (m_pinnedRunner) {
        body();
        return;
    }
    withConnection([&](PgStatementRunner &runner) {
        m_pinnedRunner = &runner;
        try {
            body();
        } catch (...) {
            m_pinnedRunner = nullptr;
            throw;
        }
        m_pinnedRunner = nullptr;
    });
}

namespace {

// The session's granted advisory locks, each as "classid/objid/objsubid/mode", joined by commas.
const QString heldAdvisoryLocks = QStringLiteral(
    "(SELECT COALESCE(string_agg(concat_ws('/', classid, objid, objsubid, mode), ','), '') FROM pg_locks "
    "WHERE locktype = 'advisory' AND pid = pg_backend_pid() AND granted)");

// Releases one hold of each advisory lock the session has now and had not in $1 (listed as
// heldAdvisoryLocks lists them), and counts the holds released. A key given as one bigint is kept
// as its two halves with objsubid 1, a pair of integers with objsubid 2.
const QString releaseNewAdvisoryLocks = QStringLiteral(
    "SELECT count(*)::text FROM ("
    "SELECT CASE WHEN mode = 'ShareLock' THEN CASE WHEN objsubid = 1 "
    "THEN pg_advisory_unlock_shared((classid::bigint << 32) | objid::bigint) "
    "ELSE pg_advisory_unlock_shared(classid::int, objid::int) END "
    "ELSE CASE WHEN objsubid = 1 THEN pg_advisory_unlock((classid::bigint << 32) | objid::bigint) "
    "ELSE pg_advisory_unlock(classid::int, objid::int) END END AS released "
    "FROM pg_locks WHERE locktype = 'advisory' AND pid = pg_backend_pid() AND granted "
    "AND NOT concat_ws('/', classid, objid, objsubid, mode) = ANY (string_to_array($1, ','))) AS holds WHERE released");

} // namespace

void PostgreSQLDriver::endReadOnly(PgStatementRunner &runner, ReadFrame frame, const std::optional<QString> &locksBefore)
{
    if (frame == ReadFrame::savepoint) {
        for (const QString &step : sql::readSavepointEnd())
            runner.run(step);
    } else {
        runner.run(QStringLiteral("ROLLBACK"));
    }
    // Session-level advisory locks outlive the rollback: those the read took go, the session's own
    // stay (one the session held already and the read took again keeps both holds).
    if (!locksBefore)
        return;
    if (locksBefore->isEmpty()) {
        runner.run(QStringLiteral("SELECT pg_advisory_unlock_all()"));
        return;
    }
    // The read may hold a lock more than once; each pass releases one hold of each.
    while (textAt(runner.run(releaseNewAdvisoryLocks, {PgParam::text(*locksBefore)}), 0, 0) != QLatin1String("0")) { }
}

PgResult PostgreSQLDriver::runReadOnly(const QString &statement, const ReadOnlyQueryLimits &limits, const PgRowHandler &onRows,
                                       const std::optional<QString> &schema)
{
    std::optional<PgResult> result;
    withConnection([&](PgStatementRunner &runner) {
        PgConnection &connection = runner.connection();
        // A block the read did not open (the user's, or a pinned caller's) is never ended by it: the
        // read runs under a savepoint it rolls back to, so it sees what the block sees. Going
        // read-only there lasts until that rollback.
        const ReadFrame frame = connection.inTransaction() ? ReadFrame::savepoint : ReadFrame::ownTransaction;
        runner.run(frame == ReadFrame::savepoint ? sql::readSavepoint() : QStringLiteral("BEGIN TRANSACTION READ ONLY"));
        std::optional<QString> locksBefore;
        try {
            // The read's settings last until its rollback; one statement sets them all and lists the
            // session's advisory locks.
            QStringList setUp;
            QList<PgParam> params;
            if (frame == ReadFrame::savepoint)
                setUp.append(QStringLiteral("set_config('transaction_read_only', 'on', true)"));
            // The server ends the statement itself at the caller's limit, so nothing of it keeps
            // running after the time-out; the client waits a little longer than the server so that
            // the server's own error arrives. Without a limit the read waits until Stop.
            std::optional<std::chrono::seconds> wait;
            if (limits.timeLimit) {
                params.append(PgParam::text(QString::number(limits.timeLimit->count())));
                setUp.append(QStringLiteral("set_config('statement_timeout', $%1, true)").arg(params.size()));
                wait = std::chrono::ceil<std::chrono::seconds>(*limits.timeLimit) + std::chrono::seconds(5);
            }
            // Unqualified names resolve in the schema first.
            if (schema && !schema->isEmpty()) {
                params.append(PgParam::text(quotedName(*schema)));
                setUp.append(
                    QStringLiteral("set_config('search_path', $%1 || ', ' || current_setting('search_path'), true)").arg(params.size()));
            }
            setUp.append(heldAdvisoryLocks);
            const PgResult settings = connection.exec(QStringLiteral("SELECT ") + setUp.join(QStringLiteral(", ")), params, m_timeLimit);
            locksBefore = textAt(settings, 0, int(setUp.size() - 1));
            if (limits.author == ReadOnlyQueryAuthor::agent)
                postgres::refuseVolatileFunctions(connection, statement, m_timeLimit);
            // A cursor lets the server stop after the rows kept (and one to tell that more follow)
            // instead of sending the whole result; statements that cannot be a cursor's query
            // (EXPLAIN, SHOW) answer with few rows and are cut afterwards.
            runStoppable([&] {
                try {
                    if (limits.maxRows && opensAsQuery(statement)) {
                        runner.run(QStringLiteral("DECLARE tavo_read NO SCROLL CURSOR FOR ") + statement);
                        const QString fetch = QStringLiteral("FETCH FORWARD ") + QString::number(*limits.maxRows + 1)
                                              + QStringLiteral(" FROM tavo_read");
                        result = connection.exec(fetch, {}, wait, onRows, postgres::describedResultFormat(connection, fetch, {}, wait));
                    } else {
                        // The extended protocol the runner speaks takes exactly one statement.
                        result = connection.exec(statement, {}, wait, onRows,
                                                 postgres::describedResultFormat(connection, statement, {}, wait));
                    }
                } catch (const DatabaseError &) {
                    // The wait's time-out: the server did not end the statement at the read's limit.
                    if (!wait)
                        throw;
                    throw DatabaseError(Code::operationFailed,
                                        QStringLiteral("The database server did not end the query at its time limit of %1 ms")
                                            .arg(limits.timeLimit->count()));
                }
            });
        } catch (...) {
            // The statement's own failure is the one to report: when it lost the session, the
            // rollback fails too, and its message would only say the session is gone.
            try {
                endReadOnly(runner, frame, locksBefore);
            } catch (const std::exception &ending) {
                qCDebug(lcPostgres) << "read not ended after its failure:" << ending.what();
            }
            throw;
        }
        endReadOnly(runner, frame, locksBefore);
    });
    return std::move(*result);
}

QueryResult PostgreSQLDriver::executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                                   const ReadOnlyQueryLimits &limits)
{
    const QString statement = singleReadOnlyStatement(splitStatements(query), sql::LexicalDialect::postgres);
    try {
        QueryResult result = collectRows(runReadOnly(statement, limits, {}, schema), EmptyResult::keepColumns);
        cutToRowLimit(result, limits);
        return result;
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    }
}

PgResult PostgreSQLDriver::runUsersStatement(PgStatementRunner &runner, const QString &statement)
{
    if (!postgres::mayReturnRows(statement))
        return runner.run(statement, {}, {}, PgResultFormat::binary);
    // Described every time: the server refuses a binary column only as it sends the first row, after
    // the statement ran, so a format guessed from an earlier run could not be put right without
    // running the statement again.
    return runner.run(statement, {}, {}, postgres::describedResultFormat(runner.connection(), statement, {}, std::nullopt));
}

QList<QueryResult> PostgreSQLDriver::executeRawQuery(const QString &query, const std::optional<QString> &schema)
{
    const QStringList statements = splitStatements(query);
    if (statements.isEmpty())
        return {QueryResult{}};
    QList<QueryResult> results;
    QString current;
    try {
        withConnection([&](PgStatementRunner &runner) {
            PgConnection &connection = runner.connection();
            // Unqualified names of this call resolve in the given schema first; the session's own
            // path follows it and comes back once the session is outside a transaction block.
            // Inside a block the path is left as it is: an aborted block refuses everything but
            // its end, and the block's rollback would undo a path put back within it.
            if (schema && !schema->isEmpty() && connection.isOutsideTransaction())
                connection.prependSearchPath(quotedName(*schema), m_timeLimit);
            const auto restorePath = [&] {
                if (connection.isOutsideTransaction())
                    connection.restoreSearchPath(m_timeLimit);
            };
            try {
                runScript(statements, [&](const QString &statement) {
                    current = statement;
                    results.append(collectRows(runUsersStatement(runner, statement)));
                });
            } catch (...) {
                try {
                    restorePath();
                } catch (const std::exception &restoreError) {
                    // The connection keeps the path to put back at the next chance; the pool
                    // puts it back before it lends the connection again.
                    qCDebug(lcPostgres) << "search path not restored:" << restoreError.what();
                }
                throw;
            }
            restorePath();
        }, LeftOpenBlock::keep);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, current);
    } catch (const QueryStoppedError &) {
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to execute statement: ") + errorText(error));
    }
    return results;
}
