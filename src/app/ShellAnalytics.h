#pragma once

#include "model/DatabaseType.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class UserDefaults;
struct WorkOSUser;

// The shell's analytics events, gated by "sendAnalytics" (only a stored false opts out). Events
// go to the analytics wrapper, which keeps them in memory, and to the debug log; nothing is sent.
class ShellAnalytics {
public:
    static void configure(bool optOut);
    static bool isOptedOut();

    // Records "analytics_first_seen_date" once and registers the properties every event of this run
    // carries: first_seen_date, app_install_version, auth_state and appearance.
    static void registerSessionProperties(UserDefaults &defaults, const std::optional<WorkOSUser> &currentUser);
    // Identifies the signed-in user (by id; no e-mail address) and captures "auth_session_identified".
    static void identifyUser(const WorkOSUser &user, const QString &source);

    // What this run registered and identified (empty while opted out).
    static QVariantMap sessionProperties();
    static QString identifiedUserId();
    static QVariantMap identifiedUserProperties();
    static void resetSession();

    static void capture(const QString &name, const QVariantMap &properties = {});
    static void trackNotebookCreated(const QString &source);
    static void trackFilterApplied(DatabaseType type);
    static void trackSortApplied(DatabaseType type);
};
