/*
 * Builds the provider's answers and tokens as text and reads back what the scripted server
 * recorded. The JSON is joined by hand without escaping, so arguments must not hold quotes or
 * backslashes.
 */
#include "services/account/SignInProviderFake.h"

namespace {

QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

// Joins header, payload and a fixed signature text with dots. A claim without a value is left out
// rather than written as null, and salt lets two tokens with otherwise equal claims differ.
QString SignInProviderFake::token(std::optional<QDateTime> expiry, const std::optional<QString> &sessionId,
                                  const QByteArray &salt)
{
    QByteArrayList claims{"\"sub\":\"user_1\"", "\"salt\":\"" + salt + '"'};
    if (expiry)
        claims << "\"exp\":" + QByteArray::number(expiry->toSecsSinceEpoch());
    if (sessionId)
        claims << "\"sid\":\"" + sessionId->toUtf8() + '"';
    return QString::fromLatin1(base64Url("{\"alg\":\"none\"}") + '.' + base64Url('{' + claims.join(',') + '}') + ".sig");
}

QByteArray SignInProviderFake::userJson(bool withEmailVerified)
{
    // Left open here; the closing brace comes after the optional field.
    QByteArray json = R"({"id":"user_01H","email":"ada@example.test","first_name":"Ada")";
    if (withEmailVerified)
        json += R"(,"email_verified":true)";
    return json + '}';
}

ScriptedHttpResponse SignInProviderFake::tokens(const QString &access, const QString &refresh, bool camelCase,
                                                bool withUser)
{
    QByteArray body = '{' + QByteArray(camelCase ? "\"accessToken\":\"" : "\"access_token\":\"") + access.toUtf8()
        + "\"," + QByteArray(camelCase ? "\"refreshToken\":\"" : "\"refresh_token\":\"") + refresh.toUtf8() + '"';
    if (withUser)
        body += ",\"user\":" + userJson();
    return ScriptedHttpResponse::json(200, body + '}');
}

QList<RecordedHttpRequest> SignInProviderFake::requestsTo(const QByteArray &path) const
{
    QList<RecordedHttpRequest> matching;
    for (const RecordedHttpRequest &request : server.requests()) {
        // Matches the end of the path, so a base address with its own path prefix still fits.
        if (request.path().endsWith(path))
            matching.append(request);
    }
    return matching;
}

QUrlQuery SignInProviderFake::form(const RecordedHttpRequest &request)
{
    return QUrlQuery(QString::fromLatin1(request.body));
}
