#pragma once

#include <QColor>
#include <QList>

// The series colours of every chart view, the same in both appearances: series i, in order of
// first appearance, takes entry i mod 15.
const QList<QColor> &chartSeriesPalette();
QColor chartSeriesColor(qsizetype index);
