#pragma once

#include "services/account/UpdateChecker.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QMessageBox;
class QUrl;
class QWidget;
class UserDefaults;

// The application's updater, one per application. It only tells: a check reads the chosen
// channel's feed on the configured update host and says whether a newer version exists; the
// release page opens in the browser on request. Nothing is downloaded, installed or run.
class UpdaterManager : public QObject {
    Q_OBJECT
public:
    using URLOpener = std::function<void(const QUrl &url)>;

    explicit UpdaterManager(UserDefaults &defaults, URLOpener openURL = {}, QObject *parent = nullptr);

    // A user-initiated check; the answer is shown window-modal on the given window (application
    // modal when there is none). While a check runs or its answer is open, another request only
    // brings the answer forward.
    void checkForUpdates(QWidget *window);

    // Follows "autoCheckForUpdates" (default on): while on, and once an update host is set, a
    // background check runs now and every six hours, and speaks only of a newer version.
    void start();
    bool checksAutomatically() const;

    // The message of the last check while it is open (tests read it).
    QMessageBox *openMessage() const;
    bool isChecking() const { return m_checking; }

private:
    static QCoro::Task<void> runCheck(QPointer<UpdaterManager> self, QPointer<QWidget> window, bool background);
    void followAutomaticChecks();
    void checkInBackground();
    void present(const UpdateCheckResult &result, QWidget *window);

    UserDefaults &m_defaults;
    URLOpener m_openURL;
    bool m_checking = false;
    QTimer *m_schedule = nullptr;
    QPointer<QMessageBox> m_message;
};
