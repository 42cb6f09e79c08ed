/*
 * Words a run's outcome from its failure flag, duration and row count, testing failure first so a
 * failed run never reports rows.
 */
#include "ui/kit/RunStatusText.h"

namespace RunStatusText {

QString text(bool failed, std::optional<double> seconds, std::optional<qint64> rows, const QLocale &locale)
{
    // A missing, zero or negative duration counts as untimed; 0.0124 seconds reads as 12.
    const bool timed = seconds && *seconds > 0;
    const QString milliseconds = timed ? locale.toString(*seconds * 1000, 'f', 0) : QString();
    if (failed)
        return timed ? QStringLiteral("Failed after %1ms").arg(milliseconds) : QStringLiteral("Failed");
    if (!timed)
        return QString();
    if (rows)
        return QStringLiteral("%1 rows returned in %2ms").arg(locale.toString(*rows), milliseconds);
    return QStringLiteral("Executed in %1ms").arg(milliseconds);
}

} // namespace RunStatusText
