#pragma once

#include <QColor>

// The colour with its alpha replaced (not multiplied), as the side panels' fills are given.
inline QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}
