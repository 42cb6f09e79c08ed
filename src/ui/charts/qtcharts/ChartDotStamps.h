#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QTransform>

#include <array>

class QPainter;

// Round dots of one colour and radius, stamped from pictures of one antialiased dot at each
// eighth-of-a-pixel offset: thousands of ellipses rasterised one by one cost more than the lines
// between them. A stamp lands within a sixteenth of a pixel of its point, so the dots look as drawn.
class ChartDotStamps {
public:
    ChartDotStamps(const QColor &colour, qreal radius) : m_colour(colour), m_radius(radius) { }

    // Draws a dot centred on the point; the plain ellipse under a painter that scales.
    void draw(QPainter *painter, const QPointF &centre);

    // Whether a painter's device transform moves by whole pixels only, so pictures land unresampled.
    static bool movesByWholePixels(const QTransform &device);

private:
    static constexpr int steps = 8; // offsets per pixel, across and down
    const QImage &stamp(int stepX, int stepY);

    QColor m_colour;
    qreal m_radius;
    std::array<QImage, steps * steps> m_stamps;
};
