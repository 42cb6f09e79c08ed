/*
 * Gives widgets that paint themselves a tint to mix from and a symbol centred in a box.
 */
#include "ui/agent/markdown/BlockPainting.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QWidget>

namespace block_painting {

QColor contrastTint(bool dark)
{
    return SystemColors::color(dark ? NamedTint::white : NamedTint::black, dark);
}

void drawSymbol(QPainter &painter, const QWidget *widget, const QString &name, int size, const QRectF &box,
                const QColor &tint)
{
    // Rendered for the widget's pixel ratio, then drawn at its logical size: 10 in a 20 by 20 box
    // leaves 5 on each side.
    const QPixmap symbol = SymbolImage::pixmap(name, size, tint, widget->devicePixelRatioF());
    if (symbol.isNull())
        return;
    painter.drawPixmap(QRectF(box.center() - QPointF(size / 2.0, size / 2.0), QSizeF(size, size)), symbol,
                       QRectF(symbol.rect()));
}

} // namespace block_painting
