/*
 * Makes the sign-in values as unpadded base64url text, which fits in a URL unescaped.
 */
#include "services/PKCE.h"

#include "platform/Crypto.h"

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
    // 24 bytes encode to exactly 32 characters, without padding.
    return base64Url(Crypto::randomBytes(24));
}
