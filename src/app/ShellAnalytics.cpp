#include "app/ShellAnalytics.h"

#include "services/AnalyticsService.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAnalytics, "tavo.analytics")

namespace {
bool optedOut = false;
}

void ShellAnalytics::configure(bool optOut)
{
    optedOut = optOut;
    qCDebug(lcAnalytics) << "Analytics configured, opt-out:" << optOut;
}

bool ShellAnalytics::isOptedOut()
{
    return optedOut;
}

void ShellAnalytics::capture(const QString &name, const QVariantMap &properties)
{
    if (optedOut)
        return;
    QVariantMap withJourney = properties;
    withJourney.insert(QStringLiteral("journey_version"), AnalyticsService::shared().journeyVersion());
    qCDebug(lcAnalytics) << "Event" << name;
    AnalyticsService::shared().capture(name, withJourney);
}

void ShellAnalytics::trackConnectionOpened(DatabaseType type, bool isFirstConnection)
{
    capture(QStringLiteral("connection_opened"),
            {{QStringLiteral("database_type"), rawValue(type)}, {QStringLiteral("is_first_connection"), isFirstConnection}});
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
