// The answers of the anonymous credential steps: Cognito Identity's JSON (GetId, GetOpenIdToken)
// and STS's XML (AssumeRoleWithWebIdentity). Each reader either gives what the answer holds or
// fails with its own error; the credentials read from an STS answer read again from the answer
// written of them.
#include "FuzzSupport.h"

#include "model/CodingError.h"
#include "services/ai/AIErrors.h"
#include "services/ai/CognitoCredentialManager.h"

#include <nlohmann/json.hpp>

namespace {

// What a JSON reader of its own finds under the key: the text, or none.
std::optional<QString> memberText(const QByteArray &body, const char *key)
{
    const auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

void checkCognitoMember(const QByteArray &body, const char *key)
{
    std::optional<QString> read;
    try {
        read = CognitoCredentialManager::parseCognitoMember(body, key);
    } catch (const DecodingError &) {
    }
    FUZZ_CHECK(read == memberText(body, key), QString::fromUtf8(body));
}

QByteArray stsAnswer(const AWSSignatureV4::AWSCredentials &credentials)
{
    return QStringLiteral("<AssumeRoleWithWebIdentityResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\">\n"
                          "  <AssumeRoleWithWebIdentityResult>\n    <Credentials>\n"
                          "      <AccessKeyId>%1</AccessKeyId>\n      <SecretAccessKey>%2</SecretAccessKey>\n"
                          "      <SessionToken>%3</SessionToken>\n      <Expiration>%4</Expiration>\n"
                          "    </Credentials>\n  </AssumeRoleWithWebIdentityResult>\n"
                          "</AssumeRoleWithWebIdentityResponse>\n")
        .arg(credentials.accessKeyId, credentials.secretAccessKey, credentials.sessionToken,
             credentials.expiration.toString(Qt::ISODate))
        .toUtf8();
}

void checkSTS(const QByteArray &body)
{
    static const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    AWSSignatureV4::AWSCredentials credentials;
    try {
        credentials = CognitoCredentialManager::parseSTSResponse(body, now);
    } catch (const BedrockError &error) {
        FUZZ_CHECK(error.errorDescription() == QStringLiteral("Cognito error: Failed to parse STS response"),
                   error.errorDescription());
        return;
    }
    FUZZ_CHECK(credentials.expiration.isValid() && credentials.expiration.timeSpec() == Qt::UTC, QString::fromUtf8(body));
    const QString text = QString::fromUtf8(body);
    FUZZ_CHECK(text.contains(credentials.accessKeyId) && text.contains(credentials.secretAccessKey)
                   && text.contains(credentials.sessionToken),
               text);
    // Written again (to the second), the credentials read back the same.
    const QString fields = credentials.accessKeyId + credentials.secretAccessKey + credentials.sessionToken;
    if (fields.contains(u'<') || credentials.expiration.time().msec() != 0)
        return;
    const AWSSignatureV4::AWSCredentials again = CognitoCredentialManager::parseSTSResponse(stsAnswer(credentials), now);
    FUZZ_CHECK(again == credentials, text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = fuzzBytes(data, size);
    checkCognitoMember(body, "IdentityId");
    checkCognitoMember(body, "Token");
    checkSTS(body);
    return 0;
}
