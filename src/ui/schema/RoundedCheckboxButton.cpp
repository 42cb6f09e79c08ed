/*
 * Computes where the checkbox sits in a cell and paints it there. paint() takes its box from
 * boxRect(), so a caller using boxRect() for its own geometry gets the same square that is drawn.
 */
#include "ui/schema/RoundedCheckboxButton.h"

#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

QRectF RoundedCheckboxButton::boxRect(const QRectF &bounds)
{
    // Whole points, halves rounded away from zero, so the outline stays crisp.
    const qreal x = std::round((bounds.width() - boxSize) * 0.5);
    const qreal y = std::round((bounds.height() - boxSize) * 0.5);
    return QRectF(bounds.left() + x, bounds.top() + y, boxSize, boxSize);
}

void RoundedCheckboxButton::paint(QPainter &painter, const QRectF &bounds, bool isOn, bool dark)
{
    const QRectF box = boxRect(bounds);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isOn) {
        QPainterPath fill;
        fill.addRoundedRect(box, cornerRadius, cornerRadius);
        painter.fillPath(fill, SystemColors::color(SystemColor::controlAccent, dark));
        // The check mark is set in fractions of the box, so it scales with boxSize. At 16 it runs
        // from (4.32, 7.68) down to (6.88, 10.72) and up to (11.84, 5.28).
        const qreal s = box.width();
        QPainterPath check;
        check.moveTo(box.left() + 0.27 * s, box.top() + 0.48 * s);
        check.lineTo(box.left() + 0.43 * s, box.top() + 0.67 * s);
        check.lineTo(box.left() + 0.74 * s, box.top() + 0.33 * s);
        painter.setPen(QPen(SystemColors::color(NamedTint::white, dark), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
    } else {
        painter.setPen(QPen(SystemColors::color(SystemColor::quaternaryLabel, dark), 1));
        painter.setBrush(Qt::NoBrush);
        // A one-wide pen straddles its path, so moving the path in by half keeps the stroke inside
        // the box. The radius shrinks by the same half, which leaves the outer edge at
        // cornerRadius.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    }
    painter.restore();
}
