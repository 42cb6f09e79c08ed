/*
 * Draws a grid cell from state that is set beforehand. configure stores the row's flags and picks
 * the text to show, paint then layers background, text, icon and separators from them, and
 * prepareForReuse returns the painter to its blank state. paint and the hit test share iconRect,
 * so the clickable area follows the drawn icon. Text goes through paintLine, whose layout cache is
 * shared by all callers and has no lock, so painting has to stay on one thread.
 */
#include "ui/grid/TableDisplayCellView.h"

#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QFontMetricsF>
#include <QHash>
#include <QStaticText>
#include <QPainter>

// Built at the first call and then shared. The size is set in pixels, which is what paintLine puts
// in its cache key; a font sized in points would report -1 there.
QFont TableDisplayCellView::cellFont()
{
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(13);
        return f;
    }();
    return font;
}

namespace {

// One cached layout. The colour is not part of it, so the same entry serves values and
// placeholders. An empty text records that not even the ellipsis fitted.
struct LaidOutLine {
    QStaticText text;
    qreal ascent = 0;
    qreal lineHeight = 0;
};

// A few screens of lines; a full cache starts again rather than growing.
constexpr int lineCacheLimit = 4096;

} // namespace

void TableDisplayCellView::paintLine(QPainter &painter, const QString &text, const QFont &font, const QColor &colour,
                                     const QRectF &rect, qreal x, qreal available)
{
    if (text.isEmpty() || available <= 0)
        return;
    static QHash<QString, LaidOutLine> cache;
    // The separators keep the two numbers apart: width 84 with size 13 cannot read like width 8
    // with size 413. The text comes last, so whatever it contains cannot shift the other parts.
    const QString key = QString::number(int(available)) + QLatin1Char('\x1f') + QString::number(font.pixelSize())
                        + QLatin1Char('\x1f') + text;
    auto found = cache.find(key);
    if (found == cache.end()) {
        const QFontMetricsF metrics(font);
        LaidOutLine line;
        line.ascent = metrics.ascent();
        line.lineHeight = metrics.ascent() + metrics.descent() + metrics.leading();
        if (metrics.horizontalAdvance(QChar(0x2026)) <= available) {
            // One line: a value with line breaks shows them as spaces.
            // No glyph is narrower than 2 points, so more characters than that cannot show.
            QString shown = text.left(qsizetype(available / 2) + 2);
            shown.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            const auto layOut = [&](const QString &content) {
                line.text = QStaticText(content);
                // Without this, Qt guesses the format, and a value that looks like markup would be
                // drawn as rich text.
                line.text.setTextFormat(Qt::PlainText);
                line.text.setPerformanceHint(QStaticText::AggressiveCaching);
                // Prepared with the font that is set on the painter below; a different one would
                // make Qt lay the text out again.
                line.text.prepare(QTransform(), font);
            };
            // The laid-out width decides; only a line that does not fit is laid out twice.
            layOut(shown);
            if (line.text.size().width() > available || shown.size() < text.size())
                layOut(metrics.elidedText(shown, Qt::ElideRight, available));
        }
        // Clearing comes before the insert, so the iterator used below belongs to the new entry
        // and stays valid.
        if (cache.size() >= lineCacheLimit)
            cache.clear();
        found = cache.insert(key, line);
    }
    // A width too small for the ellipsis is cached as well, so later paints stop here without
    // measuring again.
    if (found->text.text().isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(colour);
    const qreal top = rect.top() + (rect.height() - found->lineHeight) / 2;
    painter.drawStaticText(QPointF(x, top), found->text);
}

// Overwrites all state except isEditing, which keeps its value until it is set elsewhere or
// prepareForReuse clears it.
void TableDisplayCellView::configure(int row, const QString &column, const QString &table,
                                     const std::optional<ConstraintInfo> &constraint, bool modified,
                                     bool markedForDeletion, bool highlight, const std::optional<QString> &valueText,
                                     CellPlaceholder placeholderShown)
{
    rowIndex = row;
    columnName = column;
    tableName = table;
    constraintInfo = constraint;
    isModified = modified;
    isMarkedForDeletion = markedForDeletion;
    shouldHighlight = highlight;
    // Records whether there is a value at all, so an empty string counts as a value and draws
    // blank, while a missing one shows its placeholder.
    hasValue = valueText.has_value();
    placeholder = placeholderShown;
    m_displayText = valueText ? *valueText : cellPlaceholderTexts(placeholderShown).drawn;
}

void TableDisplayCellView::prepareForReuse()
{
    rowIndex = -1;
    columnName.clear();
    tableName.clear();
    m_displayText.clear();
    placeholder = CellPlaceholder::null;
    constraintInfo.reset();
    isMarkedForDeletion = isModified = shouldHighlight = hasValue = isEditing = false;
}

bool TableDisplayCellView::isForeignKey() const
{
    return constraintInfo && constraintInfo->type == ConstraintType::foreignKey;
}

// Places the icon relative to the cell's own origin. In a cell 100 wide and 24 high it spans 78 to
// 92 across and 5 to 19 down, leaving 8 at the right.
QRectF TableDisplayCellView::iconRect(const QSizeF &cellSize)
{
    return QRectF(cellSize.width() - 22, (cellSize.height() - iconSize) / 2, iconSize, iconSize);
}

bool TableDisplayCellView::isPointInForeignKeyIcon(const QPointF &point, const QSizeF &cellSize) const
{
    // The hit area is 4 points larger on every side than the icon.
    return isForeignKey() && iconRect(cellSize).adjusted(-4, -4, 4, 4).contains(point);
}

void TableDisplayCellView::paint(QPainter &painter, const QRectF &rect, bool dark, bool alternatingRowColors) const
{
    // One background at most is drawn, in order of priority: a row marked for deletion hides the
    // modified colour, and both hide the highlight.
    if (isMarkedForDeletion)
        painter.fillRect(rect, SystemColors::withOpacity(SystemColors::color(SystemColor::systemRed, dark), 0.3));
    else if (isModified)
        painter.fillRect(rect, modifiedCellBackgroundColor(dark));
    else if (shouldHighlight)
        painter.fillRect(rect, SystemColors::withOpacity(SystemColors::color(SystemColor::systemOrange, dark), 0.28));

    // While the cell is being edited its text is left out, so it does not show together with the
    // editor's.
    if (!isEditing && !m_displayText.isEmpty()) {
        qreal available = rect.width() - 2 * textInset;
        // Keeps the text clear of the icon: a cell 100 wide leaves 84 after the insets and 60 with
        // the reserve, so text ends at 68 and the icon starts at 78. The lower bound of 0 makes
        // paintLine draw nothing in a very narrow cell.
        if (isForeignKey())
            available = qMax<qreal>(available - foreignKeyTextReserve, 0);
        const QColor colour = hasValue ? SystemColors::color(SystemColor::label, dark)
                                       : SystemColors::palette(dark).color(QPalette::PlaceholderText);
        paintLine(painter, m_displayText, cellFont(), colour, rect, rect.left() + textInset, available);
    }

    if (isForeignKey()) {
        const QPixmap icon = SymbolImage::pixmap(QStringLiteral("arrow.right.circle"), int(iconSize),
                                                 SystemColors::color(SystemColor::secondaryLabel, dark),
                                                 painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        // The whole pixmap is the source, so a high-density one is scaled into the icon's logical
        // size. iconRect is relative to the cell and has to be moved to where the cell is painted.
        if (!icon.isNull())
            painter.drawPixmap(iconRect(rect.size()).translated(rect.topLeft()), icon, QRectF(icon.rect()));
    }

    // Drawn last so the state background does not cover the lines. Both lie inside the cell, along
    // its right and bottom edges, so neighbouring cells do not double them.
    if (!alternatingRowColors) {
        const QColor separator = SystemColors::color(SystemColor::separator, dark);
        painter.fillRect(QRectF(rect.right() - 1, rect.top(), 1, rect.height()), separator);
        painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), separator);
    }
}
