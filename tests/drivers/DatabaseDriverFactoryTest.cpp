/*
 * Checks which driver class the factory makes for a database type and how a driver behaves before
 * it has connected. `isA` looks at the runtime type of the made object, and `expectNotImplemented`
 * runs an operation and compares both the code and the text of the `DatabaseError` it raises. The
 * operations run without a successful connection, so these tests need no database server.
 */
#include "drivers/DatabaseDriverFactory.h"
#include "support/Failure.h"
#include "drivers/convex/ConvexDriver.h"
#include "drivers/mongodb/MongoDBDriver.h"
#include "drivers/mysql/MySQLDriver.h"
#include "drivers/postgres/PostgreSQLDriver.h"
#include "drivers/sqlite/SQLiteDriver.h"

#include <gtest/gtest.h>

namespace {

// The cast of a null pointer is null, so a factory that returned nothing fails this check too. A
// class derived from `Driver` would pass.
template <typename Driver>
bool isA(const std::unique_ptr<DatabaseDriver> &driver)
{
    return dynamic_cast<Driver *>(driver.get()) != nullptr;
}

void expectNotImplemented(const std::function<void()> &operation, const QString &message)
{
    // The trace carries the expected message, because a failure reported inside this helper would
    // otherwise not tell which call it came from.
    SCOPED_TRACE(message.toStdString());
    const DatabaseError error = databaseErrorOf(operation);
    EXPECT_EQ(error.code, DatabaseError::Code::notImplemented);
    EXPECT_EQ(error.message, message);
}

} // namespace

TEST(DatabaseDriverFactoryTest, MakesADriverOfEachKind)
{
    EXPECT_TRUE(isA<ConvexDriver>(DatabaseDriverFactory::makeDriver(DatabaseType::convex)));
    EXPECT_TRUE(isA<PostgreSQLDriver>(DatabaseDriverFactory::makeDriver(DatabaseType::postgres)));
    // Supabase shares the PostgreSQL driver class, so a driver made for either type passes the
    // same check.
    EXPECT_TRUE(isA<PostgreSQLDriver>(DatabaseDriverFactory::makeDriver(DatabaseType::supabase)));
    EXPECT_TRUE(isA<MongoDBDriver>(DatabaseDriverFactory::makeDriver(DatabaseType::mongodb)));
    EXPECT_TRUE(isA<SQLiteDriver>(DatabaseDriverFactory::makeDriver(DatabaseType::sqlite)));
    EXPECT_TRUE(isA<MySQLDriver>(DatabaseDriverFactory::makeDriver(DatabaseType::mysql)));

    // Both drivers are kept alive while their addresses are compared. Had the first been
    // destroyed, the second could be allocated at the same address and look like a shared
    // instance.
    const auto first = DatabaseDriverFactory::makeDriver(DatabaseType::postgres);
    const auto second = DatabaseDriverFactory::makeDriver(DatabaseType::postgres);
    EXPECT_NE(first.get(), second.get());
}

TEST(DatabaseDriverFactoryTest, NewDriversAreUnconnectedAndTakeTheirDefaults)
{
    // Unconnected: an operation that needs the connection fails instead of reaching a server.
    for (DatabaseType type : allCases<DatabaseType>()) {
        const auto driver = DatabaseDriverFactory::makeDriver(type);
        // The type's raw value is printed on failure, since the loop gives no other hint which
        // driver was at fault.
        EXPECT_THROW(driver->listDatabases(), DatabaseError) << rawValue(type).toStdString();
        // Disconnecting must be accepted from a driver that never connected, here right after a
        // failed operation.
        EXPECT_NO_THROW(driver->disconnect());
    }

    const auto sqlite = DatabaseDriverFactory::makeDriver(DatabaseType::sqlite);
    expectNotImplemented([&] { sqlite->createDatabase(QStringLiteral("x"), {}); },
                         DatabaseDriver::createDatabaseNotSupported);
    expectNotImplemented([&] { sqlite->createSchema(QStringLiteral("x")); }, DatabaseDriver::createSchemaNotSupported);

    const auto mongo = DatabaseDriverFactory::makeDriver(DatabaseType::mongodb);
    expectNotImplemented([&] { mongo->addColumn(QStringLiteral("t"), std::nullopt, {}); },
                         DatabaseDriver::schemaModificationNotSupported);

    // Counts calls of the data handler and the error handler together. It must stay 0: the refusal
    // reaches the caller as a thrown error and is not reported a second time through the error
    // handler.
    int handlerCalls = 0;
    const auto postgres = DatabaseDriverFactory::makeDriver(DatabaseType::supabase);
    expectNotImplemented(
        [&] {
            postgres->subscribeToTableChanges(QUuid::createUuid(), QStringLiteral("t"), std::nullopt, std::nullopt, 10, std::nullopt,
                                              std::nullopt, std::nullopt, [&](const QueryResult &) { ++handlerCalls; },
                                              [&](const DatabaseError &) { ++handlerCalls; });
        },
        DatabaseDriver::subscriptionsNotSupported);
    EXPECT_EQ(handlerCalls, 0);

    const auto convex = DatabaseDriverFactory::makeDriver(DatabaseType::convex);
    EXPECT_EQ(convex->currentEnvironment(), std::nullopt);
    // Dropping cached state must be harmless before a connection exists, when there is nothing to
    // drop.
    EXPECT_NO_THROW(convex->clearSubscriptionCache(QStringLiteral("t")));
    EXPECT_NO_THROW(convex->invalidateSchemaCache(QStringLiteral("t"), std::nullopt));
    // A fresh Convex driver is the real one: a text without project metadata cannot connect.
    {
        const DatabaseError error = databaseErrorOf([&] { convex->connect(QStringLiteral("https://x.convex.cloud")); });
        EXPECT_EQ(error.code, DatabaseError::Code::configurationError);
        EXPECT_EQ(error.message, "Embedded Convex token metadata missing. Please re-authorize and try again.");
    }
    expectNotImplemented([&] { convex->ping(QString()); }, QStringLiteral("Driver does not support this"));
    expectNotImplemented([&] { convex->createDatabase(QStringLiteral("x"), {}); },
                         DatabaseDriver::createDatabaseNotSupported);
}
