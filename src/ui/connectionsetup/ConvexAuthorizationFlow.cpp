#include "ui/connectionsetup/ConvexAuthorizationFlow.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/account/PKCE.h"
#include "services/account/PendingAuthorizations.h"
#include "services/account/AccountHttp.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

Q_LOGGING_CATEGORY(lcConvexAuthorization, "tavo.connectionsetup.convex")

namespace {

QString text(const QJsonObject &object, const QString &snake, const QString &camel)
{
    const QJsonValue value = object.contains(snake) ? object.value(snake) : object.value(camel);
    return value.isString() ? value.toString() : QString();
}

} // namespace

bool ConvexAuthorizationFlow::Settings::isComplete() const
{
    return !authorizeURL.isEmpty() && !tokenURL.isEmpty() && !managementURL.isEmpty() && !clientId.isEmpty();
}

ConvexAuthorizationFlow::Settings ConvexAuthorizationFlow::Settings::read(const UserDefaults *defaults)
{
    if (!defaults)
        return {};
    return {defaults->stringValue(QStringLiteral("convexOAuthAuthorizeURL")),
            defaults->stringValue(QStringLiteral("convexOAuthTokenURL")),
            defaults->stringValue(QStringLiteral("convexManagementAPIURL")),
            defaults->stringValue(QStringLiteral("convexOAuthClientId"))};
}

ConvexAuthorizationFlow::ConvexAuthorizationFlow(Settings settings, PendingAuthorizations &pending,
                                                 NotificationCenter &notifications, QObject *parent)
    : QObject(parent), m_notifications(notifications), m_settings(std::move(settings)), m_pending(&pending),
      m_network(new QNetworkAccessManager(this))
{
    openBrowser = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    connect(&m_notifications, &NotificationCenter::notified, this,
            [this](const QString &name, const QVariantMap &info) {
                if (name == AppNotification::convexOAuthCallback)
                    handleCallback(info.value(QStringLiteral("code")).toString(), info.value(QStringLiteral("state")).toString());
            });
}

ConvexAuthorizationFlow::~ConvexAuthorizationFlow()
{
    if (!m_state.isEmpty() && m_pending)
        m_pending->end(AuthorizationFlow::convexAuthorization);
}

void ConvexAuthorizationFlow::setStatus(Status status, const QString &error)
{
    m_status = status;
    m_error = error;
    emit statusChanged();
}

bool ConvexAuthorizationFlow::begin()
{
    if (!m_settings.isComplete())
        return false;
    QUrl url(m_settings.authorizeURL);
    if (!url.isValid() || url.scheme().isEmpty()) {
        setStatus(Status::failed, tr("The Convex authorization address is not valid."));
        return false;
    }
    m_verifier = PKCE::generateCodeVerifier();
    m_state = PKCE::generateState();
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), m_settings.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirectURI);
    query.addQueryItem(QStringLiteral("code_challenge"), PKCE::codeChallenge(m_verifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), m_state);
    url.setQuery(query);
    m_authorizationURL = url;
    if (m_pending)
        m_pending->begin(AuthorizationFlow::convexAuthorization, m_state);
    setStatus(Status::waitingForBrowser);
    if (openBrowser)
        openBrowser(url);
    return true;
}

void ConvexAuthorizationFlow::handleCallback(const QString &code, const QString &state)
{
    // A callback for another flow, a second one, or one with another state is not ours.
    if (m_status != Status::waitingForBrowser || code.isEmpty() || m_state.isEmpty() || state != m_state) {
        qCInfo(lcConvexAuthorization) << "Ignored a Convex callback that does not match the pending authorization";
        return;
    }
    m_state.clear();
    if (m_pending)
        m_pending->end(AuthorizationFlow::convexAuthorization);
    setStatus(Status::exchanging);
    exchange(this, code);
}

QCoro::Task<void> ConvexAuthorizationFlow::exchange(QPointer<ConvexAuthorizationFlow> self, QString code)
{
    QNetworkRequest tokenRequest{QUrl(self->m_settings.tokenURL)};
    tokenRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = account_http::formEncodedBody({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                         {QStringLiteral("code"), code},
                                         {QStringLiteral("redirect_uri"), redirectURI},
                                         {QStringLiteral("client_id"), self->m_settings.clientId},
                                         {QStringLiteral("code_verifier"), self->m_verifier}});
    auto tokenCall = account_http::send(*self->m_network, tokenRequest, "POST", body);
    const account_http::Reply token = co_await std::move(tokenCall);
    if (!self)
        co_return;
    self->m_verifier.clear();
    if (!token.transportError.isEmpty() || token.status != 200) {
        qCWarning(lcConvexAuthorization) << "Convex token exchange failed, HTTP status" << token.status;
        self->setStatus(Status::failed, token.transportError.isEmpty()
                                            ? tr("Convex refused the authorization (HTTP %1).").arg(token.status)
                                            : token.transportError);
        co_return;
    }
    const QString accessToken = text(QJsonDocument::fromJson(token.body).object(), QStringLiteral("access_token"),
                                     QStringLiteral("accessToken"));
    if (accessToken.isEmpty()) {
        self->setStatus(Status::failed, tr("Convex sent no access token."));
        co_return;
    }

    // The project the token authorizes, from the management API.
    QNetworkRequest detailsRequest{QUrl(self->m_settings.managementURL + QStringLiteral("/v1/token_details"))};
    detailsRequest.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    auto detailsCall = account_http::send(*self->m_network, detailsRequest, "GET");
    const account_http::Reply details = co_await std::move(detailsCall);
    if (!self)
        co_return;
    const QJsonObject project = QJsonDocument::fromJson(details.body).object();
    const QJsonValue projectId = project.contains(QStringLiteral("projectId")) ? project.value(QStringLiteral("projectId"))
                                                                              : project.value(QStringLiteral("project_id"));
    if (details.status != 200 || !projectId.isDouble()) {
        qCWarning(lcConvexAuthorization) << "Convex token details unavailable, HTTP status" << details.status;
        self->setStatus(Status::failed, tr("The authorized Convex project could not be read."));
        co_return;
    }
    const QString teamName = text(project, QStringLiteral("team_name"), QStringLiteral("teamName"));
    QString projectName = text(project, QStringLiteral("project_name"), QStringLiteral("projectName"));
    const qint64 id = qint64(projectId.toDouble());
    self->setStatus(Status::finished);
    emit self->authorized(connectionText(accessToken, id, teamName, projectName),
                          projectName.isEmpty() ? tr("Convex project %1").arg(id) : projectName);
}

QString ConvexAuthorizationFlow::connectionText(const QString &deployKey, qint64 projectId, const QString &teamName,
                                                const QString &projectName)
{
    QJsonObject metadata{{QStringLiteral("projectId"), projectId}};
    if (!teamName.isEmpty())
        metadata.insert(QStringLiteral("teamName"), teamName);
    if (!projectName.isEmpty())
        metadata.insert(QStringLiteral("projectName"), projectName);
    return deployKey + QStringLiteral("|m=")
        + QString::fromLatin1(QJsonDocument(metadata).toJson(QJsonDocument::Compact).toBase64());
}
