/*
 * Marks the current cell of a selected row with a faint accent fill and a stronger accent outline,
 * leaving the painter as it found it.
 */
#include "ui/grid/CustomTableRowView.h"

#include "ui/kit/SystemColors.h"

#include <QPainter>

void CustomTableRowView::paintCurrentCellOutline(QPainter &painter, const QRectF &cellRect, int column, bool dark) const
{
    if (!isSelected || currentColumn < 0 || column != currentColumn)
        return;
    const QColor accent = SystemColors::color(SystemColor::controlAccent, dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(cellRect.adjusted(1, 1, -1, -1), SystemColors::withOpacity(accent, 0.1));
    QPen pen(SystemColors::withOpacity(accent, 0.6), 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the 1.5 pen width, so the stroke's outer edge meets the cell's edge.
    painter.drawRect(cellRect.adjusted(0.75, 0.75, -0.75, -0.75));
    painter.restore();
}
