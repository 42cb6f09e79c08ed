/*
 * Checks what DatabaseDriver does for the operations a driver leaves out. A minimal driver
 * overrides the rest and counts calls to them, and the test then calls the left-out ones through
 * the base class. Some must throw a bare notImplemented error with a fixed message, while others
 * must return quietly. At the end the counter and the connection flag must be as they were right
 * after connecting, which shows that no default fell back on an overridden operation.
 */
#include "model/DatabaseDriver.h"
#include "support/Failure.h"

#include <gtest/gtest.h>

namespace {

// Provides only the operations without a default, and counts every call it receives.
class MinimalDriver : public DatabaseDriver {
public:
    int calls = 0;
    // Written by connect and disconnect alone, so a default that dropped the connection would show
    // here as well as in the count.
    bool connected = false;

    DatabaseWrapper connect(const QString &) override { ++calls; connected = true; return {QStringLiteral("db")}; }
    void disconnect() override { ++calls; connected = false; }
    void testConnection() override { ++calls; }
    void ping(const QString &) override { ++calls; }
    std::pair<QString, DatabaseType> serverVersion() override { ++calls; return {QStringLiteral("1"), DatabaseType::sqlite}; }
    void selectDatabase(const QString &) override { ++calls; }
    QList<DatabaseWrapper> listDatabases() override { ++calls; return {}; }
    QList<DatabaseWrapper> listDatabasesWithMetadata() override { ++calls; return {}; }
    QList<CollectionWrapper> listCollections(const std::optional<QString> &) override { ++calls; return {}; }
    QueryResult findDocuments(const QString &, const std::optional<QString> &, const DatabaseValueMap &, qint64, qint64,
                              const std::optional<QString> &, bool) override { ++calls; return {}; }
    void insertDocument(const QString &, const std::optional<QString> &, const DatabaseValueMap &) override { ++calls; }
    void updateDocument(const QString &, const std::optional<QString> &, const DatabaseRecordID &,
                        const DatabaseValueMap &) override { ++calls; }
    void deleteDocument(const QString &, const std::optional<QString> &, const DatabaseRecordID &) override { ++calls; }
    QList<QueryResult> executeRawQuery(const QString &, const std::optional<QString> &) override { ++calls; return {}; }
    DatabaseSchemaResult fetchTableSchema(const QString &, const std::optional<QString> &) override { ++calls; return {}; }
    QList<InformationSchema> listSchemas() override { ++calls; return {}; }
    QList<DatabaseIndexInfo> listIndexes(const QString &, const std::optional<QString> &) override { ++calls; return {}; }
    void createTable(const QString &) override { ++calls; }
    void renameTable(const std::optional<QString> &, const QString &, const QString &) override { ++calls; }
    void dropTable(const QString &, const std::optional<QString> &) override { ++calls; }
    QString naturalLanguageQueryPrompt(const QString &, const std::optional<QString> &) override { ++calls; return {}; }
    QString quickActionPrompt() override { ++calls; return {}; }
};

// Runs the operation, takes the DatabaseError it raised through databaseErrorOf, and compares code
// and message exactly. A default that rewords its message therefore fails here.
void expectNotImplemented(const std::function<void()> &operation, const char *message)
{
    // The checks below report lines inside this helper, so the trace names the message and with it
    // the call that failed.
    SCOPED_TRACE(message);
    const DatabaseError error = databaseErrorOf(operation);
    EXPECT_EQ(error.code, DatabaseError::Code::notImplemented);
    EXPECT_EQ(error.message, QString::fromLatin1(message));
    // One check covers all five optional parts. The optionals are tested for being set, not for
    // their value, so even a position of 0 or an empty hint would fail.
    EXPECT_FALSE(error.details || error.position || error.hint || error.query || error.underlyingError);
}

} // namespace

TEST(DatabaseDriverDefaultsTest, FailingDefaultsLeaveTheDriverAlone)
{
    MinimalDriver driver;
    driver.connect(QStringLiteral("sqlite://x"));
    // The connect above counted once, so the baseline is 1 and must still be 1 at the end.
    const int callsAfterConnect = driver.calls;
    DatabaseDriver &base = driver;
    const DatabaseSchemaInfo column;
    const DatabaseIndexInfo index;
    // Shared by the five column and index operations; the other failing defaults each have a text
    // of their own.
    const char *schemaMessage = "Schema modification not supported for this database type";

    expectNotImplemented([&] { base.createDatabase(QStringLiteral("d"), {}); },
                         "Creating databases is not supported for this database type");
    expectNotImplemented([&] { base.createSchema(QStringLiteral("s")); },
                         "Creating schemas is not supported for this database type");
    expectNotImplemented([&] { base.addColumn(QStringLiteral("t"), std::nullopt, column); }, schemaMessage);
    expectNotImplemented([&] { base.modifyColumn(QStringLiteral("t"), std::nullopt, QStringLiteral("c"), column); },
                         schemaMessage);
    expectNotImplemented([&] { base.dropColumn(QStringLiteral("t"), std::nullopt, QStringLiteral("c")); },
                         schemaMessage);
    expectNotImplemented([&] { base.createIndex(QStringLiteral("t"), QStringLiteral("s"), index); }, schemaMessage);
    expectNotImplemented([&] { base.dropIndex(QStringLiteral("i"), QStringLiteral("t"), std::nullopt); },
                         schemaMessage);

    // Both handlers raise this one counter. The refusal has to come as an exception from the
    // subscribe call itself, so neither the change handler nor the error handler may run.
    int handlerCalls = 0;
    expectNotImplemented(
        [&] {
            base.subscribeToTableChanges(QUuid::createUuid(), QStringLiteral("t"), std::nullopt, std::nullopt, 50, std::nullopt, true, 1,
                                         [&](const QueryResult &) { ++handlerCalls; },
                                         [&](const DatabaseError &) { ++handlerCalls; });
        },
        "Real-time subscriptions not supported for this database type");
    EXPECT_EQ(handlerCalls, 0);

    // From here on the defaults must succeed: no environment is reported, and cancelling an id
    // that was never subscribed or clearing a cache does not throw.
    EXPECT_EQ(base.currentEnvironment(), std::nullopt);
    EXPECT_NO_THROW(base.cancelSubscription(QUuid::createUuid()));
    EXPECT_NO_THROW(base.clearSubscriptionCache(QStringLiteral("t")));
    EXPECT_NO_THROW(base.invalidateSchemaCache(QStringLiteral("t"), std::nullopt));

    // Read from the driver object, after every default has run, so a single stray call to any
    // override makes the numbers differ.
    EXPECT_EQ(driver.calls, callsAfterConnect) << "a default reached the driver's own operations";
    EXPECT_TRUE(driver.connected);
}
