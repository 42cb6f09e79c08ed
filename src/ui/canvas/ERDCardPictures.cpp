/*
 * Renders a card once into an image through ERDTableCard::draw and copies that image on later
 * repaints whose key is equal. The image is aligned to whole device pixels, so the copy needs no
 * resampling, and the cache owns it. Drawing uses the fonts last stored, so refreshFonts has to
 * run after a font change.
 */
#include "ui/canvas/ERDCardPictures.h"

#include <QHashFunctions>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

ERDCardPictures::ERDCardPictures(qint64 budget) : m_pictures(qsizetype(budget >> 10)) { }

void ERDCardPictures::refreshFonts()
{
    // Pictures in the old fonts are not dropped here; their keys stop matching and they age out.
    ERDTableCard::Fonts now;
    if (now.key != m_fonts.key)
        m_fonts = now;
}

void ERDCardPictures::draw(QPainter &painter, const CanvasNode &node, bool isSelected,
                           std::optional<int> hoveredColumnIndex, bool isDark, double zoom)
{
    const ERDTableData *table = node.kind.erdTableData();
    if (!table)
        return;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QTransform world = painter.worldTransform();
    const double reach = ERDTableCard::drawnReach;
    const QRectF extent = (world * QTransform::fromScale(ratio, ratio))
                              .mapRect(ERDTableCard::frame(node).adjusted(-reach, -reach, reach, reach));
    const double left = std::floor(extent.left());
    const double top = std::floor(extent.top());
    const int width = int(std::ceil(extent.right()) - left);
    const int height = int(std::ceil(extent.bottom()) - top);
    if (width <= 0 || height <= 0)
        return;

    // The remainder decides the antialiasing: an extent starting at device x 10.25 gives left 10
    // and phaseX 256, and a picture made for 10.5 is not reused for it.
    Key key{*table, node.size, isSelected, hoveredColumnIndex.value_or(-1), isDark, zoom, ratio, m_fonts.key,
            int(std::lround((extent.left() - left) * 1024)), int(std::lround((extent.top() - top) * 1024))};
    QImage *picture = m_pictures.object(key);
    if (!picture) {
        auto made = std::make_unique<QImage>(width, height, QImage::Format_ARGB32_Premultiplied);
        made->setDevicePixelRatio(ratio);
        made->fill(Qt::transparent);
        {
            QPainter card(made.get());
            card.setRenderHints(painter.renderHints());
            card.setWorldTransform(world * QTransform::fromTranslate(-left / ratio, -top / ratio));
            ERDTableCard::draw(card, node, isSelected, hoveredColumnIndex, isDark, zoom, m_fonts, m_texts);
        }
        const qsizetype cost = std::max<qsizetype>(1, qsizetype(made->sizeInBytes() >> 10));
        picture = made.get();
        // When the cost exceeds the budget, QCache deletes the image and returns false, so the
        // picture pointer must not be read on that path.
        if (!m_pictures.insert(key, made.release(), cost)) {
            // Larger than the whole budget (a card at a great zoom): drawn as it is.
            ERDTableCard::draw(painter, node, isSelected, hoveredColumnIndex, isDark, zoom, m_fonts, m_texts);
            return;
        }
    }
    painter.save();
    // The picture already contains zoom and pan, so it is placed without a transform; dividing by
    // the ratio turns device pixels into logical units.
    painter.resetTransform();
    painter.drawImage(QPointF(left / ratio, top / ratio), *picture);
    painter.restore();
}

// Size, ratio and font key are left out of the hash, which costs at most collisions: operator==
// still tells such keys apart.
size_t qHash(const ERDCardPictures::Key &key, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.table.tableName);
    seed = combine(seed, key.table.columns.size());
    seed = combine(seed, key.isSelected);
    seed = combine(seed, key.hoveredRow);
    seed = combine(seed, key.isDark);
    seed = combine(seed, key.zoom);
    seed = combine(seed, key.phaseX);
    seed = combine(seed, key.phaseY);
    return seed;
}
