#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <optional>

// One deployment as the management API lists it.
struct ConvexDeployment {
    QString name;
    qint64 createTime = 0;
    QString deploymentType;
    qint64 projectId = 0;
    std::optional<QString> previewIdentifier;
};

// One parsed response body of the management API.
struct ConvexResponse {
    std::optional<QString> status;
    std::optional<QJsonValue> value;
    std::optional<QString> error;
    QByteArray rawData;

    // Throws ConvexError.
    static ConvexResponse parse(const QByteArray &data);
};

// The small HTTPS client of the Convex management API. Blocking: it runs its own event loop on the
// calling thread while a request is out. Requests carry the access token and follow no redirect.
class ConvexManagementClient {
public:
    ConvexManagementClient(QString accessToken, QString deploymentUrl, QString apiBaseURL,
                           std::chrono::milliseconds timeLimit = std::chrono::seconds(60));

    // Throws ConvexError for failed requests and bodies; a list that does not decode fails with
    // DatabaseError operationFailed.
    QList<ConvexDeployment> listDeployments(qint64 projectId) const;
    // Throws ConvexError only.
    ConvexResponse performRequest(const QNetworkRequest &request) const;
    static std::optional<QString> errorMessage(const QByteArray &body);
    static QList<ConvexDeployment> decodeDeployments(const QByteArray &data);

private:
    QString m_accessToken;
    QString m_deploymentUrl;
    QString m_apiBaseURL;
    std::chrono::milliseconds m_timeLimit;
};
