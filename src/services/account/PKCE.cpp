/*
 * Produces the random verifiers and state values of the browser sign-ins and derives the challenge
 * from a verifier. The verifier must be kept until the code exchange, because the challenge is a
 * hash and cannot be turned back into it.
 */
#include "services/account/PKCE.h"

#include "platform/Crypto.h"

#include <QUuid>

namespace {

QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString PKCE::generateCodeVerifier()
{
    return base64Url(Crypto::randomBytes(48));
}

QString PKCE::codeChallenge(const QString &verifier)
{
    return base64Url(Crypto::sha256(verifier.toLatin1()));
}

QString PKCE::generateState()
{
    // 24 bytes give 32 characters without padding.
    return base64Url(Crypto::randomBytes(24));
}

QString PKCE::generateSignInCodeVerifier()
{
    constexpr int length = 128;
    // The subtraction leaves out the terminating null of the string literal.
    constexpr unsigned alphabetSize = sizeof(signInVerifierAlphabet) - 1;
    // The largest multiple of 66 below 256: bytes at or above it would favour the first characters.
    constexpr unsigned limit = 256 / alphabetSize * alphabetSize;
    QString verifier;
    verifier.reserve(length);
    // Rejected bytes leave gaps, so further rounds of 128 bytes are drawn until the verifier is
    // full.
    while (verifier.size() < length) {
        for (const char byte : Crypto::randomBytes(length)) {
            const unsigned value = static_cast<unsigned char>(byte);
            // The limit is 3 * 66 = 198: byte 197 maps to index 65, the last character, and 198 to
            // 255 are skipped.
            if (value >= limit)
                continue;
            verifier.append(QLatin1Char(signInVerifierAlphabet[value % alphabetSize]));
            if (verifier.size() == length)
                break;
        }
    }
    return verifier;
}

QString PKCE::generateSignInState()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
