/*
 * Checks AWS request signing stage by stage: the derived key, the canonical text and its
 * signature, then the signer that writes headers onto a QNetworkRequest. Keys and times are fixed,
 * so each result is one exact string. Nothing is sent over the network.
 */
#include "platform/Crypto.h"
#include "services/ai/AWSSignatureV4.h"

#include <QNetworkRequest>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

namespace sigv4 = AWSSignatureV4;

// Expected values recomputed independently with Python's hmac and hashlib.
TEST(AWSSignatureV4, SigningKeyOfTheDocumentedExample)
{
    // Date, region and service are all mixed into the key, so changing one of them, or their
    // order, gives a different result.
    EXPECT_EQ(sigv4::signingKey(QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"), QStringLiteral("20120215"),
                                QStringLiteral("us-east-1"), QStringLiteral("iam"))
                  .toHex(),
              "f4780e2d9f65fa895f9c67b32ce1baf0b0d8a43505a000a1a9e090d414db404d");
}

TEST(AWSSignatureV4, GetVanillaOfTheTestSuite)
{
    const QByteArray canonical =
        sigv4::canonicalRequest("GET", "/", "", {{"host", "example.amazonaws.com"}, {"x-amz-date", "20150830T123600Z"}},
                                Crypto::sha256({}).toHex());
    // The third line is empty because there is no query. Another empty line closes the header
    // block, then come the signed header names and the hash of the empty body.
    EXPECT_EQ(canonical, "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n"
                         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const QDateTime time(QDate(2015, 8, 30), QTime(12, 36, 0), Qt::UTC);
    EXPECT_EQ(sigv4::signature(canonical, QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"), time,
                               QStringLiteral("us-east-1"), QStringLiteral("service")),
              "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
}

TEST(AWSSignatureV4, FixedSignerSetsItsFiveHeaders)
{
    QNetworkRequest request(QUrl(QStringLiteral("https://bedrock-runtime.us-east-1.amazonaws.com/model/zai.glm-4.7:v1/invoke")));
    // Has to be set before signing, because content-type is one of the five signed headers.
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    const sigv4::AWSCredentials credentials{QStringLiteral("AKID"), QStringLiteral("SECRET"), QStringLiteral("TOKEN"), {}};
    // 18:59:59 at UTC-5 is 23:59:59 UTC: the UTC date is signed, not the local one.
    const QDateTime evening(QDate(2024, 3, 1), QTime(18, 59, 59), QTimeZone(-5 * 3600));
    sigv4::sign(request, R"({"a":1})", credentials, QStringLiteral("us-east-1"), QStringLiteral("bedrock"), "POST", evening);

    EXPECT_EQ(request.rawHeader("Host"), "bedrock-runtime.us-east-1.amazonaws.com");
    EXPECT_EQ(request.rawHeader("X-Amz-Date"), "20240301T235959Z");
    EXPECT_EQ(request.rawHeader("X-Amz-Security-Token"), "TOKEN");
    EXPECT_EQ(request.rawHeader("X-Amz-Content-Sha256"), "015abd7f5cc57a2dd94b7590f04ad8084273905ee33ec5cebeae62276a97f862");
    // The signed names are in lower case and sorted, and the scope carries the UTC date 20240301
    // that also begins X-Amz-Date.
    EXPECT_EQ(request.rawHeader("Authorization"),
              "AWS4-HMAC-SHA256 Credential=AKID/20240301/us-east-1/bedrock/aws4_request, "
              "SignedHeaders=content-type;host;x-amz-content-sha256;x-amz-date;x-amz-security-token, "
              "Signature=fdf2909320ed181eabacf89b592ace9e31df5895a9b31fe9cb03c39eda237f79");
    // Only the canonical form is encoded; the request's own URL keeps its colon.
    EXPECT_EQ(request.url().path(), "/model/zai.glm-4.7:v1/invoke");

    // Same inputs in the same second: same signature.
    QNetworkRequest again(request.url());
    // A new request takes over only the URL, so the header must be set again or other input would
    // be signed.
    again.setRawHeader("Content-Type", "application/json; charset=utf-8");
    sigv4::sign(again, R"({"a":1})", credentials, QStringLiteral("us-east-1"), QStringLiteral("bedrock"), "POST", evening);
    EXPECT_EQ(again.rawHeader("Authorization"), request.rawHeader("Authorization"));
}

TEST(AWSSignatureV4, CanonicalUriAndEdgeCases)
{
    EXPECT_EQ(sigv4::canonicalURI(QStringLiteral("/model/a.b-c_d~e/invoke")), "/model/a.b-c_d~e/invoke");
    // Slashes stay as separators, while the colon and space are escaped. "é" becomes two escapes
    // because it is two bytes in UTF-8.
    EXPECT_EQ(sigv4::canonicalURI(QStringLiteral("/a:b c/é")), "/a%3Ab%20c/%C3%A9");
    EXPECT_EQ(sigv4::amzDate(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)), "20240102T030405Z");
    // 23:00 at UTC-2 is 01:00 UTC on the next day, so both the day and the year roll over.
    EXPECT_EQ(sigv4::dateStamp(QDateTime(QDate(2024, 12, 31), QTime(23, 0), QTimeZone(-2 * 3600))), "20250101");

    // Without a host there is nothing to sign for, and the signer leaves the request without any
    // headers.
    QNetworkRequest noHost(QUrl(QStringLiteral("file:relative")));
    sigv4::sign(noHost, {}, {}, QStringLiteral("us-east-1"), QStringLiteral("bedrock"));
    EXPECT_TRUE(noHost.rawHeaderList().isEmpty());

    // A URL without a path is still signed, and the empty body is hashed like any other.
    QNetworkRequest emptyPath(QUrl(QStringLiteral("https://example.com")));
    sigv4::sign(emptyPath, {}, {}, QStringLiteral("us-east-1"), QStringLiteral("bedrock"));
    EXPECT_EQ(emptyPath.rawHeader("X-Amz-Content-Sha256"), Crypto::sha256({}).toHex());
    EXPECT_FALSE(emptyPath.hasRawHeader("Content-Type")); // signed as application/json, never set
}

} // namespace
