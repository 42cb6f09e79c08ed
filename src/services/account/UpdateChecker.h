#pragma once

#include "services/account/UpdateChannel.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class UserDefaults;

// One release of an appcast feed.
struct AppcastItem {
    QString version;         // the short version shown to people
    std::optional<QString> channel; // none: a stable release
    QUrl pageURL;            // the release page; empty when the item names none that is safe to open
};

struct UpdateCheckResult {
    enum class Status { notConfigured, invalidAddress, failed, upToDate, updateAvailable };
    Status status = Status::notConfigured;
    UpdateChannel channel = UpdateChannel::stable;
    QString newestVersion; // updateAvailable
    QUrl pageURL;          // updateAvailable, may be empty
    QString error;         // invalidAddress, failed
};

// Reads the chosen channel's feed on the configured update host and says whether a newer
// version exists. It only tells: nothing is downloaded, installed or run.
class UpdateChecker {
public:
    static inline const QString hostKey = QStringLiteral("updateHost");

    UpdateChecker(UserDefaults &defaults, QString currentVersion, bool isPrereleaseBuild);

    QCoro::Task<UpdateCheckResult> check();

    // The feed's items the channel takes: stable takes releases without a channel, pre-release
    // those and the "prerelease" ones. Throws std::runtime_error on a malformed feed.
    static QList<AppcastItem> parseAppcast(const QByteArray &xml, UpdateChannel channel);

private:
    UserDefaults &m_defaults;
    QString m_currentVersion;
    bool m_isPrereleaseBuild;
    QNetworkAccessManager m_network;
};
