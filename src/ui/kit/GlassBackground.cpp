/*
 * Paints glass-like backgrounds from a material path and a highlight path, and strokes outlines.
 * Both styles build their paths at the origin from the rect's size, and paintLayers() moves them
 * into place and chooses the layers by appearance.
 */
#include "ui/kit/GlassBackground.h"

#include "ui/kit/Shapes.h"
#include "ui/kit/SystemColors.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

// The gradient uses the target rect's coordinates, so it fits the highlight path only once that
// path has been translated.
QLinearGradient highlightGradient(const QRectF &rect)
{
    QLinearGradient gradient(rect.center().x(), rect.top(), rect.center().x(), rect.bottom());
    // The dark variant is fixed here because only the dark branch of paintLayers() uses this
    // gradient.
    gradient.setColorAt(0, SystemColors::withOpacity(SystemColors::color(SystemColor::controlBackground, true), 0.05));
    gradient.setColorAt(1, Qt::transparent);
    return gradient;
}

// Material, then the highlight added on top of it.
void paintLayers(QPainter &painter, const QRectF &rect, const QPainterPath &material, const QPainterPath &highlight,
                 bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (dark) {
        painter.fillPath(material.translated(rect.topLeft()), SystemColors::color(NamedTint::thinMaterial, true));
        // Plus adds light to what is already there, so the material has to be painted first;
        // restore() resets the mode for the caller.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.fillPath(highlight.translated(rect.topLeft()), highlightGradient(rect));
    } else {
        painter.fillPath(material.translated(rect.topLeft()), SystemColors::color(NamedTint::white, false));
    }
    painter.restore();
}

QPainterPath roundedRectangle(const QSizeF &size, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return path;
}

} // namespace

void GlassBackgroundStyle::paint(QPainter &painter, const QRectF &rect, bool dark) const
{
    // At the default radius of 16 the highlight is rounded by 18, which keeps it inside the
    // material at the corners.
    paintLayers(painter, rect, roundedRectangle(rect.size(), cornerRadius), roundedRectangle(rect.size(), cornerRadius + 2),
                dark);
}

void GlassBackgroundStyleRoundedTop::paint(QPainter &painter, const QRectF &rect, bool dark) const
{
    paintLayers(painter, rect, RoundedCorners{10, 10, 0, 0}.path(rect.size()),
                RoundedCorners{12, 12, 0, 0}.path(rect.size()), dark);
}

void GlassFallbackBorder::paint(QPainter &painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is centred on the shape, so a width of 1 reaches half a point outside it.
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(shape, pen);
    painter.restore();
}
