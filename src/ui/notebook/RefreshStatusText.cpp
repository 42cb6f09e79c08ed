/*
 * Turns a refresh state and a last-refresh time into an indicator, a label and the delay until the
 * label is due again. compute() takes a running refresh first, then a missing time, then the age,
 * and hands ages of a minute or more to relativeText(). Both get the current time as an argument
 * and read no clock.
 */
#include "ui/notebook/RefreshStatusText.h"

#include <QCoreApplication>

#include <cmath>

namespace {

// QT_TRANSLATE_NOOP only marks the strings in the table below; they are looked up here, under the
// same context. Qt puts n in place of %n even when no translation is loaded.
QString tr(const char *text, int n) { return QCoreApplication::translate("RefreshStatusText", text, nullptr, n); }

} // namespace

RefreshStatusText RefreshStatusText::compute(bool refreshing, const std::optional<QDateTime> &lastRefreshedAt,
                                             const QDateTime &now)
{
    RefreshStatusText status;
    if (refreshing) {
        status.indicator = Indicator::spinner;
        return status;
    }
    if (!lastRefreshedAt || !lastRefreshedAt->isValid()) {
        status.indicator = Indicator::warning;
        status.label = QCoreApplication::translate("RefreshStatusText", "Never refreshed");
        return status;
    }
    // A time ahead of now gives a negative age, which is below 60 and so reads "Just now".
    const double elapsed = double(lastRefreshedAt->msecsTo(now)) / 1000.0;
    status.stale = elapsed > staleAfterSeconds;
    status.indicator = status.stale ? Indicator::warning : Indicator::none;
    status.label = elapsed < 60 ? QCoreApplication::translate("RefreshStatusText", "Just now")
                                : relativeText(*lastRefreshedAt, now);
    // The 61 lands just past the minute: an age of 12.5 waits 48.5 seconds, and the label then
    // reads "1 min. ago". From an hour on, the label may trail by up to 300 seconds.
    status.nextUpdateSeconds = elapsed < 60 ? 61 - elapsed : elapsed < 3600 ? 60.0 : 300.0;
    return status;
}

QString RefreshStatusText::relativeText(const QDateTime &date, const QDateTime &now)
{
    const qint64 seconds = date.secsTo(now);
    const bool past = seconds >= 0;
    const qint64 span = std::llabs(seconds);
    struct Unit {
        qint64 seconds;
        const char *past;
        const char *future;
    };
    // Largest unit first; each counts whole units, as "1 hr. ago" does for 119 minutes.
    static const Unit units[] = {
        {365 * 86400, QT_TRANSLATE_NOOP("RefreshStatusText", "%n yr. ago"), QT_TRANSLATE_NOOP("RefreshStatusText", "in %n yr.")},
        {30 * 86400, QT_TRANSLATE_NOOP("RefreshStatusText", "%n mo. ago"), QT_TRANSLATE_NOOP("RefreshStatusText", "in %n mo.")},
        {7 * 86400, QT_TRANSLATE_NOOP("RefreshStatusText", "%n wk. ago"), QT_TRANSLATE_NOOP("RefreshStatusText", "in %n wk.")},
        {86400, QT_TRANSLATE_NOOP("RefreshStatusText", "%n days ago"), QT_TRANSLATE_NOOP("RefreshStatusText", "in %n days")},
        {3600, QT_TRANSLATE_NOOP("RefreshStatusText", "%n hr. ago"), QT_TRANSLATE_NOOP("RefreshStatusText", "in %n hr.")},
        {60, QT_TRANSLATE_NOOP("RefreshStatusText", "%n min. ago"), QT_TRANSLATE_NOOP("RefreshStatusText", "in %n min.")},
        {1, QT_TRANSLATE_NOOP("RefreshStatusText", "%n sec. ago"), QT_TRANSLATE_NOOP("RefreshStatusText", "in %n sec.")},
    };
    // The first unit that fits wins, so the order matters: 364 days falls short of a year and
    // gives 364 / 30, "12 mo. ago".
    for (const Unit &unit : units) {
        if (span < unit.seconds)
            continue;
        const int count = int(span / unit.seconds);
        // Only the day has a plural of its own in the abbreviated wording.
        if (unit.seconds == 86400 && count == 1)
            return QCoreApplication::translate("RefreshStatusText", past ? "1 day ago" : "in 1 day");
        return tr(past ? unit.past : unit.future, count);
    }
    // Only a span of zero gets here. Index 6 must stay the seconds entry if units are added.
    return tr(past ? units[6].past : units[6].future, 0);
}
