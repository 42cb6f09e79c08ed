#pragma once

#include <QString>
#include <QUrl>

class UserDefaults;

// Where the account sign-in goes: the provider's API base, the client id and the redirect
// address. Nothing is built in: all three are settings, empty until the user sets them.
struct SignInConfiguration {
    static inline const QString apiBaseKey = QStringLiteral("signInAPIBase");
    static inline const QString clientIdKey = QStringLiteral("signInClientID");
    static inline const QString redirectURIKey = QStringLiteral("signInRedirectURI");

    QUrl apiBase;
    QString clientId;
    QString redirectURI;

    // Read at every use so that a change of the settings applies at once.
    static SignInConfiguration read(const UserDefaults &defaults);
    // All three set, the base and the redirect https (http only to this computer).
    bool isConfigured() const;
    // The base plus the path ("user_management/authenticate"...), with a "/" between them.
    QUrl endpoint(const QString &path) const;
};
