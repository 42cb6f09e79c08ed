/*
 * Paints a fixed 80 by 80 picture: a ring, two axes inside it and a line with dots. One geometry
 * helper serves both the painting and linePoints, which keeps the line aligned with the axes. The
 * painter is flipped before anything is drawn, so all coordinates count upwards from the bottom
 * edge.
 */
#include "ui/charts/NotebookArtworkView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

// Sets the ring 2 inside the shorter side and the axes 18 inside the ring. At 80 by 80 the radius
// is 38 and the axes span 20 to 60 both ways; bottom is the smaller y.
struct ArtworkGeometry {
    QPointF centre;
    double radius;
    double left;
    double bottom;
    double right;
    double top;

    explicit ArtworkGeometry(QSizeF size)
        : centre(size.width() / 2, size.height() / 2), radius(std::min(size.width(), size.height()) / 2 - 2),
          left(centre.x() - radius + 18), bottom(centre.y() - radius + 18), right(centre.x() + radius - 18),
          top(centre.y() + radius - 18)
    {
    }
};

} // namespace

NotebookArtworkView::NotebookArtworkView(QWidget *parent) : QWidget(parent)
{
    setFixedSize(80, 80);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Scales fractions over the axes' span less 4, from 4 inside the corner. At 80 by 80 the first
// point is (24, 24 + 0.15 * 36 = 29.4) and the last (60, 57.12).
QList<QPointF> NotebookArtworkView::linePoints(QSizeF size)
{
    const ArtworkGeometry geometry(size);
    const QPointF origin(geometry.left + 4, geometry.bottom + 4);
    const double width = geometry.right - geometry.left - 4;
    const double height = geometry.top - geometry.bottom - 4;
    QList<QPointF> points;
    for (const auto &[f, g] : {std::pair{0.0, 0.15}, {0.18, 0.35}, {0.35, 0.28}, {0.52, 0.55}, {0.70, 0.48}, {0.85, 0.78}, {1.0, 0.92}})
        points.append(origin + QPointF(f * width, g * height));
    return points;
}

void NotebookArtworkView::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    const ArtworkGeometry geometry(size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The move must come before the flip; in the other order the drawing would land outside the
    // widget.
    painter.translate(0, height());
    painter.scale(1, -1);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(SystemColors::color(NamedTint::notebookArtworkRing, dark), 1.5));
    painter.drawEllipse(geometry.centre, geometry.radius, geometry.radius);

    QPen axis(SystemColors::color(NamedTint::notebookArtworkAxis, dark), 1.5);
    axis.setCapStyle(Qt::RoundCap);
    painter.setPen(axis);
    painter.drawLine(QPointF(geometry.left, geometry.bottom), QPointF(geometry.left, geometry.top));
    painter.drawLine(QPointF(geometry.left, geometry.bottom), QPointF(geometry.right, geometry.bottom));

    const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
    const QList<QPointF> points = linePoints(size());
    QPainterPath line(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        line.lineTo(points[i]);
    QPen stroke(SystemColors::withOpacity(accent, dark ? 0.6 : 0.5), 2);
    stroke.setCapStyle(Qt::RoundCap);
    stroke.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(line, stroke);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(accent, dark ? 0.4 : 0.35));
    for (const QPointF &point : points)
        painter.drawEllipse(point, 2, 2);
}
