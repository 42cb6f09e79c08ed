#pragma once

#include "model/SchemaTypes.h"
#include "ui/kit/CellPlaceholder.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The drawn value cell of the data grid: state background, one line of text cut with "…", the
// foreign-key icon at the right and, without stripes, its own separators. A painter, not a
// widget: the grid's one delegate configures and draws it for every visible cell.
class TableDisplayCellView {
public:
    static constexpr qreal textInset = 8;
    static constexpr qreal foreignKeyTextReserve = 24;
    static constexpr qreal iconSize = 14;

    int rowIndex = -1;
    QString columnName;
    QString tableName;
    std::optional<ConstraintInfo> constraintInfo;
    bool isMarkedForDeletion = false;
    bool isModified = false;
    bool shouldHighlight = false;
    bool hasValue = false;
    CellPlaceholder placeholder = CellPlaceholder::null;
    bool isEditing = false;

    // The one font of grid cells, the overlay editor's too.
    static QFont cellFont();

    void configure(int row, const QString &column, const QString &table, const std::optional<ConstraintInfo> &constraint,
                   bool modified, bool markedForDeletion, bool highlight, const std::optional<QString> &valueText,
                   CellPlaceholder placeholder);
    void prepareForReuse();

    const QString &displayText() const { return m_displayText; }
    // What a screen reader says for the cell: its text, else its placeholder's spoken words.
    QString spokenText() const { return hasValue ? m_displayText : cellPlaceholderTexts(placeholder).spoken; }
    bool showsPlaceholder() const { return !hasValue; }
    bool isForeignKey() const;
    // A point in the cell's own coordinates (origin at its top left).
    bool isPointInForeignKeyIcon(const QPointF &point, const QSizeF &cellSize) const;
    static QRectF iconRect(const QSizeF &cellSize);

    void paint(QPainter &painter, const QRectF &rect, bool dark, bool alternatingRowColors) const;

    // Draws one line of text at x, centred in the rect's height, cut with "…" to the available
    // width (nothing when not even "…" fits). Lines are laid out once and kept for a few screens,
    // so scrolling lays out no text it has drawn before.
    static void paintLine(QPainter &painter, const QString &text, const QFont &font, const QColor &colour,
                          const QRectF &rect, qreal x, qreal available);

private:
    QString m_displayText;
};
