#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>

class QNetworkRequest;

// AWS Signature Version 4 for the Bedrock requests.
namespace AWSSignatureV4 {

struct AWSCredentials {
    QString accessKeyId;
    QString secretAccessKey; // only derives the signing key; never sent
    QString sessionToken;
    QDateTime expiration;

    friend bool operator==(const AWSCredentials &, const AWSCredentials &) = default;
};

inline constexpr char algorithm[] = "AWS4-HMAC-SHA256";
inline constexpr char signedHeaderList[] = "content-type;host;x-amz-content-sha256;x-amz-date;x-amz-security-token";

QByteArray hexLower(const QByteArray &bytes);
// Percent-encodes a path: everything but A-Z a-z 0-9 - . _ ~ and "/", byte by byte of UTF-8.
QByteArray canonicalURI(const QString &path);
// "yyyyMMdd'T'HHmmss'Z'" and "yyyyMMdd" of one UTC time, independent of the user's locale.
QString amzDate(const QDateTime &time);
QString dateStamp(const QDateTime &time);

// The general canonical request: the headers are given as lower-case names with their values
// already in canonical (sorted) order; the signed header list is made from them.
QByteArray canonicalRequest(const QByteArray &method, const QByteArray &canonicalUri, const QByteArray &canonicalQuery,
                            const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &payloadHash);
QByteArray signingKey(const QString &secretAccessKey, const QString &dateStamp, const QString &region,
                      const QString &service);
QByteArray stringToSign(const QString &amzDate, const QString &credentialScope, const QByteArray &canonicalRequest);
// Lower-case hexadecimal signature of a canonical request.
QByteArray signature(const QByteArray &canonicalRequest, const QString &secretAccessKey, const QDateTime &time,
                     const QString &region, const QString &service);

// Adds Host, X-Amz-Date, X-Amz-Security-Token, X-Amz-Content-Sha256 and Authorization over the
// five fixed signed headers. Set the URL and Content-Type first; attach exactly body afterwards.
// A request without a host is left unchanged.
void sign(QNetworkRequest &request, const QByteArray &body, const AWSCredentials &credentials, const QString &region,
          const QString &service, const QByteArray &method = "POST",
          const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace AWSSignatureV4
