/*
 * Fills in the driver interface without a server behind it: each operation ends in one shared
 * helper that throws, and only disconnect() returns normally. No state is kept, so the calls need
 * no order and fail alike before and after connect().
 */
#include "drivers/mysql/MariaDBDriver.h"

void MariaDBDriver::throwNotImplemented()
{
    // The separate code lets a caller tell this refusal from an operation that was tried and
    // failed.
    throw DatabaseError(DatabaseError::Code::notImplemented, notImplementedMessage);
}

DatabaseWrapper MariaDBDriver::connect(const QString &) { throwNotImplemented(); }
// There is no connection to close, so cleanup code can call this at any time, and repeatedly,
// without catching anything.
void MariaDBDriver::disconnect() { }
void MariaDBDriver::testConnection() { throwNotImplemented(); }
void MariaDBDriver::ping(const QString &) { throwNotImplemented(); }
std::pair<QString, DatabaseType> MariaDBDriver::serverVersion() { throwNotImplemented(); }
void MariaDBDriver::selectDatabase(const QString &) { throwNotImplemented(); }
QList<DatabaseWrapper> MariaDBDriver::listDatabases() { throwNotImplemented(); }
QList<DatabaseWrapper> MariaDBDriver::listDatabasesWithMetadata() { throwNotImplemented(); }
QList<CollectionWrapper> MariaDBDriver::listCollections(const std::optional<QString> &) { throwNotImplemented(); }
// The parameters are unnamed because none is read: the same error comes whatever the arguments
// are, valid or not.
QueryResult MariaDBDriver::findDocuments(const QString &, const std::optional<QString> &, const DatabaseValueMap &,
                                         qint64, qint64, const std::optional<QString> &, bool)
{
    throwNotImplemented();
}
void MariaDBDriver::insertDocument(const QString &, const std::optional<QString> &, const DatabaseValueMap &)
{
    throwNotImplemented();
}
void MariaDBDriver::updateDocument(const QString &, const std::optional<QString> &, const DatabaseRecordID &,
                                   const DatabaseValueMap &)
{
    throwNotImplemented();
}
void MariaDBDriver::deleteDocument(const QString &, const std::optional<QString> &, const DatabaseRecordID &)
{
    throwNotImplemented();
}
QList<QueryResult> MariaDBDriver::executeRawQuery(const QString &, const std::optional<QString> &)
{
    throwNotImplemented();
}
DatabaseSchemaResult MariaDBDriver::fetchTableSchema(const QString &, const std::optional<QString> &)
{
    throwNotImplemented();
}
QList<InformationSchema> MariaDBDriver::listSchemas() { throwNotImplemented(); }
QList<DatabaseIndexInfo> MariaDBDriver::listIndexes(const QString &, const std::optional<QString> &)
{
    throwNotImplemented();
}
void MariaDBDriver::createTable(const QString &) { throwNotImplemented(); }
void MariaDBDriver::renameTable(const std::optional<QString> &, const QString &, const QString &)
{
    throwNotImplemented();
}
void MariaDBDriver::dropTable(const QString &, const std::optional<QString> &) { throwNotImplemented(); }
// The prompts throw as well, although they are only text, so a caller that wants one has to be
// ready for the exception.
QString MariaDBDriver::naturalLanguageQueryPrompt(const QString &, const std::optional<QString> &)
{
    throwNotImplemented();
}
QString MariaDBDriver::quickActionPrompt() { throwNotImplemented(); }
