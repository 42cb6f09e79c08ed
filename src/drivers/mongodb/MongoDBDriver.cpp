/*
 * Runs the operations of one MongoDB connection through libmongoc and turns its results and errors
 * into the application's own types. Work on the open session holds m_mutex for its whole length,
 * since a client serves one thread at a time. Updates and deletes first read the stored document
 * that the record's id stands for, then address it by its stored _id. A read-only query also
 * publishes its server session under m_cancelMutex, so that cancelRunningStatement can end it
 * through a second client without waiting for m_mutex. Where both mutexes are needed, m_mutex is
 * taken first.
 */
#include "drivers/mongodb/MongoDBDriver.h"
#include "drivers/mongodb/MongoDBReadOnlyQuery.h"

#include "drivers/mongodb/BSONDecimal128.h"
#include "drivers/mongodb/ExtendedJSON.h"
#include "drivers/mongodb/MongoClientLibrary.h"
#include "drivers/mongodb/MongoDBConversion.h"
#include "drivers/mongodb/MongoDBSession.h"
#include "drivers/mongodb/MongoDBWrapper.h"
#include "drivers/mongodb/MongoError.h"

#include <QLoggingCategory>
#include <QUuid>

#include <mongoc/mongoc.h>

#include <algorithm>
#include <mutex>
#include <vector>

// The threshold is info, so the debug lines of this driver stay silent until the category is
// enabled; warnings appear by default.
Q_LOGGING_CATEGORY(lcMongoDB, "tavo.mongodb", QtInfoMsg)

namespace {

// In libmongoc a lower level is more severe, so the test lets errors, critical messages, warnings
// and plain messages through and drops info, debug and trace.
void logHandler(mongoc_log_level_t level, const char *domain, const char *message, void *)
{
    // The library's own lines; never the connection string.
    if (level <= MONGOC_LOG_LEVEL_MESSAGE)
        qCDebug(lcMongoDB, "%s: %s", domain, message);
}

// Must run before any other mongoc_ call. A failed load throws before the once flag is touched, so
// a later attempt can still initialize.
void initializeClientLibrary()
{
    if (const std::optional<std::string> failure = loadMongoClientLibrary())
        throw DatabaseError(DatabaseError::Code::connectionFailed,
                            QStringLiteral("The MongoDB client library could not be loaded: ") + QString::fromStdString(*failure));
    static std::once_flag once;
    // mongoc_init is meant to run once per process, while connections, pings and cancellations may
    // come from several threads.
    std::call_once(once, [] {
        mongoc_init();
        mongoc_log_set_handler(logHandler, nullptr);
    });
}

// Sorts by what a user can act on: server not reachable, login refused, or the operation itself
// failed.
DatabaseError::Code codeFor(const bson_error_t &error)
{
    switch (error.domain) {
    case MONGOC_ERROR_SERVER_SELECTION:
    case MONGOC_ERROR_STREAM:
    case MONGOC_ERROR_PROTOCOL:
        return DatabaseError::Code::connectionFailed;
    // A refused login arrives in the client domain under its own code; the other client errors say
    // nothing about the connection.
    case MONGOC_ERROR_CLIENT:
        return error.code == MONGOC_ERROR_CLIENT_AUTHENTICATE ? DatabaseError::Code::authenticationFailed
                                                               : DatabaseError::Code::operationFailed;
    default:
        return DatabaseError::Code::operationFailed;
    }
}

DatabaseError clientError(const bson_error_t &error)
{
    return DatabaseError(codeFor(error), QString::fromUtf8(error.message));
}

// The failure of an operation on the open connection. A socket that failed under it took the
// operation's answer (its retry's, for a read) with it: the server may have run it.
[[noreturn]] void throwClientError(const bson_error_t &error)
{
    // Only a broken socket is ambiguous. Other stream errors, such as a failed name lookup or
    // connect, go on to clientError and become connectionFailed.
    if (error.domain == MONGOC_ERROR_STREAM && error.code == MONGOC_ERROR_STREAM_SOCKET)
        throw ConnectionLostError(ConnectionLostError::Outcome::mayHaveRun);
    throw clientError(error);
}

// What openClient hands over: the connected client, which the receiver then owns, and the database
// named by the connection string.
struct OpenedClient {
    MongoClient client;
    QString database;
};

// Parses the connection string, opens a client and pings the server, so that a wrong address or
// a refused login shows here rather than at the first read.
OpenedClient openClient(const QString &connectionString)
{
    initializeClientLibrary();
    bson_error_t error;
    const QByteArray text = connectionString.toUtf8();
    // Held by a unique_ptr because several checks below throw.
    std::unique_ptr<mongoc_uri_t, decltype(&mongoc_uri_destroy)> uri(mongoc_uri_new_with_error(text.constData(), &error),
                                                                     &mongoc_uri_destroy);
    if (!uri)
        throw DatabaseError(DatabaseError::Code::invalidConnectionString, QString::fromUtf8(error.message));
    const char *database = mongoc_uri_get_database(uri.get());
    if (!database || !*database) {
        throw DatabaseError(DatabaseError::Code::invalidConnectionString,
                            QStringLiteral("The connection string names no database"));
    }
    // The driver's limit is a default only: a timeout written in the connection string wins.
    if (!mongoc_uri_has_option(uri.get(), MONGOC_URI_SERVERSELECTIONTIMEOUTMS)) {
        mongoc_uri_set_option_as_int32(uri.get(), MONGOC_URI_SERVERSELECTIONTIMEOUTMS,
                                       MongoDBDriver::defaultServerSelectionTimeoutMS);
    }
    // Server selection and the socket connect are timed separately, so each gets the limit.
    if (!mongoc_uri_has_option(uri.get(), MONGOC_URI_CONNECTTIMEOUTMS))
        mongoc_uri_set_option_as_int32(uri.get(), MONGOC_URI_CONNECTTIMEOUTMS, MongoDBDriver::defaultServerSelectionTimeoutMS);

    MongoClient client(mongoc_client_new_from_uri_with_error(uri.get(), &error));
    if (!client)
        throw DatabaseError(DatabaseError::Code::invalidConnectionString, QString::fromUtf8(error.message));
    // Set before the first command: with version 2 the server's own errors come in a domain of
    // their own, which codeFor sends to operationFailed.
    mongoc_client_set_error_api(client.get(), MONGOC_ERROR_API_VERSION_2);

    // Creating a client does not contact the server yet. This command makes it select a server,
    // connect and log in.
    BsonDocument ping(BCON_NEW("ping", BCON_INT32(1)));
    bson_t reply;
    const bool ok = mongoc_client_command_simple(client.get(), "admin", ping.get(), nullptr, &reply, &error);
    // libmongoc initializes reply on failure as well, so it is freed before ok is looked at.
    bson_destroy(&reply);
    // Uses clientError and not throwClientError: a ping changes nothing, so a lost socket here is
    // a plain connection failure and not an operation that may have run.
    if (!ok)
        throw clientError(error);
    return OpenedClient{std::move(client), QString::fromUtf8(database)};
}

// Runs a command on the named database, which need not be the selected one, and returns the reply.
// Throws if the server or the connection reports a failure.
BsonDocument runCommand(mongoc_client_t *client, const QString &database, const bson_t *command)
{
    bson_error_t error;
    bson_t reply;
    const QByteArray name = database.toUtf8();
    const bool ok = mongoc_client_command_simple(client, name.constData(), command, nullptr, &reply, &error);
    // The reply lives on the stack; the copy gives the caller a document that it owns. Copying and
    // freeing come before the check so that a throw leaks nothing.
    BsonDocument result(bson_copy(&reply));
    bson_destroy(&reply);
    if (!ok)
        throwClientError(error);
    return result;
}

// The message reaches the user through DatabaseError with the code notImplemented.
[[noreturn]] void notImplemented(const char *message)
{
    throw DatabaseError(DatabaseError::Code::notImplemented, QString::fromUtf8(message));
}

// Nothing when the key is missing or holds no number. Doubles count as well: servers send "ok" as
// 1.0, which reads as 1.
std::optional<qint64> integerMember(const bson_t *document, const char *key)
{
    bson_iter_t iter;
    if (!bson_iter_init_find(&iter, document, key) || !BSON_ITER_HOLDS_NUMBER(&iter))
        return std::nullopt;
    return bson_iter_as_int64(&iter);
}

// The server filter of a table page: the Extended JSON text under "rawQuery", or every
// document when there is none. Other keys are not filters here.
BsonDocument filterDocumentFor(const DatabaseValueMap &filter)
{
    const DatabaseValue *rawQuery = filter.find(QStringLiteral("rawQuery"));
    // A missing key, a value that is not text and an empty text are treated alike: no filter.
    const std::optional<QString> text = rawQuery ? rawQuery->stringValue() : std::nullopt;
    if (!text || text->isEmpty())
        return makeBsonDocument();
    try {
        return ExtendedJSON::parseDocument(*text);
    } catch (const DecodingError &error) {
        qCDebug(lcMongoDB).noquote() << "Failed to parse MongoDB filter:" << error.description();
        qCDebug(lcMongoDB).noquote() << "Filter string was:" << *text;
        // An unfiltered page or count would look like the answer to the filter.
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("Failed to parse MongoDB filter: ") + error.description());
    }
}

} // namespace

MongoDBDriver::MongoDBDriver() = default;
MongoDBDriver::~MongoDBDriver() = default;

// The caller must hold m_mutex and go on holding it while it uses the reference, since connect and
// disconnect replace or destroy the session.
MongoDBDriver::Session &MongoDBDriver::requireConnection()
{
    if (!m_session)
        throw MongoError(MongoError::Kind::databaseNotInitialized);
    return *m_session;
}

std::optional<QString> MongoDBDriver::connectedDatabase() const
{
    std::lock_guard lock(m_mutex);
    if (!m_session)
        return std::nullopt;
    // Returns a copy, which stays valid after the lock is released. After selectDatabase it is the
    // selected name, not the one from the connection string.
    return m_session->database;
}

DatabaseWrapper MongoDBDriver::connect(const QString &connectionString)
{
    std::lock_guard lock(m_mutex);
    // Opened before the current session is touched: if this throws, an existing connection stays
    // as it was.
    OpenedClient opened = openClient(connectionString);
    auto session = std::make_unique<Session>();
    session->client = std::move(opened.client);
    session->database = opened.database;
    m_session = std::move(session);
    {
        // The string is also read when a read-only query registers itself, under this same mutex.
        std::lock_guard cancelLock(m_cancelMutex);
        m_connectionString = connectionString;
    }
    DatabaseWrapper wrapper;
    wrapper.name = opened.database;
    return wrapper;
}

void MongoDBDriver::disconnect()
{
    std::lock_guard lock(m_mutex);
    // Waiting for m_mutex means that a running operation finishes before its client is destroyed.
    m_session.reset();
    std::lock_guard cancelLock(m_cancelMutex);
    m_connectionString.clear();
}

void MongoDBDriver::testConnection()
{
    notImplemented("MongoDB driver reconnect not yet implemented");
}

// Tries the address with a client of its own, which is closed at the end of the block. It needs no
// m_mutex and leaves the open session alone.
void MongoDBDriver::ping(const QString &connectionString)
{
    try {
        OpenedClient opened = openClient(connectionString);
    } catch (const DatabaseError &error) {
        throw DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("Ping failed: ") + error.description());
    }
}

std::pair<QString, DatabaseType> MongoDBDriver::serverVersion()
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    BsonDocument command(BCON_NEW("buildInfo", BCON_INT32(1)));
    const BsonDocument reply = runCommand(session.client.get(), QStringLiteral("admin"), command.get());
    bson_iter_t iter;
    // The type is checked as well as the name, because bson_iter_utf8 gives no text for a field of
    // another type.
    if (!bson_iter_init_find(&iter, reply.get(), "version") || !BSON_ITER_HOLDS_UTF8(&iter)) {
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("Failed to decode build information: no text under \"version\""));
    }
    const QString version = QString::fromUtf8(bson_iter_utf8(&iter, nullptr));
    // The value itself is not used; a reply without a numeric "ok" is taken as not being a build
    // information reply.
    if (!integerMember(reply.get(), "ok")) {
        throw DatabaseError(DatabaseError::Code::operationFailed,
                            QStringLiteral("Failed to decode build information: no number under \"ok\""));
    }
    return {version, DatabaseType::mongodb};
}

// Operations that work on the session's database, such as listCollections and createTable, use
// this name from now on.
void MongoDBDriver::selectDatabase(const QString &name)
{
    std::lock_guard lock(m_mutex);
    // Nothing is sent: the server judges the name at the next operation on it.
    requireConnection().database = name;
}

QList<DatabaseWrapper> MongoDBDriver::listDatabases()
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    bson_error_t error;
    // The array ends with a null pointer and belongs to the caller; a null array means failure,
    // with the reason in error.
    char **names = mongoc_client_get_database_names_with_opts(session.client.get(), nullptr, &error);
    if (!names)
        throwClientError(error);
    QList<DatabaseWrapper> databases;
    for (char **name = names; *name; ++name) {
        DatabaseWrapper wrapper;
        wrapper.name = QString::fromUtf8(*name);
        databases.append(wrapper);
    }
    // Frees the array and the names in it, which is possible because each name was copied into a
    // QString.
    bson_strfreev(names);
    return databases;
}

QList<DatabaseWrapper> MongoDBDriver::listDatabasesWithMetadata()
{
    notImplemented("MongoDB driver not yet implemented");
}

QList<CollectionWrapper> MongoDBDriver::listCollections(const std::optional<QString> &)
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    const QByteArray databaseName = session.database.toUtf8();
    // A local handle; the server is asked only by the call for the names. It is destroyed when the
    // function is left, also by a throw.
    std::unique_ptr<mongoc_database_t, decltype(&mongoc_database_destroy)> database(
        mongoc_client_get_database(session.client.get(), databaseName.constData()), &mongoc_database_destroy);
    bson_error_t error;
    char **names = mongoc_database_get_collection_names_with_opts(database.get(), nullptr, &error);
    if (!names)
        throwClientError(error);
    QList<CollectionWrapper> collections;
    for (char **name = names; *name; ++name) {
        CollectionWrapper wrapper;
        wrapper.name = QString::fromUtf8(*name);
        wrapper.id = wrapper.name;
        wrapper.type = QStringLiteral("collection");
        collections.append(wrapper);
    }
    bson_strfreev(names);
    // The server promises no order. The comparison goes by character code, so "Zoo" comes before
    // "apple".
    std::sort(collections.begin(), collections.end(),
              [](const CollectionWrapper &a, const CollectionWrapper &b) { return a.name < b.name; });
    return collections;
}

void MongoDBDriver::createDatabase(const QString &name, const DatabaseOptions &)
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    // A database exists once it holds a collection: make one and drop it again.
    const QString temporary = QStringLiteral("_tavo_temp_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The random UUID in the name keeps it from meeting an existing collection, which the drop
    // would otherwise delete.
    const QByteArray temporaryName = temporary.toUtf8();
    BsonDocument create(BCON_NEW("create", BCON_UTF8(temporaryName.constData())));
    // Sent to the database given by name; the session's selected database does not change. If the
    // create fails it throws, and the drop is not sent.
    runCommand(session.client.get(), name, create.get());
    BsonDocument drop(BCON_NEW("drop", BCON_UTF8(temporaryName.constData())));
    runCommand(session.client.get(), name, drop.get());
    qCDebug(lcMongoDB) << "Created database" << name;
}

QueryResult MongoDBDriver::findDocuments(const QString &table, const std::optional<QString> &,
                                         const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                                         const std::optional<QString> &sortBy, bool ascending)
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    // Parsed before anything is sent, so a malformed filter ends the call without a trip to the
    // server.
    const BsonDocument filterDocument = filterDocumentFor(filter);

    BsonDocument options = makeBsonDocument();
    BSON_APPEND_INT64(options.get(), "skip", skip);
    // To the server a limit of 0 means no limit.
    BSON_APPEND_INT64(options.get(), "limit", limit);
    if (sortBy) {
        bson_t sort;
        const QByteArray field = sortBy->toUtf8();
        // The sort document is built inside options; options must not be appended to again until
        // bson_append_document_end has closed it.
        BSON_APPEND_DOCUMENT_BEGIN(options.get(), "sort", &sort);
        bson_append_int32(&sort, field.constData(), int(field.size()), ascending ? 1 : -1);
        bson_append_document_end(options.get(), &sort);
    }

    const MongoCollection collection = session.collection(table);
    // Declared after collection, and so destroyed before it.
    const MongoCursor cursor(mongoc_collection_find_with_opts(collection.get(), filterDocument.get(), options.get(), nullptr));
    QueryResult result;
    const bson_t *document = nullptr;
    while (mongoc_cursor_next(cursor.get(), &document)) {
        // The document belongs to the cursor and lasts only until the next step, so each one is
        // turned into a row within its own turn of the loop.
        const MongoFormattedDocumentPayload payload = MongoDBWrapper::formatDocument(document);
        result.appendRow(MongoDBConversion::makeDocumentRow(payload, document));
    }
    bson_error_t error;
    // mongoc_cursor_next returns false both at the end and on a failure. Without this check a read
    // that broke off would pass for a complete page.
    if (mongoc_cursor_error(cursor.get(), &error))
        throwClientError(error);
    // The number of rows on this page, not of documents in the collection; countDocuments gives
    // that.
    result.totalCount = result.rowCount();
    return result;
}

qint64 MongoDBDriver::countDocuments(const QString &table, const std::optional<QString> &, const DatabaseValueMap &filter)
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    const BsonDocument filterDocument = filterDocumentFor(filter);
    const MongoCollection collection = session.collection(table);
    bson_error_t error;
    const int64_t count =
        mongoc_collection_count_documents(collection.get(), filterDocument.get(), nullptr, nullptr, nullptr, &error);
    // The count is -1 on failure, and only then is error filled.
    if (count < 0)
        throwClientError(error);
    return count;
}

void MongoDBDriver::insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values)
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    BsonDocument document = makeBsonDocument();
    // An empty ObjectID adds no field, so a new row can leave its _id to be generated. A value
    // that cannot be written throws here, before anything is sent.
    for (const auto &[key, value] : values)
        MongoDBConversion::appendValue(document.get(), key, value);

    const MongoCollection collection = session.collection(table);
    bson_t reply;
    bson_error_t error;
    const bool ok = mongoc_collection_insert_one(collection.get(), document.get(), nullptr, &reply, &error);
    // Taken out before reply is freed. The reply is initialized on failure too, so reading it
    // ahead of the check on ok is allowed.
    const std::optional<qint64> inserted = integerMember(&reply, "insertedCount");
    bson_destroy(&reply);
    if (!ok)
        throwClientError(error);
    // A reply without the count is treated as 0, so only a confirmed insert of one document counts
    // as success.
    if (inserted.value_or(0) != 1)
        throw MongoError(MongoError::Kind::invalidData);
}

namespace {

// Returns the error instead of throwing it, so that the throw stands visibly at each place where a
// document turns out to be missing.
DatabaseError documentNotFound(const QString &table, const DatabaseRecordID &id)
{
    return DatabaseError(DatabaseError::Code::operationFailed,
                         QStringLiteral("The document was not found: no document of ") + table + QStringLiteral(" has ")
                             + id.columnName + QStringLiteral(" = ") + id.value.description()
                             + QStringLiteral(" any more. Nothing was changed."));
}

// The stored document whose _id is the record's, so that a write can name that _id exactly as
// the server holds it. Fails when none has it, or when several do (ids that differ only in
// the order of their fields, which the record's value does not tell apart).
BsonDocument storedDocument(mongoc_collection_t *collection, const QString &table, const DatabaseRecordID &id)
{
    // The filter may let too many documents through, for instance when an id has several fields,
    // so the loop decides which one really matches.
    const BsonDocument filter = MongoDBConversion::idCandidateFilter(id.value);
    const MongoCursor cursor(mongoc_collection_find_with_opts(collection, filter.get(), nullptr, nullptr));
    BsonDocument match;
    const bson_t *found = nullptr;
    while (mongoc_cursor_next(cursor.get(), &found)) {
        if (!MongoDBConversion::storedIdEquals(found, id.value))
            continue;
        // The loop goes on after the first match to notice a second. With {"a":1,"b":2} and
        // {"b":2,"a":1} both stored as ids, writing to either would be a guess, so it stops.
        if (match) {
            throw DatabaseError(DatabaseError::Code::operationFailed,
                                QStringLiteral("Several documents of ") + table + QStringLiteral(" have ") + id.columnName
                                    + QStringLiteral(" = ") + id.value.description()
                                    + QStringLiteral(" in different field orders. Nothing was changed."));
        }
        // Copied because the cursor reuses or frees its document at the next step.
        match = copyBsonDocument(found);
    }
    bson_error_t error;
    if (mongoc_cursor_error(cursor.get(), &error))
        throwClientError(error);
    if (!match)
        throw documentNotFound(table, id);
    return match;
}

} // namespace

void MongoDBDriver::updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id,
                                   const DatabaseValueMap &changes)
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    const MongoCollection collection = session.collection(table);
    // Read afresh at each update: the comparison needs the present field types, and the filter
    // needs the exact _id. Throws if the record is gone.
    const BsonDocument original = storedDocument(collection.get(), table, id);

    BsonDocument update;
    try {
        // changes may hold single fields or, under formattedDocumentKey, the whole document as
        // text. Text that is not valid Extended JSON raises the DecodingError caught here.
        update = MongoDBConversion::makeUpdate(original.get(), changes, formattedDocumentKey);
    } catch (const DecodingError &error) {
        throw DatabaseError(DatabaseError::Code::operationFailed, error.description());
    }
    // Nothing differs from the stored document (the document was found above): nothing to write.
    if (bson_empty(update.get()))
        return;

    // Built from the stored document and not from id, since the server compares embedded documents
    // field by field in order.
    const BsonDocument filter = MongoDBConversion::storedIdFilter(original.get());
    bson_t reply;
    bson_error_t error;
    const bool ok = mongoc_collection_update_one(collection.get(), filter.get(), update.get(), nullptr, &reply, &error);
    const std::optional<qint64> matched = integerMember(&reply, "matchedCount");
    bson_destroy(&reply);
    if (!ok)
        throwClientError(error);
    // Deleted between the read and the write. A match left unmodified already held the values.
    if (matched.value_or(0) == 0)
        throw documentNotFound(table, id);
}

void MongoDBDriver::deleteDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id)
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    const MongoCollection collection = session.collection(table);
    // The temporary document lives until the end of this statement, and the filter holds its own
    // copy of the _id.
    const BsonDocument filter = MongoDBConversion::storedIdFilter(storedDocument(collection.get(), table, id).get());
    bson_t reply;
    bson_error_t error;
    const bool ok = mongoc_collection_delete_one(collection.get(), filter.get(), nullptr, &reply, &error);
    const std::optional<qint64> deleted = integerMember(&reply, "deletedCount");
    bson_destroy(&reply);
    if (!ok)
        throwClientError(error);
    // The document was there a moment ago, so a count of 0 means that someone else deleted it in
    // between.
    if (deleted.value_or(0) == 0)
        throw documentNotFound(table, id);
}

// Sends nothing to the server. The answer is a single row with an explanation and the text that
// was entered.
QList<QueryResult> MongoDBDriver::executeRawQuery(const QString &query, const std::optional<QString> &)
{
    std::lock_guard lock(m_mutex);
    // Only for its exception: without a connection the caller gets databaseNotInitialized instead
    // of the explanation.
    requireConnection();
    const QString message = QStringLiteral("MongoDB uses document-based queries, not SQL");
    const QString note = QStringLiteral("Use the collection browser or aggregation pipeline for MongoDB queries");
    const QString names[] = {QStringLiteral("message"), QStringLiteral("query"), QStringLiteral("note")};
    const QString texts[] = {message, query, note};
    QList<QueryColumnInfo> columns;
    QueryRowCells row;
    for (int i = 0; i < 3; ++i) {
        // Column i and the cell under the same name are made together; i is also the column's
        // position.
        columns.append(QueryColumnInfo{names[i], QStringLiteral("String"), std::nullopt, i});
        row.insert(names[i], QueryRowInfo(DatabaseValue::makeString(texts[i]), QStringLiteral("String")));
    }
    QueryResult result(columns);
    result.appendRow(row);
    result.totalCount = 1;
    return {result};
}

namespace {

// What a read shows of its documents: their fields as columns, in the order they first appear,
// each typed as in the first document that holds it.
QList<QueryColumnInfo> documentFieldColumns(const QueryResult &documents)
{
    QList<QueryColumnInfo> columns;
    for (qsizetype c = 0; c < documents.storedColumnCount(); ++c) {
        const QString &name = documents.storedColumnName(c);
        // The JSON text of the whole document serves the grid's document view and is no field of
        // the document.
        if (name == QLatin1String("__formattedDocument"))
            continue;
        QString type;
        // Stops at the first row that has a type for the field. If "age" is missing in row 0 and
        // is "Number" in row 1, the column is "Number", whatever later rows hold.
        for (qint64 row = 0; row < documents.rowCount() && type.isEmpty(); ++row)
            if (const std::optional<QueryRowInfo> cell = documents.cell(row, name))
                type = cell->dataType();
        // The size before the append serves as the position, so positions run 0, 1, 2 without a
        // gap for the skipped column.
        columns.append(QueryColumnInfo{name, type, std::nullopt, columns.size()});
    }
    return columns;
}

} // namespace

// Holds copies of all that a cancellation needs, so the cancelling thread touches neither the
// session nor its client.
struct MongoDBDriver::RunningRead {
    QString connectionString;
    BsonDocument sessionId; // {"id": <UUID>}, the lsid of the read's commands
};

namespace {

struct ClientSessionDeleter {
    void operator()(mongoc_client_session_t *session) const { mongoc_client_session_destroy(session); }
};
using MongoClientSession = std::unique_ptr<mongoc_client_session_t, ClientSessionDeleter>;

} // namespace

QueryResult MongoDBDriver::executeReadOnlyQuery(const QString &query, const std::optional<QString> &,
                                                const ReadOnlyQueryLimits &limits)
{
    // Parsed before the lock, so text that is not an accepted query is refused without waiting for
    // a running operation.
    const MongoDBReadOnlyQuery read = MongoDBReadOnlyQuery::parse(query);
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    const MongoCollection collection = session.collection(read.collection);
    // A copy, because the time limit and the session are added to it while the parsed query stays
    // const.
    BsonDocument options(bson_copy(read.options.get()));
    if (const std::optional<qint64> limit = read.serverTimeLimit(limits.timeLimit))
        BSON_APPEND_INT64(options.get(), "maxTimeMS", *limit);
    // A session of its own names the read's operation on the server, for Stop to end it there.
    bson_error_t error;
    const MongoClientSession readSession(mongoc_client_start_session(session.client.get(), nullptr, &error));
    // Without a session the read still runs, but nothing is registered, so cancelRunningStatement
    // finds nothing to end.
    if (!readSession)
        qCWarning(lcMongoDB) << "The server keeps no sessions; Stop cannot end a read on it:" << error.message;
    else if (!mongoc_client_session_append(readSession.get(), options.get(), &error))
        throwClientError(error);
    // Clears the registration on each way out, exceptions included. Locals are destroyed in
    // reverse order: first the cursor, then this entry, then the session, so the entry covers the
    // whole life of the cursor.
    struct Registration {
        MongoDBDriver &driver;
        ~Registration()
        {
            std::lock_guard cancelLock(driver.m_cancelMutex);
            driver.m_runningRead.reset();
        }
    } registration{*this};
    if (readSession) {
        std::lock_guard cancelLock(m_cancelMutex);
        // The session id is copied, as the original belongs to readSession. Being shared and
        // const, the entry stays usable for a cancellation that picked it up just before the read
        // ended.
        m_runningRead = std::make_shared<const RunningRead>(
            RunningRead{m_connectionString, BsonDocument(bson_copy(mongoc_client_session_get_lsid(readSession.get())))});
    }
    // Declared after the session, which must outlive it.
    const MongoCursor cursor(read.kind == MongoDBReadOnlyQuery::Kind::find
                                 ? mongoc_collection_find_with_opts(collection.get(), read.filter.get(), options.get(), nullptr)
                                 : mongoc_collection_aggregate(collection.get(), MONGOC_QUERY_NONE, read.pipeline.get(),
                                                               options.get(), nullptr));
    // With maxRows 100 the loop still fetches at 100 rows and stops at 101. The row count is
    // tested first, so no further document is requested after that.
    QueryResult result;
    const bson_t *document = nullptr;
    // One document past the limit tells that more follow.
    while ((!limits.maxRows || result.rowCount() <= *limits.maxRows) && mongoc_cursor_next(cursor.get(), &document)) {
        const MongoFormattedDocumentPayload payload = MongoDBWrapper::formatDocument(document);
        result.appendRow(MongoDBConversion::makeDocumentRow(payload, document));
    }
    // A read ended by the server, through the time limit or a killed session, shows up here as a
    // cursor error, and the rows gathered so far are dropped.
    if (mongoc_cursor_error(cursor.get(), &error))
        throwClientError(error);
    // Set before the cut, so at this point it includes the one document read past the limit.
    result.totalCount = result.rowCount();
    cutToRowLimit(result, limits);
    // Comes after the cut, so the column types are looked up in the rows that remain in the
    // result.
    result.setColumns(documentFieldColumns(result));
    return result;
}

// Meant to be called from another thread while executeReadOnlyQuery runs. It must not take
// m_mutex: the read holds that until it ends, and the call would wait for what it is to stop.
void MongoDBDriver::cancelRunningStatement()
{
    std::shared_ptr<const RunningRead> running;
    {
        // Held only to copy the pointer. Opening a client and sending the command may take
        // seconds, and the read needs this mutex to finish.
        std::lock_guard cancelLock(m_cancelMutex);
        running = m_runningRead;
    }
    // No read is registered, or it has just ended: nothing to do.
    if (!running)
        return;
    // The read's client is busy and serves one thread: a second one asks the server.
    try {
        const OpenedClient killer = openClient(running->connectionString);
        BsonDocument command = makeBsonDocument();
        bson_t sessions;
        // Builds {"killSessions": [{"id": <UUID>}]}. The -1 lets libbson measure the name itself,
        // and "0" is the name of the first array element.
        bson_append_array_begin(command.get(), "killSessions", -1, &sessions);
        BSON_APPEND_DOCUMENT(&sessions, "0", running->sessionId.get());
        bson_append_array_end(command.get(), &sessions);
        runCommand(killer.client.get(), QStringLiteral("admin"), command.get());
    } catch (const DatabaseError &error) {
        // Logged and not thrown: the read goes on until it finishes or meets its time limit.
        qCWarning(lcMongoDB).noquote() << "Could not end the running read on the server:" << error.message;
    }
}

DatabaseSchemaResult MongoDBDriver::fetchTableSchema(const QString &, const std::optional<QString> &)
{
    notImplemented("MongoDB schema introspection not yet implemented");
}

QList<InformationSchema> MongoDBDriver::listSchemas()
{
    notImplemented("MongoDB driver not yet implemented");
}

// Gives an empty list instead of an error, so a caller that shows indexes simply has none to show.
QList<DatabaseIndexInfo> MongoDBDriver::listIndexes(const QString &, const std::optional<QString> &)
{
    return {};
}

void MongoDBDriver::createTable(const QString &name)
{
    std::lock_guard lock(m_mutex);
    Session &session = requireConnection();
    const QByteArray collectionName = name.toUtf8();
    // Creates the collection explicitly in the selected database; a name already in use comes back
    // as an error from the server.
    BsonDocument create(BCON_NEW("create", BCON_UTF8(collectionName.constData())));
    runCommand(session.client.get(), session.database, create.get());
}

void MongoDBDriver::renameTable(const std::optional<QString> &, const QString &, const QString &)
{
    std::lock_guard lock(m_mutex);
    // Checked first, so that without a connection the error is databaseNotInitialized rather than
    // notImplemented.
    requireConnection();
    notImplemented("MongoDB collection rename not yet implemented");
}

void MongoDBDriver::dropTable(const QString &, const std::optional<QString> &)
{
    notImplemented("MongoDB driver not yet implemented");
}
