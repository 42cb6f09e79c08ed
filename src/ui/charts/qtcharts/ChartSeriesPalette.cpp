/*
 * Hands out series colours from one fixed list, built on the first call and wrapped round when the
 * series outnumber it.
 */
#include "ui/charts/qtcharts/ChartSeriesPalette.h"

const QList<QColor> &chartSeriesPalette()
{
    static const QList<QColor> palette{
        QColor(247, 127, 60), QColor(68, 151, 238), QColor(155, 107, 239), QColor(234, 76, 87),  QColor(71, 186, 127),
        QColor(251, 191, 36), QColor(45, 212, 191), QColor(99, 102, 241), QColor(236, 72, 153), QColor(132, 204, 22),
        QColor(56, 189, 248), QColor(220, 38, 38),  QColor(167, 139, 250), QColor(34, 197, 94), QColor(234, 179, 8),
    };
    return palette;
}

QColor chartSeriesColor(qsizetype index)
{
    const QList<QColor> &palette = chartSeriesPalette();
    // Index 17 gives entry 2; the index must not be negative.
    return palette.at(index % palette.size());
}
