#pragma once

#include <QString>
#include <optional>

// Addresses of the servers that scripts/test-servers starts, read from the environment.
// A test that needs a server calls requireServer(): outside CI a missing server skips the test,
// under CI (CI=true) it fails it, so a green run never hides a server that did not start.
namespace TestServers {

struct Address {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
    QString socketFolder;
};

// prefix is the environment prefix, such as "TAVO_TEST_PG" for TAVO_TEST_PG_HOST and friends.
std::optional<Address> find(const char *prefix);

bool runningUnderCI();

// Whether a URL carries the server's password or leaves it to the keychain.
enum class Password { left, included };

// The server's address as a URL of the scheme ("postgresql", "mysql"...): the user (with the
// password when included), host and port, then the address's database, or the one named (an empty
// name: none). User, password and database are percent-encoded.
QString url(const Address &server, const QString &scheme, Password password,
            const std::optional<QString> &database = std::nullopt);

// Eight hex digits no other test shares, for the schemas and tables a test makes on a shared server.
QString uniqueSuffix();

// Writes into folder an ssh that keeps host keys in the test servers' own list, so a test never
// reads or changes the account's known hosts (the test sshd gets a new host key every start).
// Returns its path.
QString writeSshWrapper(const QString &folder);

} // namespace TestServers

// Use at the top of a test body: yields the address or ends the test (skip, or fail under CI).
#define TAVO_REQUIRE_SERVER(var, prefix)                                                            \
    const auto var##Found = TestServers::find(prefix);                                              \
    if (!var##Found) {                                                                              \
        if (TestServers::runningUnderCI())                                                          \
            FAIL() << prefix << "_* is not set: the test server did not start";                     \
        GTEST_SKIP() << prefix << "_* is not set; run scripts/test-servers start";                  \
    }                                                                                               \
    const TestServers::Address &var = *var##Found
