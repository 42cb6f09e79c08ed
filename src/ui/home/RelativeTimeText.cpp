/*
 * Turns the time since a past moment into a phrase, climbing from minutes to years until a unit
 * fits. Row and card texts share that ladder and differ in the words for under a minute. The
 * caller supplies the current time; nothing here reads the clock.
 */
#include "ui/home/RelativeTimeText.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RelativeTimeText", text);
}

// "1 minute ago", "2 minutes ago".
QString ago(qint64 count, const char *one, const char *many)
{
    return count == 1 ? tr(one) : tr(many).arg(count);
}

} // namespace

namespace RelativeTimeText {

QString named(const QDateTime &date, const QDateTime &now, const QString &momentText)
{
    const qint64 seconds = date.secsTo(now);
    // A future date gives negative seconds and an invalid one gives 0, so both end here too.
    if (seconds < 60)
        return momentText;
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return ago(minutes, "1 minute ago", "%1 minutes ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return ago(hours, "1 hour ago", "%1 hours ago");
    // Days and longer count calendar days in local time, as a person reads them.
    const qint64 days = date.toLocalTime().date().daysTo(now.toLocalTime().date());
    // Across a 25-hour day, 24 hours can pass within one date and give 0 days, hence the "<=".
    if (days <= 1)
        return tr("yesterday");
    if (days < 7)
        return ago(days, "1 day ago", "%1 days ago");
    if (days < 30) {
        const int weeks = int(days / 7);
        return weeks == 1 ? tr("last week") : tr("%1 weeks ago").arg(weeks);
    }
    // Whole divisions round down: 29 days read as 4 weeks, 59 as last month, 364 as 12 months.
    if (days < 365) {
        const int months = int(days / 30);
        return months == 1 ? tr("last month") : tr("%1 months ago").arg(months);
    }
    const int years = int(days / 365);
    return years == 1 ? tr("last year") : tr("%1 years ago").arg(years);
}

QString rowLastOpened(const std::optional<QDateTime> &date, const QDateTime &now)
{
    return date ? named(*date, now, tr("a moment ago")) : QString();
}

QString cardLastOpened(const QDateTime &date, const QDateTime &now)
{
    return named(date, now, tr("Just now"));
}

QString createdDate(const std::optional<QDateTime> &date)
{
    if (!date)
        return {};
    return QLocale().toString(date->toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

} // namespace RelativeTimeText
