/*
 * Drives the credential chain against a fake AWS server: the pool id buys an identity, the
 * identity a web token, and the token temporary keys from STS. The tests count and inspect the
 * recorded requests to show when the chain runs, when a cached result answers instead, and when
 * bad settings stop it before anything is sent. The parsers are also called directly with awkward
 * answers. A last test reads the same settings from a defaults store and follows how the complaint
 * changes as they are filled in.
 */
#include "AITestRig.h"

#include "model/CodingError.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

using AWSSignatureV4::AWSCredentials;

TEST(CognitoCredentialManager, UnsetSettingsSendNothing)
{
    // Blank settings must stop both the direct call and the prefetch further down, so this rig
    // stays in use until its server's request list is checked.
    AITestRig rig;
    rig.configuration = {};
    const auto outcome = run(rig.credentials.getCredentials());
    // A person reads one sentence; the settings it lacks are named for the log.
    EXPECT_EQ(outcome.errorText(), "AI is not configured in this installation.");
    // The short text above is the user's sentence; the full list of settings can be read from the
    // concrete exception type, so the stored error is thrown again to catch it by type.
    try {
        std::rethrow_exception(outcome.error);
    } catch (const AINotConfiguredError &failure) {
        EXPECT_EQ(failure.description(), "AI is not configured. Fill these settings: awsRegion, cognitoIdentityPoolId, "
                                         "cognitoRoleArn, cognitoIdentityEndpoint, stsEndpoint, bedrockRuntimeEndpoint.");
    } catch (...) {
        ADD_FAILURE() << "not an AINotConfiguredError";
    }
    // Prefetching returns nothing to check, so pending events are run once to let a wrongly
    // started request reach the server's list.
    rig.bedrock.prefetchCredentials();
    QCoreApplication::processEvents();

    // One setting is spoiled here while the others keep the rig's values, so the message has to be
    // about that one and not about missing settings.
    AITestRig plain;
    plain.configuration.cognitoEndpoint = QStringLiteral("http://cognito.example.com");
    EXPECT_TRUE(run(plain.credentials.getCredentials()).errorText().contains("cognitoIdentityEndpoint must be an https URL"));
    EXPECT_TRUE(rig.aws.server().requests().isEmpty());
    EXPECT_TRUE(plain.aws.server().requests().isEmpty());

    EXPECT_TRUE(AIConfiguration::isAcceptableEndpoint(QUrl("https://bedrock-runtime.us-east-1.amazonaws.com")));
    EXPECT_TRUE(AIConfiguration::isAcceptableEndpoint(QUrl("http://[::1]:8080")));
    EXPECT_FALSE(AIConfiguration::isAcceptableEndpoint(QUrl("http://10.0.0.1")));
    EXPECT_FALSE(AIConfiguration::isAcceptableEndpoint(QUrl("ftp://localhost")));
}

TEST(CognitoCredentialManager, TwoCallersShareOneRefresh)
{
    AITestRig rig;
    Outcome<AWSCredentials> first;
    Outcome<AWSCredentials> second;
    // Both calls start before either is waited for, so the second arrives while the first refresh
    // is still running. One request of each kind must then serve both callers.
    collect(rig.credentials.getCredentials(), &first);
    collect(rig.credentials.getCredentials(), &second);
    ASSERT_TRUE(waitUntil([&] { return first.done && second.done; }, 10000));
    ASSERT_FALSE(first.error) << first.errorText().toStdString();
    ASSERT_FALSE(second.error);
    EXPECT_EQ(*first.value, *second.value);
    EXPECT_EQ(first.value->secretAccessKey, rig.aws.secretAccessKey);
    EXPECT_EQ(rig.aws.count("GetId"), 1);
    EXPECT_EQ(rig.aws.count("GetOpenIdToken"), 1);
    EXPECT_EQ(rig.aws.count("AssumeRole"), 1);

    // The pool id and token travel in bodies; STS gets a form body and no query string.
    const auto &requests = rig.aws.server().requests();
    // Requests are recorded in the order sent: index 0 is GetId, 1 is GetOpenIdToken and 2 is
    // AssumeRole. The indexes hold because the counts above found one of each.
    EXPECT_EQ(AITestRig::bodyOf(requests[0])["IdentityPoolId"], rig.configuration.identityPoolId.toStdString());
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-amz-json-1.1");
    const RecordedHttpRequest &sts = requests[2];
    EXPECT_EQ(sts.target, "/");
    EXPECT_EQ(sts.header("Content-Type"), "application/x-www-form-urlencoded");
    const QUrlQuery form(QString::fromUtf8(sts.body));
    // FullyDecoded undoes the percent escapes, so the comparison does not depend on how the sender
    // wrote the colons and slash of the ARN.
    EXPECT_EQ(form.queryItemValue("RoleArn", QUrl::FullyDecoded), rig.configuration.roleArn);
    EXPECT_EQ(form.queryItemValue("RoleSessionName"), "TavoDesktop");
    EXPECT_EQ(form.queryItemValue("Version"), "2011-06-15");
    EXPECT_EQ(form.queryItemValue("WebIdentityToken", QUrl::FullyDecoded), "token-for-us-east-1:identity-1");
}

TEST(CognitoCredentialManager, CacheIsReusedUntilThreeHundredSecondsBeforeExpiry)
{
    AITestRig rig;
    const QDateTime expiry(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);
    rig.aws.expiration = expiry.toString(Qt::ISODate);
    QDateTime now = expiry.addSecs(-3600);
    // The lambda holds a reference to now, so assigning to now later moves the manager's clock
    // without setting it again.
    rig.credentials.setClock([&now] { return now; });
    ASSERT_FALSE(run(rig.credentials.getCredentials()).error);
    EXPECT_EQ(rig.credentials.cachedCredentials()->expiration, expiry);

    // At 11:54:59, with 301 seconds left, the cached keys still serve and the GetId count stays at
    // 1.
    now = expiry.addSecs(-301);
    ASSERT_FALSE(run(rig.credentials.getCredentials()).error);
    EXPECT_EQ(rig.aws.count("GetId"), 1);

    // At 11:55:00 exactly 300 seconds are left, which already counts as too close to expiry, so
    // the whole chain runs again.
    now = expiry.addSecs(-300);
    ASSERT_FALSE(run(rig.credentials.getCredentials()).error);
    EXPECT_EQ(rig.aws.count("GetId"), 2);
}

TEST(CognitoCredentialManager, FailuresKeepTheCacheAndTheNextCallStartsOver)
{
    AITestRig rig;
    rig.aws.getIdStatus = 400;
    EXPECT_EQ(run(rig.credentials.getCredentials()).errorText(),
              R"(Cognito error: GetId failed: {"__type":"ResourceNotFoundException","message":"no pool"})");
    // 201 is a success code in HTTP, yet it fails here too. A check for the whole 2xx range would
    // break this.
    rig.aws.getIdStatus = 201;
    EXPECT_TRUE(run(rig.credentials.getCredentials()).errorText().startsWith("Cognito error: GetId failed: "));
    // Two calls made two requests, so a failure is not remembered and handed to the next caller.
    EXPECT_EQ(rig.aws.count("GetId"), 2);
    EXPECT_FALSE(rig.credentials.cachedCredentials());

    // GetId answers normally again, which moves the failure on to the STS step.
    rig.aws.getIdStatus = 0;
    // SessionToken is absent, and that makes the answer unusable. The odd Expiration is not the
    // cause, since a date that does not parse is tolerated, as the raw parsing test shows.
    rig.aws.stsBodyOverride = "<AccessKeyId>a</AccessKeyId><SecretAccessKey>b</SecretAccessKey><Expiration>x</Expiration>";
    EXPECT_EQ(run(rig.credentials.getCredentials()).errorText(), "Cognito error: Failed to parse STS response");
    EXPECT_FALSE(rig.credentials.cachedCredentials());
}

TEST(CognitoCredentialManager, ACognitoAnswerThatDoesNotReadFailsAsUnreadable)
{
    EXPECT_EQ(CognitoCredentialManager::parseCognitoMember(R"({"IdentityId":"us-east-1:a"})", "IdentityId"), "us-east-1:a");
    const QString unreadable = QStringLiteral("The data couldn't be read because it isn't in the correct format.");
    // The first and third bodies hold a readable IdentityId beside a number too large for a
    // double; the second is cut off. One bad value spoils the whole body, even when the wanted
    // member is fine.
    for (const QByteArray &body : {QByteArray(R"({"IdentityId":"a","n":1e99999})"), QByteArray(R"({"IdentityId":)"),
                                  QByteArray(R"({"IdentityId":"a","n":-22222222222222222222222e2222222})")}) {
        try {
            CognitoCredentialManager::parseCognitoMember(body, "IdentityId");
            // Reached when parsing returned normally, which would otherwise let the test pass
            // without checking anything.
            ADD_FAILURE() << body.toStdString() << " read";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.description(), unreadable) << body.toStdString();
        }
    }
}

TEST(CognitoCredentialManager, ParsesTheStsAnswerRaw)
{
    const QDateTime now(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const auto credentials = CognitoCredentialManager::parseSTSResponse(
        "<r><AccessKeyId>AK</AccessKeyId><SecretAccessKey>a&amp;b</SecretAccessKey><SessionToken>T</SessionToken>"
        "<Expiration>tomorrow</Expiration></r>",
        now);
    // The entity stays as written: a caller gets the raw text between the tags, not XML-decoded
    // text.
    EXPECT_EQ(credentials.secretAccessKey, "a&amp;b");
    // "tomorrow" is no date, so the expiry falls back to one hour after the given time, here
    // 01:00.
    EXPECT_EQ(credentials.expiration, now.addSecs(3600));
    // The opening tag has to match exactly, so one with an attribute is not found, and a value
    // without its closing tag gives nothing.
    EXPECT_FALSE(CognitoCredentialManager::extractXMLValue("A", "<A x=\"1\">v</A>"));
    EXPECT_FALSE(CognitoCredentialManager::extractXMLValue("A", "<A>v"));
    // The closing tag is looked for after the opening one, so the stray one in front does no harm.
    // White space in the value is kept.
    EXPECT_EQ(CognitoCredentialManager::extractXMLValue("A", "</A><A> v </A>"), " v ");
}

} // namespace

#include "platform/UserDefaults.h"
#include "services/ai/AIClients.h"

#include <QTemporaryDir>

namespace {

TEST(AIClients, SettingsComeFromUserDefaults)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));
    // The clients are built while the store is still empty, so the later messages show that
    // settings are read afresh at each question, not once at construction.
    AIClients clients(defaults);
    EXPECT_EQ(clients.notConfiguredMessage(), "AI is not configured in this installation.");

    defaults.set(AIConfiguration::regionKey, QStringLiteral("us-east-1"));
    defaults.set(AIConfiguration::identityPoolIdKey, QStringLiteral("us-east-1:pool"));
    defaults.set(AIConfiguration::roleArnKey, QStringLiteral("arn:aws:iam::123456789012:role/R"));
    defaults.set(AIConfiguration::cognitoEndpointKey, QStringLiteral("https://cognito-identity.us-east-1.amazonaws.com"));
    defaults.set(AIConfiguration::stsEndpointKey, QStringLiteral("https://sts.us-east-1.amazonaws.com"));
    // With all six settings present, the complaint moves from missing values to this endpoint's
    // scheme.
    defaults.set(AIConfiguration::bedrockEndpointKey, QStringLiteral("http://bedrock.example.com"));
    EXPECT_TRUE(clients.notConfiguredMessage().contains("bedrockRuntimeEndpoint must be an https URL"));
    // The trailing slash is deliberate: joined with a path that begins with a slash, the address
    // below must still have a single one.
    defaults.set(AIConfiguration::bedrockEndpointKey, QStringLiteral("https://bedrock-runtime.us-east-1.amazonaws.com/"));
    EXPECT_EQ(clients.notConfiguredMessage(), QString());
    EXPECT_EQ(AIConfiguration::fromDefaults(defaults).requireBedrockUrl("/model/m/invoke").toString(),
              "https://bedrock-runtime.us-east-1.amazonaws.com/model/m/invoke");
}

} // namespace
