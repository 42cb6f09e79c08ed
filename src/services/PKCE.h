#pragma once

#include <QString>

// Proof Key for Code Exchange (RFC 7636, S256) for the browser sign-ins.
namespace PKCE {

// 64 characters of base64url text from 48 random bytes.
QString generateCodeVerifier();
// base64url (no padding) of the SHA-256 of the verifier's ASCII bytes.
QString codeChallenge(const QString &verifier);
// A random value that a callback must carry back unchanged.
QString generateState();

} // namespace PKCE
