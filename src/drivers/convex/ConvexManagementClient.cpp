/*
 * Fetches a project's deployments over HTTP and decodes them strictly. listDeployments() builds
 * the request, performRequest() blocks on a local event loop until the reply finishes and sorts
 * failures by HTTP status, and ConvexResponse::parse() checks the body and keeps its raw bytes.
 * decodeDeployments() then reads those bytes again as an array. Transport, status and body
 * failures surface as ConvexError, a list of the wrong shape as DatabaseError.
 */
#include "drivers/convex/ConvexManagementClient.h"

#include "drivers/convex/ConvexError.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace {

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() is lazy and runs when its result is converted to QString, so hasError() has to be
    // asked after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

DatabaseError listingUnreadable(const QString &reason)
{
    return DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("The deployment list could not be read: ") + reason);
}

} // namespace

ConvexResponse ConvexResponse::parse(const QByteArray &data)
{
    ConvexResponse response;
    response.rawData = data;
    if (data.isEmpty())
        throw ConvexError(ConvexError::Kind::invalidResponse, QStringLiteral("Empty response received"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const std::optional<QString> text = utf8Text(data);
        throw ConvexError(ConvexError::Kind::invalidResponse,
                          QStringLiteral("Failed to parse JSON: ") + parseError.errorString() + QStringLiteral(". Response: ")
                              + text.value_or(QStringLiteral("Unable to decode response as UTF-8")));
    }
    // An array has no status envelope, so it becomes the value whole, with status and error left
    // unset.
    if (document.isArray()) {
        response.value = document.array();
        return response;
    }
    const QJsonObject object = document.object();
    if (object.value(QLatin1String("status")).isString())
        response.status = object.value(QLatin1String("status")).toString();
    if (object.value(QLatin1String("error")).isString())
        response.error = object.value(QLatin1String("error")).toString();
    // An object without a string "status" is a plain answer and becomes the value itself. With
    // "success" the "value" member is taken, and value stays unset if there is none; any other
    // status throws with the "error" text.
    if (!response.status) {
        response.value = object;
    } else if (*response.status == QLatin1String("success")) {
        if (object.contains(QLatin1String("value")))
            response.value = object.value(QLatin1String("value"));
    } else {
        throw ConvexError(ConvexError::Kind::apiError, response.error.value_or(QStringLiteral("Unknown error occurred")));
    }
    return response;
}

ConvexManagementClient::ConvexManagementClient(QString accessToken, QString deploymentUrl, QString apiBaseURL,
                                               std::chrono::milliseconds timeLimit)
    : m_accessToken(std::move(accessToken)), m_deploymentUrl(std::move(deploymentUrl)), m_apiBaseURL(std::move(apiBaseURL)),
      m_timeLimit(timeLimit)
{
}

// The body is parsed twice: performRequest() also accepts a JSON object, and decodeDeployments()
// is what insists on an array.
QList<ConvexDeployment> ConvexManagementClient::listDeployments(qint64 projectId) const
{
    QNetworkRequest request(QUrl(m_apiBaseURL + QStringLiteral("/v1/projects/") + QString::number(projectId)
                                 + QStringLiteral("/list_deployments")));
    request.setRawHeader("Authorization", "Bearer " + m_accessToken.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("User-Agent", "Tavo");
    return decodeDeployments(performRequest(request).rawData);
}

ConvexResponse ConvexManagementClient::performRequest(const QNetworkRequest &given) const
{
    QNetworkRequest request(given);
    // The bearer token must never follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Aborts the transfer when no bytes move for this long, so it limits silence and not the total
    // duration. An abort before any response leaves no HTTP status and ends as networkError below.
    request.setTransferTimeout(int(m_timeLimit.count()));
    if (!request.url().isValid() || request.url().scheme().isEmpty())
        throw ConvexError(ConvexError::Kind::configurationError, QStringLiteral("Invalid management API URL"));

    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkReply *reply = manager.get(request);
    // The loop has no other exit than finished, which is emitted for failed and aborted requests
    // too. Other events of the calling thread are handled while it runs, so its slots and timers
    // may fire inside this call.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // All that is needed is copied out here, because the reply belongs to the local manager and
    // does not outlive this function.
    const QByteArray body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError networkError = reply->error();
    const QString networkMessage = reply->errorString();
    reply->deleteLater();

    // The status is examined before networkError, since Qt also reports statuses such as 404 as
    // network errors and the server's own message would be lost. Redirects are not followed, so a
    // 302 reaches parse() like a success, and with an empty body it throws invalidResponse.
    if (status.isValid()) {
        const int code = status.toInt();
        if (code == 401)
            throw ConvexError(ConvexError::Kind::authenticationFailed, QStringLiteral("Invalid or expired access token"));
        if (code == 403)
            throw ConvexError(ConvexError::Kind::authenticationFailed, QStringLiteral("Insufficient permissions"));
        if (code == 404)
            throw ConvexError(ConvexError::Kind::apiError, QStringLiteral("Resource not found"), 404);
        if (code >= 400) {
            const QString message = errorMessage(body).value_or(QStringLiteral("HTTP ") + QString::number(code));
            throw ConvexError(ConvexError::Kind::apiError,
                              message + QStringLiteral(". Response: ") + utf8Text(body).value_or(QStringLiteral("Unable to decode response")),
                              code);
        }
        return ConvexResponse::parse(body);
    }
    if (networkError != QNetworkReply::NoError)
        throw ConvexError(ConvexError::Kind::networkError, networkMessage);
    return ConvexResponse::parse(body);
}

// The first string among the keys wins, in the order listed, and members of other types are passed
// over: {"message": 5, "error": "x"} gives "x". None lets performRequest() fall back to "HTTP "
// and the code.
std::optional<QString> ConvexManagementClient::errorMessage(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject() || document.object().isEmpty())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char *key : {"message", "error", "detail"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

// All or nothing: one bad entry fails the whole list, and the error names its zero-based index. An
// entry that is no object reads as an empty one and so fails at "name".
QList<ConvexDeployment> ConvexManagementClient::decodeDeployments(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isArray())
        throw listingUnreadable(QStringLiteral("expected an array of deployments"));
    QList<ConvexDeployment> deployments;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        auto required = [&](const char *key, bool integer) {
            const QJsonValue value = object.value(QLatin1String(key));
            // JSON numbers are checked for being whole: toInteger() gives 0 for 1.5, which differs
            // from 1.5, so the entry is refused and not rounded.
            const bool ok = integer ? (value.isDouble() && value.toDouble() == double(value.toInteger())) : value.isString();
            if (!ok)
                throw listingUnreadable(QStringLiteral("deployment %1 lacks a valid \"%2\"").arg(i).arg(QLatin1String(key)));
            return value;
        };
        ConvexDeployment deployment;
        deployment.name = required("name", false).toString();
        deployment.createTime = required("createTime", true).toInteger();
        deployment.deploymentType = required("deploymentType", false).toString();
        deployment.projectId = required("projectId", true).toInteger();
        // This field is optional, so absent and null both leave it unset, but a value of another
        // type is still an error.
        const QJsonValue preview = object.value(QLatin1String("previewIdentifier"));
        if (preview.isString())
            deployment.previewIdentifier = preview.toString();
        else if (!preview.isUndefined() && !preview.isNull())
            throw listingUnreadable(QStringLiteral("deployment %1 has an invalid \"previewIdentifier\"").arg(i));
        deployments.append(deployment);
    }
    return deployments;
}
