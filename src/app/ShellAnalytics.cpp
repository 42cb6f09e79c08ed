/*
 * Keeps the session's analytics properties and identity in static variables and passes events on
 * to AnalyticsService. registerSessionProperties builds the base set, identifyUser then adds the
 * user and switches auth_state, and resetSession empties both. The opt-out flag lives in the
 * service; registering, identifying and capturing each ask it before they keep or pass on
 * analytics data, so configure has to run before them for a choice to take effect.
 */
#include "app/ShellAnalytics.h"

#include "model/WorkOSUser.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAnalytics, "tavo.analytics", QtInfoMsg)

namespace {
// Shared by the whole process and changed without a lock, so concurrent calls would race.
QVariantMap registeredProperties;
QString identifiedId;
QVariantMap identifiedProperties;

QString appearanceName(UserDefaults &defaults)
{
    // Only a stored integer counts; anything else follows the system.
    const auto stored = defaults.value(QStringLiteral("appearance"));
    // A stored 1 gives "light" and 2 gives "dark"; 1.0 or the text "1" is no integer and gives
    // "system".
    if (stored && stored->is_number_integer()) {
        const auto mode = stored->get<qint64>();
        if (mode == 1)
            return QStringLiteral("light");
        if (mode == 2)
            return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}
} // namespace

void ShellAnalytics::registerSessionProperties(UserDefaults &defaults, const std::optional<WorkOSUser> &currentUser)
{
    const QString firstSeenKey = QStringLiteral("analytics_first_seen_date");
    // The date stays on this machine; only the registered property would leave it.
    if (defaults.stringValue(firstSeenKey).isEmpty())
        defaults.set(firstSeenKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    if (isOptedOut())
        return;
    // Replaces the whole map, so a repeated call drops the auth_state set by identifyUser unless a
    // user is passed.
    registeredProperties = {
        {QStringLiteral("first_seen_date"), defaults.stringValue(firstSeenKey)},
        {QStringLiteral("app_install_version"), QCoreApplication::applicationVersion()},
        {QStringLiteral("auth_state"), currentUser ? QStringLiteral("authenticated") : QStringLiteral("anonymous")},
        {QStringLiteral("appearance"), appearanceName(defaults)},
    };
    qCDebug(lcAnalytics) << "Session properties registered:" << registeredProperties;
}

void ShellAnalytics::identifyUser(const WorkOSUser &user, const QString &source)
{
    if (isOptedOut())
        return;
    identifiedId = user.id;
    identifiedProperties = {
        {QStringLiteral("email_verified"), user.emailVerified},
        {QStringLiteral("platform"), QStringLiteral("linux")},
        {QStringLiteral("auth_state"), QStringLiteral("authenticated")},
    };
    // Overwrites the "anonymous" of a start without a user; the other registered properties stay.
    registeredProperties.insert(QStringLiteral("auth_state"), QStringLiteral("authenticated"));
    qCDebug(lcAnalytics) << "User identified, source:" << source;
    // Captured last, once the identity and auth_state are in place.
    capture(QStringLiteral("auth_session_identified"), {{QStringLiteral("source"), source}});
}

QVariantMap ShellAnalytics::sessionProperties()
{
    return registeredProperties;
}

QString ShellAnalytics::identifiedUserId()
{
    return identifiedId;
}

QVariantMap ShellAnalytics::identifiedUserProperties()
{
    return identifiedProperties;
}

void ShellAnalytics::resetSession()
{
    // The stored analytics_first_seen_date is left alone, so the next registration reports the
    // same date.
    registeredProperties.clear();
    identifiedId.clear();
    identifiedProperties.clear();
}

void ShellAnalytics::configure(bool optOut)
{
    AnalyticsService::shared().setOptedOut(optOut);
    qCDebug(lcAnalytics) << "Analytics configured, opt-out:" << optOut;
}

bool ShellAnalytics::isOptedOut()
{
    return AnalyticsService::shared().isOptedOut();
}

void ShellAnalytics::capture(const QString &name, const QVariantMap &properties)
{
    if (isOptedOut())
        return;
    // A copy, as the caller's map is const; a journey_version passed in is overwritten.
    QVariantMap withJourney = properties;
    withJourney.insert(QStringLiteral("journey_version"), AnalyticsService::shared().journeyVersion());
    qCDebug(lcAnalytics) << "Event" << name;
    AnalyticsService::shared().capture(name, withJourney);
}

void ShellAnalytics::trackNotebookCreated(const QString &source)
{
    capture(QStringLiteral("notebook_created"), {{QStringLiteral("source"), source}});
}

void ShellAnalytics::trackFilterApplied(DatabaseType type)
{
    capture(QStringLiteral("filter_applied"), {{QStringLiteral("database_type"), rawValue(type)}});
}

void ShellAnalytics::trackSortApplied(DatabaseType type)
{
    capture(QStringLiteral("sort_applied"), {{QStringLiteral("database_type"), rawValue(type)}});
}
