#pragma once

#include "model/DatabaseType.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One container as `docker inspect` describes it; only the keys read here.
struct DockerInspectPortBinding {
    std::optional<QString> hostPort;
};

// Container port with protocol ("5432/tcp") -> bindings (null reads as empty).
using DockerPortMap = QMap<QString, QList<DockerInspectPortBinding>>;

struct DockerInspectContainer {
    QString id;
    std::optional<QString> name;
    std::optional<QString> created;
    struct Config {
        std::optional<QString> image;
        std::optional<QStringList> env;
    };
    struct State {
        std::optional<bool> running;
        std::optional<QString> startedAt;
    };
    std::optional<Config> config;
    std::optional<State> state;
    std::optional<DockerPortMap> networkPorts;  // NetworkSettings.Ports
    std::optional<DockerPortMap> portBindings;  // HostConfig.PortBindings

    // Decodes the JSON array printed by `docker inspect`; none when any record does not decode
    // (a missing or non-text "Id", or a listed key of another type).
    static std::optional<QList<DockerInspectContainer>> decodeArray(const QByteArray &json);
};

// A PostgreSQL, MySQL or MongoDB server found in a local container.
struct DockerDatabaseCandidate {
    QString id;
    QString containerName;
    QString imageName;
    DatabaseType databaseType = DatabaseType::postgres;
    QString host;
    QString port;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> databaseName;
    bool isRunning = false;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> startedAt;

    std::optional<QString> connectionURL() const;
    // The same; without the password, a MongoDB address keeps only the user name of its credentials.
    std::optional<QString> connectionURL(bool withPassword) const;
    QString displayName() const;

    friend bool operator==(const DockerDatabaseCandidate &a, const DockerDatabaseCandidate &b);
    friend bool operator!=(const DockerDatabaseCandidate &a, const DockerDatabaseCandidate &b) { return !(a == b); }

    static std::optional<DockerDatabaseCandidate> makeCandidate(const DockerInspectContainer &container);
    static QHash<QString, QString> parseEnvironment(const std::optional<QStringList> &entries);
    static std::optional<DatabaseType> detectDatabaseType(const QString &containerName, const QString &imageName,
                                                          const DockerPortMap &ports);
    static std::optional<QString> hostPort(DatabaseType type, const DockerPortMap &ports);
    // None for an absent or empty text or a zero timestamp ("0001-...").
    static std::optional<QDateTime> parseDate(const std::optional<QString> &text);
};
