/*
 * Reads and writes the extra data that travels inside a Convex access key. A key may be followed
 * by a marker and Base64 of a compact JSON object: write appends it, parseAccessToken splits it
 * off again, and ConvexEmbeddedMeta converts between the object and its JSON. Malformed metadata
 * is reported as absent, never as an error. parseTarget and deploymentTitle stand apart and read a
 * target name from text and name a deployment for display.
 */
#include "drivers/convex/ConvexConnectionText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString metadataMarker = QStringLiteral("|m=");
const QString targetMarker = QStringLiteral("#target=");

// JSON has one number type, so wholeness is tested by comparison. toInteger gives 0 for a
// fraction: 2.5 is compared with 0 and fails, while 3.0 equals 3 and passes.
bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == double(value.toInteger());
}

// By default Qt skips characters outside the alphabet and decodes the rest. The abort flag turns
// them into a failure, which parseAccessToken relies on to know when to try its second reading.
std::optional<QByteArray> decodeBase64(const QString &text, QByteArray::Base64Options options)
{
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text.toLatin1(), options | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

} // namespace

// Absent optionals are left out instead of written as null. An empty deployment list is written,
// so fromJson can tell it from no list.
QByteArray ConvexEmbeddedMeta::toJson() const
{
    QJsonObject object{{QStringLiteral("projectId"), projectId}};
    if (teamName)
        object.insert(QStringLiteral("teamName"), *teamName);
    if (projectName)
        object.insert(QStringLiteral("projectName"), *projectName);
    if (deployments) {
        QJsonArray list;
        for (const ConvexEmbeddedDeployment &deployment : *deployments)
            list.append(QJsonObject{{QStringLiteral("name"), deployment.name},
                                    {QStringLiteral("deploymentType"), deployment.deploymentType},
                                    {QStringLiteral("projectId"), deployment.projectId},
                                    {QStringLiteral("deploymentId"), deployment.deploymentId}});
        object.insert(QStringLiteral("deployments"), list);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// All or nothing: projectId must be a whole number, and one wrongly typed member makes the result
// empty. Unknown members are ignored.
std::optional<ConvexEmbeddedMeta> ConvexEmbeddedMeta::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    ConvexEmbeddedMeta meta;
    if (!isInteger(object.value(QLatin1String("projectId"))))
        return std::nullopt;
    meta.projectId = object.value(QLatin1String("projectId")).toInteger();
    // Optional texts: absent or null is none, another kind makes the whole object unreadable.
    auto optionalText = [&object](const char *key, std::optional<QString> &target) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            target = value.toString();
        return value.isString() || value.isUndefined() || value.isNull();
    };
    if (!optionalText("teamName", meta.teamName) || !optionalText("projectName", meta.projectName))
        return std::nullopt;
    const QJsonValue list = object.value(QLatin1String("deployments"));
    if (list.isArray()) {
        QList<ConvexEmbeddedDeployment> deployments;
        for (const QJsonValue &entry : list.toArray()) {
            const QJsonObject item = entry.toObject();
            // A single incomplete deployment rejects the whole object, so callers never get a
            // shortened list.
            if (!entry.isObject() || !item.value(QLatin1String("name")).isString()
                || !item.value(QLatin1String("deploymentType")).isString() || !isInteger(item.value(QLatin1String("projectId")))
                || !item.value(QLatin1String("deploymentId")).isString())
                return std::nullopt;
            deployments.append({item.value(QLatin1String("name")).toString(), item.value(QLatin1String("deploymentType")).toString(),
                                item.value(QLatin1String("projectId")).toInteger(),
                                item.value(QLatin1String("deploymentId")).toString()});
        }
        meta.deployments = deployments;
    } else if (!list.isUndefined() && !list.isNull()) {
        return std::nullopt;
    }
    return meta;
}

namespace ConvexConnectionText {

// Takes the text between the first marker and the next '&', or the end: "x#target=abc&y=1" gives
// "abc". An empty target counts as none.
std::optional<QString> parseTarget(const QString &text)
{
    const qsizetype at = text.indexOf(targetMarker);
    if (at < 0)
        return std::nullopt;
    const QString target = text.mid(at + targetMarker.size()).section(QLatin1Char('&'), 0, 0);
    if (target.isEmpty())
        return std::nullopt;
    return target;
}

ConvexAccessToken parseAccessToken(const QString &text)
{
    // The last marker is the one that counts. Base64 has no '|', so the data added by write cannot
    // contain the marker, and an earlier one stays part of the token.
    const qsizetype at = text.lastIndexOf(metadataMarker);
    if (at < 0)
        return {text, std::nullopt};
    // The token is cut at the marker even if the metadata then proves unreadable; only the
    // metadata is missing in that case.
    ConvexAccessToken token{text.left(at), std::nullopt};
    const QString encoded = text.mid(at + metadataMarker.size());
    std::optional<QByteArray> bytes = decodeBase64(encoded, QByteArray::Base64Encoding);
    if (!bytes) {
        // Second attempt, for the URL-safe alphabet: '-' and '_' are turned into '+' and '/', and
        // the length is filled up to a multiple of four, so six characters gain two '='.
        QString rewritten = encoded;
        rewritten.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
        while (rewritten.size() % 4 != 0)
            rewritten.append(QLatin1Char('='));
        bytes = decodeBase64(rewritten, QByteArray::Base64Encoding);
    }
    if (bytes)
        token.metadata = ConvexEmbeddedMeta::fromJson(*bytes);
    return token;
}

QString write(const QString &deployKey, const ConvexEmbeddedMeta &metadata)
{
    return deployKey + metadataMarker + QString::fromLatin1(metadata.toJson().toBase64());
}

// A preview without an identifier is titled "Preview: Unknown". A type not handled here gives an
// empty string, so the caller has to supply its own title.
QString deploymentTitle(const ConvexDeployment &deployment)
{
    if (deployment.deploymentType == QLatin1String("prod"))
        return QStringLiteral("Production");
    if (deployment.deploymentType == QLatin1String("dev"))
        return QStringLiteral("Development (Cloud)");
    if (deployment.deploymentType == QLatin1String("preview"))
        return QStringLiteral("Preview: ")
            + (deployment.previewIdentifier && !deployment.previewIdentifier->isEmpty() ? *deployment.previewIdentifier
                                                                                        : QStringLiteral("Unknown"));
    return {};
}

} // namespace ConvexConnectionText
