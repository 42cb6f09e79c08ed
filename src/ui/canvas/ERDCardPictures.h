#pragma once

#include "model/canvas/CanvasDocument.h"
#include "ui/canvas/ERDTableCard.h"

#include <QCache>
#include <QImage>

#include <optional>

class QPainter;

// The table cards of the schema canvas drawn once per look into pictures that later repaints
// copy. A picture is keyed by everything it shows: the card's table and size, its selection and
// hovered row, the appearance, the zoom, the card fonts and where the card falls between device
// pixels, so a copied picture is the card as it would be drawn there. Past `byteBudget` the least
// recently used pictures go.
class ERDCardPictures {
public:
    static constexpr qint64 byteBudget = qint64(64) << 20;

    explicit ERDCardPictures(qint64 budget = byteBudget);

    // Draws the card as ERDTableCard::draw would, through its picture.
    void draw(QPainter &painter, const CanvasNode &node, bool isSelected, std::optional<int> hoveredColumnIndex,
              bool isDark, double zoom);
    // The bytes the pictures held now take, and how many there are.
    qint64 byteCount() const { return qint64(m_pictures.totalCost()) << 10; }
    qsizetype count() const { return m_pictures.count(); }
    // The fonts the cards are drawn with, taken from the application's font again.
    const ERDTableCard::Fonts &fonts() const { return m_fonts; }
    void refreshFonts();

    struct Key {
        ERDTableData table;
        CanvasSize size;
        bool isSelected = false;
        int hoveredRow = -1;
        bool isDark = false;
        double zoom = 1;
        qreal devicePixelRatio = 1;
        QString fontKey;
        // The fractions of a device pixel the picture's corner lies past a pixel's edge, in 1/1024.
        int phaseX = 0;
        int phaseY = 0;
        bool operator==(const Key &) const = default;
    };

private:
    ERDTableCard::Fonts m_fonts;
    ERDTableCard::TextLayouts m_texts;
    // Costs in KiB.
    QCache<Key, QImage> m_pictures;
};

size_t qHash(const ERDCardPictures::Key &key, size_t seed = 0);
