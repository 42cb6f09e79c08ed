// A saved MongoDB address with its stored password, read back by the MongoDB client itself.
#include "model/Connection.h"
#include "platform/KeychainHelper.h"

#include <gtest/gtest.h>
#include <mongoc/mongoc.h>

#include <memory>

namespace {

// A part the client returns as a null pointer becomes nullopt, so a part that is absent stays
// distinct from one that is present but empty.
struct ClientReading {
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> database;
};

// Gives nullopt when the client refuses the address. The strings returned by the client belong to
// the uri, so they are copied into QString before the unique_ptr destroys it.
std::optional<ClientReading> readByClient(const QString &text)
{
    mongoc_init();
    std::unique_ptr<mongoc_uri_t, decltype(&mongoc_uri_destroy)> uri(mongoc_uri_new_with_error(text.toUtf8().constData(), nullptr),
                                                                     &mongoc_uri_destroy);
    if (!uri)
        return std::nullopt;
    const auto value = [](const char *text) { return text ? std::optional(QString::fromUtf8(text)) : std::nullopt; };
    return ClientReading{value(mongoc_uri_get_username(uri.get())), value(mongoc_uri_get_password(uri.get())),
                         value(mongoc_uri_get_database(uri.get()))};
}

} // namespace

// The stored password joins exactly the user parts the client reads without one; a backslash
// escapes the character after it for the client, so "\:" is part of the user name.
TEST(MongoDBConnectionAddress, StoredPasswordJoinsTheUserPartsTheClientReadsWithoutOne)
{
    const struct {
        const char *url;
        const char *database;
        const char *storedPassword;
    } cases[] = {
        {"mongodb://*\\:@d4", "d?", "?"},
        {"mongodb://alice@h", "", "s3cr:t@/"},
        {"mongodb://u\\:p@h:27017", "app", "pw"},
        {"mongodb://\\:@h", "", "pw"},
        {"mongodb://u\\\\\\:p@h", "", "pw"},
        {"mongodb://u\\\\:p@h", "", "pw"},
        {"mongodb://u\\:x:y@h", "", "pw"},
        {"mongodb://u:@h", "", "pw"},
        {"mongodb://u:old@h/db?tls=false", "", "new"},
        {"mongodb://a\\b:c@h", "", "pw"},
    };
    const KeychainHelper keychain(std::make_shared<InMemoryKeychainBackend>());
    for (const auto &c : cases) {
        const QString url = QString::fromLatin1(c.url);
        const std::optional<ClientReading> given = readByClient(url);
        // Checked first because the comparisons below dereference given, and because a case
        // without a user name would have nothing for the password to join.
        ASSERT_TRUE(given && given->username) << c.url;
        Connection connection(DatabaseType::mongodb, url, QStringLiteral("c"), ConnectionColor::blue, std::nullopt,
                              *c.database ? std::optional(QString::fromLatin1(c.database)) : std::nullopt);
        ASSERT_TRUE(connection.setPassword(keychain, QString::fromLatin1(c.storedPassword)));
        const QString uri = connection.connectionUri(keychain);
        const std::optional<ClientReading> prepared = readByClient(uri);
        ASSERT_TRUE(prepared) << qPrintable(uri);
        EXPECT_EQ(prepared->username, given->username) << qPrintable(uri);
        // A password already in the address wins over the stored one: "u:old@h" with "new" stored
        // must still read back as "old".
        EXPECT_EQ(prepared->password, given->password ? given->password : QString::fromLatin1(c.storedPassword)) << qPrintable(uri);
        // A database given to the Connection replaces the address's own; without one, the
        // address's stays, as "db" does in "h/db?tls=false". The name "d?" must come back whole,
        // although a bare question mark would start the options.
        EXPECT_EQ(prepared->database, *c.database ? std::optional(QString::fromLatin1(c.database)) : given->database)
            << qPrintable(uri);
    }
}
