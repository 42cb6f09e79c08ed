#include "ui/notebook/singlevalue/CompactNumber.h"

#include <cmath>
#include <limits>

QString formatCompactNumber(double value, const QLocale &locale)
{
    if (value >= 1'000'000)
        return locale.toString(value / 1'000'000, 'f', 1) + QLatin1Char('M');
    if (value >= 10'000)
        return locale.toString(value / 1'000, 'f', 0) + QLatin1Char('K');
    if (value >= 1'000)
        return locale.toString(value / 1'000, 'f', 1) + QLatin1Char('K');
    // NaN fails the comparison and takes the two-decimal branch.
    if (value == std::round(value)) {
        // Whole values beyond a 64-bit integer keep the whole-number style without converting.
        constexpr double lowest = static_cast<double>(std::numeric_limits<qint64>::min());
        if (value > lowest)
            return locale.toString(static_cast<qint64>(value));
        return locale.toString(value, 'f', 0);
    }
    return locale.toString(value, 'f', 2);
}
