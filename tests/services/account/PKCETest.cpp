/*
 * Checks the values a sign-in sends to prove itself: the challenge derived from a verifier, the
 * random verifier and the random state. The derivation is held against a published example, while
 * the random values are checked for length, alphabet and not repeating.
 */
#include "services/account/PKCE.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

TEST(PKCETest, ChallengeMatchesTheRfc7636Example)
{
    EXPECT_EQ(PKCE::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(PKCETest, SignInVerifierIs128CharactersOfTheUnreservedAlphabet)
{
    const QString alphabet = QString::fromLatin1(PKCE::signInVerifierAlphabet);
    // 26 upper-case and 26 lower-case letters, 10 digits and 4 signs make 66.
    ASSERT_EQ(alphabet.size(), 66);
    QSet<QChar> seen;
    QSet<QString> verifiers;
    for (int i = 0; i < 200; ++i) {
        const QString verifier = PKCE::generateSignInCodeVerifier();
        ASSERT_EQ(verifier.size(), 128);
        for (const QChar c : verifier) {
            ASSERT_TRUE(alphabet.contains(c)) << verifier.toStdString();
            seen.insert(c);
        }
        verifiers.insert(verifier);
        const QString challenge = PKCE::codeChallenge(verifier);
        // A SHA-256 digest is 32 bytes, which base64url writes as 43 characters once the padding
        // sign is left off.
        EXPECT_EQ(challenge.size(), 43);
        EXPECT_FALSE(challenge.contains(QLatin1Char('=')));
    }
    EXPECT_EQ(verifiers.size(), 200);
    // 25,600 draws reach every character, the last four (beyond a modulo bias) included.
    EXPECT_EQ(seen.size(), 66);
}

TEST(PKCETest, SignInStateIsAFreshUpperCaseUuid)
{
    const QString first = PKCE::generateSignInState();
    const QString second = PKCE::generateSignInState();
    EXPECT_NE(first, second);
    for (const QString &state : {first, second}) {
        EXPECT_EQ(state.size(), 36);
        EXPECT_EQ(state, state.toUpper());
        EXPECT_FALSE(QUuid::fromString(state).isNull()) << state.toStdString();
    }
}
