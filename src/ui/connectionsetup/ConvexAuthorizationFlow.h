#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>

class NotificationCenter;
class PendingAuthorizations;
class QNetworkAccessManager;
class UserDefaults;

// The Convex browser authorization: PKCE (S256) and a random state, the code exchanged only for a
// callback carrying that state, then the connection text "<deploy key>|m=<base64 JSON metadata>"
// of the authorized project. The addresses and the client id are settings; unset, nothing is sent.
class ConvexAuthorizationFlow : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString authorizeURL;  // "convexOAuthAuthorizeURL"
        QString tokenURL;      // "convexOAuthTokenURL"
        QString managementURL; // "convexManagementAPIURL": scheme and host, no trailing "/"
        QString clientId;      // "convexOAuthClientId"
        bool isComplete() const;
        static Settings read(const UserDefaults *defaults);
    };
    enum class Status { idle, waitingForBrowser, exchanging, finished, failed };

    static inline const QString redirectURI = QStringLiteral("tavo://convex");

    // The flow waits for its callback in the given pending authorizations.
    ConvexAuthorizationFlow(Settings settings, PendingAuthorizations &pending, NotificationCenter &notifications,
                            QObject *parent = nullptr);
    ~ConvexAuthorizationFlow() override;

    const Settings &settings() const { return m_settings; }
    Status status() const { return m_status; }
    QString errorMessage() const { return m_error; }
    // Opens the authorization address in the browser; false when the settings are incomplete.
    bool begin();
    // The callback's code, used only when its state is the one sent out.
    void handleCallback(const QString &code, const QString &state);

    // Where the authorization address goes (the desktop's browser unless a test sets it).
    std::function<bool(const QUrl &)> openBrowser;
    // The address opened last (for tests); its code challenge and state.
    QUrl authorizationURL() const { return m_authorizationURL; }

    // "<deploy key>|m=<base64 JSON {projectId, teamName, projectName}>", absent names left out.
    static QString connectionText(const QString &deployKey, qint64 projectId, const QString &teamName,
                                  const QString &projectName);

signals:
    void statusChanged();
    // The connection text and the name the connection takes.
    void authorized(const QString &connectionText, const QString &projectName);

private:
    NotificationCenter &m_notifications;
    static QCoro::Task<void> exchange(QPointer<ConvexAuthorizationFlow> self, QString code);
    void setStatus(Status status, const QString &error = {});

    Settings m_settings;
    QPointer<PendingAuthorizations> m_pending;
    Status m_status = Status::idle;
    QString m_error;
    QString m_verifier;
    QString m_state;
    QUrl m_authorizationURL;
    QNetworkAccessManager *m_network;
};
