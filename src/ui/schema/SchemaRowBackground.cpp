/*
 * Paints a row's background as a selection tint, an odd-row stripe or nothing; selection returns
 * early, so tint and stripe never mix.
 */
#include "ui/schema/SchemaRowBackground.h"

#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

void SchemaRowBackground::draw(QPainter &painter, const QRect &rowRect, bool alternatingRowColors, bool dark) const
{
    if (isSelected) {
        // The tint stays the same whether or not the window has focus.
        const QColor tint = SystemColors::color(dark ? SystemColor::control : SystemColor::controlAccent, dark);
        painter.fillRect(QRect(rowRect.topLeft(), QSize(rowRect.width(), rowRect.height() - 1)),
                         SystemColors::withOpacity(tint, 0.08));
        return;
    }
    // Rows count from zero, so the second row is striped; the default row of -1 gives a remainder
    // of -1 and no stripe.
    if (alternatingRowColors && row % 2 == 1)
        painter.fillRect(rowRect, alternatingRowTintColor(dark));
}
