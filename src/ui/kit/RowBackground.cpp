/*
 * Paints row backgrounds with the caller's painter: a selected grid row gets its tint instead of
 * the stripe, and a list row a rounded highlight.
 */
#include "ui/kit/RowBackground.h"

#include "ui/kit/SystemColors.h"

#include <QPainter>

void RowBackground::paintGridRow(QPainter &painter, const QRectF &rect, bool dark, bool alternatingRowColors) const
{
    if (isSelected) {
        const QColor tint = SystemColors::color(dark ? SystemColor::control : SystemColor::controlAccent, dark);
        painter.fillRect(rect.adjusted(0, 0, 0, -1), SystemColors::withOpacity(tint, 0.08));
        return;
    }
    // The default row of -1 leaves a remainder of -1, not 1, so it stays plain.
    if (alternatingRowColors && row % 2 == 1)
        painter.fillRect(rect, SystemColors::color(NamedTint::alternatingRowTint, dark));
}

void RowBackground::paintListHighlight(QPainter &painter, const QRect &row, bool dark)
{
    // Hands the painter back with the caller's pen, brush and hints.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(SystemColors::color(SystemColor::separator, dark), 0.5));
    painter.drawRoundedRect(QRectF(listHighlightRect(row)), 10, 10);
    painter.restore();
}
