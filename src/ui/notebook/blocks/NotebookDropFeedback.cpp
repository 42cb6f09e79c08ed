/*
 * Turns a drop intent into rectangles and paints them. An intent for a new row gives a gap
 * outline; one inside the dragged tile's own row gives a dimmed row with outlines around its
 * tiles; one in another row gives the dimmed row with a preview of its new columns. Everything is
 * computed in layout coordinates from the layout's current frames, so the result goes stale once
 * the layout changes.
 */
#include "ui/notebook/blocks/NotebookDropFeedback.h"

#include "ui/kit/SystemColors.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"

#include <QPainter>

QRectF NotebookDropFeedback::cardFrame(const NotebookGridLayout &layout, const std::vector<NotebookDropBlock> &blocks,
                                       int item)
{
    const std::optional<QRectF> frame = layout.itemFrame(item);
    if (!frame)
        return {};
    // An index past the end of the blocks counts as no tile and keeps the grip's allowance.
    const bool tile = item < static_cast<int>(blocks.size())
                      && blocks[static_cast<size_t>(item)].kind == NotebookBlockKind::singleValue;
    const double below = tile ? 0 : NotebookGridLayout::chromeBelow;
    return frame->adjusted(0, NotebookGridLayout::chromeAbove, 0, -below);
}

QRectF NotebookDropFeedback::rowCardFrame(const NotebookGridLayout &layout,
                                          const std::vector<NotebookDropBlock> &blocks, int row)
{
    // The row index is used unchecked, so callers must check it first, as make does. Items without
    // a frame give a null rectangle, which leaves the union unchanged.
    const NotebookRowInfo &info = layout.rows()[static_cast<size_t>(row)];
    QRectF united;
    for (int item = info.startIndex; item <= info.endIndex; ++item)
        united = united.united(cardFrame(layout, blocks, item));
    return united;
}

NotebookDropFeedback NotebookDropFeedback::make(const NotebookGridLayout &layout,
                                                const std::vector<NotebookDropBlock> &blocks,
                                                const std::optional<NotebookDropIntent> &intent, int sourceIndex,
                                                double pointerX)
{
    NotebookDropFeedback feedback;
    if (!intent)
        return feedback;
    if (const auto *insertRow = std::get_if<NotebookInsertRow>(&*intent)) {
        feedback.gapRow = insertRow->row;
        // Inset by half of the 1.5 wide pen, so the stroke stays inside the gap.
        if (const std::optional<QRectF> gap = layout.insertGapFrame())
            feedback.outlines.push_back({gap->adjusted(0.75, 0.75, -0.75, -0.75), Style::gap});
        return feedback;
    }
    const NotebookInsertInRow &inRow = std::get<NotebookInsertInRow>(*intent);
    if (inRow.row < 0 || inRow.row >= static_cast<int>(layout.rows().size()))
        return feedback;
    const NotebookRowInfo &row = layout.rows()[static_cast<size_t>(inRow.row)];
    const QRectF rowCard = rowCardFrame(layout, blocks, inRow.row);
    feedback.dimRect = rowCard;
    // Source and target share the row, so this is a reorder. With items 4 to 6, source 4 and
    // target 6, the neighbours are 5 and 6, and the target outline for 6 comes last to paint over
    // its neighbour outline.
    if (row.contains(sourceIndex)) {
        for (int item = row.startIndex; item <= row.endIndex; ++item)
            if (item != sourceIndex)
                feedback.outlines.push_back({cardFrame(layout, blocks, item).adjusted(-0.5, -0.5, 0.5, 0.5),
                                             Style::neighbour});
        feedback.outlines.push_back({cardFrame(layout, blocks, inRow.item).adjusted(-0.5, -0.5, 0.5, 0.5),
                                     Style::target});
        return feedback;
    }
    const std::optional<QRectF> target = layout.itemFrame(inRow.item);
    if (!target)
        return feedback;
    // The newcomer's column within the row: over the right half of item 5 in a row starting at
    // item 4 it is 5 - 4 + 1 = 2. planDrop splits at the same centre, so preview and result agree
    // on the side.
    const int offset = inRow.item - row.startIndex + (pointerX >= target->center().x() ? 1 : 0);
    std::vector<BlockDragController::DivisionColumn> columns;
    const std::vector<double> fractions =
        NotebookDropPlanner::divisionFractions(row.endIndex - row.startIndex + 1, offset);
    for (size_t index = 0; index < fractions.size(); ++index)
        columns.push_back({fractions[index], static_cast<int>(index) == offset});
    const QMarginsF &insets = layout.sectionInsets;
    // The columns divide the full content width between the insets, while their top and height
    // follow the row's cards.
    const double width = layout.contentSize().width() - insets.left() - insets.right();
    feedback.divisions = BlockDragController::divisionPreviews(
        columns, QRectF(insets.left(), rowCard.top(), width, rowCard.height()), 4, 0.75);
    return feedback;
}

void NotebookDropFeedback::paint(QPainter &painter, const QColor &accent, bool dark) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (dimRect) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::black, true), 0.3)
                              : SystemColors::withOpacity(SystemColors::color(NamedTint::white, false), 0.4));
        painter.drawRoundedRect(*dimRect, 10, 10);
    }
    for (const Outline &outline : outlines) {
        const double stroke = outline.style == Style::gap ? 0.3 : outline.style == Style::target ? 0.35 : 0.25;
        QPen pen(SystemColors::withOpacity(accent, stroke), 1.5);
        // Qt measures dashes in pen widths, so dividing by 1.5 gives dashes of 4 and gaps of 3
        // units.
        pen.setDashPattern({4 / 1.5, 3 / 1.5});
        painter.setPen(pen);
        // The brush carries over from the previous outline or the dimming, so each outline has to
        // set its own, even when it has no fill.
        if (outline.style == Style::neighbour)
            painter.setBrush(Qt::NoBrush);
        else
            painter.setBrush(SystemColors::withOpacity(accent, outline.style == Style::gap ? 0.04 : 0.06));
        painter.drawRoundedRect(outline.rect, 10, 10);
    }
    painter.restore();
    BlockDragController::paintDivisionPreviews(painter, divisions, accent);
}
