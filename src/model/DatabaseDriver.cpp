#include "model/DatabaseDriver.h"

namespace {

[[noreturn]] void failNotImplemented(const QString &message)
{
    throw DatabaseError(DatabaseError::Code::notImplemented, message);
}

} // namespace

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

void DatabaseDriver::invalidateSchemaCache(const QString &, const std::optional<QString> &) { }

void DatabaseDriver::cancelRunningStatement() { }

void DatabaseDriver::callStarts()
{
    std::lock_guard lock(m_callMutex);
    m_inCall = true;
    m_stopHeld = false;
}

void DatabaseDriver::callEnds()
{
    std::lock_guard lock(m_callMutex);
    m_inCall = false;
    m_stopHeld = false;
}

void DatabaseDriver::holdStop()
{
    std::lock_guard lock(m_callMutex);
    if (m_inCall)
        m_stopHeld = true;
}

void DatabaseDriver::failIfStopHeld() const
{
    if (m_stopHeld)
        throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("The query was stopped"));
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
