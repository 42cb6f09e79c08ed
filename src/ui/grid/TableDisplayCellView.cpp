#include "ui/grid/TableDisplayCellView.h"

#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>

QFont TableDisplayCellView::cellFont()
{
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(13);
        return f;
    }();
    return font;
}

void TableDisplayCellView::configure(int row, const QString &column, const QString &table,
                                     const std::optional<ConstraintInfo> &constraint, bool modified,
                                     bool markedForDeletion, bool highlight, const std::optional<QString> &valueText,
                                     const QString &placeholderText)
{
    rowIndex = row;
    columnName = column;
    tableName = table;
    constraintInfo = constraint;
    isModified = modified;
    isMarkedForDeletion = markedForDeletion;
    shouldHighlight = highlight;
    hasValue = valueText.has_value();
    placeholder = placeholderText;
    m_displayText = valueText ? *valueText : placeholderText;
}

void TableDisplayCellView::prepareForReuse()
{
    rowIndex = -1;
    columnName.clear();
    tableName.clear();
    m_displayText.clear();
    placeholder.clear();
    constraintInfo.reset();
    isMarkedForDeletion = isModified = shouldHighlight = hasValue = isEditing = false;
}

bool TableDisplayCellView::isForeignKey() const
{
    return constraintInfo && constraintInfo->type == ConstraintType::foreignKey;
}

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
    if (isMarkedForDeletion)
        painter.fillRect(rect, SystemColors::withOpacity(SystemColors::color(SystemColor::systemRed, dark), 0.3));
    else if (isModified)
        painter.fillRect(rect, modifiedCellBackgroundColor(dark));
    else if (shouldHighlight)
        painter.fillRect(rect, SystemColors::withOpacity(SystemColors::color(SystemColor::systemOrange, dark), 0.28));

    if (!isEditing && !m_displayText.isEmpty()) {
        qreal available = rect.width() - 2 * textInset;
        if (isForeignKey())
            available = qMax<qreal>(available - foreignKeyTextReserve, 0);
        const QFont font = cellFont();
        const QFontMetricsF metrics(font);
        const qreal ellipsis = metrics.horizontalAdvance(QChar(0x2026));
        if (available > 0 && ellipsis <= available) {
            // One line: a value with line breaks shows them as spaces.
            QString line = m_displayText;
            if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
                line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
            const bool fits = metrics.horizontalAdvance(line) <= available;
            const QString shown = fits ? line : metrics.elidedText(line, Qt::ElideRight, available);
            const QColor colour = hasValue ? SystemColors::color(SystemColor::label, dark)
                                           : SystemColors::palette(dark).color(QPalette::PlaceholderText);
            painter.setFont(font);
            painter.setPen(colour);
            const qreal baseline = rect.top() + metrics.ascent()
                                   + (rect.height() - metrics.ascent() - metrics.descent() - metrics.leading()) / 2;
            painter.drawText(QPointF(rect.left() + textInset, baseline), shown);
        }
    }

    if (isForeignKey()) {
        const QPixmap icon = SymbolImage::pixmap(QStringLiteral("arrow.right.circle"), int(iconSize),
                                                 SystemColors::color(SystemColor::secondaryLabel, dark),
                                                 painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        if (!icon.isNull())
            painter.drawPixmap(iconRect(rect.size()).translated(rect.topLeft()), icon, QRectF(icon.rect()));
    }

    if (!alternatingRowColors) {
        const QColor separator = SystemColors::color(SystemColor::separator, dark);
        painter.fillRect(QRectF(rect.right() - 1, rect.top(), 1, rect.height()), separator);
        painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), separator);
    }
}
