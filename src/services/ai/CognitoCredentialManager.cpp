/*
 * Fetches temporary AWS credentials in three requests, where each answer feeds the next: an
 * identity id, then an OpenID token for it, then the role's keys from STS. getCredentials serves
 * the cached keys while they last. Otherwise it joins the refresh in m_refresh or starts
 * runRefresh, which makes the requests, fills the cache and completes a promise. Callers wait on
 * that promise's future, so callers that overlap cause one set of requests and see the same
 * outcome.
 */
#include "services/ai/CognitoCredentialManager.h"

#include "model/JsonCoding.h"
#include "services/ai/AIErrors.h"
#include "services/ai/AIHttp.h"

#include <QNetworkAccessManager>
#include <QPromise>
#include <QUrlQuery>

#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

using AWSSignatureV4::AWSCredentials;

CognitoCredentialManager::CognitoCredentialManager(QNetworkAccessManager &network,
                                                   AIConfigurationSource configuration, QObject *parent)
    : QObject(parent), m_network(network), m_configuration(std::move(configuration)),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

QCoro::Task<AWSCredentials> CognitoCredentialManager::getCredentials()
{
    const AIConfiguration configuration = m_configuration();
    // Runs before the cache is looked at, so settings that have become incomplete stop the call
    // even while cached keys would still be valid.
    configuration.requireCredentialSettings();

    // With 301 seconds left the cached keys are returned; with exactly 300 a refresh starts. The
    // margin leaves a caller time to use the keys before they expire.
    if (m_cachedCredentials && m_clock().secsTo(m_cachedCredentials->expiration) > reuseMarginSeconds)
        co_return *m_cachedCredentials;

    // A QFuture may be awaited by any number of callers; each gets the one result or error.
    QFuture<AWSCredentials> refresh;
    if (m_refresh) {
        refresh = *m_refresh;
    } else {
        QPromise<AWSCredentials> promise;
        refresh = promise.future();
        // Must be stored before runRefresh is called. If the refresh ended at once and the future
        // were stored afterwards, a finished future would stay in m_refresh and later callers
        // would keep getting that old outcome.
        m_refresh = refresh;
        promise.start();
        // Runs on its own: a caller that stops waiting does not stop it. It may also end at
        // once (a refused endpoint) and clear m_refresh before this line returns.
        runRefresh(QPointer(this), configuration, std::move(promise));
    }
    // Awaits the local copy, since m_refresh may already have been reset by the time this line
    // runs.
    co_return co_await refresh;
}

// Static, with its parameters taken by value, because it runs on after getCredentials has left its
// frame. The configuration copy lives in this coroutine's own frame, so all three requests use the
// same settings even if the source changes meanwhile.
QCoro::Task<void> CognitoCredentialManager::runRefresh(QPointer<CognitoCredentialManager> self,
                                                       AIConfiguration configuration,
                                                       QPromise<AWSCredentials> promise)
{
    try {
        const QString identityId = co_await self->getIdentityId(configuration);
        // The object may be destroyed while a request is awaited, and the QPointer is then null.
        // It has to be tested after each wait, before the next call through self.
        if (!self)
            throw AITransportError(QStringLiteral("The AI credentials were dropped."));
        const QString token = co_await self->getOpenIdToken(configuration, identityId);
        if (!self)
            throw AITransportError(QStringLiteral("The AI credentials were dropped."));
        const AWSCredentials credentials = co_await self->assumeRoleWithWebIdentity(configuration, token);
        // The cache is filled and m_refresh cleared before the promise completes, so a caller that
        // resumes and asks again finds the new keys instead of joining a finished refresh. If the
        // object is gone, the waiting callers still get their keys; nothing is cached.
        if (self) {
            self->m_cachedCredentials = credentials;
            self->m_refresh.reset();
        }
        promise.addResult(credentials);
    } catch (...) {
        // A failure is not remembered: the next getCredentials starts a new refresh. Older cached
        // keys stay in place, but the margin test there still decides whether they are used.
        if (self)
            self->m_refresh.reset();
        promise.setException(std::current_exception());
    }
    // Reached after success and failure alike, because the waiting callers resume when the future
    // is finished.
    promise.finish();
}

// Both Cognito steps post through here to the same endpoint; the X-Amz-Target header, not the URL,
// selects the operation. The reference parameters may bind to the caller's temporaries, which live
// until its co_await expression ends, so callers should await this call directly.
QCoro::Task<QByteArray> CognitoCredentialManager::cognitoRequest(const AIConfiguration &configuration,
                                                                 const QByteArray &target, const QByteArray &body,
                                                                 const QString &failurePrefix)
{
    QNetworkRequest request =
        ai_http::makeRequest(configuration.requireCognitoEndpoint(), std::chrono::seconds(requestTimeoutSeconds));
    request.setRawHeader("Content-Type", "application/x-amz-json-1.1");
    request.setRawHeader("X-Amz-Target", target);
    const ai_http::Response response = co_await ai_http::post(m_network, request, body);
    // The service's own answer becomes the error text after the prefix. When strictUtf8 yields no
    // text, the message reads "GetId failed: Unknown", for example.
    if (response.statusCode != 200)
        throw BedrockError::cognitoError(failurePrefix +
                                         ai_http::strictUtf8(response.body).value_or(QStringLiteral("Unknown")));
    co_return response.body;
}

QString CognitoCredentialManager::parseCognitoMember(const QByteArray &body, const char *key)
{
    const json_coding::Json json = json_coding::parseDocument(body);
    json_coding::requireObject(json, {});
    const QString name = QString::fromLatin1(key);
    return json_coding::decodeString(json_coding::requireKey(json, name, {}), {name});
}

QCoro::Task<QString> CognitoCredentialManager::getIdentityId(const AIConfiguration &configuration)
{
    // Built as JSON rather than by joining strings, so quotes and backslashes in the value are
    // escaped.
    const nlohmann::json body = {{"IdentityPoolId", configuration.identityPoolId.toStdString()}};
    const QByteArray answer = co_await cognitoRequest(configuration, "AWSCognitoIdentityService.GetId",
                                                      QByteArray::fromStdString(body.dump()),
                                                      QStringLiteral("GetId failed: "));
    co_return parseCognitoMember(answer, "IdentityId");
}

QCoro::Task<QString> CognitoCredentialManager::getOpenIdToken(const AIConfiguration &configuration,
                                                              const QString &identityId)
{
    const nlohmann::json body = {{"IdentityId", identityId.toStdString()}};
    const QByteArray answer = co_await cognitoRequest(configuration, "AWSCognitoIdentityService.GetOpenIdToken",
                                                      QByteArray::fromStdString(body.dump()),
                                                      QStringLiteral("GetOpenIdToken failed: "));
    co_return parseCognitoMember(answer, "Token");
}

QCoro::Task<AWSCredentials> CognitoCredentialManager::assumeRoleWithWebIdentity(const AIConfiguration &configuration,
                                                                                const QString &token)
{
    // The token travels in the body, never in a URL that proxies and logs keep.
    QUrlQuery form;
    const std::pair<QString, QString> parameters[] = {
        {QStringLiteral("Action"), QStringLiteral("AssumeRoleWithWebIdentity")},
        {QStringLiteral("RoleArn"), configuration.roleArn},
        {QStringLiteral("RoleSessionName"), QStringLiteral("TavoDesktop")},
        {QStringLiteral("WebIdentityToken"), token},
        {QStringLiteral("Version"), QStringLiteral("2011-06-15")},
    };
    // The form is encoded by hand, name and value separately, so a '&', '=' or '+' inside a value
    // cannot be taken for form syntax. A role that begins "arn:aws:iam" is sent as
    // "arn%3Aaws%3Aiam".
    QByteArray body;
    for (const auto &[name, value] : parameters) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    QNetworkRequest request =
        ai_http::makeRequest(configuration.requireStsEndpoint(), std::chrono::seconds(requestTimeoutSeconds));
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    const ai_http::Response response = co_await ai_http::post(m_network, request, body);
    if (response.statusCode != 200)
        throw BedrockError::cognitoError(QStringLiteral("AssumeRoleWithWebIdentity failed: ") +
                                         ai_http::strictUtf8(response.body).value_or(QStringLiteral("Unknown")));
    co_return parseSTSResponse(response.body, m_clock());
}

// Looks the four values up by tag name wherever they stand in the answer, without checking the XML
// around them. A body that strictUtf8 refuses is treated as empty text, finds no tags and so ends
// in the same parse error as a missing value.
AWSCredentials CognitoCredentialManager::parseSTSResponse(const QByteArray &body, const QDateTime &now)
{
    const QString text = ai_http::strictUtf8(body).value_or(QString());
    const auto accessKeyId = extractXMLValue(QStringLiteral("AccessKeyId"), text);
    const auto secretAccessKey = extractXMLValue(QStringLiteral("SecretAccessKey"), text);
    const auto sessionToken = extractXMLValue(QStringLiteral("SessionToken"), text);
    const auto expiration = extractXMLValue(QStringLiteral("Expiration"), text);
    if (!accessKeyId || !secretAccessKey || !sessionToken || !expiration)
        throw BedrockError::cognitoError(QStringLiteral("Failed to parse STS response"));
    // A date that does not parse is not an error: the keys are given 3600 seconds from now.
    // Received at 12:00, they count as expiring at 13:00, and getCredentials stops reusing them at
    // 12:55.
    QDateTime expires = QDateTime::fromString(*expiration, Qt::ISODate);
    if (!expires.isValid())
        expires = now.addSecs(fallbackLifetimeSeconds);
    return {*accessKeyId, *secretAccessKey, *sessionToken, expires.toUTC()};
}

std::optional<QString> CognitoCredentialManager::extractXMLValue(const QString &name, const QString &text)
{
    // Matches the bare tag, so an opening tag with attributes is not found. For name "A" in
    // "<A>x</A>", start is 0, valueStart 3 and end 4, which gives the one character "x".
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype valueStart = start + open.size();
    const qsizetype end = text.indexOf(QStringLiteral("</") + name + QLatin1Char('>'), valueStart);
    if (end < 0)
        return std::nullopt;
    return text.mid(valueStart, end - valueStart);
}
