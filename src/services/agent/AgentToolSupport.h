#pragma once

#include "model/DatabaseDriver.h"
#include "model/DatabaseError.h"
#include "services/agent/AgentDriverAccess.h"
#include "services/agent/AgentRoundTypes.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Connection;
class KeychainHelper;
class StoppableCall;

// What the agent's database and notebook tools share: the texts of their common failures, the
// readers of the model's input, the connection a call names, the race with the turn's stop and
// the driver work behind the reads. Main thread.
namespace agent_tool {

inline const QString noConnectionText = QStringLiteral("Error: No connection available");
inline const QString noConnectionAskText =
    QStringLiteral("Error: No connection available. Ask the user to select a connection.");
inline const QString stoppedText = QStringLiteral("Error: The user stopped the response before this tool finished.");
// Before the driver's words when a write fails, a stopped one included.
inline const QString writeFailurePrefix = QStringLiteral("Error executing statement: ");
// A write the Stop kept from starting: still waiting for approval or for its turn, or never reached.
inline const QString writeStoppedBeforeRunningText = QStringLiteral("The query was stopped before any of its statements ran");
// Said of a transaction a write's script opened and left uncommitted, which the program rolled back
// (or the engine, at the statement that failed).
inline const QString scriptTransactionRolledBackText = QStringLiteral("the transaction the script opened was rolled back");
// What a write whose every statement ran inside that transaction says before it.
inline const QString scriptLeftTransactionOpenText =
    QStringLiteral("The script ended inside the transaction it opened, with no COMMIT");
inline const QString declinedText = QStringLiteral(
    "The user declined to run this statement. Do not retry it \u2014 ask the user how they'd like to proceed.");
inline const QString badBlockIdText = QStringLiteral("Error: block_id is required and must be a valid UUID");

// One call of a tool: the model's input and what the turn has at hand.
struct Call {
    QVariantMap input;
    AgentConnections connections;
    AgentBlocks blocks;
    std::shared_ptr<AgentStop> stop;
};

// The member when it has the type; none otherwise.
std::optional<QString> textValue(const QVariantMap &input, const QString &key);
std::optional<double> numberValue(const QVariantMap &member, const QString &key);
std::optional<bool> boolValue(const QVariantMap &member, const QString &key);
// "block_id" when it is a UUID in its 8-4-4-4-12 form.
std::optional<QUuid> blockIdValue(const QVariantMap &input);
// "database_name", or the connection's default database.
QString databaseNameFor(const QVariantMap &input, const Connection &connection);
// The database a block reads: "database_name" unless empty, else the connection's default database.
// A block naming none would read whichever database its session finds first.
QString blockDatabaseNameFor(const QVariantMap &input, const Connection &connection);
QString unknownConnectionText(const QString &keychainId);

// The connection a tool names. A keychain id given as text must name a selected connection; without
// one the first selected connection is used.
struct ConnectionChoice {
    std::shared_ptr<Connection> connection;
    QString failure; // set when there is no connection to use
};
ConnectionChoice chooseConnection(const QVariantMap &input, const AgentConnections &connections,
                                  const QString &noConnection);

// The text with the connection's secrets taken out; keychain may be null.
QString scrubbed(const QString &text, const Connection &connection, const KeychainHelper *keychain);

// The task's outcome, or none once the stop comes first; the task then runs on unheard.
template <typename T>
struct RaceState {
    QPromise<std::optional<T>> promise;
    bool settled = false;

    void settle(std::optional<T> value)
    {
        if (std::exchange(settled, true))
            return;
        promise.addResult(std::move(value));
        promise.finish();
    }
    void fail(std::exception_ptr error)
    {
        if (std::exchange(settled, true))
            return;
        promise.setException(error);
        promise.finish();
    }
};

template <typename T>
QCoro::Task<void> settleWhenDone(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state)
{
    try {
        T value = co_await std::move(task);
        state->settle(std::move(value));
    } catch (...) {
        state->fail(std::current_exception());
    }
}

template <typename T>
QCoro::Task<std::optional<T>> unlessStopped(QCoro::Task<T> task, std::shared_ptr<AgentStop> stop)
{
    auto state = std::make_shared<RaceState<T>>();
    state->promise.start();
    QFuture<std::optional<T>> future = state->promise.future();
    const AgentStop::Registration registration = stop->onStop([state] { state->settle(std::nullopt); });
    settleWhenDone(std::move(task), state);
    co_return co_await std::move(future);
}

// What a database tool's driver work came to: its value, or the text the model gets instead.
template <typename T>
struct ToolOutcome {
    std::optional<T> value;
    QString answer;                 // when there is no value: the stopped text or the failure
    std::optional<QString> failure; // the failure's own description, secrets and all: for records only
};

// The outcome of the exception being handled: its description after the prefix, without the
// connection's secrets.
template <typename T>
ToolOutcome<T> failedOutcome(const Connection &connection, const KeychainHelper *keychain, const QString &failurePrefix)
{
    const QString description = describeException(std::current_exception());
    return ToolOutcome<T>{std::nullopt, scrubbed(failurePrefix + description, connection, keychain), description};
}

// The part every database tool shares once it has its connection: the driver work raced with
// the turn's stop, and a failure told after the prefix without the connection's secrets.
template <typename T>
QCoro::Task<ToolOutcome<T>> settled(QCoro::Task<T> work, std::shared_ptr<AgentStop> stop,
                                    std::shared_ptr<Connection> connection, const KeychainHelper *keychain,
                                    QString failurePrefix)
{
    try {
        QCoro::Task<std::optional<T>> waiting = unlessStopped(std::move(work), std::move(stop));
        std::optional<T> value = co_await std::move(waiting);
        if (!value)
            co_return ToolOutcome<T>{std::nullopt, stoppedText, std::nullopt};
        co_return ToolOutcome<T>{std::move(value), QString(), std::nullopt};
    } catch (...) {
        co_return failedOutcome<T>(*connection, keychain, failurePrefix);
    }
}

// The same for work heard to its end whatever the turn's stop does: the stop ends it on the
// server, and the outcome tells what it did before.
template <typename T>
QCoro::Task<ToolOutcome<T>> settledToItsEnd(QCoro::Task<T> work, std::shared_ptr<Connection> connection,
                                            const KeychainHelper *keychain, QString failurePrefix)
{
    try {
        T value = co_await std::move(work);
        co_return ToolOutcome<T>{std::move(value), QString(), std::nullopt};
    } catch (...) {
        co_return failedOutcome<T>(*connection, keychain, failurePrefix);
    }
}

// The driver work of the tools. Each takes what it needs by value: after a stop the tool has
// answered and gone while its statement winds down here.
QCoro::Task<QString> tableListing(AgentDriverAccess drivers, std::shared_ptr<Connection> connection,
                                  std::optional<QString> schemaName, QString databaseName);
QCoro::Task<QList<DatabaseWrapper>> databaseListing(AgentDriverAccess drivers, std::shared_ptr<Connection> connection);
QCoro::Task<DatabaseSchemaResult> tableSchema(AgentDriverAccess drivers, std::shared_ptr<Connection> connection,
                                              QString databaseName, QString table, std::optional<QString> schema);
QCoro::Task<QList<QueryResult>> readOnlyRun(AgentDriverAccess drivers, std::shared_ptr<Connection> connection,
                                            QString databaseName, QString query, std::optional<QString> schema,
                                            ReadOnlyQueryLimits limits);
// The statements run as the model wrote them; stopping ends them, also before they start. A
// transaction they opened and left uncommitted is rolled back, and the write fails saying so.
QCoro::Task<QList<QueryResult>> rawRun(AgentDriverAccess drivers, std::shared_ptr<Connection> connection,
                                       QString databaseName, QString query, std::optional<QString> schema,
                                       std::shared_ptr<StoppableCall> stopping);

// What the model hears when the text cannot run as a read on the engine; none when it can.
std::optional<QString> readRefusal(const QString &tool, DatabaseType type, const QString &query);

} // namespace agent_tool
