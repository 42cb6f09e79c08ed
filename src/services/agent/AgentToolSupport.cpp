/*
 * Does the driver work behind the agent's tools and reads the model's input for them. A listing,
 * read or write first gets a lease on a connected driver through connectFor(), then hands a body
 * to the lease's box through runOn(), and keeps the lease until the result is there. Failures
 * travel as exceptions out of these tasks, to be turned into text by the templates in the header.
 * Writes take one more layer, which ends any transaction the script left open before the session
 * can serve another call. The input readers treat a value of the wrong type as one not given.
 */
#include "services/agent/AgentToolSupport.h"

#include "drivers/ReadOnlyQueryRule.h"
#include "model/Connection.h"
#include "model/DatabaseError.h"
#include "platform/KeychainHelper.h"
#include "services/DatabaseDriverBox.h"
#include "services/StoppableCall.h"
#include "services/agent/AgentResultText.h"
#include "services/agent/AgentTexts.h"
#include "services/notebook/BlockSourceCatalog.h"

#include <QRegularExpression>
#include <QUrl>

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name saying what it awaits, and then awaited.

namespace {

// The access is taken by reference, which holds because each caller keeps its own copy in its
// coroutine frame and awaits this task before going on.
QCoro::Task<AgentDriverLease> connectFor(const AgentDriverAccess &drivers, std::shared_ptr<Connection> connection,
                                         QString databaseName)
{
    // With no way to connect, the call fails with the same error as a connection that yields no
    // driver, so callers have one case to handle.
    if (!drivers.connect)
        throw DatabaseError(DatabaseError::Code::notConnected, QStringLiteral("Agent not connected to database"));
    QCoro::Task<AgentDriverLease> connecting = drivers.connect(std::move(connection), std::move(databaseName));
    AgentDriverLease lease = co_await std::move(connecting);
    // Past this check a lease is known to hold a box, which is why the callers use lease.box
    // without testing it.
    if (!lease.box)
        throw DatabaseError(DatabaseError::Code::notConnected, QStringLiteral("Agent not connected to database"));
    co_return lease;
}

// The box is taken by value, so this coroutine shares in owning it while the body runs. The task's
// type follows from what the body returns when given the driver.
template <typename Body>
auto runOn(std::shared_ptr<DatabaseDriverBox> box, Body body)
    -> QCoro::Task<std::invoke_result_t<Body, DatabaseDriver &>>
{
    auto running = box->run(std::move(body));
    co_return co_await std::move(running);
}

// Which statements the rolled-back transaction had run, and what became of them.
QString rolledBackText(const ScriptTransaction &transaction)
{
    // The opener is the number of the first statement inside the transaction and ran that of the
    // last one that ran. Opener 2 and ran 4 give "undoing statements 2 to 4", opener 2 and ran 2
    // give "undoing statement 2", and ran below opener adds nothing, as no statement was undone.
    QString text = agent_tool::scriptTransactionRolledBackText;
    if (transaction.ran > transaction.opener)
        text += QStringLiteral(", undoing statements %1 to %2: none of their changes were kept")
                    .arg(transaction.opener)
                    .arg(transaction.ran);
    else if (transaction.ran == transaction.opener)
        text += QStringLiteral(", undoing statement %1: none of its changes were kept").arg(transaction.opener);
    return text;
}

// Ends the transaction a script left open, and gives the session back its commit of each statement
// on its own where the script turned that off; a rollback that fails says why.
std::optional<QString> rollBack(DatabaseDriver &driver, bool transactionOpen)
{
    // A Stop that ended the script does not hold back its rollback.
    const DatabaseDriver::RollingBack rolling(driver);
    // A ROLLBACK that throws skips restoreAutocommit(), so autocommit is not turned on while the
    // transaction may still be open, which would commit the very changes meant to go.
    try {
        if (transactionOpen)
            driver.executeRawQuery(QStringLiteral("ROLLBACK"), std::nullopt);
        // Only once no transaction is open: turning autocommit on commits.
        driver.restoreAutocommit();
    } catch (const ConnectionLostError &) {
        // The server ends an uncommitted transaction with its session.
    } catch (const DatabaseError &error) {
        // Returned rather than thrown, so that the caller can join it to the failure of the script
        // itself.
        return error.description();
    }
    return std::nullopt;
}

// Runs the model's script so that no transaction it opened outlives it, to be continued or
// committed by a later write: one it left open, whether a statement failed or was stopped inside
// it or no COMMIT came, is rolled back, and the write fails saying so, unless the transaction holds
// no statement of the script (one a last COMMIT AND CHAIN opened). Nor does a later write find the
// session's autocommit turned off.
QList<QueryResult> endingItsTransaction(DatabaseDriver &driver, const std::function<QList<QueryResult>()> &script)
{
    // The script's outcome is held back, as results or as an exception, until the session has been
    // put in order. Letting the exception through at once would leave the transaction open for the
    // next write on this session.
    QList<QueryResult> results;
    std::exception_ptr failure;
    try {
        results = script();
    } catch (...) {
        failure = std::current_exception();
    }
    const std::optional<ScriptTransaction> transaction = driver.takeScriptTransaction();
    // Called even when the script opened no transaction, because the script may still have turned
    // autocommit off.
    const std::optional<QString> rollbackFailure = rollBack(driver, transaction && transaction->open);
    // Two cases leave the script's outcome as it is: no transaction was left, or the one left
    // holds none of its statements and went away without trouble. For the second, a script of
    // three statements whose last is COMMIT AND CHAIN has ran 3 and opener 4: its work is
    // committed and the new transaction is empty.
    if (!transaction || (!failure && transaction->ran < transaction->opener && !rollbackFailure)) {
        if (failure)
            std::rethrow_exception(failure);
        // Here the failure can come from restoring autocommit alone: without a transaction no
        // ROLLBACK was sent, and with one a failed rollback does not enter this branch.
        if (rollbackFailure)
            throw DatabaseError(DatabaseError::Code::operationFailed,
                                QStringLiteral("The script ran, but the session's autocommit could not be turned on again: ")
                                    + *rollbackFailure);
        return results;
    }
    // From here on the write is reported as failed, and this half of the message tells what became
    // of the script's changes.
    const QString outcome = rollbackFailure
        ? QStringLiteral("the transaction the script opened could not be rolled back: ") + *rollbackFailure
        : rolledBackText(*transaction);
    // The script's own error comes first and the fate of its transaction after the semicolon, so
    // the model learns both why it failed and whether earlier statements still count.
    if (failure)
        throw DatabaseError(DatabaseError::Code::operationFailed, describeException(failure) + QStringLiteral("; ") + outcome);
    // No statement failed, yet the transaction was never committed. The results are dropped and an
    // error is thrown, since returning them would report changes that were not kept.
    throw DatabaseError(DatabaseError::Code::operationFailed, agent_tool::scriptLeftTransactionOpenText + QStringLiteral("; ")
                                                                  + outcome + QStringLiteral(". End the script with COMMIT to keep its changes."));
}

// %1 takes the tool's name and %2 the reason, both filled in by readRefusal().
const QString readOnlyRefusal = QStringLiteral(
    "Error: %1 only accepts a single read-only SELECT statement \u2014 no data-modifying keywords anywhere in the "
    "statement, no multiple statements. Use run_write_query for data modifications. This statement was refused: %2.");
// MongoDB gets its own text because its reads are JSON commands, not SELECT statements. The
// examples show the model a form it can use in its next try.
const QString mongoReadRefusal = QStringLiteral(
    "Error: %1 on MongoDB accepts one read-only command written as JSON: a find, such as {\"find\": \"orders\", "
    "\"filter\": {\"status\": \"open\"}, \"sort\": {\"_id\": -1}, \"limit\": 10}, or an aggregate, such as "
    "{\"aggregate\": \"orders\", \"pipeline\": [{\"$group\": {\"_id\": \"$status\", \"n\": {\"$sum\": 1}}}]}, "
    "whose pipeline holds no $out or $merge stage. This text was refused: %2");

} // namespace

namespace agent_tool {

// Converts nothing: the number 5 under the key gives none, not "5". An empty string is returned as
// given.
std::optional<QString> textValue(const QVariantMap &input, const QString &key)
{
    const auto found = input.constFind(key);
    if (found == input.cend() || found->typeId() != QMetaType::QString)
        return std::nullopt;
    return found->toString();
}

// A number may be stored as a double or as one of several integer types, so all of them are
// accepted and widened to double. Integers beyond 2^53 may lose their last digits on the way.
std::optional<double> numberValue(const QVariantMap &member, const QString &key)
{
    const auto found = member.constFind(key);
    if (found == member.cend())
        return std::nullopt;
    switch (found->typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return found->toDouble();
    // Booleans and numeric strings end here, though QVariant itself would convert true to 1 and
    // "12" to 12.
    default:
        return std::nullopt;
    }
}

// Takes a real boolean only; 1 or "true" gives none.
std::optional<bool> boolValue(const QVariantMap &member, const QString &key)
{
    const auto found = member.constFind(key);
    if (found == member.cend() || found->typeId() != QMetaType::Bool)
        return std::nullopt;
    return found->toBool();
}

// A missing id, one that is no string and one in the wrong form all give none, so callers cannot
// tell them apart.
std::optional<QUuid> blockIdValue(const QVariantMap &input)
{
    const std::optional<QString> text = textValue(input, QStringLiteral("block_id"));
    if (!text)
        return std::nullopt;
    // The form is checked first because QUuid::fromString() also takes an id in braces and answers
    // a malformed one with a null id instead of an error. The pattern is compiled once and kept.
    static const QRegularExpression uuidForm(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!uuidForm.match(*text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(*text);
}

// An empty name given by the model is kept as it is, unlike in blockDatabaseNameFor(). With ""
// given and "app" as the default, this returns "" and the other returns "app". Without a default
// the result is an empty string.
QString databaseNameFor(const QVariantMap &input, const Connection &connection)
{
    if (const auto given = textValue(input, QStringLiteral("database_name")))
        return *given;
    return connection.defaultDatabase().value_or(QString());
}

QString blockDatabaseNameFor(const QVariantMap &input, const Connection &connection)
{
    const QString given = textValue(input, QStringLiteral("database_name")).value_or(QString());
    return given.isEmpty() ? connection.defaultDatabase().value_or(QString()) : given;
}

QString unknownConnectionText(const QString &keychainId)
{
    return QStringLiteral("Error: Unknown connection_keychain_id '") + keychainId
        + QStringLiteral("'. Use one of the values from <available_connections>.");
}

// Gives back either a connection or a failure text. The caller supplies the words for an empty
// selection, since tools differ in what they tell the model then.
ConnectionChoice chooseConnection(const QVariantMap &input, const AgentConnections &connections,
                                  const QString &noConnection)
{
    if (connections.isEmpty())
        return {nullptr, noConnection};
    const std::optional<QString> keychainId = textValue(input, QStringLiteral("connection_keychain_id"));
    // An id of another type than text also counts as none given and leads to the first connection.
    if (!keychainId)
        return {connections.first(), {}};
    for (const std::shared_ptr<Connection> &connection : connections)
        if (connection->keychainId() == *keychainId)
            return {connection, {}};
    // An id that matches nothing is refused rather than replaced by the first connection, which
    // could run the statement on a database the model did not mean.
    return {nullptr, unknownConnectionText(*keychainId)};
}

// Collects the forms in which the connection's secrets could show up in an error and has them
// removed from the text. Without a keychain the stored passwords cannot be looked up, and the
// connection's URL is the one thing left to take out.
QString scrubbed(const QString &text, const Connection &connection, const KeychainHelper *keychain)
{
    QStringList secrets;
    if (keychain) {
        secrets << connection.connectionUri(*keychain) << connection.encodedConnectionString(*keychain)
                << connection.connectionString(*keychain);
        // Each stored secret is listed as it is and percent-encoded, because a URL carries it in
        // the second form: "p@ss" appears there as "p%40ss". An account with nothing stored adds
        // nothing.
        for (const QString &account :
             {connection.keychainId(), connection.sshPasswordAccount(), connection.sshKeyPassphraseAccount()})
            if (const std::optional<QString> secret = keychain->get(account))
                secrets << *secret << QString::fromLatin1(QUrl::toPercentEncoding(*secret));
    }
    if (const std::optional<QString> url = connection.url())
        secrets << *url;
    return agent_text::scrubbedErrorText(text, secrets);
}

QCoro::Task<QString> tableListing(AgentDriverAccess drivers, std::shared_ptr<Connection> connection,
                                  std::optional<QString> schemaName, QString databaseName)
{
    const DatabaseType type = connection->databaseType();
    // For the other engines schemas stays unset, which differs from an empty list: unset means the
    // engine was not asked, empty that it was asked and named none.
    const bool listsSchemas = type == DatabaseType::postgres || type == DatabaseType::supabase
        || type == DatabaseType::mysql || type == DatabaseType::convex;
    QCoro::Task<AgentDriverLease> connecting = connectFor(drivers, connection, databaseName);
    const AgentDriverLease lease = co_await std::move(connecting);
    const std::shared_ptr<DatabaseDriverBox> &box = lease.box;
    std::optional<QStringList> schemas;
    if (listsSchemas) {
        // A driver that cannot list schemas yet gives no schema line rather than no listing.
        auto listingSchemas = runOn(box, [](DatabaseDriver &driver) {
            try {
                return driver.listSchemas();
            } catch (const DatabaseError &error) {
                // Any other error, a lost connection or missing rights for instance, still fails
                // the whole listing.
                if (error.code != DatabaseError::Code::notImplemented)
                    throw;
                return QList<InformationSchema>();
            }
        });
        const QList<InformationSchema> listed = co_await std::move(listingSchemas);
        schemas.emplace();
        for (const InformationSchema &schema : listed)
            schemas->append(schema.name);
    }
    // Starts after the schema listing has been awaited, so the two reads follow each other on the
    // same driver. The schema name is copied into the body, and none given is passed on to the
    // driver as such.
    auto listingTables = runOn(box, [schemaName](DatabaseDriver &driver) { return driver.listCollections(schemaName); });
    const QList<CollectionWrapper> tables = co_await std::move(listingTables);
    co_return agent_text::tableListingText(connection->name(), schemas, type == DatabaseType::convex, tables);
}

// A listing of databases names none to connect to, so it goes in through the connection's default
// database, or an empty name without one.
QCoro::Task<QList<DatabaseWrapper>> databaseListing(AgentDriverAccess drivers, std::shared_ptr<Connection> connection)
{
    QCoro::Task<AgentDriverLease> connecting =
        connectFor(drivers, connection, connection->defaultDatabase().value_or(QString()));
    const AgentDriverLease lease = co_await std::move(connecting);
    const std::shared_ptr<DatabaseDriverBox> &box = lease.box;
    auto listing = runOn(box, [](DatabaseDriver &driver) { return driver.listDatabases(); });
    co_return co_await std::move(listing);
}

QCoro::Task<DatabaseSchemaResult> tableSchema(AgentDriverAccess drivers, std::shared_ptr<Connection> connection,
                                              QString databaseName, QString table, std::optional<QString> schema)
{
    QCoro::Task<AgentDriverLease> connecting = connectFor(drivers, connection, databaseName);
    const AgentDriverLease lease = co_await std::move(connecting);
    const std::shared_ptr<DatabaseDriverBox> &box = lease.box;
    const DatabaseType type = connection->databaseType();
    // The engine's type, the table and the schema are copied into the body, so it needs nothing
    // from this coroutine's frame while it runs on the box.
    auto fetching = runOn(
        box, [type, table, schema](DatabaseDriver &driver) { return block_source::tableSchema(driver, type, table, schema); });
    co_return co_await std::move(fetching);
}

// Does not check the statement's text itself; readRefusal() is the separate check for that. The
// limits go to the driver along with the query.
QCoro::Task<QList<QueryResult>> readOnlyRun(AgentDriverAccess drivers, std::shared_ptr<Connection> connection,
                                            QString databaseName, QString query, std::optional<QString> schema,
                                            ReadOnlyQueryLimits limits)
{
    QCoro::Task<AgentDriverLease> connecting = connectFor(drivers, connection, databaseName);
    const AgentDriverLease lease = co_await std::move(connecting);
    const std::shared_ptr<DatabaseDriverBox> &box = lease.box;
    auto reading = runOn(
        box, [query, schema, limits](DatabaseDriver &driver) { return driver.executeReadOnlyQuery(query, schema, limits); });
    QueryResult result = co_await std::move(reading);
    // Wrapped in a list of one, so that reads and writes have the same result type.
    co_return QList<QueryResult>{std::move(result)};
}

QCoro::Task<QList<QueryResult>> rawRun(AgentDriverAccess drivers, std::shared_ptr<Connection> connection,
                                       QString databaseName, QString query, std::optional<QString> schema,
                                       std::shared_ptr<StoppableCall> stopping)
{
    QCoro::Task<AgentDriverLease> connecting = connectFor(drivers, connection, databaseName);
    const AgentDriverLease lease = co_await std::move(connecting);
    const std::shared_ptr<DatabaseDriverBox> &box = lease.box;
    auto writing = runOn(box, [query, schema, stopping](DatabaseDriver &driver) {
        // The nesting matters: the stoppable call covers the script alone, and the clean-up lies
        // outside it. When a Stop ends the script, the exception reaches endingItsTransaction(),
        // which still rolls back. The script is called before this body returns, so capturing by
        // reference is enough here, while the outer body copies what it uses.
        return endingItsTransaction(driver, [&] {
            return stopping->run(driver, [&] { return driver.executeRawQuery(query, schema); });
        });
    });
    co_return co_await std::move(writing);
}

// Asks the shared read-only rule for a reason and puts it into the text that suits the engine.
// None means that the rule found nothing against the query.
std::optional<QString> readRefusal(const QString &tool, DatabaseType type, const QString &query)
{
    const std::optional<QString> reason = readOnlyQueryRefusal(type, query);
    if (!reason)
        return std::nullopt;
    // Both values are passed to one arg() call, so a "%2" that happens to stand in the first is
    // not filled in by the second, as it would be with two calls in a row.
    if (type == DatabaseType::mongodb)
        return mongoReadRefusal.arg(tool, *reason);
    return readOnlyRefusal.arg(tool, *reason);
}

} // namespace agent_tool
