#include "drivers/mysql/MySQLConnectionURL.h"
#include "drivers/mysql/MySQLDriver.h"

#include "support/QStringPrinting.h"
#include "support/Failure.h"

#include <gtest/gtest.h>

TEST(MySQLConnectionURL, AcceptedURLs)
{
    const struct {
        QString text;
        QString host;
        int port;
        QString user;
        std::optional<QString> password;
        std::optional<QString> database;
        MySQLSSLMode mode;
        std::optional<QString> socket;
    } cases[] = {
        {"mysql://ann:secret@db.example.com:3307/shop", "db.example.com", 3307, "ann", "secret", "shop", MySQLSSLMode::require, {}},
        {"MySQL://ann@db/", "db", 3306, "ann", {}, {}, MySQLSSLMode::require, {}},
        {"mysql+tcp://ann:p%40ss%2Fw@10.0.0.1/my%20db?ssl-mode=DISABLED", "10.0.0.1", 3306, "ann", "p@ss/w", "my db", MySQLSSLMode::disable, {}},
        {"mysql://ann@[::1]:3310/a/b", "::1", 3310, "ann", {}, "b", MySQLSSLMode::require, {}},
        // An IPv6 zone is written %25 like any other percent sign.
        {"mysql://ann@[fe80::1%25eth0]/db", "fe80::1%eth0", 3306, "ann", {}, "db", MySQLSSLMode::require, {}},
        {"mysql://ann@h/db?sslmode=verify_ca&tls=preferred", "h", 3306, "ann", {}, "db", MySQLSSLMode::prefer, {}},
        {"mysql://ann@h/db?TLS-MODE=verify-identity", "h", 3306, "ann", {}, "db", MySQLSSLMode::verifyFull, {}},
        {"mysql://ann@h/db?ssl=false", "h", 3306, "ann", {}, "db", MySQLSSLMode::disable, {}},
        {"mysql+uds://ann:pw@/run/mysqld/mysqld.sock#shop", "localhost", 3306, "ann", "pw", "shop", MySQLSSLMode::disable, "/run/mysqld/mysqld.sock"},
        {"mysql+uds://ann@localhost/tmp/my.sock", "localhost", 3306, "ann", {}, {}, MySQLSSLMode::disable, "/tmp/my.sock"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ParsedConnectionURL parsed = parseMySQLConnectionURL(c.text);
        EXPECT_EQ(parsed.hostname, c.host);
        EXPECT_EQ(parsed.port, c.port);
        EXPECT_EQ(parsed.username, c.user);
        EXPECT_EQ(parsed.password, c.password);
        EXPECT_EQ(parsed.database, c.database);
        EXPECT_EQ(parsed.sslMode, c.mode);
        EXPECT_EQ(parsed.socketPath, c.socket);
    }
}

TEST(MySQLConnectionURL, RefusedURLs)
{
    const struct {
        QString text;
        QString message;
    } cases[] = {
        {"db.example.com:3306", "Connection URL must include a scheme (e.g., mysql://, postgresql://)"},
        {"postgres://ann@h/db", "Unsupported URL scheme: postgres"},
        {"mysql://ann@h/db?ssl-mode=1", "Invalid SSL mode: 1"},
        {"mysql://ann@h/db?sslmode=sometimes", "Invalid SSL mode: sometimes"},
        {"mysql://ann@:3306/db", "Connection URL must include a hostname"},
        {"mysql://h/db", "Connection URL must include a username"},
        {"mysql://ann@h:99999/db", "Invalid connection URL format"},
        {"mysql://ann@h:12ab/db", "Invalid connection URL format"},
        {"mysql+uds://ann@otherhost/tmp/s.sock", "Invalid connection URL format"},
        {"mysql+uds://ann@localhost:3306/tmp/s.sock", "Invalid connection URL format"},
        {"mysql+uds://ann@localhost/", "Invalid connection URL format"},
        {"mysql+uds:///tmp/s.sock", "Connection URL must include a username"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            parseMySQLConnectionURL(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const ConnectionURLParserError &error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }
}

TEST(MySQLConnectionURL, DriverReadsTextWithoutScheme)
{
    const MySQLDriver::ConnectionInfo info = MySQLDriver::parseConnectionInfo("ann:pw@db.local:3308/app");
    EXPECT_EQ(info.host, "db.local");
    EXPECT_EQ(info.port, 3308);
    EXPECT_EQ(info.username, "ann");
    EXPECT_EQ(info.password, "pw");
    EXPECT_EQ(info.database, "app");
    {
        const DatabaseError error = databaseErrorOf([&] { MySQLDriver::parseConnectionInfo("mysql://ann@h/db?ssl-mode=bogus"); });
        EXPECT_EQ(error.code, DatabaseError::Code::invalidConnectionString);
        EXPECT_EQ(error.message, "Invalid SSL mode: bogus");
        EXPECT_EQ(error.description(), "Invalid connection string: Invalid SSL mode: bogus");
    }
}

TEST(MySQLConnectionURL, SSLDecision)
{
    using V = MySQLDriver::CertificateVerification;
    const struct {
        QString url;
        bool enabled;
        bool required;
        V verification;
    } cases[] = {
        {"mysql://a@h/db", true, false, V::off},
        {"mysql://a@h/db?charset=utf8", false, false, V::off},
        {"mysql://a@h/db?sslmode=REQUIRE", true, true, V::off},
        {"mysql://a@h/db?ssl-mode=required", true, true, V::off},
        {"mysql://a@h/db?ssl=true", true, true, V::off},
        {"mysql://a@h/db?sslmode=disable", false, false, V::off},
        {"mysql://a@h/db?sslmode=verify-ca", true, true, V::chain},
        {"mysql://a@h/db?sslmode=verify_full", true, true, V::full},
        {"mysql://a@h/db?sslmode=prefer", true, false, V::off},
        {"mysql://a@h/db?sslmode=allow", true, false, V::off},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const auto ssl = MySQLDriver::parseSSLConfiguration(MySQLDriver::parseConnectionInfo(c.url));
        EXPECT_EQ(ssl.enabled, c.enabled);
        EXPECT_EQ(ssl.required, c.required);
        EXPECT_EQ(ssl.verification, c.verification);
    }
    const auto withFiles = MySQLDriver::parseSSLConfiguration(MySQLDriver::parseConnectionInfo(
        "mysql://a@h/db?sslmode=verify-full&sslkey=/k.pem&sslcert=/c.pem&sslrootcert=/ca%20dir/ca.pem"));
    EXPECT_EQ(withFiles.keyPath, "/k.pem");
    EXPECT_EQ(withFiles.certificatePath, "/c.pem");
    EXPECT_EQ(withFiles.rootCertificatePath, "/ca dir/ca.pem");
}

TEST(MySQLConnectionURL, IPAddressLiterals)
{
    EXPECT_TRUE(MySQLDriver::isIPAddressLiteral("127.0.0.1"));
    EXPECT_TRUE(MySQLDriver::isIPAddressLiteral("::1"));
    EXPECT_TRUE(MySQLDriver::isIPAddressLiteral("fe80::1:2"));
    EXPECT_FALSE(MySQLDriver::isIPAddressLiteral("db.example.com"));
    EXPECT_FALSE(MySQLDriver::isIPAddressLiteral("localhost"));
}
