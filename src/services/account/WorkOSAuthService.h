#pragma once

#include "model/WorkOSUser.h"
#include "services/account/SignInConfiguration.h"

#include <QDateTime>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class KeychainHelper;
class NotificationCenter;
class UserDefaults;
template <typename T>
class QPromise;

// Why an authorized request was not answered.
class AuthorizedRequestError : public std::exception {
public:
    enum class Kind { missingAccessToken, refreshFailed, transportFailed };
    AuthorizedRequestError(Kind kind, QString description);
    Kind kind() const { return m_kind; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_description;
    QByteArray m_what;
};

// The outcome of a failed token refresh.
struct RefreshFailure {
    enum class Kind { temporaryFailure, rejected, unusableResponse, requestFailed, noRefreshToken };
    Kind kind = Kind::temporaryFailure;
    int status = -1;
    QString detail; // the answer's body, the reason or the error's description
};

// The account sign-in: the browser sign-in with PKCE, the stored session (the user record in the
// settings, the two tokens in the keyring only), refresh, authorized requests and logout. One per
// application environment; everything runs on the main thread. Tokens, codes and verifiers are
// never logged.
class WorkOSAuthService : public QObject {
    Q_OBJECT
public:
    static inline const QString accessTokenAccount = QStringLiteral("workos_access_token");
    static inline const QString refreshTokenAccount = QStringLiteral("workos_refresh_token");
    static inline const QString currentUserKey = QStringLiteral("workos_current_user");

    using URLOpener = std::function<void(const QUrl &url)>;

    struct Answer {
        QByteArray body;
        int status = -1; // -1: no HTTP status
    };

    // Restores a stored session and starts listening for the sign-in callback.
    WorkOSAuthService(UserDefaults &defaults, const KeychainHelper &keychain, AnalyticsService &analytics,
                      URLOpener openURL, NotificationCenter &notifications, QObject *parent = nullptr);
    ~WorkOSAuthService() override;

    const std::optional<WorkOSUser> &currentUser() const { return m_currentUser; }
    QString pendingAuthMode() const { return m_pendingAuthMode; }
    QString pendingAuthSource() const { return m_pendingAuthSource; }
    std::optional<QString> authError() const { return m_authError; }
    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_inFlightRefresh.has_value(); }
    // The sign-in settings are complete and safe; otherwise nothing is opened or sent.
    bool isConfigured() const;
    static QString notConfiguredMessage();

    // Opens the provider's authorization page in the browser.
    void login(bool signUp, const QString &source);
    // Clears the local session at once and revokes it on the server afterwards.
    void logout();

    // Sends the request with the user's access token (refreshed first when near expiry) and once
    // more after one refresh when it is rejected with 401. verb: "GET", "POST"...
    QCoro::Task<Answer> authorizedRequest(QNetworkRequest request, QByteArray verb = "GET", QByteArray body = {});
    // True when a usable access token is stored afterwards; one refresh for every concurrent caller.
    QCoro::Task<bool> ensureValidAccessToken(bool forceRefresh);

    bool storeSession(const QString &accessToken, const QString &refreshToken);
    void persistCurrentUser(const WorkOSUser &user);

    static std::optional<nlohmann::ordered_json> decodeJWTPayload(const QString &token);
    static std::optional<QDateTime> tokenExpiry(const QString &token);
    static std::optional<QString> sessionID(const QString &token);
    // The text under the snake_case name, else under its lower camel case form.
    static std::optional<QString> tokenValue(const QString &snakeName, const nlohmann::ordered_json &object);

    // Tests move time.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

signals:
    // Any of currentUser, authError, isLoading changed.
    void changed();

private:
    void restoreSession();
    void handleAuthCallback(const QVariantMap &userInfo);
    SignInConfiguration configuration() const;
    void setLoading(bool loading);
    void setAuthError(const std::optional<QString> &error);
    void setCurrentUser(const std::optional<WorkOSUser> &user);
    void failSignIn(const QString &error, const QString &reason);
    void handleRefreshFailure(const RefreshFailure &failure);

    static QCoro::Task<void> exchangeCode(QPointer<WorkOSAuthService> self, QString code);
    static QCoro::Task<void> runRefresh(QPointer<WorkOSAuthService> self, std::shared_ptr<QPromise<bool>> promise);
    static QCoro::Task<std::optional<RefreshFailure>> refreshTokens(QPointer<WorkOSAuthService> self);
    static QCoro::Task<void> revokeSession(QPointer<WorkOSAuthService> self, QString sessionID, QString accessToken);

    UserDefaults &m_defaults;
    const KeychainHelper &m_keychain;
    AnalyticsService &m_analytics;
    URLOpener m_openURL;
    std::function<QDateTime()> m_now;
    QNetworkAccessManager m_network;

    std::optional<WorkOSUser> m_currentUser;
    QString m_codeVerifier;
    QString m_pendingAuthMode = QStringLiteral("log_in");
    QString m_pendingAuthSource = QStringLiteral("unknown");
    QString m_pendingAuthState;
    std::optional<QString> m_authError;
    bool m_isLoading = false;
    std::optional<QFuture<bool>> m_inFlightRefresh;
};
