/*
 * Both overloads let Qt format the number, then prefix a minus sign only for negative zero.
 */
#include "model/DoubleText.h"

#include <cmath>

namespace {

// -0.0 compares equal to 0.0, so the sign bit decides; other negatives stay as Qt wrote them.
bool isNegativeZero(double value) { return value == 0.0 && std::signbit(value); }

} // namespace

QString doubleText(double value, char format, int precision)
{
    const QString text = QString::number(value, format, precision);
    return isNegativeZero(value) ? QLatin1Char('-') + text : text;
}

QString doubleText(const QLocale &locale, double value, char format, int precision)
{
    const QString text = locale.toString(value, format, precision);
    return isNegativeZero(value) ? locale.negativeSign() + text : text;
}
