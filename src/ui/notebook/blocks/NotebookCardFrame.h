#pragma once

#include <QImage>
#include <QSize>

class QPainter;

// The rounded, bordered card a block's content sits in. It is painted from a small picture of one
// card, its corners as they are and its straight edges and inside stretched from a pixel wide
// cut: a scrolling step repaints every card in view, and rasterising each card's whole outline
// costs more than the rest of the frame. The pieces are the pixels the whole card would have.
class NotebookCardFrame {
public:
    static constexpr double radius = 10;

    // The card over the painter's rectangle (0, 0, size).
    void paint(QPainter &painter, QSize size, bool dark);
    // The card as one antialiased rounded rectangle with its border.
    static void paintWhole(QPainter &painter, QSize size, bool dark);

private:
    QImage m_picture;
    bool m_pictureDark = false;
};
