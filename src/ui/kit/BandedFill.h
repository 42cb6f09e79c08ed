#pragma once

class QColor;
class QPainter;
class QRect;
class QRectF;

// Large fills kept on the painting thread. Qt's raster engine hands a blend of more than about a
// hundred spans (one per row of a rect, several per row of an antialiased shape) to the global
// thread pool and waits for it there; on a busy machine that wait is most of a paint.

// Fills a rect in bands of rows, with the same pixels as one fillRect.
void fillRectInBands(QPainter &painter, const QRect &rect, const QColor &color);

// What a QPainterPath of a rounded frame gives, antialiased, stroked with a 1-point outline (none
// when outline is invalid) and then filled: only the corners are rasterized, the straight edges
// and the inside are banded rects of the colours their pixels' coverage gives.
void fillRoundedFrame(QPainter &painter, const QRectF &frame, qreal radius, const QColor &fill, const QColor &outline);
