#pragma once

#include "drivers/convex/ConvexManagementClient.h"

#include <QList>
#include <QString>

#include <optional>

// The Convex connection text: deploy key, "|m=" and the base64 JSON of the project metadata,
// optionally "#target=" and the deployment to open.
struct ConvexEmbeddedDeployment {
    QString name;
    QString deploymentType;
    qint64 projectId = 0;
    QString deploymentId; // the host label of the deployment's URL
};

struct ConvexEmbeddedMeta {
    qint64 projectId = 0;
    std::optional<QString> teamName;
    std::optional<QString> projectName;
    std::optional<QList<ConvexEmbeddedDeployment>> deployments;

    QByteArray toJson() const;
    // None when the JSON is not a valid metadata object.
    static std::optional<ConvexEmbeddedMeta> fromJson(const QByteArray &json);
};

struct ConvexAccessToken {
    QString deployKey;
    std::optional<ConvexEmbeddedMeta> metadata;
};

namespace ConvexConnectionText {

std::optional<QString> parseTarget(const QString &text);
// Never fails: unreadable metadata gives none.
ConvexAccessToken parseAccessToken(const QString &text);
// deployKey + "|m=" + base64 of the metadata's JSON.
QString write(const QString &deployKey, const ConvexEmbeddedMeta &metadata);
QString deploymentTitle(const ConvexDeployment &deployment);

} // namespace ConvexConnectionText
