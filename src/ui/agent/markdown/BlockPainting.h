#pragma once

// What the painted block views share: the plain colour that tints and hover fills are mixed
// from, and a symbol drawn at its point size in the middle of a box.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace block_painting {

// White in a dark appearance, black in a light one.
QColor contrastTint(bool dark);
void drawSymbol(QPainter &painter, const QWidget *widget, const QString &name, int size, const QRectF &box,
                const QColor &tint);

} // namespace block_painting
