/*
 * Draws one table card and answers where its parts lie. The geometry works in canvas coordinates
 * with y up, and rowRect, rowCentreY, rowAt and draw derive the rows from the same header height,
 * gap and row height, so a change to one must be made in all of them. draw paints from back to
 * front: shadow, body, header, border, hover plate, and finally symbols and texts in a flipped
 * frame. Shadows and text layouts are cached because they would be costly to rebuild at each
 * repaint.
 */
#include "ui/canvas/ERDTableCard.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QImage>
#include <QPainterPath>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace {

// Draws a text whose box's bottom-left corner is at a point of the upright card frame.
void drawText(QPainter &painter, ERDTableCard::TextLayouts &texts, const QString &text, const QFont &font,
              const QString &fontKey, const QFontMetricsF &metrics, const QPointF &bottomLeft)
{
    // drawStaticText takes the top-left corner, hence the height is subtracted. It draws in the
    // painter's current font, so the caller sets that to the same font first.
    painter.drawStaticText(QPointF(bottomLeft.x(), bottomLeft.y() - metrics.height()), texts.layout(text, font, fontKey));
}

// Symbols are rendered at a few fixed resolutions so zooming does not fill the cache.
qreal symbolRatio(const QPainter &painter, double zoom)
{
    // Zoom 1.5 on a display of ratio 2 wants 3 and gets 4; beyond 4 the pixmap is scaled up.
    const qreal wanted = zoom * painter.device()->devicePixelRatioF();
    return wanted <= 1 ? 1 : (wanted <= 2 ? 2 : 4);
}

// A symbol in the card's upright frame, its square's top-left corner at a point.
void drawSymbol(QPainter &painter, const QString &name, int size, const QColor &tint, const QPointF &topLeft,
                double zoom)
{
    const QPixmap pixmap = SymbolImage::pixmap(name, size, tint, symbolRatio(painter, zoom));
    if (!pixmap.isNull())
        painter.drawPixmap(QRectF(topLeft, QSizeF(size, size)), pixmap, QRectF(pixmap.rect()));
}

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Three passes of a box blur over one row or column of an alpha mask approach a Gaussian blur.
void boxBlur(std::vector<int> &values, int radius)
{
    // A running sum covers 2 * radius + 1 values and moves by adding one and removing one, so the
    // cost does not grow with the radius. Positions past the ends repeat the end value. With
    // radius 1, one pass turns 0 0 9 0 0 into 0 3 3 3 0. The values must not be empty.
    const int count = int(values.size());
    std::vector<int> source;
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass reads from a copy, since the values it still needs on the left have already
        // been overwritten.
        source = values;
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += source[size_t(std::clamp(i, 0, count - 1))];
        for (int i = 0; i < count; ++i) {
            values[size_t(i)] = sum / (2 * radius + 1);
            sum += source[size_t(std::min(i + radius + 1, count - 1))] - source[size_t(std::max(i - radius, 0))];
        }
    }
}

// Three passes of blur radius 4 carry the shadow 12 pixels outwards, exactly this padding; a
// larger blur needs a larger padding or its edge is cut off.
constexpr int shadowPadding = 12;
// A shadow corner: the padding and the card's corner radius.
constexpr int shadowCorner = shadowPadding + int(ERDTableCard::cornerRadius);

// Qt paints no shadows: a blurred rounded square, made once per colour, whose corners and
// middle row and column are stretched round each card (the middle is under the card anyway).
const QImage &shadowImage(const QColor &colour)
{
    // Entries are never removed, and std::map does not move its elements on insertion, so a
    // returned reference stays valid. The key includes the alpha.
    static std::map<quint64, QImage> made;
    const quint64 key = colour.rgba64();
    if (const auto found = made.find(key); found != made.end())
        return found->second;
    // Two corners and a single pixel between them, which is the row and column that get stretched.
    const int side = 2 * shadowCorner + 1;
    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor opaque = colour; // only the alpha reaches the mask
        opaque.setAlpha(255);
        painter.setBrush(opaque);
        const double inner = side - 2 * shadowPadding;
        painter.drawRoundedRect(QRectF(shadowPadding, shadowPadding, inner, inner), ERDTableCard::cornerRadius,
                                ERDTableCard::cornerRadius);
    }
    constexpr int blurRadius = 4; // three passes: about the blur of 8
    std::vector<int> line;
    for (int y = 0; y < side; ++y) {
        uchar *row = mask.scanLine(y);
        line.assign(row, row + side);
        boxBlur(line, blurRadius);
        for (int x = 0; x < side; ++x)
            row[x] = uchar(line[size_t(x)]);
    }
    // Blurring the columns of the already blurred rows gives the full two-dimensional blur, so the
    // two loops cannot work from separate copies of the mask.
    for (int x = 0; x < side; ++x) {
        line.resize(size_t(side));
        for (int y = 0; y < side; ++y)
            line[size_t(y)] = mask.scanLine(y)[x];
        boxBlur(line, blurRadius);
        for (int y = 0; y < side; ++y)
            mask.scanLine(y)[x] = uchar(line[size_t(y)]);
    }
    QImage shadow(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        const uchar *alpha = mask.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        // The mask scales the colour's own alpha: 128 in the mask and 100 in the colour give 50.
        // The image format expects premultiplied channels.
        for (int x = 0; x < side; ++x)
            out[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha[x] * colour.alpha() / 255));
    }
    return made.emplace(key, std::move(shadow)).first->second;
}

// Draws eight pieces round the card: the corners at their own size, the sides stretched from one
// pixel. The centre is left out because the card body covers it.
void drawShadow(QPainter &painter, const QRectF &card, const QColor &colour)
{
    const QImage &image = shadowImage(colour);
    // Offset 2 below the card (y up); the blurred square is symmetric, so its rows need no flip.
    const QRectF target(card.left() - shadowPadding, card.top() - 2 - shadowPadding, card.width() + 2 * shadowPadding,
                        card.height() + 2 * shadowPadding);
    const double c = shadowCorner;
    // The padding cancels out, leaving the card's width less two corner radii; a card narrower
    // than that gets a negative value.
    const double middleWidth = target.width() - 2 * c;
    const double middleHeight = target.height() - 2 * c;
    const double far = image.width() - c; // where the far corners start in the image
    const struct {
        QRectF to;
        QRectF from;
    } pieces[] = {
        {{target.left(), target.top(), c, c}, {0, 0, c, c}},
        {{target.right() - c, target.top(), c, c}, {far, 0, c, c}},
        {{target.left(), target.bottom() - c, c, c}, {0, far, c, c}},
        {{target.right() - c, target.bottom() - c, c, c}, {far, far, c, c}},
        {{target.left() + c, target.top(), middleWidth, c}, {c, 0, 1, c}},
        {{target.left() + c, target.bottom() - c, middleWidth, c}, {c, far, 1, c}},
        {{target.left(), target.top() + c, c, middleHeight}, {0, c, c, 1}},
        {{target.right() - c, target.top() + c, c, middleHeight}, {far, c, c, 1}},
    };
    // Skips the side pieces of cards too small to have a straight stretch.
    for (const auto &piece : pieces)
        if (piece.to.width() > 0 && piece.to.height() > 0)
            painter.drawImage(piece.to, image, piece.from);
}

} // namespace

// The key joins the descriptions of all three fonts, so a change in any one of them changes it.
ERDTableCard::Fonts::Fonts()
    : title(ViewStyle::font(14)), column(ViewStyle::font(13)), dataType(ViewStyle::font(12)), titleMetrics(title),
      columnMetrics(column), dataTypeMetrics(dataType),
      key(title.key() + QLatin1Char('|') + column.key() + QLatin1Char('|') + dataType.key())
{
}

// Returns the stored layout of a text, or makes one and hands its ownership to the cache. drawText
// uses the reference at once and does not keep it.
const QStaticText &ERDTableCard::TextLayouts::layout(const QString &text, const QFont &font, const QString &fontKey)
{
    const QString key = fontKey + QChar(0) + text;
    if (QStaticText *found = m_layouts.object(key))
        return *found;
    auto *laidOut = new QStaticText(text);
    // Without this, a name that contains something like markup could be laid out as rich text.
    laidOut->setTextFormat(Qt::PlainText);
    laidOut->setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut->prepare(QTransform(), font);
    m_layouts.insert(key, laidOut);
    return *laidOut;
}

// The node's position is its lower left corner with y up, so the returned rectangle's top() is the
// card's lower edge and its bottom() the upper one. The code below depends on this reversal.
QRectF ERDTableCard::frame(const CanvasNode &node)
{
    return {node.position.x, node.position.y, node.size.width, node.size.height};
}

// Two overlapping rectangles, one inset at the sides and one above and below, cover the card
// except for the squares at its four corners, where the rounding lets the background show.
std::array<QRectF, 2> ERDTableCard::opaqueParts(const CanvasNode &node)
{
    const QRectF card = frame(node);
    return {card.adjusted(cornerRadius, 0, -cornerRadius, 0), card.adjusted(0, cornerRadius, 0, -cornerRadius)};
}

// Row 0 lies directly under the header and its gap, and later rows lie at smaller y. If top were
// 100 and a row 20 high, row 0 would span 80 to 100 and row 1 60 to 80.
QRectF ERDTableCard::rowRect(const CanvasNode &node, qsizetype row)
{
    const double top = node.position.y + node.size.height - headerHeight - headerGap;
    return {node.position.x, top - rowHeight * double(row + 1), node.size.width, rowHeight};
}

// The middle of rowRect for the same row, where edges attach.
double ERDTableCard::rowCentreY(const CanvasNode &node, qsizetype row)
{
    return node.position.y + node.size.height - headerHeight - headerGap - rowHeight * double(row) - rowHeight / 2;
}

// The inverse of rowRect for y alone: x is not tested, so the caller has to know that the point is
// over the card. A point on the border between two rows belongs to the lower one.
std::optional<int> ERDTableCard::rowAt(const CanvasNode &node, const CanvasPoint &point)
{
    const double top = node.position.y + node.size.height - headerHeight - headerGap;
    if (point.y >= top)
        return std::nullopt;
    const ERDTableData *table = node.kind.erdTableData();
    // Kept as a double until it has been compared with the column count, so a point far below the
    // card cannot overflow the int.
    const double row = std::floor((top - point.y) / rowHeight);
    if (!table || row >= double(table->columns.size()))
        return std::nullopt;
    return int(row);
}

// The painter must already map canvas coordinates with y up to the device. That transform does the
// scaling; zoom only selects the resolution of the symbols. A node without table data draws
// nothing.
void ERDTableCard::draw(QPainter &painter, const CanvasNode &node, bool isSelected,
                        std::optional<int> hoveredColumnIndex, bool isDark, double zoom, const Fonts &type,
                        TextLayouts &texts)
{
    const ERDTableData *table = node.kind.erdTableData();
    if (!table)
        return;
    const QColor accent = SystemColors::color(NamedTint::erdAccent, isDark);
    const QRectF card = frame(node);
    const QPainterPath cardPath = roundedRect(card, cornerRadius);

    drawShadow(painter, card, SystemColors::color(NamedTint::erdCardShadow, isDark));
    painter.setPen(Qt::NoPen);
    painter.fillPath(cardPath, SystemColors::color(NamedTint::erdCardBody, isDark));

    // The header is at the upper edge, which is the rectangle's bottom() here.
    const QRectF header(card.left(), card.bottom() - headerHeight, card.width(), headerHeight);
    painter.save();
    // Keeps the square header fill within the rounded corners. Intersecting preserves a clip the
    // painter already has, and restore brings it back.
    painter.setClipPath(cardPath, Qt::IntersectClip);
    painter.fillRect(header, SystemColors::color(NamedTint::erdHeaderFill, isDark));
    painter.restore();

    painter.setBrush(Qt::NoBrush);
    if (isSelected) {
        painter.setPen(QPen(SystemColors::withOpacity(accent, 0.2), 3));
        // A 3 wide pen on an outline 3 units out covers 1.5 to 4.5 units beyond the card, leaving
        // a slim gap to the 2 wide border, which reaches 1 unit out.
        painter.drawPath(roundedRect(card.adjusted(-3, -3, 3, 3), cornerRadius + 3));
        painter.setPen(QPen(accent, 2));
    } else {
        painter.setPen(QPen(SystemColors::color(NamedTint::erdCardBorder, isDark), 1));
    }
    painter.drawPath(cardPath);
    painter.setPen(QPen(SystemColors::color(NamedTint::erdHeaderSeparator, isDark), 0.5));
    painter.drawLine(QPointF(card.left() + 1.5, header.top()), QPointF(card.right() - 1.5, header.top()));

    // Rows first (hover plates), then everything upright in the card's own frame: y counts down
    // from the card's top edge, so texts and symbols are not mirrored.
    for (qsizetype i = 0; i < table->columns.size(); ++i) {
        // An empty optional is unequal to every index, so without a hovered row no plate is drawn.
        if (hoveredColumnIndex != i)
            continue;
        const QRectF row = rowRect(node, i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::color(NamedTint::erdHoveredRow, isDark));
        painter.drawRoundedRect(QRectF(row.left() + 6, row.top(), row.width() - 12, rowHeight), 6, 6);
    }

    painter.save();
    // From here a point (x, y) means x from the left edge and y down from the upper edge. The
    // second flip cancels the canvas's own, which is what keeps glyphs upright.
    painter.translate(card.left(), card.bottom());
    painter.scale(1, -1);
    const double width = card.width();
    constexpr int iconSize = 16;
    const double headerMiddle = headerHeight / 2;
    drawSymbol(painter, QStringLiteral("tablecells"), iconSize,
               SystemColors::color(SystemColor::secondaryLabel, isDark),
               QPointF(16, headerMiddle - iconSize / 2.0 + 0.5), zoom);
    painter.setFont(type.title);
    painter.setPen(SystemColors::color(NamedTint::erdTitleText, isDark));
    // The text starts at x 38, six units after the symbol, and its box is centred on the header's
    // middle.
    drawText(painter, texts, table->tableName, type.title, type.key, type.titleMetrics,
             QPointF(16 + iconSize + 6, headerMiddle + type.titleMetrics.height() / 2));

    constexpr int keySize = 12;
    const QColor columnColour = SystemColors::color(NamedTint::erdColumnText, isDark);
    const QColor nullableColour = SystemColors::withOpacity(columnColour, 0.55);
    const QColor keyColour = SystemColors::color(NamedTint::erdPrimaryKey, isDark);
    painter.setFont(type.column);
    for (qsizetype i = 0; i < table->columns.size(); ++i) {
        const ERDColumnInfo &column = table->columns[i];
        // The same lower row edge as in rowRect, but measured downwards from the card's upper
        // edge.
        const double rowBottom = headerHeight + headerGap + rowHeight * double(i + 1);
        const QPointF keyCorner(14, rowBottom - rowHeight + (rowHeight - keySize) / 2);
        // A column that is both a primary and a foreign key shows the key symbol only.
        if (column.isPrimaryKey)
            drawSymbol(painter, QStringLiteral("key.fill"), keySize, keyColour, keyCorner, zoom);
        else if (column.isForeignKey)
            drawSymbol(painter, QStringLiteral("link"), keySize, accent, keyCorner, zoom);
        painter.setPen(column.isNullable ? nullableColour : columnColour);
        // Names start at 36 whether or not there is a symbol, which takes up 14 to 26, so they
        // stay aligned.
        drawText(painter, texts, column.name, type.column, type.key, type.columnMetrics, QPointF(36, rowBottom - 7));
    }
    painter.setFont(type.dataType);
    painter.setPen(SystemColors::color(NamedTint::erdDataTypeText, isDark));
    // A second pass over the columns lets the font and pen be set once for all the types.
    for (qsizetype i = 0; i < table->columns.size(); ++i) {
        const QString &dataType = table->columns[i].dataType;
        const double rowBottom = headerHeight + headerGap + rowHeight * double(i + 1);
        // Aligned to the right with a margin of 16: on a card 240 wide, a type measuring 50 starts
        // at 174 and ends at 224.
        drawText(painter, texts, dataType, type.dataType, type.key, type.dataTypeMetrics,
                 QPointF(width - 16 - type.dataTypeMetrics.horizontalAdvance(dataType), rowBottom - 8));
    }
    painter.restore();
}
