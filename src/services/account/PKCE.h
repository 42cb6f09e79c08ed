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

// The account sign-in's verifier: 128 characters drawn uniformly from the 66 unreserved
// characters of RFC 7636 (rejection sampling, so no character is favoured).
QString generateSignInCodeVerifier();
inline constexpr char signInVerifierAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// The account sign-in's state: a fresh UUID in upper case with hyphens.
QString generateSignInState();

} // namespace PKCE
