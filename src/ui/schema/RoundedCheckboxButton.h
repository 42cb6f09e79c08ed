#pragma once

#include <QRectF>

class QPainter;

// The schema grids' drawn checkbox: a 16-point box centred in the cell, filled with the accent
// colour and a white check mark when on, a thin outline when off. Painted, never a widget.
class RoundedCheckboxButton {
public:
    static constexpr qreal boxSize = 16;
    static constexpr qreal cornerRadius = 5;

    static QRectF boxRect(const QRectF &bounds);
    static void paint(QPainter &painter, const QRectF &bounds, bool isOn, bool dark);
};
