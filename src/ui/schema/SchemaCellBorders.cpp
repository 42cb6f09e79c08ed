/*
 * Draws one-pixel separators along a cell's right and bottom edges, without the right one in the
 * last column, and nothing when rows alternate in colour.
 */
#include "ui/schema/SchemaCellBorders.h"

#include "ui/kit/SystemColors.h"

#include <QPainter>

void addCellBorders(QPainter &painter, const QRect &cellRect, bool isLastColumn, bool alternatingRowColors, bool dark)
{
    if (alternatingRowColors)
        return;
    // QRect's right() and bottom() name the last pixel inside, so both lines stay within the cell.
    const QColor separator = SystemColors::color(SystemColor::separator, dark);
    if (!isLastColumn)
        painter.fillRect(QRect(cellRect.right(), cellRect.top(), 1, cellRect.height()), separator);
    painter.fillRect(QRect(cellRect.left(), cellRect.bottom(), cellRect.width(), 1), separator);
}
