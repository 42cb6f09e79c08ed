#include "ui/canvas/ERDTableCard.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

struct CardFonts {
    QFont title = ViewStyle::font(14);
    QFont column = ViewStyle::font(13);
    QFont dataType = ViewStyle::font(12);
    QFontMetricsF titleMetrics{title};
    QFontMetricsF columnMetrics{column};
    QFontMetricsF dataTypeMetrics{dataType};
};

const CardFonts &fonts()
{
    static const CardFonts made;
    return made;
}

// Text whose box has its lower-left corner at a canvas point, drawn upright under the y-up
// transform.
void drawText(QPainter &painter, const QPointF &bottomLeft, const QString &text, const QFont &font,
              const QFontMetricsF &metrics, const QColor &colour)
{
    painter.save();
    painter.translate(bottomLeft);
    painter.scale(1, -1);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(0, -metrics.descent()), text);
    painter.restore();
}

// Symbols are rendered at a few fixed resolutions so zooming does not fill the cache.
qreal symbolRatio(const QPainter &painter, double zoom)
{
    const qreal wanted = zoom * painter.device()->devicePixelRatioF();
    return wanted <= 1 ? 1 : (wanted <= 2 ? 2 : 4);
}

// A symbol whose square has its lower-left corner at a canvas point.
void drawSymbol(QPainter &painter, const QString &name, int size, const QColor &tint, const QPointF &bottomLeft,
                double zoom)
{
    const QPixmap pixmap = SymbolImage::pixmap(name, size, tint, symbolRatio(painter, zoom));
    if (pixmap.isNull())
        return;
    painter.save();
    painter.translate(bottomLeft.x(), bottomLeft.y() + size);
    painter.scale(1, -1);
    painter.drawPixmap(QRectF(0, 0, size, size), pixmap, QRectF(pixmap.rect()));
    painter.restore();
}

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Qt paints no shadows: a few widening layers below the body stand in for the blur of 8.
void drawShadow(QPainter &painter, const QRectF &card, const QColor &shadow)
{
    constexpr int layers = 4;
    QColor layer = shadow;
    layer.setAlphaF(shadow.alphaF() / layers);
    painter.setPen(Qt::NoPen);
    painter.setBrush(layer);
    for (int i = 1; i <= layers; ++i) {
        const double spread = 2.0 * i;
        painter.drawPath(roundedRect(card.translated(0, -2).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                                     ERDTableCard::cornerRadius + spread / 2));
    }
}

} // namespace

QRectF ERDTableCard::frame(const CanvasNode &node)
{
    return {node.position.x, node.position.y, node.size.width, node.size.height};
}

QRectF ERDTableCard::rowRect(const CanvasNode &node, qsizetype row)
{
    const double top = node.position.y + node.size.height - headerHeight - headerGap;
    return {node.position.x, top - rowHeight * double(row + 1), node.size.width, rowHeight};
}

double ERDTableCard::rowCentreY(const CanvasNode &node, qsizetype row)
{
    return node.position.y + node.size.height - headerHeight - headerGap - rowHeight * double(row) - rowHeight / 2;
}

std::optional<int> ERDTableCard::rowAt(const CanvasNode &node, const CanvasPoint &point)
{
    const double top = node.position.y + node.size.height - headerHeight - headerGap;
    if (point.y >= top)
        return std::nullopt;
    const ERDTableData *table = node.kind.erdTableData();
    const double row = std::floor((top - point.y) / rowHeight);
    if (!table || row >= double(table->columns.size()))
        return std::nullopt;
    return int(row);
}

void ERDTableCard::draw(QPainter &painter, const CanvasNode &node, bool isSelected,
                        std::optional<int> hoveredColumnIndex, bool isDark, double zoom)
{
    const ERDTableData *table = node.kind.erdTableData();
    if (!table)
        return;
    const CardFonts &type = fonts();
    const QColor accent = SystemColors::color(NamedTint::erdAccent, isDark);
    const QRectF card = frame(node);
    const QPainterPath cardPath = roundedRect(card, cornerRadius);

    drawShadow(painter, card, SystemColors::color(NamedTint::erdCardShadow, isDark));
    painter.setPen(Qt::NoPen);
    painter.fillPath(cardPath, SystemColors::color(NamedTint::erdCardBody, isDark));

    const QRectF header(card.left(), card.bottom() - headerHeight, card.width(), headerHeight);
    painter.save();
    painter.setClipPath(cardPath, Qt::IntersectClip);
    painter.fillRect(header, SystemColors::color(NamedTint::erdHeaderFill, isDark));
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    if (isSelected) {
        painter.setPen(QPen(SystemColors::withOpacity(accent, 0.2), 3));
        painter.drawPath(roundedRect(card.adjusted(-3, -3, 3, 3), cornerRadius + 3));
        painter.setPen(QPen(accent, 2));
    } else {
        painter.setPen(QPen(SystemColors::color(NamedTint::erdCardBorder, isDark), 1));
    }
    painter.drawPath(cardPath);
    painter.setPen(QPen(SystemColors::color(NamedTint::erdHeaderSeparator, isDark), 0.5));
    painter.drawLine(QPointF(card.left() + 1.5, header.top()), QPointF(card.right() - 1.5, header.top()));

    // Header: the table symbol and the name, centred on the band's middle.
    constexpr int iconSize = 16;
    const double headerMiddle = header.top() + headerHeight / 2;
    drawSymbol(painter, QStringLiteral("tablecells"), iconSize,
               SystemColors::color(SystemColor::secondaryLabel, isDark),
               QPointF(card.left() + 16, headerMiddle - iconSize / 2.0 - 0.5), zoom);
    drawText(painter, QPointF(card.left() + 16 + iconSize + 6, headerMiddle - type.titleMetrics.height() / 2),
             table->tableName, type.title, type.titleMetrics, SystemColors::color(NamedTint::erdTitleText, isDark));

    const QColor columnColour = SystemColors::color(NamedTint::erdColumnText, isDark);
    const QColor dataTypeColour = SystemColors::color(NamedTint::erdDataTypeText, isDark);
    for (qsizetype i = 0; i < table->columns.size(); ++i) {
        const ERDColumnInfo &column = table->columns[i];
        const QRectF row = rowRect(node, i);
        if (hoveredColumnIndex == i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(SystemColors::color(NamedTint::erdHoveredRow, isDark));
            painter.drawRoundedRect(QRectF(row.left() + 6, row.top(), row.width() - 12, rowHeight), 6, 6);
        }
        constexpr int keySize = 12;
        const QPointF keyCorner(row.left() + 14, row.top() + (rowHeight - keySize) / 2);
        if (column.isPrimaryKey)
            drawSymbol(painter, QStringLiteral("key.fill"), keySize,
                       SystemColors::color(NamedTint::erdPrimaryKey, isDark), keyCorner, zoom);
        else if (column.isForeignKey)
            drawSymbol(painter, QStringLiteral("link"), keySize, accent, keyCorner, zoom);
        drawText(painter, QPointF(row.left() + 36, row.top() + 7), column.name, type.column, type.columnMetrics,
                 column.isNullable ? SystemColors::withOpacity(columnColour, 0.55) : columnColour);
        const double typeWidth = type.dataTypeMetrics.horizontalAdvance(column.dataType);
        drawText(painter, QPointF(row.right() - 16 - typeWidth, row.top() + 8), column.dataType, type.dataType,
                 type.dataTypeMetrics, dataTypeColour);
    }
}
