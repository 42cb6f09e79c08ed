/*
 * Signs a network request with AWS Signature Version 4. sign() hashes the body, builds the
 * canonical request from the URL path and five headers, and passes it to signature(), which
 * derives a key for the day, region and service and uses it to authenticate the string to sign.
 * The result goes into the Authorization header. One time value feeds the date header, the scope
 * and the key, so the three cannot disagree around midnight. The smaller functions hold no state
 * and can be called on their own.
 */
#include "services/ai/AWSSignatureV4.h"

#include "platform/Crypto.h"

#include <QNetworkRequest>
#include <QUrl>

namespace AWSSignatureV4 {

// toHex writes lower-case digits, which the signature scheme requires; upper-case digits would
// change the hashed text and so the signature.
QByteArray hexLower(const QByteArray &bytes)
{
    return bytes.toHex();
}

// Works on UTF-8 bytes, not characters: ':' (0x3A) becomes "%3A" and 'é' (0xC3 0xA9) becomes
// "%C3%A9". A '%' in the input is encoded too, as "%25", so the path must be passed in decoded
// form.
QByteArray canonicalURI(const QString &path)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = path.toUtf8();
    QByteArray encoded;
    encoded.reserve(utf8.size());
    for (const char byte : utf8) {
        // char may be signed, and 0xC3 would then be negative and index outside the digit table
        // after the shift below.
        const auto c = static_cast<unsigned char>(byte);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (unreserved) {
            encoded.append(char(c));
        } else {
            encoded.append('%');
            encoded.append(hex[c >> 4]);
            encoded.append(hex[c & 0x0F]);
        }
    }
    return encoded;
}

namespace {

// Formatted by hand: QDateTime::toString follows no user locale either, but this keeps the
// digits plainly ASCII whatever the calendar settings are.
QString twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

// The conversion to UTC comes before the date is taken: half past one in the morning at UTC+2
// still belongs to the previous UTC day. Month and day are padded, so March gives "03".
QString utcDate(const QDateTime &time)
{
    const QDate date = time.toUTC().date();
    return QString::number(date.year()).rightJustified(4, QLatin1Char('0')) + twoDigits(date.month()) +
           twoDigits(date.day());
}

} // namespace

QString dateStamp(const QDateTime &time)
{
    return utcDate(time);
}

QString amzDate(const QDateTime &time)
{
    // Converted to UTC just like the date part, so both halves describe the same moment; 9:05:07
    // UTC gives "T090507Z".
    const QTime clock = time.toUTC().time();
    return utcDate(time) + QLatin1Char('T') + twoDigits(clock.hour()) + twoDigits(clock.minute()) +
           twoDigits(clock.second()) + QLatin1Char('Z');
}

// Each header line ends with its own newline, and the one added after the block makes the empty
// line that separates it from the name list. An empty query still keeps its line. Names and values
// are used exactly as given, without trimming or sorting.
QByteArray canonicalRequest(const QByteArray &method, const QByteArray &canonicalUri, const QByteArray &canonicalQuery,
                            const QList<std::pair<QByteArray, QByteArray>> &headers, const QByteArray &payloadHash)
{
    QByteArray headerBlock;
    QByteArrayList names;
    for (const auto &[name, value] : headers) {
        headerBlock += name + ':' + value + '\n';
        names.append(name);
    }
    return method + '\n' + canonicalUri + '\n' + canonicalQuery + '\n' + headerBlock + '\n' + names.join(';') + '\n' +
           payloadHash;
}

QByteArray signingKey(const QString &secretAccessKey, const QString &dateStamp, const QString &region,
                      const QString &service)
{
    // Each HMAC result is the key of the next step, as raw bytes and not as hexadecimal text. The
    // order date, region, service, terminator is fixed by the scheme, and the final key is good
    // only for that one day, region and service.
    const QByteArray kDate = Crypto::hmacSha256(QByteArray("AWS4") + secretAccessKey.toUtf8(), dateStamp.toUtf8());
    const QByteArray kRegion = Crypto::hmacSha256(kDate, region.toUtf8());
    const QByteArray kService = Crypto::hmacSha256(kRegion, service.toUtf8());
    return Crypto::hmacSha256(kService, QByteArrayLiteral("aws4_request"));
}

// Four lines without a closing newline. The canonical request enters only as its SHA-256 hash, so
// a change of a single byte in it changes the signature.
QByteArray stringToSign(const QString &amzDate, const QString &credentialScope, const QByteArray &canonicalRequest)
{
    return QByteArray(algorithm) + '\n' + amzDate.toUtf8() + '\n' + credentialScope.toUtf8() + '\n' +
           hexLower(Crypto::sha256(canonicalRequest));
}

namespace {

// The same scope text must stand in the string to sign and in the Credential part of the
// Authorization header, so both are built here.
QString credentialScope(const QString &dateStamp, const QString &region, const QString &service)
{
    return dateStamp + QLatin1Char('/') + region + QLatin1Char('/') + service + QStringLiteral("/aws4_request");
}

} // namespace

QByteArray signature(const QByteArray &canonicalRequest, const QString &secretAccessKey, const QDateTime &time,
                     const QString &region, const QString &service)
{
    // The key and the scope share this one date stamp; a key derived for another day would not
    // match the scope.
    const QString date = dateStamp(time);
    const QByteArray key = signingKey(secretAccessKey, date, region, service);
    return hexLower(
        Crypto::hmacSha256(key, stringToSign(amzDate(time), credentialScope(date, region, service), canonicalRequest)));
}

void sign(QNetworkRequest &request, const QByteArray &body, const AWSCredentials &credentials, const QString &region,
          const QString &service, const QByteArray &method, const QDateTime &now)
{
    const QString requestTime = amzDate(now);
    const QByteArray payloadHash = hexLower(Crypto::sha256(body));
    const QUrl url = request.url();
    // Returns before the first header is set, so a request without a host is never left half
    // signed.
    if (url.isEmpty() || url.host().isEmpty())
        return;

    const QByteArray host = url.host().toUtf8();
    // Taken in decoded form because canonicalURI encodes every '%' it meets: an escape such as
    // "%3A" would otherwise come out as "%253A".
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    const QByteArray token = credentials.sessionToken.toUtf8();

    // Qt sends a Host header as set, so the signed host is the one on the wire.
    request.setRawHeader("Host", host);
    // The values set here are the same variables that go into the canonical request below.
    // Changing one of these headers after signing invalidates the signature.
    request.setRawHeader("X-Amz-Date", requestTime.toUtf8());
    request.setRawHeader("X-Amz-Security-Token", token);
    request.setRawHeader("X-Amz-Content-Sha256", payloadHash);

    // Read from the request, so Content-Type has to be in place before signing and must not change
    // afterwards.
    const QByteArray contentType =
        request.hasRawHeader("Content-Type") ? request.rawHeader("Content-Type") : QByteArrayLiteral("application/json");
    // Names and order must match signedHeaderList, which is written into the Authorization header
    // separately; a header added here has to be added there at the same sorted position. The query
    // line is signed as empty, so the URL is expected to carry no query.
    const QByteArray canonical = canonicalRequest(method.isEmpty() ? QByteArrayLiteral("POST") : method,
                                                  canonicalURI(path), QByteArray(),
                                                  {{"content-type", contentType},
                                                   {"host", host},
                                                   {"x-amz-content-sha256", payloadHash},
                                                   {"x-amz-date", requestTime.toUtf8()},
                                                   {"x-amz-security-token", token}},
                                                  payloadHash);
    const QByteArray signatureHex = signature(canonical, credentials.secretAccessKey, now, region, service);
    const QString scope = credentialScope(dateStamp(now), region, service);
    // The access key id and the scope travel in plain text so the receiver can derive the same
    // key; the secret key takes part only through the signature.
    request.setRawHeader("Authorization", QByteArray(algorithm) + " Credential=" + credentials.accessKeyId.toUtf8() +
                                              '/' + scope.toUtf8() + ", SignedHeaders=" + signedHeaderList +
                                              ", Signature=" + signatureHex);
}

} // namespace AWSSignatureV4
