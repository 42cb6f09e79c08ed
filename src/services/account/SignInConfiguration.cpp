/*
 * Reads the sign-in settings from the user defaults, tells whether they are complete and builds
 * endpoint URLs from the base address. Strict parsing leaves a malformed address invalid instead
 * of repairing it.
 */
#include "services/account/SignInConfiguration.h"

#include "platform/UserDefaults.h"
#include "services/ai/AIConfiguration.h"

SignInConfiguration SignInConfiguration::read(const UserDefaults &defaults)
{
    return {QUrl(defaults.stringValue(apiBaseKey).trimmed(), QUrl::StrictMode),
            defaults.stringValue(clientIdKey).trimmed(), defaults.stringValue(redirectURIKey).trimmed()};
}

bool SignInConfiguration::isConfigured() const
{
    return !clientId.isEmpty() && AIConfiguration::isAcceptableEndpoint(apiBase)
        && AIConfiguration::isAcceptableEndpoint(QUrl(redirectURI, QUrl::StrictMode));
}

QUrl SignInConfiguration::endpoint(const QString &path) const
{
    QUrl url = apiBase;
    QString basePath = url.path();
    // Base path "/v1" or "/v1/" with "token" gives "/v1/token"; the argument therefore comes
    // without a leading slash.
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    url.setPath(basePath + path);
    return url;
}
