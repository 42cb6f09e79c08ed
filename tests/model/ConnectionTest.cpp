#include "model/Connection.h"
#include "model/CodingError.h"
#include "platform/BookmarkManager.h"

#include "support/SignalCounter.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

class ConnectionTest : public ::testing::Test {
protected:
    static std::unique_ptr<Connection> fieldBased(DatabaseType type, const char *port = "5432")
    {
        auto connection = std::make_unique<Connection>(type, std::nullopt, QStringLiteral("c"), ConnectionColor::blue);
        connection->setHostname(QStringLiteral("db.example.com"));
        connection->setPort(QString::fromLatin1(port));
        connection->setUsername(QStringLiteral("alice"));
        return connection;
    }
    static std::unique_ptr<Connection> uriBased(DatabaseType type, const QString &url)
    {
        return std::make_unique<Connection>(type, url, QStringLiteral("c"), ConnectionColor::red);
    }

    std::shared_ptr<InMemoryKeychainBackend> memory = std::make_shared<InMemoryKeychainBackend>();
    KeychainHelper keychain{memory};
};

} // namespace

TEST_F(ConnectionTest, NewRecordDefaults)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Connection a(DatabaseType::postgres, QStringLiteral("postgresql://h/db"), QStringLiteral("A"), ConnectionColor::mint,
                 ConnectionEnvironment::staging, QStringLiteral("app"));
    const QDateTime after = QDateTime::currentDateTimeUtc();
    Connection b(DatabaseType::postgres, std::nullopt, QStringLiteral("A"), ConnectionColor::mint);
    for (const QDateTime &date : {a.createdAt(), a.lastOpenedAt(), a.updatedAt()}) {
        EXPECT_GE(date, before);
        EXPECT_LE(date, after);
    }
    EXPECT_FALSE(a.sshEnabled());
    EXPECT_EQ(a.sshAuthMethodRawValue(), QStringLiteral("sshAgent"));
    EXPECT_EQ(a.keychainId().size(), 36);
    EXPECT_EQ(a.keychainId(), a.keychainId().toUpper());
    EXPECT_NE(a.keychainId(), b.keychainId());
    EXPECT_EQ(a.environment(), ConnectionEnvironment::staging);
    EXPECT_EQ(a.defaultDatabase(), QStringLiteral("app"));
    EXPECT_FALSE(a.isSameRecord(b));
    EXPECT_TRUE(a.isSameRecord(a));
}

TEST_F(ConnectionTest, KindsAndEnumerations)
{
    EXPECT_EQ(fromRawValue<DatabaseType>(QStringLiteral("mongodb")), std::nullopt);
    EXPECT_EQ(fromRawValue<DatabaseType>(QStringLiteral("MongoDB")), DatabaseType::mongodb);
    EXPECT_EQ(fromRawValue<DatabaseType>(QStringLiteral("Postgres")), std::nullopt);
    EXPECT_EQ(allCases<DatabaseType>(), (std::vector<DatabaseType>{DatabaseType::convex, DatabaseType::supabase,
                                                                   DatabaseType::postgres, DatabaseType::mongodb,
                                                                   DatabaseType::sqlite, DatabaseType::mysql}));
    EXPECT_EQ(displayName(DatabaseType::postgres), QStringLiteral("PostgreSQL"));
    EXPECT_EQ(rawValue(category(DatabaseType::supabase)), QStringLiteral("Platforms"));
    EXPECT_EQ(rawValue(category(DatabaseType::sqlite)), QStringLiteral("Database"));
    EXPECT_EQ(rawValue(ConnectionEnvironment::production), QStringLiteral("Production"));
    EXPECT_EQ(allCases<ConnectionColor>().size(), 18u);
    EXPECT_EQ(rawValue(ConnectionColor::darkGray), QStringLiteral("darkGray"));
    EXPECT_EQ(fromRawValue<ConnectionColor>(QStringLiteral("Teal")), std::nullopt);
}

TEST_F(ConnectionTest, SshConfiguration)
{
    auto connection = uriBased(DatabaseType::postgres, QStringLiteral("postgresql://h/db"));
    connection->setSshHost(QStringLiteral("  bastion.example.com \n"));
    connection->setSshPort(QStringLiteral(" 2222 "));
    connection->setSshUsername(QStringLiteral(" ops "));
    connection->setSshPrivateKeyPath(QStringLiteral(" ~/.ssh/id "));
    EXPECT_EQ(connection->sshConfiguration(), std::nullopt) << "SSH is off";

    connection->setSshEnabled(true);
    const auto configuration = connection->sshConfiguration();
    ASSERT_TRUE(configuration);
    EXPECT_EQ(*configuration, (SSHConfiguration{true, QStringLiteral("bastion.example.com"), 2222, QStringLiteral("ops"),
                                                SSHAuthMethod::sshAgent, QStringLiteral("~/.ssh/id")}));

    const struct {
        const char *port;
        std::optional<int> expected;
    } ports[] = {{"+22", 22}, {"22a", std::nullopt}, {"", std::nullopt}, {"0", std::nullopt}, {"65535", 65535},
                 {"65536", std::nullopt}, {"-22", std::nullopt}, {"99999999999999999999", std::nullopt}};
    for (const auto &p : ports) {
        connection->setSshPort(QString::fromLatin1(p.port));
        EXPECT_EQ(connection->sshConfiguration()->port, p.expected) << p.port;
    }

    connection->setSshAuthMethodRawValue(QStringLiteral("publickey"));
    EXPECT_EQ(connection->sshAuthMethod(), SSHAuthMethod::sshAgent);
    connection->setSshAuthMethodRawValue(QStringLiteral("privateKey"));
    EXPECT_EQ(connection->sshConfiguration()->authMethod, SSHAuthMethod::privateKey);

    connection->setSshHost(QStringLiteral("   "));
    EXPECT_EQ(connection->sshConfiguration(), std::nullopt);
}

TEST_F(ConnectionTest, SshConfigurationCoding)
{
    const SSHConfiguration configuration{true, QStringLiteral("h"), std::nullopt, QStringLiteral("u"),
                                         SSHAuthMethod::password, QString()};
    const Json coded = configuration.toJson();
    EXPECT_FALSE(coded.contains("port"));
    EXPECT_EQ(SSHConfiguration::fromJson(coded), configuration);
    SSHConfiguration withPort = configuration;
    withPort.port = 22;
    EXPECT_EQ(SSHConfiguration::fromJson(withPort.toJson()), withPort);
    EXPECT_NE(withPort.hash(), configuration.hash());

    Json badMethod = coded;
    badMethod["authMethod"] = "publickey";
    EXPECT_THROW(SSHConfiguration::fromJson(badMethod), DecodingError);
    Json missingHost = coded;
    missingHost.erase("host");
    EXPECT_THROW(SSHConfiguration::fromJson(missingHost), DecodingError);
}

TEST_F(ConnectionTest, FieldBasedAddresses)
{
    auto postgres = fieldBased(DatabaseType::postgres);
    EXPECT_EQ(postgres->connectionUri(keychain), QStringLiteral("postgresql://alice@db.example.com:5432"));
    postgres->setSslMode(QStringLiteral("require"));
    EXPECT_EQ(postgres->connectionUri(keychain), QStringLiteral("postgresql://alice@db.example.com:5432?sslmode=require"));
    postgres->setSslMode(QString());
    EXPECT_EQ(postgres->connectionUri(keychain), QStringLiteral("postgresql://alice@db.example.com:5432?sslmode="));
    postgres->setSslMode(QStringLiteral("verify-full"));
    postgres->setSslRootCertPath(QStringLiteral("/etc/ssl/ca & root.pem"));
    postgres->setSslKeyPath(QString());
    postgres->setDefaultDatabase(QStringLiteral("my db"));
    EXPECT_EQ(postgres->connectionUri(keychain),
              QStringLiteral("postgresql://alice@db.example.com:5432/my%20db?sslmode=verify-full"
                             "&sslrootcert=/etc/ssl/ca%20%26%20root.pem"));
    EXPECT_EQ(postgres->connectionString(keychain),
              QStringLiteral("postgresql://alice@db.example.com:5432/my db?sslmode=verify-full"
                             "&sslrootcert=/etc/ssl/ca%20%26%20root.pem"));

    auto mysql = fieldBased(DatabaseType::mysql, "3307");
    mysql->setSslMode(QString());
    EXPECT_EQ(mysql->connectionUri(keychain), QStringLiteral("mysql://alice@db.example.com:3307"));
    mysql->setSslMode(QStringLiteral("verify-ca"));
    mysql->setSslRootCertPath(QStringLiteral("/etc/ssl/ca.pem"));
    mysql->setSslCertPath(QStringLiteral("/etc/ssl/client.pem"));
    EXPECT_EQ(mysql->connectionUri(keychain),
              QStringLiteral("mysql://alice@db.example.com:3307?sslmode=verify-ca"
                             "&sslcert=/etc/ssl/client.pem&sslrootcert=/etc/ssl/ca.pem"));

    const struct {
        DatabaseType type;
        const char *port;
        const char *uri;
        const char *display;
    } ports[] = {
        {DatabaseType::postgres, "5433 ", "postgresql://alice@db.example.com:5432", "postgresql://alice@db.example.com"},
        {DatabaseType::mysql, "5433 ", "mysql://alice@db.example.com:3306", "mysql://alice@db.example.com"},
        {DatabaseType::mongodb, "x", "mongodb://alice@db.example.com:27017", "mongodb://alice@db.example.com"},
        {DatabaseType::mongodb, "0", "mongodb://alice@db.example.com:27017", "mongodb://alice@db.example.com"},
        // SQLite has no field-based form: such a record takes the postgresql default in its URI,
        // and its masked text spells the scheme "sqlLite", the text such records display.
        {DatabaseType::sqlite, "1", "postgresql://alice@db.example.com:1", "sqlLite://alice@db.example.com:1"},
        {DatabaseType::supabase, "+6543", "postgresql://alice@db.example.com:6543",
         "postgresql://alice@db.example.com:6543"},
    };
    for (const auto &p : ports) {
        auto connection = fieldBased(p.type, p.port);
        EXPECT_EQ(connection->connectionUri(keychain), QString::fromLatin1(p.uri)) << p.port;
        EXPECT_EQ(connection->displayString(keychain), QString::fromLatin1(p.display)) << p.port;
    }

    // A host is copied as stored, trailing blank included.
    auto spaced = fieldBased(DatabaseType::mysql);
    spaced->setHostname(QStringLiteral("db.example.com "));
    EXPECT_EQ(spaced->connectionUri(keychain), QStringLiteral("mysql://alice@db.example.com :5432"));

    // Whatever the host and database hold, they stay the host and the database.
    const struct {
        const char *host;
        const char *database;
        const char *uri;
    } fields[] = {
        {"db.example.com/x?sslmode=disable#", "sales", "mysql://alice@db.example.com%2Fx%3Fsslmode=disable%23:5432/sales"},
        {"evil@db.example.com", "a/b", "mysql://alice@evil%40db.example.com:5432/a%2Fb"},
        {"::1", "100%", "mysql://alice@[::1]:5432/100%25"},
        {"a.example.com,b.example.com", "", "mysql://alice@a.example.com%2Cb.example.com:5432"},
        {"[fe80::1]", "", "mysql://alice@[fe80::1]:5432"},
    };
    for (const auto &f : fields) {
        auto connection = fieldBased(DatabaseType::mysql);
        connection->setHostname(QString::fromUtf8(f.host));
        connection->setDefaultDatabase(QString::fromUtf8(f.database));
        EXPECT_EQ(connection->connectionUri(keychain), QString::fromUtf8(f.uri)) << f.host;
    }
}

TEST_F(ConnectionTest, PasswordsInAddresses)
{
    auto connection = fieldBased(DatabaseType::postgres);
    ASSERT_TRUE(connection->setPassword(keychain, QStringLiteral("p@ss:w/rd")));
    EXPECT_EQ(connection->connectionUri(keychain), QStringLiteral("postgresql://alice:p%40ss%3Aw%2Frd@db.example.com:5432"));
    EXPECT_EQ(connection->connectionString(keychain), QStringLiteral("postgresql://alice:p@ss:w/rd@db.example.com:5432"));
    EXPECT_EQ(connection->displayString(keychain), QStringLiteral("postgresql://alice:****@db.example.com:5432"));

    // Any stored item counts, whatever its content; removing it hides the mask.
    ASSERT_TRUE(connection->setPassword(keychain, QString()));
    EXPECT_FALSE(connection->hasStoredPassword(keychain));
    EXPECT_EQ(connection->displayString(keychain), QStringLiteral("postgresql://alice@db.example.com:5432"));

    auto uri = uriBased(DatabaseType::postgres, QStringLiteral("postgresql://alice@db.example.com:5432/stored?sslmode=require"));
    uri->setDefaultDatabase(QStringLiteral("extra db"));
    ASSERT_TRUE(uri->setPassword(keychain, QStringLiteral("s3cr&t@")));
    EXPECT_EQ(uri->connectionUri(keychain),
              QStringLiteral("postgresql://alice:s3cr&t%40@db.example.com:5432/stored/extra%20db?sslmode=require"));
    EXPECT_EQ(uri->connectionString(keychain),
              QStringLiteral("postgresql://alice:s3cr&t%40@db.example.com:5432/stored?sslmode=require"));
    EXPECT_EQ(uri->displayString(keychain), QStringLiteral("postgresql://alice:****@db.example.com:5432/stored?sslmode=require"));

    // A stored URI that still carries a password is used as it is.
    auto withPassword = uriBased(DatabaseType::mysql, QStringLiteral("mysql://bob:old@h:3306"));
    withPassword->setPassword(keychain, QStringLiteral("new"));
    EXPECT_EQ(withPassword->connectionUri(keychain), QStringLiteral("mysql://bob:old@h:3306"));
    EXPECT_EQ(withPassword->displayString(keychain), QStringLiteral("mysql://bob:****@h:3306"));
}

// Whether a user part already has a password is the engine's reading: MongoDB's client takes a
// backslash as escaping the next character, PostgreSQL's does not.
TEST_F(ConnectionTest, StoredPasswordJoinsAUserPartWithoutOne)
{
    const struct {
        DatabaseType type;
        const char *url;
        const char *uri;
    } cases[] = {
        {DatabaseType::mongodb, "mongodb://*\\:@d4", "mongodb://*\\::%3F@d4/d%3F"},
        {DatabaseType::mongodb, "mongodb://u@h", "mongodb://u:%3F@h/d%3F"},
        {DatabaseType::mongodb, "mongodb://u\\\\:p@h", "mongodb://u\\\\:p@h/d%3F"},
        {DatabaseType::mongodb, "mongodb://u\\:x:y@h", "mongodb://u\\:x:y@h/d%3F"},
        // The lone backslash escapes the "@" for the client: there is no user part to join.
        {DatabaseType::mongodb, "mongodb://u\\@h", "mongodb://u\\@h/d%3F"},
        {DatabaseType::postgres, "postgresql://u\\:@h", "postgresql://u\\:@h/d%3F"},
    };
    for (const auto &c : cases) {
        auto connection = uriBased(c.type, QString::fromLatin1(c.url));
        connection->setDefaultDatabase(QStringLiteral("d?"));
        ASSERT_TRUE(connection->setPassword(keychain, QStringLiteral("?")));
        EXPECT_EQ(connection->connectionUri(keychain), QString::fromLatin1(c.uri)) << c.url;
    }
}

TEST_F(ConnectionTest, UriBasedAddresses)
{
    const struct {
        const char *url;
        const char *defaultDatabase;
        const char *uri;
    } cases[] = {
        {"postgresql://h:5432", "app", "postgresql://h:5432/app"},
        {"postgresql://h:5432/", "app", "postgresql://h:5432/app"},
        {"postgresql://h:5432?sslmode=require", "app", "postgresql://h:5432/app?sslmode=require"},
        // The database is one segment: MySQL would read only "b" from ".../a/b".
        {"mongodb://h/#frag", "a/b?c", "mongodb://h/a%2Fb%3Fc#frag"},
        {"postgresql://h:5432", "", "postgresql://h:5432"},
    };
    for (const auto &c : cases) {
        auto connection = uriBased(DatabaseType::postgres, QString::fromLatin1(c.url));
        connection->setDefaultDatabase(QString::fromLatin1(c.defaultDatabase));
        EXPECT_EQ(connection->connectionUri(keychain), QString::fromLatin1(c.uri)) << c.url;
    }

    // An empty host makes the record URI-based even though it is field-based.
    auto mixed = uriBased(DatabaseType::postgres, QStringLiteral("postgresql://u@stored:5432"));
    mixed->setHostname(QString());
    mixed->setPort(QStringLiteral("1"));
    mixed->setUsername(QStringLiteral("x"));
    EXPECT_TRUE(mixed->isFieldBased());
    EXPECT_EQ(mixed->connectionUri(keychain), QStringLiteral("postgresql://u@stored:5432"));
}

TEST_F(ConnectionTest, ConvexUsesTheStoredCredential)
{
    auto convex = uriBased(DatabaseType::convex, QStringLiteral("https://x.convex.cloud"));
    EXPECT_EQ(convex->connectionUri(keychain), QString());
    EXPECT_EQ(convex->connectionString(keychain), QString());
    EXPECT_EQ(convex->displayString(keychain), std::nullopt);
    convex->setPassword(keychain, QStringLiteral("token"));
    EXPECT_EQ(convex->connectionUri(keychain), QStringLiteral("token"));
}

TEST_F(ConnectionTest, MaskedUrl)
{
    const struct {
        const char *text;
        const char *masked;
    } cases[] = {
        {"postgresql://u:secret@h:5432/db", "postgresql://u:****@h:5432/db"},
        {"postgresql://u:@h/db", "postgresql://u:****@h/db"},
        {"postgresql://u@h/db", "postgresql://u@h/db"},
        {"not a url", "not a url"},
        {"mongodb+srv://u:p%40ss@a.example.com,b.example.com/x?tls=true",
         "mongodb+srv://u:****@a.example.com,b.example.com/x?tls=true"},
        {"postgresql://h/db?password=x@y", "postgresql://h/db?password=x@y"},
        {"a b://u:p@h", "a b://u:p@h"},
        // MongoDB's client reads "#" and "?" in a password as they are.
        {"mongodb://u:pa#ss@h/db", "mongodb://u:****@h/db"},
        {"mongodb://u:p?s@h:27017", "mongodb://u:****@h:27017"},
        {"mongodb://u:p\\/w@h/db", "mongodb://u:****@h/db"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Connection::maskedURL(QString::fromLatin1(c.text)), QString::fromLatin1(c.masked)) << c.text;
}

TEST_F(ConnectionTest, StoredSqliteReferences)
{
    const QString wrapped = BookmarkManager::wrapBookmarkString(QStringLiteral("/home/u/data.db"));
    const QString reference = BookmarkManager::makeStoredLocation(QByteArray("bookmark-bytes"), QStringLiteral("/home/u/data.db"));
    EXPECT_TRUE(reference.startsWith(QStringLiteral("bookmark:Ym9va21hcmstYnl0ZXM=|")));
    EXPECT_TRUE(reference.endsWith(wrapped));

    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {reference, QStringLiteral("/home/u/data.db")},
        {QStringLiteral("sqlite://"), QStringLiteral(":memory:")},
        {QStringLiteral("sqlite:///var/db.sqlite"), QStringLiteral("/var/db.sqlite")},
        {QStringLiteral("file:///var/db.sqlite"), QStringLiteral("///var/db.sqlite")},
        {QStringLiteral("/plain/path.db"), QStringLiteral("/plain/path.db")},
        {QStringLiteral("bookmark:onlyonepiece"), QStringLiteral("bookmark:onlyonepiece")},
        {QStringLiteral("bookmark:abc|not base64!"), QStringLiteral("bookmark:abc|not base64!")},
        // An earlier version stored the plain path after the bookmark.
        {QStringLiteral("bookmark:YWJj|/old/plain.db"), QStringLiteral("/old/plain.db")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Connection::sqliteFilePath(c.stored), c.shown) << c.stored.toStdString();

    auto sqlite = uriBased(DatabaseType::sqlite, reference);
    EXPECT_EQ(sqlite->displayString(keychain), QStringLiteral("/home/u/data.db"));
}

TEST_F(ConnectionTest, KeychainItems)
{
    auto connection = fieldBased(DatabaseType::postgres);
    EXPECT_EQ(connection->sshPasswordAccount(), connection->keychainId() + QStringLiteral(".ssh.password"));
    EXPECT_EQ(connection->sshKeyPassphraseAccount(), connection->keychainId() + QStringLiteral(".ssh.keyPassphrase"));
    EXPECT_TRUE(connection->deleteKeychainItems(keychain)) << "nothing stored is no error";

    connection->setPassword(keychain, QStringLiteral("pw"));
    keychain.set(QStringLiteral("sshpw"), connection->sshPasswordAccount());
    EXPECT_EQ(memory->count(), 2);
    EXPECT_EQ(keychain.get(connection->keychainId()), QStringLiteral("pw"));
    EXPECT_TRUE(connection->deleteKeychainItems(keychain));
    EXPECT_EQ(memory->count(), 0);

    memory->setFailure(QStringLiteral("locked"));
    const KeychainResult failed = connection->setPassword(keychain, QStringLiteral("pw"));
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.errorMessage, QStringLiteral("locked"));
    EXPECT_FALSE(connection->deleteKeychainItems(keychain));
}

TEST_F(ConnectionTest, ChangeSignalsOnlyOnRealChanges)
{
    auto connection = fieldBased(DatabaseType::postgres);
    SignalCounter name(connection.get(), &Connection::nameChanged);
    SignalCounter any(connection.get(), &Connection::changed);
    connection->setName(QStringLiteral("c"));
    EXPECT_EQ(name.count(), 0);
    connection->setName(QStringLiteral("other"));
    connection->setPort(QStringLiteral("5432"));
    connection->setPort(std::nullopt);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(any.count(), 2);
}

TEST_F(ConnectionTest, StoreRoundTrip)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("default.store"));
    auto original = fieldBased(DatabaseType::mongodb);
    original->setEnvironment(ConnectionEnvironment::production);
    original->setSslMode(QString());
    original->setSshEnabled(true);
    original->setSshPort(QStringLiteral("not a port"));
    original->setSshAuthMethodRawValue(QStringLiteral("password"));
    original->setContainerId(QStringLiteral("abc123"));
    {
        ObjectStore store(path, {Connection::storeModel()});
        store.save(Connection::storeModelName, original->toStoreRecord());
        original->setContainerId(std::nullopt);
        store.save(Connection::storeModelName, original->toStoreRecord()); // clears, not keeps
    }
    ObjectStore reopened(path, {Connection::storeModel()});
    const auto record = reopened.fetch(Connection::storeModelName, original->id());
    ASSERT_TRUE(record);
    const auto loaded = Connection::fromStoreRecord(*record);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isSameRecord(*original));
    EXPECT_EQ(loaded->name(), original->name());
    EXPECT_EQ(loaded->databaseType(), DatabaseType::mongodb);
    EXPECT_EQ(loaded->color(), ConnectionColor::blue);
    EXPECT_EQ(loaded->environment(), ConnectionEnvironment::production);
    EXPECT_EQ(loaded->url(), std::nullopt);
    EXPECT_EQ(loaded->hostname(), original->hostname());
    EXPECT_EQ(loaded->port(), QStringLiteral("5432"));
    EXPECT_EQ(loaded->sslMode(), QString()) << "an empty text is not an absent one";
    EXPECT_EQ(loaded->keychainId(), original->keychainId());
    EXPECT_EQ(loaded->containerId(), std::nullopt);
    EXPECT_TRUE(loaded->sshEnabled());
    EXPECT_EQ(loaded->sshPort(), QStringLiteral("not a port"));
    EXPECT_EQ(loaded->sshAuthMethod(), SSHAuthMethod::password);
    EXPECT_EQ(loaded->createdAt().toMSecsSinceEpoch(), original->createdAt().toMSecsSinceEpoch());
    EXPECT_EQ(reopened.fetchAll(Connection::storeModelName).size(), 1);

    StoreRecord unknownKind = *record;
    unknownKind.insert(QStringLiteral("databaseType"), QStringLiteral("oracle"));
    EXPECT_EQ(Connection::fromStoreRecord(unknownKind), nullptr);
}
