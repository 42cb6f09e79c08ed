#include "ui/schema/SchemaDeletableCellDelegate.h"

#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/schema/SchemaCellBorders.h"
#include "ui/schema/SchemaGridRoles.h"

#include <QFontDatabase>
#include <QPainter>

namespace {

QColor newIndexColor(bool dark)
{
    return dark ? QColor(44, 89, 60) : QColor(200, 230, 200);
}

} // namespace

void SchemaDeletableCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(SchemaGridRole::IsFillerRow).toBool())
        return;
    const bool dark = AppearanceService::shared().isDark();
    const bool marked = index.data(SchemaGridRole::IsMarkedForDeletion).toBool();
    const QRect rect = option.rect;
    painter->save();
    if (marked)
        painter->fillRect(QRect(rect.topLeft(), QSize(rect.width() - 1, rect.height() - 1)), QColor(255, 0, 0, 77));
    else if (index.data(SchemaGridRole::IsNew).toBool())
        painter->fillRect(rect, newIndexColor(dark));

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    QString text = index.data(Qt::DisplayRole).toString();
    SystemColor colour = SystemColor::secondaryLabel;
    if (text.isEmpty()) {
        text = index.data(SchemaGridRole::Placeholder).toString();
        colour = SystemColor::tertiaryLabel;
    }
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment align = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : (Qt::AlignLeft | Qt::AlignVCenter);
    const QRect textRect = align & Qt::AlignHCenter ? rect : rect.adjusted(8, 0, -8, 0);
    painter->setPen(SystemColors::color(colour, dark));
    painter->drawText(textRect, int(align), painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));

    addCellBorders(*painter, rect, index.data(SchemaGridRole::IsLastColumn).toBool(),
                   AlternatingRowColors::cachedAlternatingRowColors(), dark);
    painter->restore();
}
