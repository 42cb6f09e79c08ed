#pragma once

#include "model/Connection.h"
#include "model/DatabaseDriver.h"
#include "model/SSHConfiguration.h"
#include "services/SSHTunnelService.h"

#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The URI a driver connects with, and the tunnel whose local end it points at.
struct PreparedConnectionUri {
    QString uri;
    std::optional<QUuid> sshTunnelID;
};

// Turns a connection's URI into the one its driver opens: the default database added, an SSH
// tunnel started and the URI pointed at its local end. Also probes a URI without keeping the
// connection.
class ConnectionUriPreparer {
public:
    using DriverFactory = std::function<std::unique_ptr<DatabaseDriver>(DatabaseType)>;

    explicit ConnectionUriPreparer(DriverFactory factory) : m_driverFactory(std::move(factory)) { }

    const DriverFactory &driverFactory() const { return m_driverFactory; }
    void setDriverFactory(DriverFactory factory) { m_driverFactory = std::move(factory); }
    SSHTunnelService *sshTunnelService() const { return m_tunnelService; }
    void setSSHTunnelService(SSHTunnelService *service) { m_tunnelService = service; }

    static QString effectiveConnectionUri(const KeychainHelper &keychain, const Connection &connection,
                                          const std::optional<QString> &database, bool usesDefaultDatabase);
    static bool usesDefaultPostgresDatabase(const Connection &connection, const std::optional<QString> &database);
    static std::pair<QString, int> tunnelTarget(const QString &uri, DatabaseType type);
    static QString rewriteConnectionUri(const QString &uri, DatabaseType type, const SSHTunnelEndpoint &endpoint);

    // The SSH secrets of a connection that tunnels; none are read for one that does not.
    struct SSHSecrets {
        std::optional<SSHConfiguration> ssh;
        std::optional<QString> password;
        std::optional<QString> keyPassphrase;
    };
    static SSHSecrets sshSecrets(const KeychainHelper &keychain, const Connection &connection);

    // Both read the preparer only before their first suspension, so it may go meanwhile.
    QCoro::Task<PreparedConnectionUri> prepare(QString uri, DatabaseType type, std::optional<SSHConfiguration> ssh,
                                               std::optional<QString> sshPassword,
                                               std::optional<QString> sshKeyPassphrase) const;
    // None on success; the failure as a DatabaseError otherwise. Never throws. Once abandoned is
    // set (its caller went away) the probe stops its tunnel at its next step and pings nothing more.
    QCoro::Task<std::optional<DatabaseError>> probe(DatabaseType type, QString uri, std::optional<SSHConfiguration> ssh,
                                                    std::optional<QString> sshPassword,
                                                    std::optional<QString> sshKeyPassphrase,
                                                    std::shared_ptr<const bool> abandoned = nullptr) const;

private:
    DriverFactory m_driverFactory;
    QPointer<SSHTunnelService> m_tunnelService;
};
