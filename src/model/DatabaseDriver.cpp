#include "model/DatabaseDriver.h"

#include "model/ScriptStatements.h"

#include "platform/ExitWait.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace {

[[noreturn]] void failNotImplemented(const QString &message)
{
    throw DatabaseError(DatabaseError::Code::notImplemented, message);
}

const QString stoppedMessage = QStringLiteral("The query was stopped");

} // namespace

QueryStoppedError::QueryStoppedError() : DatabaseError(Code::operationFailed, stoppedMessage) { }

QueryStoppedError::QueryStoppedError(qsizetype ran, qsizetype statements)
    : DatabaseError(Code::operationFailed,
                    statements > 1 ? stoppedMessage + QStringLiteral(" after %1 of %2 statements").arg(ran).arg(statements)
                                   : stoppedMessage)
{
}

namespace {

// The first line of a statement, enough to tell which one of a script it was.
QString statementHead(const QString &statement)
{
    const QString line = statement.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    constexpr qsizetype longest = 80;
    return line.size() > longest ? line.left(longest) + QStringLiteral("...") : line;
}

// The statement of a script that failed, and how many had answered before it.
struct ScriptPlace {
    qsizetype ran;
    qsizetype statements;
    QString statement;

    QString which() const { return QStringLiteral("statement %1, %2").arg(QString::number(ran + 1), statementHead(statement)); }
};

QString lostMessage(ConnectionLostError::Outcome outcome, const ConnectionLostError::Circumstances &circumstances,
                    const std::optional<ScriptPlace> &place)
{
    using Outcome = ConnectionLostError::Outcome;
    QString text;
    if (!place && circumstances.openTransactionLost) {
        text = QStringLiteral("The open transaction was lost with the connection to the server: none of its changes were kept");
        if (outcome == Outcome::notSent)
            text += QStringLiteral(", and the statement was not sent, so the server did not run it");
    } else if (!place) {
        switch (outcome) {
        case Outcome::notSent:
            text = QStringLiteral("The connection to the server was lost before the statement was sent: the server did not run it");
            break;
        case Outcome::mayHaveRun:
            text = QStringLiteral("The connection to the server was lost after the statement was sent: the server may have run it");
            break;
        case Outcome::notCommitted:
            text = QStringLiteral("The connection to the server was lost while the statement ran: its transaction did not "
                                  "commit, so the server kept none of its changes");
            break;
        }
    } else {
        text = QStringLiteral("The connection to the server was lost after %1 of %2 statements").arg(place->ran).arg(place->statements);
        if (circumstances.openTransactionLost) {
            text += QStringLiteral(", and the open transaction with it: none of its changes were kept; ")
                + (outcome == Outcome::notSent ? place->which() + QStringLiteral(", was not sent")
                                               : QStringLiteral("the session ended at ") + place->which());
        } else {
            switch (outcome) {
            case Outcome::notSent:
                text += QStringLiteral(": ") + place->which() + QStringLiteral(", was not sent, so the server did not run it");
                break;
            case Outcome::mayHaveRun: text += QStringLiteral(": the server may have run ") + place->which(); break;
            case Outcome::notCommitted:
                text += QStringLiteral(": the transaction of ") + place->which()
                    + QStringLiteral(", did not commit, so the server kept none of that statement's changes");
                break;
            }
        }
    }
    if (circumstances.serverReason)
        text += QStringLiteral(". The server ended the session: ") + *circumstances.serverReason;
    return text;
}

} // namespace

ConnectionLostError::ConnectionLostError(Outcome outcome, std::optional<QString> statement, Circumstances circumstances)
    : DatabaseError(Code::connectionFailed, lostMessage(outcome, circumstances, std::nullopt), std::nullopt, std::nullopt,
                    std::nullopt, std::move(statement)),
      outcome(outcome), circumstances(std::move(circumstances))
{
}

ConnectionLostError::ConnectionLostError(Outcome outcome, qsizetype ran, qsizetype statements, const QString &statement,
                                         Circumstances circumstances)
    : DatabaseError(Code::connectionFailed, lostMessage(outcome, circumstances, ScriptPlace{ran, statements, statement}),
                    std::nullopt, std::nullopt, std::nullopt, statement),
      outcome(outcome), circumstances(std::move(circumstances))
{
}

// The Stop of the call in progress, and the stoppable statement in flight that it must still reach.
struct DatabaseDriver::StopState {
    using Clock = std::chrono::steady_clock;

    // How long a call may go on after its Stop before its connection is closed: the server never
    // answered the cancel, or the cancel never got through.
    static constexpr std::chrono::seconds unansweredLimit{5};

    std::mutex mutex;
    // The statement in flight answered, a cancel came back, the link was closed or the call ended.
    std::condition_variable changed;
    bool inCall = false;
    quint64 call = 0; // tells the calls apart
    std::atomic<bool> held = false;
    std::atomic<int> rollingBack = 0;
    bool inFlight = false;
    quint64 statement = 0; // tells the statements in flight apart
    // Cancels of this call still on their way to the server.
    int cancelsOnTheirWay = 0;
    bool watching = false;
    // A Stop closed this call's connection.
    bool linkClosed = false;

    bool stops() const { return held && rollingBack == 0; }

    // The caller holds the lock. No statement of the call is sent while a cancel is on its way,
    // unless the Stop closed the link and nothing more reaches that session.
    void awaitCancels(std::unique_lock<std::mutex> &lock)
    {
        changed.wait(lock, [&] { return cancelsOnTheirWay == 0 || linkClosed; });
    }

    // The caller holds the lock; the cancel goes out on a thread of its own.
    void sendCancel(const std::shared_ptr<StopState> &self, const std::function<void()> &cancel)
    {
        ++cancelsOnTheirWay;
        ExitWait::startHeld([self, cancel, sentIn = call] {
            cancel();
            std::lock_guard lock(self->mutex);
            if (self->call == sentIn && self->cancelsOnTheirWay > 0)
                --self->cancelsOnTheirWay;
            self->changed.notify_all();
        });
    }

    // Until the call ends: the server may have had the cancel before the statement it was for, so
    // that statement gets it again, more and more seldom, until it answers; and when the call
    // still goes on a while after the Stop (a rollback aside), its connection is closed.
    void watch(const std::shared_ptr<StopState> &self, const std::function<void()> &cancel,
               const std::function<void()> &closeLink, std::optional<quint64> target)
    {
        std::unique_lock lock(mutex);
        const quint64 watched = call;
        const auto running = [&] { return inCall && call == watched; };
        auto deadline = Clock::now() + unansweredLimit;
        std::chrono::milliseconds pause(20);
        auto resendAt = Clock::now() + pause;
        while (running() && !linkClosed) {
            // A rollback runs whole; the limit starts again after it.
            if (rollingBack > 0)
                deadline = Clock::now() + unansweredLimit;
            if (Clock::now() >= deadline) {
                // Under the lock, which the call takes to end: a statement that answers meanwhile
                // still finds its call running, and the next call cannot lease the connection and
                // have it shut. Closing only shuts a socket down, which never blocks.
                linkClosed = true;
                closeLink();
                changed.notify_all();
                break;
            }
            if (target && Clock::now() >= resendAt) {
                if (!stops() || !inFlight || statement != *target)
                    target.reset();
                else if (cancelsOnTheirWay == 0)
                    sendCancel(self, cancel);
                pause = std::min(pause * 2, std::chrono::milliseconds(1000));
                resendAt = Clock::now() + pause;
            }
            changed.wait_until(lock, target ? std::min(resendAt, deadline) : deadline);
        }
        if (call == watched)
            watching = false;
    }
};

DatabaseDriver::DatabaseDriver() : m_stopState(std::make_shared<StopState>()) { }

std::optional<QString> DatabaseDriver::currentEnvironment()
{
    return std::nullopt;
}

void DatabaseDriver::createDatabase(const QString &, const DatabaseOptions &)
{
    failNotImplemented(createDatabaseNotSupported);
}

void DatabaseDriver::createSchema(const QString &)
{
    failNotImplemented(createSchemaNotSupported);
}

QStringList DatabaseDriver::takeWriteWarnings()
{
    return {};
}

qint64 DatabaseDriver::countDocuments(const QString &, const std::optional<QString> &, const DatabaseValueMap &)
{
    failNotImplemented(countNotSupported);
}

void cutToRowLimit(QueryResult &result, const ReadOnlyQueryLimits &limits)
{
    if (!limits.maxRows || result.rowCount() <= *limits.maxRows)
        return;
    result.removeRowsFrom(*limits.maxRows);
    result.squeeze();
    result.totalCount = result.rowCount();
    result.rowLimitReached = true;
}

QueryResult DatabaseDriver::executeReadOnlyQuery(const QString &, const std::optional<QString> &, const ReadOnlyQueryLimits &)
{
    failNotImplemented(readOnlyQueriesNotSupported);
}

void DatabaseDriver::subscribeToTableChanges(const QUuid &, const QString &, const std::optional<QString> &,
                                             const std::optional<QString> &, qint64, const std::optional<QString> &,
                                             std::optional<bool>, std::optional<qint64>, ChangeHandler, ErrorHandler)
{
    failNotImplemented(subscriptionsNotSupported);
}

void DatabaseDriver::cancelSubscription(const QUuid &) { }

void DatabaseDriver::clearSubscriptionCache(const QString &) { }

void DatabaseDriver::withPinnedConnection(const std::function<void()> &body)
{
    body();
}

bool DatabaseDriver::rollsBackSchemaChanges() const
{
    return false;
}

bool DatabaseDriver::restoreAutocommit()
{
    return false;
}

bool ScriptStatements::committedTransaction(bool, bool) const
{
    return false;
}

void DatabaseDriver::invalidateSchemaCache(const QString &, const std::optional<QString> &) { }

void DatabaseDriver::cancelRunningStatement() { }

void DatabaseDriver::callStarts()
{
    std::lock_guard lock(m_stopState->mutex);
    m_stopState->inCall = true;
    ++m_stopState->call;
    m_stopState->held = false;
    m_stopState->cancelsOnTheirWay = 0;
    m_stopState->watching = false;
    m_stopState->linkClosed = false;
}

void DatabaseDriver::callEnds()
{
    std::unique_lock lock(m_stopState->mutex);
    // A cancel still on its way would reach the next call's statement.
    m_stopState->awaitCancels(lock);
    m_stopState->inCall = false;
    m_stopState->held = false;
    m_stopState->changed.notify_all();
}

bool DatabaseDriver::stopHeld() const
{
    return m_stopState->stops();
}

DatabaseDriver::RollingBack::RollingBack(DatabaseDriver &driver) : m_driver(driver)
{
    // A cancel on its way reaches the server before the rollback does.
    std::unique_lock lock(m_driver.m_stopState->mutex);
    m_driver.m_stopState->awaitCancels(lock);
    ++m_driver.m_stopState->rollingBack;
}

DatabaseDriver::RollingBack::~RollingBack()
{
    std::lock_guard lock(m_driver.m_stopState->mutex);
    --m_driver.m_stopState->rollingBack;
    m_driver.m_stopState->changed.notify_all();
}

void DatabaseDriver::holdStop(const std::function<void()> &cancel)
{
    std::lock_guard lock(m_stopState->mutex);
    if (m_stopState->inCall)
        m_stopState->held = true;
    // Under the lock, so that no statement of the call is sent while the cancel is on its way.
    if (m_stopState->rollingBack == 0)
        cancel();
}

void DatabaseDriver::holdStopOnServer(std::function<void()> cancel, std::function<void()> closeLink)
{
    StopState &state = *m_stopState;
    std::lock_guard lock(state.mutex);
    if (!state.inCall) {
        // Nothing to hold: what runs now is ended, or nothing.
        if (state.rollingBack == 0)
            cancel();
        return;
    }
    state.held = true;
    if (state.rollingBack == 0 && state.cancelsOnTheirWay == 0 && !state.linkClosed)
        state.sendCancel(m_stopState, cancel);
    if (std::exchange(state.watching, true))
        return;
    const std::optional<quint64> target = state.inFlight ? std::optional(state.statement) : std::nullopt;
    ExitWait::startHeld([self = m_stopState, cancel = std::move(cancel), closeLink = std::move(closeLink), target] {
        self->watch(self, cancel, closeLink, target);
    });
}

void DatabaseDriver::runStoppable(const std::function<void()> &statement)
{
    {
        std::unique_lock lock(m_stopState->mutex);
        if (m_stopState->stops())
            throw QueryStoppedError();
        m_stopState->awaitCancels(lock);
        m_stopState->inFlight = true;
        ++m_stopState->statement;
    }
    const auto answered = [this] {
        std::lock_guard lock(m_stopState->mutex);
        m_stopState->inFlight = false;
        m_stopState->changed.notify_all();
    };
    try {
        statement();
    } catch (const ConnectionLostError &) {
        // Whether a Stop closed the link or it broke, the statement may have run: that is told.
        answered();
        throw;
    } catch (...) {
        answered();
        bool linkClosed = false;
        {
            std::lock_guard lock(m_stopState->mutex);
            linkClosed = m_stopState->linkClosed;
        }
        if (linkClosed)
            throw ConnectionLostError(ConnectionLostError::Outcome::mayHaveRun);
        if (stopHeld())
            throw QueryStoppedError();
        throw;
    }
    answered();
}

void DatabaseDriver::runScript(ScriptStatements &statements, const std::function<void(const QString &statement)> &run,
                               const std::function<bool()> &inTransaction)
{
    m_scriptTransaction.reset();
    qsizetype ran = 0;
    QString current;
    // The first statement whose work the transaction open now holds, where the script opened it or
    // a statement of it committed the one before and left the session in a new one.
    std::optional<qsizetype> opener;
    bool open = inTransaction();
    // A statement that committed the transaction it ran in leaves only what follows it to a new one.
    const auto committed = [&](bool succeeded, bool openAfter) { return open && statements.committedTransaction(succeeded, openAfter); };
    // The transaction the script was in when a statement failed stays the script's, also where the
    // engine ended it with the failure; a failing statement may have opened one too, or committed the
    // one it ran in before it failed.
    const auto endedByFailure = [&] {
        const bool openAfter = inTransaction();
        if (committed(false, openAfter))
            opener = openAfter ? std::optional(ran + 2) : std::nullopt;
        else if (!open && openAfter)
            opener = ran + 1;
        if (opener)
            m_scriptTransaction = ScriptTransaction{*opener, ran, openAfter};
    };
    try {
        while (const std::optional<QString> statement = statements.next()) {
            current = *statement;
            runStoppable([&] { run(current); });
            ++ran;
            const bool openAfter = inTransaction();
            if (committed(true, openAfter))
                opener = openAfter ? std::optional(ran + 1) : std::nullopt;
            else if (!openAfter)
                opener.reset();
            else if (!open)
                opener = ran;
            open = openAfter;
        }
        if (opener)
            m_scriptTransaction = ScriptTransaction{*opener, ran, true};
    } catch (const QueryStoppedError &) {
        endedByFailure();
        throw QueryStoppedError(ran, statements.count());
    } catch (const ConnectionLostError &lost) {
        if (statements.count() > 1)
            throw ConnectionLostError(lost.outcome, ran, statements.count(), current, lost.circumstances);
        throw;
    } catch (const DatabaseError &failure) {
        endedByFailure();
        if (statements.count() <= 1)
            throw;
        // The statements before it ran; none after it started.
        const ScriptPlace place{ran, statements.count(), current};
        const QString counted = QStringLiteral(" (after %1 of %2 statements: %3, failed)")
                                    .arg(QString::number(ran), QString::number(statements.count()), place.which());
        throw DatabaseError(failure.code, failure.message + counted, failure.details, failure.position, failure.hint,
                            failure.query ? failure.query : place.statement);
    }
}

void DatabaseDriver::runScript(const QStringList &statements, const std::function<void(const QString &statement)> &run,
                               const std::function<bool()> &inTransaction)
{
    class Listed : public ScriptStatements {
    public:
        explicit Listed(const QStringList &statements) : m_statements(statements) { }
        std::optional<QString> next() override
        {
            if (m_next >= m_statements.size())
                return std::nullopt;
            return m_statements.at(m_next++);
        }
        qsizetype count() const override { return m_statements.size(); }

    private:
        const QStringList &m_statements;
        qsizetype m_next = 0;
    };
    Listed listed(statements);
    runScript(listed, run, inTransaction);
}

void DatabaseDriver::addColumn(const QString &, const std::optional<QString> &, const DatabaseSchemaInfo &)
{
    failNotImplemented(schemaModificationNotSupported);
}

void DatabaseDriver::modifyColumn(const QString &, const std::optional<QString> &, const QString &,
                                  const DatabaseSchemaInfo &)
{
    failNotImplemented(schemaModificationNotSupported);
}

void DatabaseDriver::dropColumn(const QString &, const std::optional<QString> &, const QString &)
{
    failNotImplemented(schemaModificationNotSupported);
}

void DatabaseDriver::createIndex(const QString &, const std::optional<QString> &, const DatabaseIndexInfo &)
{
    failNotImplemented(schemaModificationNotSupported);
}

void DatabaseDriver::dropIndex(const QString &, const QString &, const std::optional<QString> &)
{
    failNotImplemented(schemaModificationNotSupported);
}

QString DatabaseDriver::fetchFunctionDefinition(const QString &)
{
    throw DatabaseError(DatabaseError::Code::operationFailed, functionDefinitionsNotSupported);
}

QString DatabaseDriver::dropFunction(const QString &)
{
    throw DatabaseError(DatabaseError::Code::operationFailed, dropFunctionNotSupported);
}

DeploymentProvider *DatabaseDriver::deploymentProvider()
{
    return nullptr;
}

const AccessTokenProvider *DatabaseDriver::accessTokenProvider() const
{
    return nullptr;
}
