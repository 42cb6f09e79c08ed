#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>

class UserDefaults;

// Raised before anything is sent when the AI settings are missing or unusable. The description
// names the settings; when they are all missing, those names are for the log and a person reads
// one sentence.
class AINotConfiguredError : public std::exception {
public:
    static inline const QString notConfiguredSentence = QStringLiteral("AI is not configured in this installation.");

    explicit AINotConfiguredError(QString description, QString userText = {});
    // What a person reads; a description kept from them is logged first.
    QString loggedUserMessage() const;
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QString m_userText;
    QByteArray m_what;
};

// Where the AI clients find AWS: region, identity pool, role and the three endpoints. Nothing is
// built in; every value comes from the settings and is empty until the user fills it.
struct AIConfiguration {
    static inline const QString regionKey = QStringLiteral("awsRegion");
    static inline const QString identityPoolIdKey = QStringLiteral("cognitoIdentityPoolId");
    static inline const QString roleArnKey = QStringLiteral("cognitoRoleArn");
    static inline const QString cognitoEndpointKey = QStringLiteral("cognitoIdentityEndpoint");
    static inline const QString stsEndpointKey = QStringLiteral("stsEndpoint");
    static inline const QString bedrockEndpointKey = QStringLiteral("bedrockRuntimeEndpoint");

    QString region;
    QString identityPoolId;
    QString roleArn;
    QString cognitoEndpoint;
    QString stsEndpoint;
    QString bedrockEndpoint;

    static AIConfiguration fromDefaults(const UserDefaults &defaults);

    // The setting keys that are still empty, in the order above.
    QStringList missingSettings() const;
    bool isConfigured() const { return missingSettings().isEmpty(); }

    // Throw AINotConfiguredError naming the empty settings, or the endpoint that is refused.
    void requireCredentialSettings() const;
    QUrl requireCognitoEndpoint() const;
    QUrl requireStsEndpoint() const;
    // The Bedrock Runtime base URL with the path appended ("/model/.../invoke").
    QUrl requireBedrockUrl(const QString &path) const;

    // https, or http to a loopback host only; no query or fragment.
    static bool isAcceptableEndpoint(const QUrl &url);
};

// Read at every call so that a change of the settings applies at once.
using AIConfigurationSource = std::function<AIConfiguration()>;
