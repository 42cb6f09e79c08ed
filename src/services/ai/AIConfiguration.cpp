/*
 * Reads the AI settings from the stored defaults and hands out endpoint URLs only once they pass
 * the checks. Each endpoint call first demands that all six settings are filled, then tests its
 * own URL, and either failure throws AINotConfiguredError. That error holds a description for the
 * diagnostics and can hold a separate sentence for the user.
 */
#include "services/ai/AIConfiguration.h"

#include "platform/UserDefaults.h"
#include "services/ai/BedrockDiagnostics.h"

#include <QHostAddress>

AINotConfiguredError::AINotConfiguredError(QString description, QString userText)
    : m_description(std::move(description)), m_userText(std::move(userText)), m_what(m_description.toUtf8())
{
}

QString AINotConfiguredError::loggedUserMessage() const
{
    // Without a user text the description itself is returned, and nothing is logged here.
    if (m_userText.isEmpty())
        return m_description;
    bedrockDiagnostic(m_description);
    return m_userText;
}

AIConfiguration AIConfiguration::fromDefaults(const UserDefaults &defaults)
{
    // Trimming makes a setting of only white space count as missing.
    auto read = [&defaults](const QString &key) { return defaults.stringValue(key).trimmed(); };
    // The values are positional, so their order must match the order of the fields they fill.
    return {read(regionKey),          read(identityPoolIdKey), read(roleArnKey),
            read(cognitoEndpointKey), read(stsEndpointKey),    read(bedrockEndpointKey)};
}

QStringList AIConfiguration::missingSettings() const
{
    QStringList missing;
    const std::pair<const QString *, const QString *> fields[] = {
        {&regionKey, &region},
        {&identityPoolIdKey, &identityPoolId},
        {&roleArnKey, &roleArn},
        {&cognitoEndpointKey, &cognitoEndpoint},
        {&stsEndpointKey, &stsEndpoint},
        {&bedrockEndpointKey, &bedrockEndpoint},
    };
    for (const auto &[key, value] : fields) {
        if (value->isEmpty())
            missing.append(*key);
    }
    return missing;
}

void AIConfiguration::requireCredentialSettings() const
{
    const QStringList missing = missingSettings();
    if (!missing.isEmpty())
        throw AINotConfiguredError(QStringLiteral("AI is not configured. Fill these settings: %1.")
                                       .arg(missing.join(QStringLiteral(", "))),
                                   AINotConfiguredError::notConfiguredSentence);
}

bool AIConfiguration::isAcceptableEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http only to this machine (local proxies and tests).
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

namespace {

QUrl requireEndpoint(const AIConfiguration &configuration, const QString &key, const QString &text)
{
    // The settings check comes first, so a good Cognito URL is still refused while the region is
    // empty.
    configuration.requireCredentialSettings();
    const QUrl url(text, QUrl::StrictMode);
    if (!AIConfiguration::isAcceptableEndpoint(url))
        throw AINotConfiguredError(
            QStringLiteral("AI is not configured: the setting %1 must be an https URL (http only to this computer).")
                .arg(key));
    return url;
}

} // namespace

QUrl AIConfiguration::requireCognitoEndpoint() const
{
    return requireEndpoint(*this, cognitoEndpointKey, cognitoEndpoint);
}

QUrl AIConfiguration::requireStsEndpoint() const
{
    return requireEndpoint(*this, stsEndpointKey, stsEndpoint);
}

QUrl AIConfiguration::requireBedrockUrl(const QString &path) const
{
    QUrl url = requireEndpoint(*this, bedrockEndpointKey, bedrockEndpoint);
    QString base = url.path();
    // Trailing slashes go so that a base path "/v1/" and "/model" join as "/v1/model"; a path that
    // is not empty must bring its own leading slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}
