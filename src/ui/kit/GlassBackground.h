#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// Glass behind floating bars and panels, drawn as the reduced-transparency substitute: a thin
// translucent material with a faint top highlight in dark appearance, plain white in light.
struct GlassBackgroundStyle {
    qreal cornerRadius = 16;
    void paint(QPainter &painter, const QRectF &rect, bool dark) const;
};

// Glass whose top corners are rounded by 10 points and whose bottom corners are square.
struct GlassBackgroundStyleRoundedTop {
    void paint(QPainter &painter, const QRectF &rect, bool dark) const;
};

// The outline drawn where no system glass exists, which is always here.
struct GlassFallbackBorder {
    QPainterPath shape;
    QColor color;
    qreal lineWidth = 1;
    void paint(QPainter &painter) const;
};
