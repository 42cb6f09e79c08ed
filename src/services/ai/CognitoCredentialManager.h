#pragma once

#include "services/ai/AIConfiguration.h"
#include "services/ai/AWSSignatureV4.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// Temporary AWS credentials for an anonymous Cognito identity, through GetId, GetOpenIdToken and
// STS AssumeRoleWithWebIdentity, kept in memory until shortly before they expire. Lives on one
// thread (the main thread); its state is touched only there, and at most one refresh runs at a
// time, shared by every caller that waits for it.
class CognitoCredentialManager : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int reuseMarginSeconds = 300;
    static constexpr int fallbackLifetimeSeconds = 3600;
    static constexpr int requestTimeoutSeconds = 60;

    CognitoCredentialManager(QNetworkAccessManager &network, AIConfigurationSource configuration,
                             QObject *parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Cached credentials with more than 300 seconds left, or fresh ones. Throws
    // AINotConfiguredError (nothing sent) until the settings are filled.
    QCoro::Task<AWSSignatureV4::AWSCredentials> getCredentials();

    const std::optional<AWSSignatureV4::AWSCredentials> &cachedCredentials() const { return m_cachedCredentials; }

    // The text member of a Cognito Identity answer (GetId's "IdentityId", GetOpenIdToken's
    // "Token"); throws DecodingError when the answer is no JSON object with that text member.
    static QString parseCognitoMember(const QByteArray &body, const char *key);
    // Parsing of the STS answer; the expiration falls back to one hour after now.
    static AWSSignatureV4::AWSCredentials parseSTSResponse(const QByteArray &body, const QDateTime &now);
    // The raw text between <name> and the next </name>, or none.
    static std::optional<QString> extractXMLValue(const QString &name, const QString &text);

private:
    static QCoro::Task<void> runRefresh(QPointer<CognitoCredentialManager> self, AIConfiguration configuration,
                                        QPromise<AWSSignatureV4::AWSCredentials> promise);
    QCoro::Task<QString> getIdentityId(const AIConfiguration &configuration);
    QCoro::Task<QString> getOpenIdToken(const AIConfiguration &configuration, const QString &identityId);
    QCoro::Task<AWSSignatureV4::AWSCredentials> assumeRoleWithWebIdentity(const AIConfiguration &configuration,
                                                                          const QString &token);
    QCoro::Task<QByteArray> cognitoRequest(const AIConfiguration &configuration, const QByteArray &target,
                                           const QByteArray &body, const QString &failurePrefix);

    QNetworkAccessManager &m_network;
    AIConfigurationSource m_configuration;
    Clock m_clock;
    std::optional<AWSSignatureV4::AWSCredentials> m_cachedCredentials;
    std::optional<QFuture<AWSSignatureV4::AWSCredentials>> m_refresh;
};
