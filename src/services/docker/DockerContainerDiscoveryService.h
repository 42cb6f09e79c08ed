#pragma once

#include "services/docker/DockerDatabaseCandidate.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcDockerDiscovery)

// Why a discovery failed. dockerUnavailable and sandboxPermissionDenied stay apart from every
// other failure: the home screen treats only the first as "Docker is not available".
class DockerContainerDiscoveryError : public std::exception {
public:
    enum class Kind { dockerUnavailable, sandboxPermissionDenied, commandFailed, timedOut };

    static DockerContainerDiscoveryError dockerUnavailable();
    static DockerContainerDiscoveryError sandboxPermissionDenied();
    // The client's whole standard-error text is the description.
    static DockerContainerDiscoveryError commandFailed(int status, const QString &standardError);
    static DockerContainerDiscoveryError timedOut();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    static inline const QString domain = QStringLiteral("DockerContainerDiscoveryService");
    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const DockerContainerDiscoveryError &a, const DockerContainerDiscoveryError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_description == b.m_description;
    }

private:
    DockerContainerDiscoveryError(Kind kind, int status, QString description);
    Kind m_kind;
    int m_status = 0;
    QString m_description;
    QByteArray m_what;
};

// Finds database servers in local Docker containers through the docker command-line client:
// one "ps" for the ids, one "inspect" for all of them. Stateless; the work runs off the main thread.
class DockerContainerDiscoveryService {
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{10000};

    // searchFolders and the time limit are test seams; by default the client is looked up on
    // PATH, then in /usr/bin and /usr/local/bin.
    explicit DockerContainerDiscoveryService(std::optional<QStringList> searchFolders = std::nullopt,
                                             std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // Candidates in the order docker printed the containers. Fails with DockerContainerDiscoveryError.
    QFuture<QList<DockerDatabaseCandidate>> discoverCandidates() const;
    // The same, blocking the calling thread.
    QList<DockerDatabaseCandidate> discoverCandidatesNow() const;

    std::optional<QString> findDockerExecutable() const;
    QProcessEnvironment dockerEnvironment(const QString &executable) const;
    std::optional<QString> resolveDockerHost(const QString &executable, const QProcessEnvironment &environment) const;
    std::optional<QString> contextDockerHost(const QString &executable, const QProcessEnvironment &environment) const;
    // Runs the client and returns its standard output; blocks until it exits or the limit passes.
    QString runDocker(const QString &executable, const QStringList &arguments,
                      const QProcessEnvironment &environment) const;
    QString runDockerCommand(const QStringList &arguments) const;

    void setSocketPath(const QString &path) { m_socketPath = path; }

private:
    std::optional<QStringList> m_searchFolders;
    std::chrono::milliseconds m_timeLimit;
    QString m_socketPath = QStringLiteral("/var/run/docker.sock");
};
