#pragma once

#include "model/canvas/CanvasDocument.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QStaticText>

#include <array>
#include <optional>

class QPainter;

// One table card of the schema canvas: a header with the table's name over one row per column.
// Canvas coordinates, y up: the header sits at the top of the node's rectangle and the rows run
// down from it.
class ERDTableCard {
public:
    static constexpr double cornerRadius = 14;
    static constexpr double headerHeight = 40;
    static constexpr double headerGap = 8;
    static constexpr double rowHeight = 28;

    static QRectF frame(const CanvasNode &node);
    // Row i spans maxY - 48 - 28 (i + 1) to maxY - 48 - 28 i.
    static QRectF rowRect(const CanvasNode &node, qsizetype row);
    static double rowCentreY(const CanvasNode &node, qsizetype row);
    // The column row under a canvas point inside the card; none over the header, the gap or
    // below the last row.
    static std::optional<int> rowAt(const CanvasNode &node, const CanvasPoint &point);

    // The card's three fonts, from the application's font as it is now.
    struct Fonts {
        Fonts();
        QFont title;
        QFont column;
        QFont dataType;
        QFontMetricsF titleMetrics;
        QFontMetricsF columnMetrics;
        QFontMetricsF dataTypeMetrics;
        // Tells the fonts apart, for the caches of what was drawn with them.
        QString key;
    };

    // Laid-out texts by font and text, as names and types recur on every card: at most
    // `capacity`, the least recently used going first.
    class TextLayouts {
    public:
        static constexpr int capacity = 4096;
        TextLayouts() : m_layouts(capacity) { }
        const QStaticText &layout(const QString &text, const QFont &font, const QString &fontKey);
        qsizetype count() const { return m_layouts.count(); }

    private:
        QCache<QString, QStaticText> m_layouts;
    };

    // Two rectangles within which the card's body covers whatever lies under it: the frame less
    // its rounded corners, across and upright. Their borders are antialiased.
    static std::array<QRectF, 2> opaqueParts(const CanvasNode &node);

    // How far a card's drawing reaches past its frame (the shadow and the selection ring), in
    // canvas units.
    static constexpr double drawnReach = 16;

    // The painter's transform maps canvas units with y up; texts and symbols are drawn upright.
    // zoom picks the resolution of the symbols.
    static void draw(QPainter &painter, const CanvasNode &node, bool isSelected, std::optional<int> hoveredColumnIndex,
                     bool isDark, double zoom, const Fonts &fonts, TextLayouts &texts);
};
