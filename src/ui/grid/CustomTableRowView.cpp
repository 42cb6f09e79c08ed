#include "ui/grid/CustomTableRowView.h"

#include "ui/kit/SystemColors.h"

#include <QPainter>

void CustomTableRowView::paintBackground(QPainter &painter, const QRectF &cellRect, bool dark,
                                         bool alternatingRowColors) const
{
    if (!isSelected) {
        if (alternatingRowColors && row % 2 == 1)
            painter.fillRect(cellRect, SystemColors::color(NamedTint::alternatingRowTint, dark));
        return;
    }
    const QColor tint = SystemColors::color(dark ? SystemColor::control : SystemColor::controlAccent, dark);
    painter.fillRect(cellRect.adjusted(0, 0, 0, -1), SystemColors::withOpacity(tint, 0.08));
}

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
    painter.drawRect(cellRect.adjusted(0.75, 0.75, -0.75, -0.75));
    painter.restore();
}
