#pragma once

#include "services/docker/DockerContainerDiscoveryService.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class Connection;
struct ApplicationEnvironment;

Q_DECLARE_LOGGING_CATEGORY(lcHomeDocker)

// Keeps the saved connections in step with the database containers of the local Docker runtime:
// a load asks the discovery for the containers, adds a connection for each ready container that
// has none, refreshes the one it has, and removes surplus records of one container (never an open
// one). A container missing from a discovery keeps its connection, which then counts as stopped.
// Secrets go only to the keyring. The saved connections are read from the store as a load applies,
// so two home windows never add one container twice. Main thread only.
class ContainerConnectionSync : public QObject {
    Q_OBJECT
public:
    static inline const QString enabledKey = QStringLiteral("containerSyncEnabled");

    // What one applied discovery did to the saved connections.
    struct Outcome {
        int added = 0;
        int updated = 0;
        int removed = 0;
    };

    ContainerConnectionSync(const ApplicationEnvironment &environment, DockerContainerDiscoveryService discovery,
                            QObject *parent = nullptr);

    // PostgreSQL and MySQL need a user name and a password; MongoDB is always ready.
    static bool isReady(const DockerDatabaseCandidate &candidate);
    // A container id or a container name, present and non-empty.
    static bool isContainerBacked(const Connection &connection);
    // The kind's raw value, ":" and the container name, as they stand.
    static QString containerKey(const QString &containerName, DatabaseType type);
    static bool connectionMatches(const Connection &connection, const DockerDatabaseCandidate &candidate);
    // a before b: the one holding the container's id first, else the one opened later.
    static bool isPreferredMatch(const Connection &a, const Connection &b, const DockerDatabaseCandidate &candidate);

    // The "containerSyncEnabled" setting (true when never written).
    bool isEnabled() const;
    // The ready candidates of the last applied discovery.
    QList<DockerDatabaseCandidate> candidates() const { return m_candidates; }
    bool isLoading() const { return m_loading; }
    bool isDockerUnavailable() const { return m_dockerUnavailable; }
    // A discovery has been applied since the last stop: what it did not list counts as stopped.
    bool hasDiscovered() const { return m_hasDiscovered; }

    // The keychain ids of the container connections; empty while the setting is off.
    QSet<QString> containerBackedConnectionIds(const QList<std::shared_ptr<Connection>> &connections) const;
    // Those whose container is stopped or missing, every one while Docker is unavailable; empty
    // while the setting is off or before the first discovery.
    QSet<QString> stoppedContainerConnectionIds(const QList<std::shared_ptr<Connection>> &connections) const;

    // One load: does nothing while another runs, stops everything while the setting is off.
    QCoro::Task<void> load();
    // A new load, or one more after the running one when a load is under way.
    void restart();
    // Clears the candidates and the unavailable flag; a running load then applies nothing.
    void stop();

    // Applies one discovery (every candidate it listed) to the saved connections.
    Outcome apply(const QList<DockerDatabaseCandidate> &discovered);

signals:
    // The candidates, the unavailable flag or the loading flag changed.
    void stateChanged();
    // A load ended, applied or not.
    void loadFinished();

private:
    QList<std::shared_ptr<Connection>> savedConnections() const;
    void applyCandidate(Connection &connection, const DockerDatabaseCandidate &candidate) const;
    int removeSurplusConnections(const QList<DockerDatabaseCandidate> &discovered);

    const ApplicationEnvironment &m_environment;
    DockerContainerDiscoveryService m_discovery;
    QList<DockerDatabaseCandidate> m_candidates;
    QList<DockerDatabaseCandidate> m_discovered;
    bool m_loading = false;
    bool m_dockerUnavailable = false;
    bool m_hasDiscovered = false;
    bool m_restartPending = false;
    // Bumped by stop(): a load that started under an older value applies nothing.
    quint64 m_generation = 0;
};
