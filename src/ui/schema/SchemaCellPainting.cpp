/*
 * Paints the layers of one schema grid cell straight from the style option and the model's roles,
 * keeping no state between calls. A delegate calls the background first, draws its content, then
 * calls the overlay, so the deletion mark and the borders end up on top. Colours are looked up at
 * paint time from the appearance of the option's widget. The edit check at the end reads the same
 * roles, so what is painted and what can be edited agree.
 */
#include "ui/schema/SchemaCellPainting.h"

#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/schema/SchemaGridRoles.h"

#include <QFontMetrics>
#include <QModelIndex>
#include <QPainter>
#include <QStyleOptionViewItem>

QColor schemaModifiedCellColor(bool dark)
{
    return SystemColors::color(NamedTint::modifiedCellBackground, dark);
}

QColor schemaNewRowColor(bool dark)
{
    return SystemColors::color(NamedTint::newRowBackground, dark);
}

void applyNewRowBackground(QPainter &painter, const QRect &rect, const QWidget *widget)
{
    painter.fillRect(rect, schemaNewRowColor(AppearanceService::isDarkFor(widget)));
}

void paintSchemaCellBackground(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // A filler row gets no background here, not even when selected; the overlay has no such check
    // and still draws its borders.
    if (index.data(SchemaGridRole::IsFillerRow).toBool())
        return;
    // The order is the precedence: selection hides the new-row colour, and a new row never shows
    // the modified colour.
    if (option.state.testFlag(QStyle::State_Selected)) {
        const QPalette::ColorGroup group =
            option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        painter.fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    } else if (index.data(SchemaGridRole::IsNew).toBool()) {
        applyNewRowBackground(painter, option.rect, option.widget);
    } else if (index.data(SchemaGridRole::IsModified).toBool()) {
        painter.fillRect(option.rect, schemaModifiedCellColor(AppearanceService::isDarkFor(option.widget)));
    }
}

void paintSchemaCellOverlay(QPainter &painter, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRect &rect = option.rect;
    // The fill stops one point short at the right and bottom, where the separators go: a 100 by 24
    // cell gets a 99 by 23 fill.
    if (index.data(SchemaGridRole::IsMarkedForDeletion).toBool())
        painter.fillRect(QRect(rect.topLeft(), QSize(rect.width() - 1, rect.height() - 1)), SystemColors::color(NamedTint::markedForDeletionBackground, AppearanceService::isDarkFor(option.widget)));
    // This skips the borders only; the deletion fill above is already painted.
    if (AlternatingRowColors::enabledFor(option.widget))
        return;
    const QColor separator = SystemColors::current(SystemColor::separator, option.widget);
    // QRect::right() is left + width - 1, so the line lies inside the cell: at left 0 and width
    // 100 it is drawn at x = 99.
    if (!index.data(SchemaGridRole::IsLastColumn).toBool())
        painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), separator);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), separator);
}

void paintSchemaCellText(QPainter &painter, const QStyleOptionViewItem &option, const QRect &rect, const QString &text,
                         const QString &placeholder, const QFont &font)
{
    const bool showsPlaceholder = text.isEmpty();
    const QString shown = showsPlaceholder ? placeholder : text;
    if (shown.isEmpty())
        return;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // A placeholder keeps its own colour even in a selected cell.
    const QPalette::ColorRole role =
        showsPlaceholder ? QPalette::PlaceholderText : (selected ? QPalette::HighlightedText : QPalette::Text);
    painter.save();
    painter.setFont(font);
    painter.setPen(option.palette.color(role));
    const QFontMetrics metrics(font);
    painter.drawText(rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     metrics.elidedText(shown, Qt::ElideRight, rect.width()));
    painter.restore();
}

bool schemaCellTakesEdits(const QModelIndex &index)
{
    // The validity check is needed: an invalid index returns empty data for both roles and would
    // otherwise pass as editable.
    return index.isValid() && !index.data(SchemaGridRole::IsFillerRow).toBool()
        && !index.data(SchemaGridRole::IsMarkedForDeletion).toBool();
}
