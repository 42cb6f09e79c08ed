#pragma once

#include <QPainterPath>
#include <QSizeF>

// Outlines with a radius per corner, drawn in a rectangle of the given size at the origin
// (y grows downwards). Radii are not limited to half the width or height.
struct RoundedCorners {
    qreal tl = 0;
    qreal tr = 0;
    qreal bl = 0;
    qreal br = 0;
    // A closed outline.
    QPainterPath path(const QSizeF &size) const;
};

struct RoundedCornersTop {
    qreal tl = 0;
    qreal tr = 0;
    qreal bl = 0; // not used: the outline has no bottom edge
    qreal br = 0;
    // An open outline: left, top and right sides; a fill closes it with a straight bottom edge.
    QPainterPath path(const QSizeF &size) const;
};
