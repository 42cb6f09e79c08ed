#pragma once

#include <QLocale>
#include <QString>

// QString::number of a double that keeps the sign of -0.0 (Qt drops it), so the text reads back as
// the same number. NaN and infinities are the caller's to spell.
QString doubleText(double value, char format = 'g', int precision = QLocale::FloatingPointShortest);

// The same in a locale's digits and signs.
QString doubleText(const QLocale &locale, double value, char format = 'g',
                   int precision = QLocale::FloatingPointShortest);
