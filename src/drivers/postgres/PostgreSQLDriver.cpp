#include "drivers/postgres/PostgreSQLDriver.h"

#include "drivers/postgres/PostgreSQLConnectionStringParser.h"
#include "drivers/postgres/PostgreSQLFailures.h"
#include "drivers/postgres/PostgreSQLLogging.h"
#include "drivers/postgres/PostgreSQLQuoting.h"
#include "drivers/postgres/PostgreSQLScriptText.h"
#include "drivers/postgres/PostgreSQLStatementFrame.h"
#include "drivers/postgres/PostgreSQLStatementKinds.h"
#include "drivers/postgres/PostgreSQLStatementSplitter.h"
#include "drivers/postgres/PostgresParameterBinding.h"
#include "drivers/postgres/PostgresResultCells.h"
#include "drivers/postgres/PostgresResultRows.h"
#include "drivers/postgres/PostgresPipeline.h"
#include "drivers/postgres/PostgresWire.h"
#include "drivers/sql/ReadStatementRule.h"
#include "drivers/sql/RowWriteRule.h"
#include "drivers/sql/SQLStatementSplitter.h"
#include "drivers/sql/UsersBlockLoss.h"
#include "model/DoubleText.h"
#include "model/UriLayout.h"
#include "platform/SocketShutdown.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPostgres, "tavo.postgres", QtInfoMsg)

using postgres::errorText;
using postgres::mapPostgresError;
using postgres::quoteColumnName;
using postgres::quotedName;
using postgres::quoteIdentifier;
using postgres::textAt;
using postgres::translated;

namespace {

using Code = DatabaseError::Code;

// Runs statements without a limit of its own: a statement that reached the server waits for its
// answer until it comes, Stop cancels it or the server's statement_timeout ends it. Each runs in a
// pipeline (one of its own where it comes alone), but a COPY, which no pipeline carries, and a
// simple Query message. While the database's types are unread, the first statement of a pipeline
// takes their read along in front, unless the call leaves it for later, in the same round trip
// and, so that the server answers in one write, in the same group, unless the statement must come
// first in its transaction or stand outside any: then in a group of its own.
class LeasedRunner : public PgStatementRunner {
public:
    LeasedRunner(PgConnection &connection, qint64 &counter, PostgresDatabaseTypes &types, bool takesTypesAlong)
        : m_connection(connection), m_counter(counter), m_types(types), m_takesTypesAlong(takesTypesAlong)
    {
    }
    using PgStatementRunner::run;
    PgResult run(const QString &sql, const QList<PgParam> &params, const PgRowHandler &onRows, PgResultFormat format) override
    {
        if (!postgres::isCopy(sql)) {
            PgPipeline pipeline;
            const size_t statement = pipeline.add(PgPipeline::Statement{.sql = sql, .params = params, .format = format, .onRows = onRows});
            return run(pipeline).take(statement);
        }
        ++m_counter;
        qCDebug(lcPostgres) << "statement:" << sql;
        readTypesAlone();
        // Its data is refused, so it hands no rows.
        return m_connection.exec(sql, params, std::nullopt, format);
    }
    PgPipelineAnswers run(const PgPipeline &given) override
    {
        ++m_counter;
        for (const PgPipeline::Statement &statement : given.statements())
            qCDebug(lcPostgres) << "statement:" << statement.sql;
        if (m_types.databaseTypesRead() || !m_takesTypesAlong)
            return m_connection.runPipeline(given);
        const QString first = given.statements().empty() ? QString() : given.statements().front().sql;
        const Group group = postgres::steersTheSession(first) || postgres::runsOnItsOwn(first) ? Group::ofItsOwn : Group::shared;
        PgPipeline pipeline;
        pipeline.add(typesRead(group));
        if (group == Group::ofItsOwn)
            pipeline.sync();
        pipeline.append(given);
        return m_connection.runPipeline(pipeline).withoutFirst();
    }
    PgResult runInOneQuery(const QString &sql, int statements, const PgRowHandler &onRows) override
    {
        ++m_counter;
        qCDebug(lcPostgres) << "statement:" << sql;
        // A Query message travels alone.
        readTypesAlone();
        return m_connection.execInOneQuery(sql, statements, onRows);
    }
    PgConnection &connection() override { return m_connection; }

private:
    enum class Group { shared, ofItsOwn };

    // In front of a statement that travels alone, in a round trip of their own.
    void readTypesAlone()
    {
        if (m_types.databaseTypesRead() || !m_takesTypesAlong)
            return;
        PgPipeline types;
        types.add(typesRead(Group::ofItsOwn));
        m_connection.runPipeline(types);
    }

    // The types are known as soon as their answer is read, before the rows of the statement after.
    PgPipeline::Statement typesRead(Group group)
    {
        return PgPipeline::Statement{.sql = PostgresDatabaseTypes::statement(), .onAnswered = [this, group](const PgPipelineAnswer &read) {
            if (read.ran()) {
                m_types.rememberDatabaseTypes(read.result);
                return;
            }
            qCDebug(lcPostgres) << "the database's types were not read:" << (read.failure ? read.failure->kindName() : QString());
            // A Stop that came while the types were read was meant for the statement after them,
            // which a group of their own does not skip.
            static const QString queryCanceled = QStringLiteral("57014");
            if (group == Group::ofItsOwn && read.failure && read.failure->fields && read.failure->fields->sqlState == queryCanceled)
                m_connection.cancelHandle()->send();
        }};
    }

    PgConnection &m_connection;
    qint64 &m_counter;
    PostgresDatabaseTypes &m_types;
    bool m_takesTypesAlong;
};

// Holds the statement that opens a frame (BEGIN, SAVEPOINT) back until the frame's first
// statement, so that the two travel in one round trip under one Sync: that statement runs only
// where the frame opened, and its run throws the opening's failure.
class FrameOpeningRunner : public PgStatementRunner {
public:
    explicit FrameOpeningRunner(PgStatementRunner &runner) : m_runner(runner) { }
    using PgStatementRunner::run;
    void holdBack(const QString &opening) { m_opening = opening; }
    PgResult run(const QString &sql, const QList<PgParam> &params, const PgRowHandler &onRows, PgResultFormat format) override
    {
        if (!m_opening)
            return m_runner.run(sql, params, onRows, format);
        PgPipeline pipeline;
        pipeline.add(*std::exchange(m_opening, std::nullopt));
        const size_t statement = pipeline.add(PgPipeline::Statement{.sql = sql, .params = params, .format = format, .onRows = onRows});
        PgPipelineAnswers answers = m_runner.run(pipeline);
        if (const std::optional<PostgresWireError> failure = answers.firstFailure(0, statement))
            throw *failure;
        return answers.take(statement);
    }
    PgPipelineAnswers run(const PgPipeline &pipeline) override
    {
        if (!m_opening)
            return m_runner.run(pipeline);
        PgPipeline opened;
        opened.add(*std::exchange(m_opening, std::nullopt));
        opened.append(pipeline);
        PgPipelineAnswers answers = m_runner.run(opened);
        if (const std::optional<PostgresWireError> failure = answers.firstFailure(0, 0))
            throw *failure;
        return std::move(answers).withoutFirst();
    }
    PgResult runInOneQuery(const QString &sql, int statements, const PgRowHandler &onRows) override
    {
        if (m_opening)
            m_runner.run(*std::exchange(m_opening, std::nullopt));
        return m_runner.runInOneQuery(sql, statements, onRows);
    }
    PgConnection &connection() override { return m_runner.connection(); }

private:
    PgStatementRunner &m_runner;
    std::optional<QString> m_opening;
};

// The server's fields of the refusal of a statement that would change client_encoding.
PostgresWireError::ServerFields clientEncodingRefusal()
{
    PostgresWireError::ServerFields fields;
    fields.sqlState = QStringLiteral("0A000");
    fields.message = QStringLiteral("Tavo keeps client_encoding at UTF8: it reads and writes all text in UTF-8, which the server "
                                    "converts to and from the database's encoding itself");
    return fields;
}

// The program reads and writes UTF-8: a statement that changed the session's client_encoding in a
// way its text does not show (a function, a RESET through a pooler) has it set back at once, before
// anything else is sent on the session. A failed statement's change went with its transaction.
void keepUtf8(PgStatementRunner &runner)
{
    PgConnection &connection = runner.connection();
    const std::optional<QByteArray> encoding = connection.parameterStatus("client_encoding");
    if (!encoding || *encoding == "UTF8" || !connection.isUsable() || connection.inAbortedTransaction())
        return;
    qCWarning(lcPostgres) << "a statement set client_encoding to" << *encoding << "- setting it back to UTF8";
    runner.run(QStringLiteral("SET client_encoding = 'UTF8'"));
}

// Whether a session lost under the statement inside the user's block took the block's work with it:
// unless the statement may have committed it.
bool tookTheUsersBlock(ConnectionLostError::Outcome outcome, const std::optional<QString> &statement)
{
    return outcome == ConnectionLostError::Outcome::notSent || !statement || !postgres::mayCommit(*statement);
}

// The user's block lost with a session the program closed under a failure of its own (a read the
// server did not end at its time limit): the block's loss is told, then the failure.
ConnectionLostError usersBlockClosedUnder(const std::exception &failure)
{
    ConnectionLostError loss(ConnectionLostError::Outcome::mayHaveRun, std::nullopt, {.openTransactionLost = true});
    loss.message += QStringLiteral(". ") + errorText(failure);
    return loss;
}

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
    try {
        // The login is the check: the server has answered it within the limit, ready for statements.
        pool->acquire();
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
    // The types are read again, with the new session's first statement.
    m_databaseTypes.clear();
    m_isConnected = true;
    return DatabaseWrapper{configuration->databaseName, std::nullopt, std::nullopt, {}, {}, {}};
}

DatabaseWrapper PostgreSQLDriver::connectDirect(const QString &connectionString)
{
    PgConnectParams params = PostgreSQLConnectionStringParser::makeConnectionConfiguration(connectionString);
    try {
        m_directConnection = PgConnection::open(params, m_timeLimit);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::connectionFailed, QStringLiteral("Failed to establish PostgreSQL connection: ") + errorText(error));
    }
    m_databaseTypes.clear();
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
    try {
        withConnection([&](PgStatementRunner &runner) {
            ++m_statementCount;
            runner.connection().exec(QStringLiteral("SELECT 1"), {}, m_timeLimit);
        });
    } catch (const PostgresWireError &error) {
        // A lost session stays lost, with the user's block where it went with it.
        throw mapPostgresError(error);
    }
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
        // The server gives its version at the login; one that does not is asked.
        QString text = QStringLiteral("Unknown");
        withConnection([&](PgStatementRunner &runner) {
            if (const std::optional<QString> given = runner.connection().serverVersionText()) {
                text = QStringLiteral("PostgreSQL ") + *given;
                return;
            }
            const PgResult result = runner.run(QStringLiteral("SELECT version()"));
            if (result.rowCount() > 0)
                text = textAt(result, result.rowCount() - 1, 0);
        });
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

PgResult PostgreSQLDriver::runQuery(const QString &sql, const QList<PgParam> &params, DatabaseTypesRead typesRead)
{
    std::optional<PgResult> result;
    withConnection([&](PgStatementRunner &runner) { result = runner.run(sql, params); }, LeftOpenBlock::rollBack, typesRead);
    return std::move(*result);
}

PgPipelineAnswers PostgreSQLDriver::runPipeline(const PgPipeline &pipeline, DatabaseTypesRead typesRead)
{
    std::optional<PgPipelineAnswers> answers;
    withConnection([&](PgStatementRunner &runner) { answers.emplace(runner.run(pipeline)); }, LeftOpenBlock::rollBack,
                   typesRead);
    return std::move(*answers);
}

void PostgreSQLDriver::withConnection(const std::function<void(PgStatementRunner &)> &body, LeftOpenBlock leftOpen,
                                      DatabaseTypesRead typesRead)
{
    if (m_pinnedRunner) {
        body(*m_pinnedRunner);
        return;
    }
    std::optional<PgPool::Lease> lease;
    PgConnection *connection = nullptr;
    if (m_userBlockOpen && (m_userBlockLease || m_directConnection)) {
        PgConnection &blocks = m_userBlockLease ? m_userBlockLease->connection() : *m_directConnection;
        if (!blocks.stillOpen()) {
            // The block ended with its session, uncommitted; the next call starts on a new one.
            const std::optional<QString> reason = blocks.sessionEndReason();
            endUserBlock();
            throw ConnectionLostError(ConnectionLostError::Outcome::notSent, std::nullopt,
                                      {.serverReason = reason, .openTransactionLost = true});
        }
    }
    // A session lost under a call inside the user's block takes the block with it; the user's own
    // SQL tells that statement by statement, since one of them may end the block.
    const bool lossTakesUsersBlock = m_userBlockOpen && leftOpen == LeftOpenBlock::rollBack;
    if (m_pool) {
        lease.emplace(m_userBlockLease ? std::move(*m_userBlockLease) : m_pool->acquire());
        m_userBlockLease.reset();
        connection = &lease->connection();
    } else if (m_directConnection) {
        // Ended while idle (a restart, a time-out): opened again before anything is sent.
        if (!m_directConnection->stillOpen() && m_connectionUri)
            connectDirect(*m_connectionUri);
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
            qCWarning(lcPostgres) << "the direct connection could not leave its transaction block";
    };
    {
        std::lock_guard lock(m_runningMutex);
        m_running = connection->cancelHandle();
        m_runningLink = connection->linkShutdown();
    }
    const auto leave = [&] {
        {
            std::lock_guard lock(m_runningMutex);
            m_running.reset();
            m_runningLink.reset();
        }
        settle();
    };
    LeasedRunner runner(*connection, m_statementCount, m_databaseTypes, typesRead == DatabaseTypesRead::takenAlong);
    try {
        body(runner);
    } catch (PostgresWireError &failure) {
        leave();
        if (lossTakesUsersBlock && failure.lostOutcome)
            failure.openTransactionLost = true;
        throw;
    } catch (const ConnectionLostError &loss) {
        leave();
        if (lossTakesUsersBlock && !loss.circumstances.openTransactionLost && tookTheUsersBlock(loss.outcome, loss.query))
            throw sql::withUsersBlockLost(loss);
        throw;
    } catch (const std::exception &failure) {
        leave();
        if (lossTakesUsersBlock && !connection->isUsable())
            throw usersBlockClosedUnder(failure);
        throw;
    } catch (...) {
        leave();
        throw;
    }
    // A pipeline's answers hold its loss, which its caller throws after.
    const bool usersBlockLost = lossTakesUsersBlock && !connection->isUsable();
    leave();
    if (usersBlockLost) {
        PostgresWireError lost(PostgresWireError::Kind::clientClosedConnection, QStringLiteral("the session was lost"));
        lost.lostOutcome = ConnectionLostError::Outcome::mayHaveRun;
        lost.sessionEndReason = connection->sessionEndReason();
        lost.openTransactionLost = true;
        throw lost;
    }
}

void PostgreSQLDriver::cancelRunningStatement()
{
    std::shared_ptr<PgCancelHandle> running;
    std::shared_ptr<SocketShutdown> link;
    {
        std::lock_guard lock(m_runningMutex);
        running = m_running;
        link = m_runningLink;
    }
    holdStopOnServer(
        [running] {
            if (running && !running->send())
                qCWarning(lcPostgres) << "could not ask the server to cancel the running statement";
        },
        [link] {
            qCWarning(lcPostgres) << "the server did not answer the Stop; closing its connection";
            if (link)
                link->shutDown();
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

void PostgreSQLDriver::inTransaction(const std::function<void(PgStatementRunner &)> &body)
{
    withConnection([&](PgStatementRunner &connectionRunner) {
        // The frame opens with its first statement, in one round trip.
        FrameOpeningRunner runner(connectionRunner);
        bool opened = false;
        // The frame tells a write lost with its session from one whose COMMIT may have been kept.
        const auto telling = [](const std::function<void()> &statements, const std::optional<QString> &statement) {
            try {
                statements();
            } catch (const PostgresWireError &error) {
                postgres::throwIfConnectionLost(error, statement);
                throw;
            }
        };
        const sql::SavepointSession session{
            .run =
                [&](const QString &frameStatement) {
                    if (!std::exchange(opened, true))
                        runner.holdBack(frameStatement);
                    else
                        telling([&] { runner.run(frameStatement); }, frameStatement);
                },
            .inTransaction = [&] { return runner.connection().inTransaction(); },
            .begin = QStringLiteral("BEGIN"),
            .log = lcPostgres,
        };
        sql::inSavepointFrame(session, [&] { telling([&] { body(runner); }, std::nullopt); });
    });
}

namespace {

// The names and type OIDs of a result's columns.
std::vector<std::pair<QString, quint32>> resultColumns(const PgResult &result)
{
    std::vector<std::pair<QString, quint32>> columns;
    for (int c = 0; c < result.columnCount(); ++c)
        columns.emplace_back(result.columnName(c), result.columnType(c));
    return columns;
}

// Whether the server refused a page for what its cached description put in it: a column or table
// that is gone, or a binary column of a type that now has no binary form.
bool showsDescriptionStale(const PostgresWireError &error, PgResultFormat format)
{
    if (!error.fields || !error.fields->sqlState)
        return false;
    const QString &state = *error.fields->sqlState;
    return state == QLatin1String("42703") || state == QLatin1String("42P01")
           || (state == QLatin1String("42883") && format == PgResultFormat::binary);
}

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
        if (text.contains(QChar(0)))
            throw postgres::nulInText(entry.key);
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
    return translated(QStringLiteral("Failed to find documents: "), [&]() -> QueryResult {
        if (const std::optional<QString> raw = rawQueryText(filter)) {
            // A filter statement only reads, one page at a time, whoever wrote it.
            return postgres::streamRows(limit, m_databaseTypes, [&](const PgRowHandler &onRows) {
                runReadOnly([&](const PgConnection &session) { return pagedFilterStatement(postgres::readOnlyStatementOf(*raw, session), skip, limit); },
                            {}, onRows);
            });
        }
        QList<PgParam> params;
        const QString where = whereConditions(filter, params);
        std::optional<QString> sortColumn;
        if (sortBy && !sortBy->isEmpty()) {
            try {
                sortColumn = quoteColumnName(*sortBy);
            } catch (const DatabaseError &) {
                sortColumn.reset();
            }
        }
        const QString schemaName = schema.value_or(publicSchema);
        // The page's key and form come from the cached description of the table. A page that shows
        // the description stale has the description read again and the page with it, once: the
        // server refuses a column or table it names (another session renamed or dropped the key,
        // or the table), the result's columns are not the described ones, or a column comes in a
        // form it has no reading of (its type changed to one without a binary reading).
        for (bool again = false;; again = true) {
            const PostgreSQLPageReading reading = pageReading(table, schemaName);
            QString order;
            if (sortColumn)
                order = QStringLiteral("ORDER BY ") + *sortColumn + (ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
            else if (reading.primaryKey)
                order = QStringLiteral("ORDER BY ") + *reading.primaryKey + QStringLiteral(" ASC");
            QString statement = QStringLiteral("SELECT * FROM ") + qualified;
            statement += where;
            if (!order.isEmpty())
                statement += QLatin1Char(' ') + order;
            statement += QStringLiteral(" LIMIT ") + QString::number(limit) + QStringLiteral(" OFFSET ") + QString::number(skip);
            // A table the catalog did not describe comes in text, which every type has; so does a
            // page inside a transaction block, which a refused binary column would abort.
            PgResultFormat format = reading.format.value_or(PgResultFormat::text);
            bool leftOut = false;
            std::optional<std::vector<std::pair<QString, quint32>>> shown;
            try {
                // The described table's columns have their types known already (its schema read
                // keeps them).
                const bool typesKnown = !reading.columns.empty()
                    && std::all_of(reading.columns.begin(), reading.columns.end(),
                                   [&](const auto &column) { return m_databaseTypes.knows(column.second); });
                const DatabaseTypesRead typesRead = typesKnown ? DatabaseTypesRead::leftForLater : DatabaseTypesRead::takenAlong;
                QueryResult page = postgres::streamRows(limit, m_databaseTypes, [&](const PgRowHandler &onRows) {
                    withConnection([&](PgStatementRunner &runner) {
                        if (runner.connection().inTransaction())
                            format = PgResultFormat::text;
                        const PgRowHandler onPageRows = [&](const PgResult &rows) {
                            if (!shown)
                                shown = resultColumns(rows);
                            onRows(rows);
                        };
                        PgResult last;
                        if (format == PgResultFormat::text) {
                            // A page in text takes the program's own forms, in its frame.
                            last = runFramed(runner,
                                             PgPipeline::Statement{.sql = statement, .params = params, .format = format,
                                                                   .onRows = onPageRows},
                                             std::nullopt)
                                       .take(1);
                        } else {
                            last = runner.run(statement, params, onPageRows, format);
                        }
                        if (!shown)
                            shown = resultColumns(last);
                    }, LeftOpenBlock::rollBack, typesRead);
                }, &leftOut);
                const bool described = !reading.format || shown == reading.columns;
                if (again || (described && (!leftOut || format != PgResultFormat::binary)))
                    return page;
            } catch (const PostgresWireError &error) {
                if (again || !showsDescriptionStale(error, format))
                    throw;
            }
            invalidateSchemaCacheIn(table, schemaName);
        }
    });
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
            const PgResult result = runReadOnly([&](const PgConnection &session) {
                return QStringLiteral("SELECT n::text FROM (") + filterRowCountStatement(postgres::readOnlyStatementOf(*raw, session))
                       + QStringLiteral(") AS counted(n)");
            });
            return result.rowCount() == 0 ? 0 : textAt(result, 0, 0).toLongLong();
        } else {
            statement = QStringLiteral("SELECT COUNT(*)::text FROM ") + qualified + whereConditions(filter, params);
        }
        const PgResult result = runQuery(statement, params, DatabaseTypesRead::leftForLater);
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

PgPipelineAnswers PostgreSQLDriver::runFramed(PgStatementRunner &runner, PgPipeline::Statement statement,
                                              const std::optional<QString> &schema)
{
    using postgres::FrameScope;
    PgConnection &connection = runner.connection();
    // Inside the user's block the frame's settings would last until the block ends: they are put
    // back behind the statement, unless it changed them itself.
    const bool inBlock = connection.inTransaction();
    // A procedure or DO block may commit in its midst, which would end a frame of its transaction
    // there: its frame stands on the session, put back behind it in its group and, where the group
    // failed after such a commit, in one of its own.
    const bool onSession = !inBlock && postgres::mayCommitInItsMidst(statement.sql);
    const FrameScope scope = onSession ? FrameScope::session : FrameScope::transaction;
    PgPipeline pipeline;
    pipeline.add(postgres::frameOpening(schema, scope, inBlock || onSession, connection));
    const size_t ran = pipeline.add(std::move(statement));
    size_t last = ran;
    if (inBlock || onSession)
        last = pipeline.add(postgres::framePutBack(scope));
    if (onSession) {
        pipeline.sync();
        pipeline.add(postgres::framePutBack(scope));
    }
    PgPipelineAnswers answers = runner.run(pipeline);
    // A put-back that failed undid its group, the statement with it.
    if (const std::optional<PostgresWireError> failure = answers.firstFailure(0, last))
        throw *failure;
    return answers;
}

void PostgreSQLDriver::runOutsideAnyTransaction(PgStatementRunner &runner, const QString &statement, const PgRowHandler &onRows,
                                                const std::optional<QString> &schema)
{
    using postgres::FrameScope;
    constexpr PgResultFormat format = PgResultFormat::text;
    // Inside a block the server refuses it anyway.
    if (!schema || runner.connection().inTransaction()) {
        runner.run(statement, {}, onRows, format);
        return;
    }
    // It shares no transaction, so the schema stands on the session around it, each step a group
    // of its own in one round trip. A transaction pooler may run the steps on different server
    // connections (README).
    const auto warnUnlessPutBack = [](const PgPipelineAnswers &answers, size_t putBack) {
        if (const std::optional<PostgresWireError> failure = answers.firstFailure(putBack, putBack))
            qCWarning(lcPostgres) << "statement frame not put back:" << failure->kindName();
    };
    PgPipeline steps;
    steps.add(postgres::frameOpening(schema, FrameScope::session, true, runner.connection()));
    if (!postgres::isCopy(statement)) {
        steps.sync();
        steps.add(PgPipeline::Statement{.sql = statement, .format = format, .onRows = onRows});
        steps.sync();
        const size_t putBack = steps.add(postgres::framePutBack(FrameScope::session));
        const PgPipelineAnswers answers = runner.run(steps);
        if (const std::optional<PostgresWireError> failure = answers.firstFailure(0, putBack - 1))
            throw *failure;
        warnUnlessPutBack(answers, putBack);
        return;
    }
    // A COPY, which no pipeline carries, goes in a round trip of its own between the two.
    if (const std::optional<PostgresWireError> failure = runner.run(steps).firstFailure(0, 0))
        throw *failure;
    PgPipeline ending;
    ending.add(postgres::framePutBack(FrameScope::session));
    try {
        runner.run(statement, {}, onRows, format);
    } catch (...) {
        try {
            warnUnlessPutBack(runner.run(ending), 0);
        } catch (const std::exception &putBackError) {
            qCDebug(lcPostgres) << "statement frame not put back:" << putBackError.what();
        }
        throw;
    }
    warnUnlessPutBack(runner.run(ending), 0);
}

namespace {

// Whether the one statement's code holds no semicolon, as the session reads its quotes.
bool holdsNoInnerSemicolon(const QString &statement, const PgConnection &session)
{
    const QList<postgres::TextStatement> read =
        postgres::statementsOf(statement, postgres::sessionQuoteReading(session).value_or(postgres::QuoteReading::standard));
    return read.size() == 1 && !read.front().innerSemicolons;
}

} // namespace

QueryResult PostgreSQLDriver::runUsersStatement(PgStatementRunner &runner, const QString &statement, postgres::PickedSchema *picked)
{
    if (postgres::setsClientEncoding(statement))
        throw PostgresWireError(PostgresWireError::Kind::server, QString(), clientEncodingRefusal());
    PgConnection &connection = runner.connection();
    const std::optional<QString> schema = picked ? std::optional(picked->name) : std::nullopt;
    // The session's path, as the run read it, holds while only the one-Query path below runs
    // statements that do not name it.
    bool keepsSessionPath = false;
    // Its columns are not known before it runs: its rows come as the server's text, which reads
    // into the same cells as binary. A description asked first would cost a round trip, and a form
    // guessed from an earlier run could fail the statement after it ran. The rows are read as they
    // arrive, while the server still writes the rest.
    constexpr PgResultFormat format = PgResultFormat::text;
    const auto run = [&](const PgRowHandler &onRows) {
        // An aborted block takes nothing but its end; what only steers the session needs no frame,
        // and some of it must come first in its transaction.
        if (connection.inAbortedTransaction() || postgres::steersTheSession(statement)) {
            runner.run(statement, {}, onRows, format);
            return;
        }
        if (postgres::runsOnItsOwn(statement)) {
            runOutsideAnyTransaction(runner, statement, onRows, schema);
            return;
        }
        // Outside a block, the schema and the output forms travel in front of the statement in its
        // Query message, which the server runs as one transaction. That message takes only a
        // statement whose code holds no semicolon, so the server finds no more statements in it
        // than the editor cut; and none the server refuses outside a block, which several
        // statements of one message are not. Until the database's types are read, the pipeline
        // takes them along in the statement's round trip, where the message would need one more.
        if (m_databaseTypes.databaseTypesRead() && !connection.inTransaction() && !postgres::mayCommitInItsMidst(statement)
            && !postgres::needsTransactionBlock(statement) && holdsNoInnerSemicolon(statement, connection)) {
            const postgres::FramedText framed = postgres::framedInOneQuery(statement, picked, connection);
            // The frame's row of the session's path comes first, before any of the statement's.
            bool pathAnswered = !framed.readsSessionPath;
            const PgRowHandler statementRows = [&](const PgResult &rows) {
                if (std::exchange(pathAnswered, true)) {
                    onRows(rows);
                    return;
                }
                if (picked)
                    picked->sessionPath = postgres::sessionPathRead(rows);
            };
            try {
                runner.runInOneQuery(framed.text, framed.settings + 1, statementRows);
            } catch (PostgresWireError &failure) {
                postgres::placeInStatement(failure, framed);
                throw;
            }
            // Code that names the path may set it on the session (pg_dump's set_config).
            keepsSessionPath = !statement.contains(QLatin1String("search_path"), Qt::CaseInsensitive)
                               && !statement.contains(QLatin1String("set_config"), Qt::CaseInsensitive);
            return;
        }
        runFramed(runner, PgPipeline::Statement{.sql = statement, .format = format, .onRows = onRows}, schema);
    };
    // Whatever else ran may have set the session's path: the run's next framed statement reads it.
    const auto forgetPathUnlessKept = [&] {
        if (picked && !keepsSessionPath)
            picked->sessionPath.reset();
    };
    // What the server said meanwhile belongs to the statements before.
    connection.takeNotices();
    QueryResult result;
    try {
        result = postgres::streamRows(0, m_databaseTypes, run);
    } catch (...) {
        forgetPathUnlessKept();
        try {
            keepUtf8(runner);
        } catch (const std::exception &error) {
            qCDebug(lcPostgres) << "client_encoding not checked after a failed statement:" << error.what();
        }
        throw;
    }
    forgetPathUnlessKept();
    result.notices = connection.takeNotices();
    keepUtf8(runner);
    return result;
}

namespace {

// The loss of the user's statement. One the server cut short by ending its session kept nothing,
// unless it may commit by itself. Inside the user's block the block's work went with the session,
// unless the statement may have committed it.
ConnectionLostError lostStatement(const PostgresWireError &error, const QString &statement, bool inBlock)
{
    using Outcome = ConnectionLostError::Outcome;
    const bool mayCommit = postgres::mayCommit(statement);
    Outcome outcome = *error.lostOutcome;
    if (outcome == Outcome::notCommitted && mayCommit)
        outcome = Outcome::mayHaveRun;
    return ConnectionLostError(outcome, statement,
                               {.serverReason = error.sessionEndReason, .openTransactionLost = inBlock && tookTheUsersBlock(outcome, statement)});
}

const QString unknownQuoteReadingRefusal =
    QStringLiteral("Failed to execute statement: the text reads as other statements with standard_conforming_strings off than "
                   "with it on, and the server did not say which the session uses; nothing was run");

const QString copyFromClientRefusal =
    QStringLiteral("COPY to or from the client is not supported: the text holds COPY ... FROM stdin, whose rows psql sends from the "
                   "lines after it, and nothing of it was run (a dump made with pg_dump --inserts restores)");

const QString psqlCommandRefusal = QStringLiteral(
    "Failed to execute statement: %1 is a command of psql, not SQL: the editor runs SQL statements only, and sent nothing of this one");

DatabaseError executionFailure(const std::exception &error)
{
    return DatabaseError(Code::operationFailed, QStringLiteral("Failed to execute statement: ") + errorText(error));
}

} // namespace

QList<QueryResult> PostgreSQLDriver::executeRawQuery(const QString &query, const std::optional<QString> &schema)
{
    // Blanks and comments read alike under every reading of quotes.
    if (postgres::statementsOf(query, postgres::QuoteReading::standard).isEmpty())
        return {QueryResult{}};
    QList<QueryResult> results;
    try {
        withConnection([&](PgStatementRunner &runner) {
            // Unqualified names of each statement resolve in the given schema first, in that
            // statement's own frame.
            std::optional<postgres::PickedSchema> picked;
            if (schema && !schema->isEmpty())
                picked = postgres::PickedSchema{.name = *schema};
            postgres::PostgreSQLScriptText script(query, [&] { return postgres::sessionQuoteReading(runner.connection()); });
            if (!script.readable())
                throw DatabaseError(Code::operationFailed, unknownQuoteReadingRefusal);
            // Refused before any of it runs, so a dump of that form restores nothing rather than a part.
            const QList<postgres::TextStatement> &read = script.readBeforeRunning();
            if (std::any_of(read.begin(), read.end(), [](const postgres::TextStatement &s) { return postgres::copiesFromClient(s.text); }))
                throw DatabaseError(Code::operationFailed, copyFromClientRefusal);
            runScript(script, [&](const QString &statement) {
                // The server would only call it a syntax error.
                if (!script.current().psqlCommand.isEmpty())
                    throw DatabaseError(Code::operationFailed, psqlCommandRefusal.arg(script.current().psqlCommand));
                // The grid's pages and writes read the changed table anew.
                if (postgres::mayChangeTableDefinitions(statement))
                    m_schemaCache.clear();
                const bool inBlock = runner.connection().inTransaction();
                // A script counts how far it got from what this throws.
                try {
                    results.append(runUsersStatement(runner, statement, picked ? &*picked : nullptr));
                } catch (const PostgresWireError &error) {
                    if (error.lostOutcome)
                        throw lostStatement(error, statement, inBlock);
                    throw mapPostgresError(error, statement);
                } catch (const DatabaseError &) {
                    throw;
                } catch (const std::exception &error) {
                    throw executionFailure(error);
                }
            }, [&] { return runner.connection().inTransaction(); });
        }, LeftOpenBlock::keep);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const DatabaseError &) {
        throw;
    } catch (const std::exception &error) {
        throw executionFailure(error);
    }
    return results;
}
