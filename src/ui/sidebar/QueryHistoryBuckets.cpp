/*
 * Sorts past moments into day headers and words their distance from now. The constructor fixes
 * four local-midnight boundaries from a single "now", and title() tests them from newest to
 * oldest, so an object kept past midnight still answers for the old day. The relative text is
 * computed on its own and uses no boundary.
 */
#include "ui/sidebar/QueryHistoryBuckets.h"

#include <QObject>

QStringList QueryHistoryBuckets::titles()
{
    return {QObject::tr("Today"), QObject::tr("Yesterday"), QObject::tr("This Week"), QObject::tr("Last Week"),
            QObject::tr("Older")};
}

QueryHistoryBuckets::QueryHistoryBuckets(const QDateTime &now, const QLocale &locale)
{
    const QDateTime local = now.toLocalTime();
    const QDate today = local.date();
    m_today = today.startOfDay();
    m_yesterday = today.addDays(-1).startOfDay();
    // Adding 7 keeps the remainder non-negative. On a Wednesday (3) with weeks starting Sunday
    // (7), (3 - 7 + 7) % 7 = 3 days back.
    const int daysIntoWeek = (today.dayOfWeek() - int(locale.firstDayOfWeek()) + 7) % 7;
    const QDate weekStart = today.addDays(-daysIntoWeek);
    m_thisWeek = weekStart.startOfDay();
    m_lastWeek = weekStart.addDays(-7).startOfDay();
}

QString QueryHistoryBuckets::title(const QDateTime &executedAt) const
{
    const QStringList names = titles();
    if (executedAt >= m_today)
        return names.at(0);
    if (executedAt >= m_yesterday)
        return names.at(1);
    // Reached only for days before yesterday, so on the first two days of a week nothing lands
    // here.
    if (executedAt >= m_thisWeek)
        return names.at(2);
    if (executedAt >= m_lastWeek)
        return names.at(3);
    return names.at(4);
}

QString relativeTimeText(const QDateTime &then, const QDateTime &now)
{
    const qint64 seconds = then.secsTo(now);
    const qint64 magnitude = std::abs(seconds);
    // Counts are truncated, not rounded: 7199 seconds gives 7199 / 3600 = "1 hr.".
    const auto unit = [](qint64 count, const char *one, const char *many) {
        return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
    };
    QString amount;
    if (magnitude < 60)
        amount = unit(magnitude, "sec.", "sec.");
    else if (magnitude < 3600)
        amount = unit(magnitude / 60, "min.", "min.");
    else if (magnitude < 86400)
        amount = unit(magnitude / 3600, "hr.", "hr.");
    else if (magnitude < 7 * 86400)
        amount = unit(magnitude / 86400, "day", "days");
    else if (magnitude < 30 * 86400)
        amount = unit(magnitude / (7 * 86400), "wk.", "wk.");
    else if (magnitude < 365 * 86400)
        amount = unit(magnitude / (30 * 86400), "mo.", "mo.");
    else
        amount = unit(magnitude / (365 * 86400), "yr.", "yr.");
    return seconds >= 0 ? QObject::tr("%1 ago").arg(amount) : QObject::tr("in %1").arg(amount);
}
