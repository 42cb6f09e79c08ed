/*
 * Draws a column header in two passes, first the style's background with an empty title, then the
 * model's title by hand in its own font and color. The constructor turns off moving, clicking and
 * sort marks but leaves sections resizable by the user.
 */
#include "ui/schema/SchemaTableHeaderCellView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QStyleOptionHeader>

SchemaTableHeaderCellView::SchemaTableHeaderCellView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("SchemaTableHeaderCellView"));
    setSectionsMovable(false);
    setSectionsClickable(false);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFixedHeight(28);
}

void SchemaTableHeaderCellView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    // The header's own background, without its title.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    option.text.clear();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    // The style may leave the painter changed, so each pass has its own save and restore.
    painter->restore();
    painter->save();

    const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    if (!title.isEmpty()) {
        QFont font;
        font.setPixelSize(12);
        font.setWeight(QFont::Normal);
        painter->setFont(font);
        painter->setPen(SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(this)));
        const QVariant alignment = model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole);
        // The model's alignment role wins; without one, the default set in the constructor
        // applies.
        const Qt::Alignment align = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : defaultAlignment();
        const QRect textRect = rect.adjusted(8, 0, -8, 0);
        // The text is measured after the font is set, so eliding matches what is drawn: a 100
        // pixel section leaves 84 for the title.
        painter->drawText(textRect, int(align | Qt::AlignVCenter),
                          painter->fontMetrics().elidedText(title, Qt::ElideRight, textRect.width()));
    }
    painter->restore();
}
