/*
 * Paints a read-only looking text cell in a small fixed-width font, using the model's roles for
 * its row state. The new-row colour goes down first, then the text or its placeholder, then the
 * shared overlay.
 */
#include "ui/schema/SchemaDeletableCellDelegate.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/schema/SchemaCellPainting.h"
#include "ui/schema/SchemaGridRoles.h"

#include <QFontDatabase>
#include <QPainter>

void SchemaDeletableCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Returning here leaves a filler row without borders too, as the overlay is never reached.
    if (index.data(SchemaGridRole::IsFillerRow).toBool())
        return;
    const bool dark = AppearanceService::isDarkFor(option.widget);
    const QRect rect = option.rect;
    painter->save();
    // A pending drop shows only its red mark, never the new-index green.
    if (index.data(SchemaGridRole::IsNew).toBool() && !index.data(SchemaGridRole::IsMarkedForDeletion).toBool())
        applyNewRowBackground(*painter, rect, option.widget);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    QString text = index.data(Qt::DisplayRole).toString();
    SystemColor colour = SystemColor::secondaryLabel;
    // Empty text falls back to the placeholder in a fainter label colour.
    if (text.isEmpty()) {
        text = index.data(SchemaGridRole::Placeholder).toString();
        colour = SystemColor::tertiaryLabel;
    }
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment align = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : (Qt::AlignLeft | Qt::AlignVCenter);
    // Centred text uses the full width; other text is inset by 8 on each side, so a 100-wide cell
    // elides at 84.
    const QRect textRect = align & Qt::AlignHCenter ? rect : rect.adjusted(8, 0, -8, 0);
    painter->setPen(SystemColors::color(colour, dark));
    painter->drawText(textRect, int(align), painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));

    // Painted last so that the deletion mark covers the text as well.
    paintSchemaCellOverlay(*painter, option, index);
    painter->restore();
}
