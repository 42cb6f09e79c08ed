#pragma once

#include <QLocale>
#include <QString>

// A number as a short text in the given locale (the user's by default): millions and thousands
// with a letter, whole numbers with grouping, anything else with two decimals.
QString formatCompactNumber(double value, const QLocale &locale = QLocale());
