#pragma once

#include "model/DatabaseDriver.h"

#include <QList>
#include <QString>

#include <optional>

// What only some drivers can do, asked for through DatabaseDriver::deploymentProvider() and
// accessTokenProvider() so services never need to know which driver they hold. Like the driver
// itself, each is called on the driver's own thread.

// A driver whose databases are the deployments of a project, read again on request.
class DeploymentProvider {
public:
    // The project's deployments, reloaded from the server.
    virtual QList<DatabaseWrapper> refreshDeployments() = 0;

protected:
    ~DeploymentProvider() = default;
};

// A driver whose saved secret is an access token it can write out again with what it learned.
class AccessTokenProvider {
public:
    // The token with the metadata of the loaded deployments; none without token or project.
    virtual std::optional<QString> accessTokenWithMetadata() const = 0;

protected:
    ~AccessTokenProvider() = default;
};
