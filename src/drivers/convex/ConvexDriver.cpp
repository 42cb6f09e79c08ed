#include "drivers/convex/ConvexDriver.h"

#include <nlohmann/json.hpp>

namespace {

[[noreturn]] void notAvailable()
{
    throw DatabaseError(DatabaseError::Code::notImplemented, ConvexDriver::notAvailableMessage);
}

} // namespace

DatabaseWrapper ConvexDriver::connect(const QString &) { notAvailable(); }
void ConvexDriver::disconnect() { }
void ConvexDriver::testConnection() { notAvailable(); }
void ConvexDriver::ping(const QString &) { notAvailable(); }
std::pair<QString, DatabaseType> ConvexDriver::serverVersion() { notAvailable(); }
void ConvexDriver::selectDatabase(const QString &) { notAvailable(); }
// No deployment is ever selected yet.
std::optional<QString> ConvexDriver::currentEnvironment() { return std::nullopt; }
QList<DatabaseWrapper> ConvexDriver::listDatabases() { notAvailable(); }
QList<DatabaseWrapper> ConvexDriver::listDatabasesWithMetadata() { notAvailable(); }
QList<CollectionWrapper> ConvexDriver::listCollections(const std::optional<QString> &) { notAvailable(); }

QueryResult ConvexDriver::findDocuments(const QString &, const std::optional<QString> &, const DatabaseValueMap &,
                                        qint64, qint64, const std::optional<QString> &, bool)
{
    notAvailable();
}

void ConvexDriver::insertDocument(const QString &, const std::optional<QString> &, const DatabaseValueMap &)
{
    notAvailable();
}

void ConvexDriver::updateDocument(const QString &, const std::optional<QString> &, const DatabaseRecordID &,
                                  const DatabaseValueMap &)
{
    notAvailable();
}

void ConvexDriver::deleteDocument(const QString &, const std::optional<QString> &, const DatabaseRecordID &)
{
    notAvailable();
}

QList<QueryResult> ConvexDriver::executeRawQuery(const QString &, const std::optional<QString> &) { notAvailable(); }

DatabaseSchemaResult ConvexDriver::fetchTableSchema(const QString &, const std::optional<QString> &)
{
    notAvailable();
}

QList<InformationSchema> ConvexDriver::listSchemas() { notAvailable(); }

QList<DatabaseIndexInfo> ConvexDriver::listIndexes(const QString &, const std::optional<QString> &)
{
    notAvailable();
}

void ConvexDriver::createTable(const QString &) { notAvailable(); }
void ConvexDriver::renameTable(const std::optional<QString> &, const QString &, const QString &) { notAvailable(); }
void ConvexDriver::dropTable(const QString &, const std::optional<QString> &) { notAvailable(); }

QString ConvexDriver::naturalLanguageQueryPrompt(const QString &, const std::optional<QString> &)
{
    notAvailable();
}

QString ConvexDriver::quickActionPrompt() { notAvailable(); }

void ConvexDriver::subscribeToTableChanges(const QString &, const std::optional<QString> &,
                                           const std::optional<QString> &, qint64, const std::optional<QString> &,
                                           std::optional<bool>, std::optional<qint64>, ChangeHandler, ErrorHandler)
{
    notAvailable();
}

// Nothing is cached yet, so there is nothing to forget.
void ConvexDriver::clearSubscriptionCache(const QString &) { }
void ConvexDriver::invalidateSchemaCache(const QString &, const std::optional<QString> &) { }

bool ConvexDriver::isCustomQueryText(const std::optional<QString> &text)
{
    if (!text)
        return false;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return false;
    for (const char *marker : {"export default query", "import { query }", "ctx.db.query(", "ctx.db.get("})
        if (trimmed.contains(QLatin1String(marker)))
            return true;
    const nlohmann::json json = nlohmann::json::parse(trimmed.toStdString(), nullptr, false);
    return json.is_object() && (json.contains("table") || json.contains("clauses"));
}
