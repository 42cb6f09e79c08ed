#pragma once

#include "support/ServicesTestSupport.h"
#include "support/TestServers.h"

#include "model/Connection.h"
#include "model/SSHConfiguration.h"
#include "platform/KeychainHelper.h"

#include <gtest/gtest.h>

#include <memory>

// Saved connections to the servers that scripts/test-servers starts.

// The URL of a test server: "postgresql://" or "mysql://", the user, host and port, and the
// database unless namesDatabase is false. The password is left to the keychain.
inline QString serverUrl(DatabaseType type, const TestServers::Address &server, bool namesDatabase = true)
{
    const QString scheme = type == DatabaseType::mysql ? QStringLiteral("mysql") : QStringLiteral("postgresql");
    return TestServers::url(server, scheme, TestServers::Password::left,
                            namesDatabase ? std::nullopt : std::optional<QString>(QString()));
}

// A connection record for a test server whose password is kept in the keychain.
inline std::shared_ptr<Connection> serverConnection(const KeychainHelper &keychain, DatabaseType type,
                                                    const TestServers::Address &server, bool namesDatabase = true)
{
    auto record = makeConnection(type, serverUrl(type, server, namesDatabase));
    const KeychainResult stored = record->setPassword(keychain, server.password);
    EXPECT_TRUE(stored) << stored.errorMessage.toStdString();
    return record;
}

// The record tunnels through the test sshd, signing in with its passphrase key.
inline void useTestSSH(Connection &record, const TestServers::Address &ssh, const KeychainHelper &keychain)
{
    record.setSshEnabled(true);
    record.setSshHost(ssh.host);
    record.setSshPort(QString::number(ssh.port));
    record.setSshUsername(ssh.user);
    record.setSshAuthMethodRawValue(rawValue(SSHAuthMethod::privateKey));
    record.setSshPrivateKeyPath(qEnvironmentVariable("TAVO_TEST_SSH_KEY"));
    const KeychainResult stored =
        keychain.set(qEnvironmentVariable("TAVO_TEST_SSH_KEY_PASSPHRASE"), record.sshKeyPassphraseAccount());
    EXPECT_TRUE(stored) << stored.errorMessage.toStdString();
}
