#pragma once

#include "model/SSHConfiguration.h"

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QProcess;

Q_DECLARE_LOGGING_CATEGORY(lcSSHTunnel)

// The local end of a running tunnel.
struct SSHTunnelEndpoint {
    QUuid id;
    QString localHost;
    int localPort = 0;
};

// Local port forwards through the system OpenSSH client. Runs on the main thread; starting waits
// (without blocking) until the tunnel's own ssh listens on its port. Secrets reach ssh only
// through the askpass script's environment, never on the command line or in a file.
class SSHTunnelService : public QObject {
    Q_OBJECT
public:
    // sshExecutable, the port range and the readiness limit are test seams.
    explicit SSHTunnelService(QString sshExecutable = QStringLiteral("/usr/bin/ssh"), int firstPort = 60000,
                              int lastPort = 65000, QObject *parent = nullptr);
    ~SSHTunnelService() override;
    // Test seam: the program a running application starts for later tunnels.
    void setSshExecutable(QString sshExecutable) { m_sshExecutable = std::move(sshExecutable); }

    // Throws DatabaseError (configurationError for refused settings, connectionFailed otherwise).
    QCoro::Task<SSHTunnelEndpoint> startTunnel(SSHConfiguration configuration, std::optional<QString> password,
                                               std::optional<QString> keyPassphrase, QString remoteHost,
                                               int remotePort);
    // Ends the tunnel's ssh process and removes its askpass folder; no id or an unknown id does nothing.
    void stopTunnel(const std::optional<QUuid> &id);
    // Ends every tunnel (the application does so when it quits).
    void stopAllTunnels();

    bool hasTunnel(const QUuid &id) const { return m_tunnels.contains(id); }
    int tunnelCount() const { return int(m_tunnels.size()); }
    // The ssh process of a running tunnel.
    std::optional<qint64> processId(const QUuid &id) const;
    void setReadyTimeout(std::chrono::milliseconds timeout) { m_readyTimeout = timeout; }

    // The ssh command line: options, then "--" and the destination.
    static QStringList buildArguments(int localPort, const SSHConfiguration &configuration,
                                      const QString &remoteHost, int remotePort);
    static QProcessEnvironment buildEnvironment(QProcessEnvironment base, const std::optional<QString> &password,
                                                const std::optional<QString> &keyPassphrase);
    // Throws DatabaseError configurationError when the host or user could be read as an option.
    static void validateConfiguration(const SSHConfiguration &configuration);
    // The script's folder is private (0700); none when there is no secret to hand over.
    // Throws DatabaseError when the folder or the script cannot be written.
    static std::optional<QString> writeAskPassScript(const std::optional<QString> &password,
                                                     const std::optional<QString> &keyPassphrase);
    static const QString askPassScript;

signals:
    // A running tunnel's ssh ended on its own (killed, or the server went away); the tunnel is
    // gone. reason is what ssh printed, if anything.
    void tunnelClosed(const QUuid &id, const QString &reason);

private:
    void processEnded(const QUuid &id);
    struct Tunnel;
    QCoro::Task<void> waitUntilReady(std::shared_ptr<Tunnel> tunnel);
    static QString readErrorOutput(Tunnel &tunnel);
    static void removeAskPassScript(Tunnel &tunnel);
    static void endProcess(Tunnel &tunnel);

    QString m_sshExecutable;
    int m_firstPort;
    int m_lastPort;
    std::chrono::milliseconds m_readyTimeout{12000};
    QHash<QUuid, std::shared_ptr<Tunnel>> m_tunnels;
};
