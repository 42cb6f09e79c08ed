#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The day headers of the query history: "Today", "Yesterday", "This Week", "Last Week", "Older",
// from calendar days of the local time zone and weeks that begin on the locale's first day.
class QueryHistoryBuckets {
public:
    static QStringList titles();

    QueryHistoryBuckets(const QDateTime &now, const QLocale &locale);

    QDateTime startOfToday() const { return m_today; }
    QDateTime startOfYesterday() const { return m_yesterday; }
    QDateTime startOfThisWeek() const { return m_thisWeek; }
    QDateTime startOfLastWeek() const { return m_lastWeek; }
    // The first boundary the time is at or after decides; later times count as today.
    QString title(const QDateTime &executedAt) const;

private:
    QDateTime m_today;
    QDateTime m_yesterday;
    QDateTime m_thisWeek;
    QDateTime m_lastWeek;
};

// "5 min. ago", "2 hr. ago", "in 3 days": a run's time against now, in abbreviated units.
QString relativeTimeText(const QDateTime &then, const QDateTime &now);
