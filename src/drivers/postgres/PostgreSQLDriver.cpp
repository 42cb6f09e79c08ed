#include "drivers/postgres/PostgreSQLDriver.h"

#include "drivers/postgres/PostgreSQLConnectionStringParser.h"
#include "drivers/postgres/PostgreSQLPrompts.h"
#include "drivers/postgres/PostgreSQLSql.h"
#include "drivers/postgres/PostgresCellDecoding.h"
#include "drivers/postgres/PostgresParameterBinding.h"
#include "drivers/postgres/PostgresWire.h"
#include "drivers/sql/FilterText.h"
#include "drivers/sql/RowWriteRule.h"
#include "drivers/sql/SQLStatementSplitter.h"
#include "model/UriLayout.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <thread>

// Statements are debug output, off unless the logging rules enable it.
Q_LOGGING_CATEGORY(lcPostgres, "tavo.postgres", QtInfoMsg)

namespace {

using Code = DatabaseError::Code;

QString errorText(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const DatabaseError *>(&error))
        return database->description();
    return QString::fromUtf8(error.what());
}

// The one translation of failures: the wire client's errors through mapPostgresError, the
// others as operationFailed with the operation's prefix.
template <typename Body>
auto translated(const QString &prefix, Body &&body)
{
    try {
        return body();
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, prefix + errorText(error));
    }
}

QString textAt(const PgResult &result, int row, int column)
{
    if (result.isNull(row, column))
        return {};
    return result.text(row, column);
}

std::optional<QString> optionalTextAt(const PgResult &result, int row, int column)
{
    if (result.isNull(row, column))
        return std::nullopt;
    return result.text(row, column);
}

qint64 integerAt(const PgResult &result, int row, int column)
{
    if (result.isNull(row, column))
        return 0;
    const char *data = result.value(row, column);
    switch (result.length(row, column)) {
    case 2: return PgWire::readInt16(data);
    case 4: return result.columnType(column) == 26 ? qint64(quint32(PgWire::readInt32(data))) : PgWire::readInt32(data);
    case 8: return PgWire::readInt64(data);
    default:
        throw PgDecodingError(PgDecodingError::Code::failure, QStringLiteral("integer"), result.columnName(column), column,
                              result.columnType(column));
    }
}

bool boolAt(const PgResult &result, int row, int column)
{
    return !result.isNull(row, column) && result.length(row, column) == 1 && result.value(row, column)[0] == 1;
}

class LeasedRunner : public PgStatementRunner {
public:
    LeasedRunner(PgConnection &connection, std::chrono::seconds limit, qint64 &counter)
        : m_connection(connection), m_limit(limit), m_counter(counter) { }
    PgResult run(const QString &sql, const QList<PgParam> &params) override
    {
        ++m_counter;
        qCDebug(lcPostgres) << "statement:" << sql;
        return m_connection.exec(sql, params, m_limit);
    }
    PgConnection &connection() override { return m_connection; }

private:
    PgConnection &m_connection;
    std::chrono::seconds m_limit;
    qint64 &m_counter;
};

const QString publicSchema = QStringLiteral("public");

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

// MARK: connection lifecycle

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
        auto lease = pool->acquire();
        ++m_statementCount;
        lease.connection().exec(QStringLiteral("SELECT 1"), {}, m_timeLimit);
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
    m_pool = std::move(pool);
    m_isConnected = true;
    return DatabaseWrapper{configuration->databaseName, std::nullopt, std::nullopt, {}, {}, {}};
}

DatabaseWrapper PostgreSQLDriver::connectDirect(const QString &connectionString)
{
    PgConnectParams params = PostgreSQLConnectionStringParser::makeConnectionConfiguration(connectionString);
    try {
        auto connection = PgConnection::open(params, m_timeLimit);
        ++m_statementCount;
        connection->exec(QStringLiteral("SELECT 1"), {}, m_timeLimit);
        m_directConnection = std::move(connection);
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
    m_pool.reset();
    m_directConnection.reset();
    m_schemaCache.clear();
    m_isConnected = false;
}

void PostgreSQLDriver::testConnection()
{
    runQuery(QStringLiteral("SELECT 1"));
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

// MARK: statements

PgResult PostgreSQLDriver::runQuery(const QString &sql, const QList<PgParam> &params)
{
    std::optional<PgResult> result;
    withConnection([&](PgStatementRunner &runner) { result = runner.run(sql, params); });
    return std::move(*result);
}

void PostgreSQLDriver::withConnection(const std::function<void(PgStatementRunner &)> &body)
{
    if (m_pool) {
        auto lease = m_pool->acquire();
        LeasedRunner runner(lease.connection(), m_timeLimit, m_statementCount);
        body(runner);
        return;
    }
    if (m_directConnection) {
        LeasedRunner runner(*m_directConnection, m_timeLimit, m_statementCount);
        body(runner);
        return;
    }
    throw DatabaseError(Code::connectionFailed, QStringLiteral("No active connection"));
}

QueryResult PostgreSQLDriver::collectRows(const PgResult &result)
{
    const int rows = result.rowCount();
    if (rows == 0)
        return QueryResult();
    const int columns = result.columnCount();
    QStringList names;
    std::vector<quint32> types(static_cast<size_t>(columns));
    std::vector<int> formats(static_cast<size_t>(columns));
    QList<QueryColumnInfo> columnInfos;
    for (int c = 0; c < columns; ++c) {
        const QString name = result.columnName(c);
        names.append(name);
        types[size_t(c)] = result.columnType(c);
        formats[size_t(c)] = result.columnFormat(c);
        columnInfos.append(QueryColumnInfo{name, postgresTypeDisplayName(types[size_t(c)]),
                                           formats[size_t(c)] == 1 ? QStringLiteral("binary") : QStringLiteral("text"), c});
    }
    QueryResult output(std::move(columnInfos));
    std::vector<PgCellTypes> cellTypes;
    for (int c = 0; c < columns; ++c)
        cellTypes.push_back(postgresCellTypes(output, c, types[size_t(c)], formats[size_t(c)]));
    // Rows are independent: a large result is decoded by a few threads, each a stretch of rows.
    output.appendRowsInStretches(rows, [&](qint64 first, qint64 last, QueryCellWriter &writer) {
        PgLocalOffsets localOffsets;
        PgCell cell;
        cell.localOffsets = &localOffsets;
        for (int r = int(first); r < int(last); ++r) {
            for (int c = 0; c < columns; ++c) {
                cell.data = result.isNull(r, c) ? nullptr : result.value(r, c);
                cell.length = result.length(r, c);
                cell.typeOid = types[size_t(c)];
                cell.format = formats[size_t(c)];
                cell.columnName = &names.at(c);
                cell.columnIndex = c;
                try {
                    decodeCell(cell, writer, r, c, cellTypes[size_t(c)]);
                } catch (const PgDecodingError &error) {
                    // A cell that does not decode is left out; the row keeps its other cells.
                    qCDebug(lcPostgres) << "cell left out:" << error.what();
                }
            }
        }
    });
    output.totalCount = rows;
    return output;
}

// MARK: catalog

QList<DatabaseWrapper> PostgreSQLDriver::listDatabases()
{
    return translated(QStringLiteral("Failed to list databases: "), [&] {
        const PgResult result = runQuery(QStringLiteral("SELECT datname::text FROM pg_database WHERE datistemplate = false"));
        QList<DatabaseWrapper> databases;
        for (int r = 0; r < result.rowCount(); ++r)
            databases.append(DatabaseWrapper{textAt(result, r, 0), std::nullopt, std::nullopt, {}, {}, {}});
        return databases;
    });
}

QList<DatabaseWrapper> PostgreSQLDriver::listDatabasesWithMetadata()
{
    if (!m_connectionUri)
        throw DatabaseError(Code::connectionFailed, QStringLiteral("No configuration available"));
    const QString prefix = QStringLiteral("Failed to get database metadata: ");
    struct Row {
        QString name;
        std::optional<QString> size;
        bool allowsConnections;
        bool mayConnect;
        std::optional<PgConnectParams> params;
        std::optional<qint64> count;
    };
    // pg_database_size fails for a database the user may not connect to, and would fail the
    // whole statement: such a database is listed without size or table count.
    std::vector<Row> rows = translated(prefix, [&] {
        const PgResult result = runQuery(QStringLiteral(
            "SELECT datname::text AS database_name, "
            "CASE WHEN has_database_privilege(oid, 'CONNECT') THEN pg_size_pretty(pg_database_size(oid)) END "
            "AS database_size, datallowconn AS allow_connections, "
            "has_database_privilege(oid, 'CONNECT') AS may_connect FROM pg_database WHERE datistemplate = false"));
        std::vector<Row> list;
        for (int r = 0; r < result.rowCount(); ++r) {
            std::optional<QString> size;
            if (!result.isNull(r, 1))
                size = textAt(result, r, 1);
            list.push_back(Row{textAt(result, r, 0), size, boolAt(result, r, 2), boolAt(result, r, 3), std::nullopt,
                               std::nullopt});
        }
        return list;
    });
    // Configurations first: a connection string that cannot be used fails the whole listing.
    translated(prefix, [&] {
        for (Row &row : rows) {
            if (!row.mayConnect)
                continue;
            if (!row.allowsConnections) {
                row.count = 0;
                continue;
            }
            PgConnectParams params = PostgreSQLConnectionStringParser::makeConnectionConfiguration(*m_connectionUri);
            params.set("dbname", row.name.toUtf8());
            row.params = std::move(params);
        }
        return 0;
    });
    // At most four counting connections at once; a count that failed stays absent.
    std::atomic<size_t> next{0};
    const auto limit = m_timeLimit;
    const auto worker = [&rows, &next, limit] {
        for (size_t i = next++; i < rows.size(); i = next++) {
            Row &row = rows[i];
            if (!row.params)
                continue;
            try {
                auto connection = PgConnection::open(*row.params, limit);
                const PgResult result = connection->exec(
                    QStringLiteral("SELECT COUNT(*)::int as table_count FROM information_schema.tables "
                                   "WHERE table_schema NOT IN ('information_schema', 'pg_catalog', 'pg_toast') "
                                   "AND table_type = 'BASE TABLE'"),
                    {}, limit);
                row.count = result.rowCount() > 0 ? integerAt(result, 0, 0) : 0;
            } catch (const std::exception &error) {
                qCDebug(lcPostgres) << "table count failed for a database:" << error.what();
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::min<size_t>(4, rows.size()); ++i)
        threads.emplace_back(worker);
    for (std::thread &thread : threads)
        thread.join();

    QList<DatabaseWrapper> databases;
    for (const Row &row : rows)
        databases.append(DatabaseWrapper{row.name, row.size, row.count, {}, {}, {}});
    std::sort(databases.begin(), databases.end(), [](const DatabaseWrapper &a, const DatabaseWrapper &b) {
        return a.name.normalized(QString::NormalizationForm_C).toUcs4() < b.name.normalized(QString::NormalizationForm_C).toUcs4();
    });
    return databases;
}

QList<CollectionWrapper> PostgreSQLDriver::listCollections(const std::optional<QString> &schemaArgument)
{
    const QString schema = schemaArgument.value_or(publicSchema);
    return translated(QStringLiteral("Failed to list tables: "), [&] {
        QList<CollectionWrapper> entries;
        const QList<PgParam> params{PgParam::text(schema)};
        PgResult relations = runQuery(QStringLiteral(
            "SELECT c.oid::bigint AS oid, t.table_name::text, t.table_schema::text, "
            "CASE WHEN c.relkind IN ('v', 'm') THEN 'view' ELSE 'table' END AS type "
            "FROM information_schema.tables t "
            "JOIN pg_catalog.pg_namespace n ON n.nspname = t.table_schema "
            "JOIN pg_catalog.pg_class c ON c.relnamespace = n.oid AND c.relname = t.table_name "
            "WHERE t.table_schema = $1 AND t.table_type IN ('BASE TABLE', 'VIEW') AND c.relkind IN ('r', 'p', 'v', 'm') "
            "ORDER BY t.table_name"), params);
        if (relations.rowCount() == 0) {
            relations = runQuery(QStringLiteral(
                "SELECT c.oid::bigint AS oid, c.relname::text AS table_name, n.nspname::text AS table_schema, "
                "CASE WHEN c.relkind IN ('v', 'm') THEN 'view' ELSE 'table' END AS type "
                "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON c.relnamespace = n.oid "
                "WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm') ORDER BY c.relname"), params);
        }
        for (int r = 0; r < relations.rowCount(); ++r) {
            const QString name = textAt(relations, r, 1);
            entries.append(CollectionWrapper{name, name, textAt(relations, r, 3), schema,
                                             QString::number(integerAt(relations, r, 0))});
        }
        const PgResult routines = runQuery(QStringLiteral(
            "SELECT p.oid::bigint AS oid, "
            "p.proname || '(' || COALESCE(pg_get_function_identity_arguments(p.oid), '') || ')' AS func_name, "
            "CASE p.prokind WHEN 'f' THEN 'function' WHEN 'p' THEN 'procedure' ELSE 'function' END AS type "
            "FROM pg_proc p JOIN pg_namespace n ON p.pronamespace = n.oid "
            "WHERE n.nspname = $1 AND p.prokind IN ('f', 'p') ORDER BY p.proname"), params);
        for (int r = 0; r < routines.rowCount(); ++r) {
            const QString oid = QString::number(integerAt(routines, r, 0));
            entries.append(CollectionWrapper{QStringLiteral("func_") + oid, textAt(routines, r, 1), textAt(routines, r, 2),
                                             schema, oid});
        }
        return entries;
    });
}

QList<InformationSchema> PostgreSQLDriver::listSchemas()
{
    return translated(QStringLiteral("Failed to fetch schemas: "), [&] {
        const PgResult result = runQuery(QStringLiteral(
            "SELECT schema_name::text FROM information_schema.schemata "
            "WHERE schema_name NOT IN ('information_schema', 'pg_catalog') "
            "AND schema_name NOT LIKE 'pg\\_temp\\_%' AND schema_name NOT LIKE 'pg\\_toast%' "
            "AND schema_name NOT LIKE 'pg\\_%' ORDER BY schema_name;"));
        QList<InformationSchema> schemas;
        for (int r = 0; r < result.rowCount(); ++r)
            schemas.append(InformationSchema{textAt(result, r, 0)});
        if (schemas.isEmpty())
            schemas.append(InformationSchema{publicSchema});
        return schemas;
    });
}

QString PostgreSQLDriver::fetchFunctionDefinition(const QString &oid)
{
    return translated(QStringLiteral("Failed to get function definition: "), [&] {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
        if (!digits.match(oid).hasMatch())
            throw DatabaseError(Code::operationFailed, QStringLiteral("Invalid function id '") + oid + QLatin1Char('\''));
        const PgResult result = runQuery(QStringLiteral("SELECT pg_get_functiondef($1::oid)"), {PgParam::text(oid)});
        if (result.rowCount() == 0 || result.isNull(0, 0))
            throw DatabaseError(Code::operationFailed, QStringLiteral("Function definition not found"));
        return textAt(result, 0, 0);
    });
}

QString PostgreSQLDriver::dropFunction(const QString &oid)
{
    return translated(QStringLiteral("Failed to drop routine: "), [&] {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
        if (!digits.match(oid).hasMatch())
            throw DatabaseError(Code::operationFailed, QStringLiteral("Invalid function id '") + oid + QLatin1Char('\''));
        const PgResult routine = runQuery(QStringLiteral(
            "SELECT n.nspname::text, p.proname::text, p.prokind::text, "
            "COALESCE(pg_get_function_identity_arguments(p.oid), '') "
            "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON p.pronamespace = n.oid "
            "WHERE p.oid = $1::oid"), {PgParam::text(oid)});
        if (routine.rowCount() == 0)
            throw DatabaseError(Code::operationFailed, QStringLiteral("The function no longer exists"));
        // Only the two kinds the table list offers; the keyword never comes from the catalog text.
        const QString kind = textAt(routine, 0, 2);
        QString keyword;
        if (kind == QLatin1String("f"))
            keyword = QStringLiteral("FUNCTION");
        else if (kind == QLatin1String("p"))
            keyword = QStringLiteral("PROCEDURE");
        else
            throw DatabaseError(Code::operationFailed, QStringLiteral("Only functions and procedures can be dropped"));
        const QString statement = QStringLiteral("DROP ") + keyword + QStringLiteral(" IF EXISTS ")
                                  + quotedName(textAt(routine, 0, 0)) + QLatin1Char('.') + quotedName(textAt(routine, 0, 1))
                                  + QLatin1Char('(') + textAt(routine, 0, 3) + QLatin1Char(')');
        runQuery(statement);
        return statement;
    });
}

// MARK: creating

void PostgreSQLDriver::createDatabase(const QString &name, const DatabaseOptions &options)
{
    QString statement = QStringLiteral("CREATE DATABASE ") + quotedName(name);
    if (options.encoding && !options.encoding->isEmpty())
        statement += QStringLiteral(" ENCODING ") + quotedLiteral(*options.encoding);
    try {
        runQuery(statement);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to create database: ") + errorText(error),
                            std::nullopt, std::nullopt, std::nullopt, statement);
    }
}

void PostgreSQLDriver::createSchema(const QString &name)
{
    const QString statement = QStringLiteral("CREATE SCHEMA ") + quotedName(name);
    try {
        runQuery(statement);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to create schema: ") + errorText(error),
                            std::nullopt, std::nullopt, std::nullopt, statement);
    }
}

void PostgreSQLDriver::createTable(const QString &)
{
    throw DatabaseError(Code::notImplemented, QStringLiteral("Support for creating tables not yet implemented"));
}

// MARK: reads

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
            text = QString::number(entry.value.toDouble(), 'g', QLocale::FloatingPointShortest);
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
            // One filter statement is read a page at a time; several run as they are.
            // A filter statement only reads, one page at a time, whoever wrote it.
            const QString statement = singleReadOnlyStatement(splitStatements(*raw));
            return collectRows(runReadOnly(pagedFilterStatement(statement, skip, limit)));
        }
        QList<PgParam> params;
        const QString where = whereConditions(filter, params);
        const auto primaryKey = primaryKeyColumn(table, schema.value_or(publicSchema));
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
        const PgResult result = runQuery(statement, params);
        return collectRows(result);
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
            const PgResult result = runReadOnly(QStringLiteral("SELECT n::text FROM (")
                                                + filterRowCountStatement(singleReadOnlyStatement(splitStatements(*raw)))
                                                + QStringLiteral(") AS counted(n)"));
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

QList<QueryResult> PostgreSQLDriver::executeRawQuery(const QString &query, const std::optional<QString> &)
{
    const QStringList statements = splitStatements(query);
    if (statements.isEmpty())
        return {QueryResult{}};
    QList<QueryResult> results;
    QString current;
    try {
        withConnection([&](PgStatementRunner &runner) {
            for (const QString &statement : statements) {
                current = statement;
                const PgResult result = runner.run(statement, {});
                results.append(collectRows(result));
            }
        });
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, current);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to execute statement: ") + errorText(error));
    }
    return results;
}

PgResult PostgreSQLDriver::runReadOnly(const QString &statement)
{
    std::optional<PgResult> result;
    withConnection([&](PgStatementRunner &runner) {
        runner.run(QStringLiteral("BEGIN TRANSACTION READ ONLY"));
        try {
            // The extended protocol the runner speaks takes exactly one statement.
            result = runner.run(statement);
        } catch (...) {
            runner.run(QStringLiteral("ROLLBACK"));
            throw;
        }
        runner.run(QStringLiteral("ROLLBACK"));
    });
    return std::move(*result);
}

QueryResult PostgreSQLDriver::executeReadOnlyQuery(const QString &query, const std::optional<QString> &)
{
    const QString statement = singleReadOnlyStatement(splitStatements(query));
    try {
        return collectRows(runReadOnly(statement));
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    }
}

std::optional<QString> PostgreSQLDriver::primaryKeyColumn(const QString &table, const QString &schema)
{
    try {
        const PgResult result = runQuery(QStringLiteral(
            "SELECT a.attname::text FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
            "JOIN pg_namespace n ON n.oid = c.relnamespace "
            "JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
            "WHERE c.relname = $1 AND n.nspname = $2 AND i.indisprimary ORDER BY a.attnum LIMIT 1"),
            {PgParam::text(table), PgParam::text(schema)});
        if (result.rowCount() == 0)
            return std::nullopt;
        return quotedName(textAt(result, 0, 0));
    } catch (const std::exception &error) {
        qCDebug(lcPostgres) << "primary key lookup failed:" << error.what();
        return std::nullopt;
    }
}

// MARK: row edits

namespace {

struct ColumnTypes {
    QHash<QString, quint32> oids;

    quint32 oid(const QString &column) const { return oids.value(column, 0); }
};

ColumnTypes columnTypes(const DatabaseSchemaResult &schema)
{
    ColumnTypes types;
    for (const DatabaseSchemaInfo &column : schema.columns) {
        types.oids.insert(column.columnName, quint32(column.typeOid));
    }
    return types;
}

// Types created in the database (enums, domains) may live outside the search path, so their
// parameters carry the column's type OID instead of a cast by bare name.
PgParam parameterOf(const std::optional<PgParam> &param, quint32 columnType = 0)
{
    if (!param)
        return PgParam::null();
    PgParam typed = *param;
    if (columnType >= 16384 && !typed.binary && typed.typeOid == 0)
        typed.typeOid = columnType;
    return typed;
}

} // namespace

void PostgreSQLDriver::insertDocument(const QString &table, const std::optional<QString> &schema,
                                      const DatabaseValueMap &values)
{
    const QString qualified = quoteIdentifier(table, schema);
    if (values.isEmpty())
        throw DatabaseError(Code::operationFailed, QStringLiteral("Cannot insert an empty document."));
    try {
        const ColumnTypes types = columnTypes(fetchTableSchema(table, schema.value_or(publicSchema)));
        QStringList names = values.keys();
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
        QStringList columns, placeholders;
        QList<PgParam> params;
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names.at(i);
            columns.append(quotedName(name));
            placeholders.append(parameterPlaceholder(i + 1, types.oid(name), std::nullopt));
            params.append(parameterOf(bindValue(*values.find(name), name, types.oid(name)), types.oid(name)));
        }
        const QString statement = QStringLiteral("INSERT INTO ") + qualified + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
            + QStringLiteral(") VALUES (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
        runQuery(statement, params);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const DatabaseError &) {
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to create document: ") + errorText(error));
    }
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

void PostgreSQLDriver::changeExactlyOneRow(const QString &statement, const QList<PgParam> &params)
{
    inTransaction([&](PgStatementRunner &runner) { sql::requireOneRow(runner.run(statement, params).affectedRows()); });
}

void PostgreSQLDriver::updateDocument(const QString &table, const std::optional<QString> &schema,
                                      const DatabaseRecordID &id, const DatabaseValueMap &changes)
{
    const QString qualified = quoteIdentifier(table, schema);
    if (changes.isEmpty())
        throw DatabaseError(Code::operationFailed, QStringLiteral("No changes detected to update"));
    try {
        const ColumnTypes types = columnTypes(fetchTableSchema(table, schema.value_or(publicSchema)));
        QStringList assignments;
        QList<PgParam> params;
        for (const auto entry : changes) {
            const int n = int(params.size()) + 1;
            assignments.append(parameterAssignment(entry.key, n, types.oid(entry.key), std::nullopt));
            params.append(parameterOf(bindValue(entry.value, entry.key, types.oid(entry.key)), types.oid(entry.key)));
        }
        const quint32 idType = types.oid(id.columnName);
        params.append(parameterOf(bindValue(id.value, id.columnName, idType), idType));
        const QString statement = QStringLiteral("    UPDATE ") + qualified + QStringLiteral("\n    SET ")
            + assignments.join(QStringLiteral(", ")) + QStringLiteral("\n    WHERE ") + quoteColumnName(id.columnName)
            + QStringLiteral(" = $") + QString::number(params.size()) + (idType == 2950 ? QStringLiteral("::uuid") : QString());
        changeExactlyOneRow(statement, params);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const DatabaseError &) {
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to update document: ") + errorText(error));
    }
}

void PostgreSQLDriver::deleteDocument(const QString &table, const std::optional<QString> &schema, const DatabaseRecordID &id)
{
    const QString qualified = quoteIdentifier(table, schema);
    try {
        const ColumnTypes types = columnTypes(fetchTableSchema(table, schema.value_or(publicSchema)));
        const quint32 idType = types.oid(id.columnName);
        const QList<PgParam> params{parameterOf(bindValue(id.value, id.columnName, idType), idType)};
        const QString statement = QStringLiteral("    DELETE FROM ") + qualified + QStringLiteral("\n    WHERE ")
            + quoteColumnName(id.columnName) + QStringLiteral(" = $1") + (idType == 2950 ? QStringLiteral("::uuid") : QString());
        changeExactlyOneRow(statement, params);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error);
    } catch (const sql::RowCountError &) {
        throw;
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to delete document: ") + errorText(error));
    }
}

void PostgreSQLDriver::renameTable(const std::optional<QString> &schema, const QString &currentName, const QString &newName)
{
    const QString qualified = quoteIdentifier(currentName, schema);
    const QString quotedNew = quoteIdentifier(newName);
    translated(QString(), [&] {
        runQuery(QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" RENAME TO ") + quotedNew);
        return 0;
    });
    invalidateSchemaCacheIn(currentName, schema.value_or(publicSchema));
    invalidateSchemaCacheIn(newName, schema.value_or(publicSchema));
}

void PostgreSQLDriver::dropTable(const QString &table, const std::optional<QString> &schema)
{
    const QString qualified = quoteIdentifier(table, schema);
    translated(QString(), [&] {
        runQuery(QStringLiteral("DROP TABLE ") + qualified);
        return 0;
    });
    invalidateSchemaCacheIn(table, schema.value_or(publicSchema));
}

// MARK: schema

DatabaseSchemaResult PostgreSQLDriver::fetchTableSchema(const QString &table, const std::optional<QString> &schemaArgument)
{
    const QString schema = schemaArgument.value_or(publicSchema);
    if (auto cached = m_schemaCache.get(schema, table))
        return *cached;
    DatabaseSchemaResult description = translated(QStringLiteral("Failed to get schema: "), [&] {
        // Types come from the attribute's own type OID; the columns of a foreign key are paired
        // by their position in the key.
        const PgResult result = runQuery(QStringLiteral(R"(SELECT
    c.ordinal_position::int,
    c.column_name::text,
    t.typname::text AS data_type,
    a.atttypid::bigint AS pg_type_oid,
    (SELECT string_agg(e.enumlabel, ',' ORDER BY e.enumsortorder) FROM pg_enum e WHERE e.enumtypid = a.atttypid) AS enum_values,
    COALESCE(c.numeric_precision, 0)::int AS numeric_precision,
    COALESCE(c.datetime_precision, 0)::int AS datetime_precision,
    COALESCE(c.numeric_scale, 0)::int AS numeric_scale,
    COALESCE(c.character_maximum_length, 0)::int AS data_length,
    c.is_nullable::text,
    COALESCE(c.column_default, '')::text AS column_default,
    fk.constraint_name, fk.parent_schema, fk.parent_table, fk.parent_column, fk.on_update, fk.on_delete
FROM information_schema.columns c
JOIN pg_catalog.pg_namespace ns ON ns.nspname = c.table_schema
JOIN pg_catalog.pg_class cl ON cl.relnamespace = ns.oid AND cl.relname = c.table_name
JOIN pg_catalog.pg_attribute a ON a.attrelid = cl.oid AND a.attname = c.column_name AND NOT a.attisdropped
JOIN pg_catalog.pg_type t ON t.oid = a.atttypid
LEFT JOIN LATERAL (
    SELECT con.conname::text AS constraint_name, ref_ns.nspname::text AS parent_schema,
        ref_cl.relname::text AS parent_table, ref_att.attname::text AS parent_column,
        CASE con.confupdtype WHEN 'r' THEN 'restrict' WHEN 'c' THEN 'cascade' WHEN 'n' THEN 'set null'
            WHEN 'd' THEN 'set default' WHEN 'a' THEN 'no action' ELSE NULL END AS on_update,
        CASE con.confdeltype WHEN 'r' THEN 'restrict' WHEN 'c' THEN 'cascade' WHEN 'n' THEN 'set null'
            WHEN 'd' THEN 'set default' WHEN 'a' THEN 'no action' ELSE NULL END AS on_delete
    FROM pg_constraint con
    CROSS JOIN LATERAL unnest(con.conkey, con.confkey) AS k(child_attnum, parent_attnum)
    JOIN pg_class ref_cl ON ref_cl.oid = con.confrelid
    JOIN pg_namespace ref_ns ON ref_ns.oid = ref_cl.relnamespace
    JOIN pg_attribute ref_att ON ref_att.attrelid = con.confrelid AND ref_att.attnum = k.parent_attnum
    WHERE con.contype = 'f' AND con.conrelid = cl.oid AND k.child_attnum = a.attnum
) fk ON true
WHERE c.table_name = $1 AND c.table_schema = $2
ORDER BY c.ordinal_position, fk.constraint_name;)"),
                                         {PgParam::text(table), PgParam::text(schema)});
        DatabaseSchemaResult output;
        output.tableName = table;
        output.schemaName = schema;
        for (int r = 0; r < result.rowCount(); ++r) {
            DatabaseSchemaInfo info;
            info.ordinalPosition = integerAt(result, r, 0);
            info.columnName = textAt(result, r, 1);
            info.dataType = textAt(result, r, 2);
            info.typeOid = integerAt(result, r, 3);
            info.formatType = postgresTypeDisplayName(quint32(info.typeOid));
            if (const auto labels = optionalTextAt(result, r, 4))
                info.enumValues = labels->split(QLatin1Char(','), Qt::SkipEmptyParts);
            info.numericPrecision = integerAt(result, r, 5);
            info.datetimePrecision = integerAt(result, r, 6);
            info.numericScale = integerAt(result, r, 7);
            info.dataLength = integerAt(result, r, 8);
            info.isNullable = textAt(result, r, 9);
            info.check = QString();
            info.checkConstraint = QString();
            info.columnDefault = textAt(result, r, 10);
            info.comment = QString();
            info.isReadOnly = false;
            const auto constraintName = optionalTextAt(result, r, 11);
            const auto parentSchema = optionalTextAt(result, r, 12);
            const auto parentTable = optionalTextAt(result, r, 13);
            const auto parentColumn = optionalTextAt(result, r, 14);
            if (constraintName && parentSchema && parentTable && parentColumn) {
                info.foreignKey = *constraintName;
                ConstraintInfo constraint;
                constraint.oid = 0;
                constraint.name = *constraintName;
                constraint.type = ConstraintType::foreignKey;
                constraint.columns = QStringList{info.columnName};
                constraint.referencedSchema = parentSchema;
                constraint.referencedTable = parentTable;
                constraint.referencedColumns = QStringList{*parentColumn};
                constraint.onUpdate = optionalTextAt(result, r, 15).value_or(QStringLiteral("no action"));
                constraint.onDelete = optionalTextAt(result, r, 16).value_or(QStringLiteral("no action"));
                info.constraints.append(constraint);
            }
            output.columns.append(info);
        }
        output.totalCount = output.columns.size();
        return output;
    });
    m_schemaCache.set(schema, table, description);
    return description;
}

QList<DatabaseIndexInfo> PostgreSQLDriver::listIndexes(const QString &table, const std::optional<QString> &schemaArgument)
{
    const QString schema = schemaArgument.value_or(publicSchema);
    return translated(QStringLiteral("Failed to get indexes: "), [&] {
        const PgResult result = runQuery(QStringLiteral(R"(SELECT
    ix.relname::text as index_name,
    UPPER(am.amname) AS index_algorithm,
    indisunique as is_unique,
    indisprimary as is_primary,
    pg_get_indexdef(indexrelid) as index_definition,
    replace(regexp_replace(regexp_replace(regexp_replace(pg_get_indexdef(indexrelid), ' WHERE .+|INCLUDE .+', ''), ' WITH .+', ''), '.*\((.*)\)', '\1'), ' ', '') AS column_name,
    CASE WHEN position(' WHERE ' in pg_get_indexdef(indexrelid)) > 0
        THEN regexp_replace(pg_get_indexdef(indexrelid), '.+WHERE ', '') ELSE '' END AS condition,
    CASE WHEN position(' INCLUDE ' in pg_get_indexdef(indexrelid)) > 0
        THEN replace(regexp_replace(regexp_replace(pg_get_indexdef(indexrelid), '.+INCLUDE \(([^)]*)\).*', '\1'), ' ', ''), ' ', '')
        ELSE '' END AS include,
    pg_catalog.obj_description(i.indexrelid, 'pg_class') as comment
FROM pg_index i
JOIN pg_class t ON t.oid = i.indrelid
JOIN pg_class ix ON ix.oid = i.indexrelid
JOIN pg_namespace n ON t.relnamespace = n.oid
JOIN pg_am as am ON ix.relam = am.oid
WHERE t.relname = $1 AND n.nspname = $2
ORDER BY ix.relname;)"),
                                         {PgParam::text(table), PgParam::text(schema)});
        const auto split = [](const QString &text) {
            QStringList items;
            for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                QString item = piece;
                while (!item.isEmpty() && (item.front() == QLatin1Char(' ') || item.front() == QLatin1Char('\t')))
                    item.remove(0, 1);
                while (!item.isEmpty() && (item.back() == QLatin1Char(' ') || item.back() == QLatin1Char('\t')))
                    item.chop(1);
                items.append(item);
            }
            return items;
        };
        QList<DatabaseIndexInfo> indexes;
        for (int r = 0; r < result.rowCount(); ++r) {
            DatabaseIndexInfo index;
            index.name = textAt(result, r, 0);
            index.tableName = table;
            index.schemaName = schema;
            index.columns = split(textAt(result, r, 5));
            index.indexType = fromRawValue<IndexType>(textAt(result, r, 1).toLower()).value_or(IndexType::other);
            if (index.indexType == IndexType::fulltext || index.indexType == IndexType::spatial)
                index.indexType = IndexType::other;
            index.isUnique = boolAt(result, r, 2);
            index.isPrimaryKey = boolAt(result, r, 3);
            index.definition = textAt(result, r, 4);
            const QString condition = textAt(result, r, 6);
            if (!condition.isEmpty())
                index.condition = condition;
            const QString include = textAt(result, r, 7);
            if (!include.isEmpty())
                index.includeColumns = split(include);
            index.comment = optionalTextAt(result, r, 8);
            indexes.append(index);
        }
        return indexes;
    });
}

void PostgreSQLDriver::invalidateSchemaCache(const QString &table, const std::optional<QString> &schema)
{
    invalidateSchemaCacheIn(table, schema.value_or(publicSchema));
}

void PostgreSQLDriver::invalidateSchemaCacheIn(const QString &table, const QString &schema)
{
    m_schemaCache.remove(schema, table);
}

// MARK: column and index changes

namespace {

bool hasDefault(const std::optional<QString> &value)
{
    if (!value)
        return false;
    for (QChar c : *value) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return true;
    }
    return false;
}

} // namespace

void PostgreSQLDriver::addColumn(const QString &table, const std::optional<QString> &schema, const DatabaseSchemaInfo &column)
{
    const QString qualified = quoteIdentifier(table, schema.value_or(publicSchema));
    QString statement = QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" ADD COLUMN ") + quotedName(column.columnName)
        + QLatin1Char(' ') + column.formatType;
    if (column.isNullable == QLatin1String("NO"))
        statement += QStringLiteral(" NOT NULL");
    if (hasDefault(column.columnDefault))
        statement += QStringLiteral(" DEFAULT ") + *column.columnDefault;
    try {
        runQuery(statement);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to add column: ") + errorText(error), std::nullopt,
                            std::nullopt, std::nullopt, statement);
    }
}

void PostgreSQLDriver::modifyColumn(const QString &table, const std::optional<QString> &schema, const QString &columnName,
                                    const DatabaseSchemaInfo &newColumn)
{
    const QString qualified = quoteIdentifier(table, schema.value_or(publicSchema));
    QStringList statements;
    QString name = columnName;
    const QString prefix = QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" ALTER COLUMN ");
    if (newColumn.columnName != columnName) {
        statements.append(QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" RENAME COLUMN ") + quotedName(columnName)
                          + QStringLiteral(" TO ") + quotedName(newColumn.columnName));
        name = newColumn.columnName;
    }
    statements.append(prefix + quotedName(name) + QStringLiteral(" TYPE ") + newColumn.dataType);
    statements.append(prefix + quotedName(name)
                      + (newColumn.isNullable == QLatin1String("NO") ? QStringLiteral(" SET NOT NULL") : QStringLiteral(" DROP NOT NULL")));
    statements.append(prefix + quotedName(name)
                      + (hasDefault(newColumn.columnDefault) ? QStringLiteral(" SET DEFAULT ") + *newColumn.columnDefault
                                                             : QStringLiteral(" DROP DEFAULT")));
    // All or nothing: a refused statement leaves the column as it was.
    translated(QStringLiteral("Failed to modify column: "), [&] {
        inTransaction([&](PgStatementRunner &runner) {
            for (const QString &statement : statements)
                runner.run(statement, {});
        });
        return 0;
    });
}

void PostgreSQLDriver::dropColumn(const QString &table, const std::optional<QString> &schema, const QString &columnName)
{
    const QString qualified = quoteIdentifier(table, schema.value_or(publicSchema));
    const QString statement = QStringLiteral("ALTER TABLE ") + qualified + QStringLiteral(" DROP COLUMN ") + quotedName(columnName);
    try {
        runQuery(statement);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to drop column: ") + errorText(error), std::nullopt,
                            std::nullopt, std::nullopt, statement);
    }
}

void PostgreSQLDriver::createIndex(const QString &table, const std::optional<QString> &schema, const DatabaseIndexInfo &index)
{
    QString statement = QStringLiteral("CREATE");
    if (index.isUnique)
        statement += QStringLiteral(" UNIQUE");
    statement += QStringLiteral(" INDEX ") + quotedName(index.name) + QStringLiteral(" ON ");
    statement += quoteIdentifier(table, schema.value_or(publicSchema));
    statement += QStringLiteral(" USING ") + rawValue(index.indexType).toUpper();
    QStringList columns;
    for (const QString &column : index.columns)
        columns.append(quotedName(column));
    statement += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (index.includeColumns && !index.includeColumns->isEmpty()) {
        QStringList include;
        for (const QString &column : *index.includeColumns)
            include.append(quotedName(column));
        statement += QStringLiteral(" INCLUDE (") + include.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (index.condition && !index.condition->isEmpty())
        statement += QStringLiteral(" WHERE ") + *index.condition;
    try {
        runQuery(statement);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to create index: ") + errorText(error), std::nullopt,
                            std::nullopt, std::nullopt, statement);
    }
}

void PostgreSQLDriver::dropIndex(const QString &indexName, const QString &, const std::optional<QString> &schema)
{
    const QString statement = QStringLiteral("DROP INDEX IF EXISTS ") + quotedName(schema.value_or(publicSchema))
        + QLatin1Char('.') + quotedName(indexName);
    try {
        runQuery(statement);
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    } catch (const std::exception &error) {
        throw DatabaseError(Code::operationFailed, QStringLiteral("Failed to drop index: ") + errorText(error), std::nullopt,
                            std::nullopt, std::nullopt, statement);
    }
}

// MARK: filter text

QString PostgreSQLDriver::buildFilterQuery(const QList<FilterCondition> &conditions, const QString &table,
                                           const std::optional<QString> &schema)
{
    static const sql::FilterDialect dialect{
        .quoteName = [](const QString &name) { return quotedName(name); },
        .literal = quotedLiteral,
        .likePattern = quotedLiteral,
        .affixOperator = QStringLiteral("ILIKE"),
        .caseInsensitiveLike = sql::FilterDialect::CaseInsensitiveLike::ilikeOperator,
    };
    // The schema-qualified name runs into WHERE without a space; the server reads both alike.
    const QString source = schema ? quotedName(*schema) + QLatin1Char('.') + quotedName(table) : quotedName(table) + QLatin1Char(' ');
    return sql::filterText(conditions, source, dialect);
}

// MARK: prompts

QString PostgreSQLDriver::describeTableForPrompt(const QString &table, const std::optional<QString> &schema)
{
    try {
        const DatabaseSchemaResult description = fetchTableSchema(table, schema.value_or(publicSchema));
        QString text = QStringLiteral("Table: ") + description.tableName + QStringLiteral("\nSchema: ") + description.schemaName
            + QStringLiteral("\nColumns:\n");
        QStringList lines;
        for (const DatabaseSchemaInfo &column : description.columns) {
            QString line = column.columnName + QStringLiteral(": ") + column.dataType + QLatin1Char(' ')
                + (column.isNullable == QLatin1String("YES") ? QStringLiteral("NULL") : QStringLiteral("NOT NULL"));
            if (column.columnDefault && !column.columnDefault->isEmpty())
                line += QStringLiteral(" DEFAULT ") + *column.columnDefault;
            lines.append(line);
        }
        return text + lines.join(QLatin1Char('\n'));
    } catch (const std::exception &) {
        return QStringLiteral("No schema found for ") + table + QLatin1Char('\n');
    }
}

QString PostgreSQLDriver::naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &schema)
{
    return PostgreSQLPrompts::naturalLanguage(describeTableForPrompt(table, schema), PostgreSQLPrompts::dateText());
}

QString PostgreSQLDriver::quickActionPrompt()
{
    const QList<CollectionWrapper> entries = listCollections(publicSchema);
    QStringList lines;
    for (const CollectionWrapper &entry : entries)
        lines.append(QStringLiteral("- ") + entry.name + QStringLiteral(" (") + entry.type + QLatin1Char(')'));
    return PostgreSQLPrompts::quickAction(lines.join(QLatin1Char('\n')), PostgreSQLPrompts::dateText());
}
