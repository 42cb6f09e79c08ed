/*
 * Turns a list of cards and a width into card frames, row frames, an optional gap frame and a
 * content size, by arithmetic alone. prepare does the whole pass and replaces what the last one
 * left; frameOf and itemsIn just read it. A change to the cards, the read-only flag or
 * insertRowGapBeforeIndex therefore shows after the next prepare. Frames are appended in card
 * order, so a frame's place in the list is its card's index.
 */
#include "ui/notebook/dashboards/DashboardGridLayout.h"

#include "ui/notebook/NotebookBlockKindFacts.h"
#include "model/notebook/BlockLayoutValues.h"
#include "model/notebook/NotebookBlock.h"

#include <algorithm>

double DashboardGridLayout::minimumContentHeight(NotebookBlockKind kind)
{
    return notebookBlockKindFacts(kind).minimumContentHeight;
}

DashboardGridLayout::Card DashboardGridLayout::cardOf(const NotebookBlock &block)
{
    return {block.blockType(), block.dashboardInline(), block.blockWidthFraction(), block.blockHeight()};
}

QList<DashboardGridLayout::Card> DashboardGridLayout::cardsOf(const QList<std::shared_ptr<NotebookBlock>> &blocks)
{
    QList<Card> cards;
    cards.reserve(blocks.size());
    for (const std::shared_ptr<NotebookBlock> &block : blocks)
        cards.append(cardOf(*block));
    return cards;
}

// The pairs are inclusive card indexes: inline flags false, true, true, false give {0, 2} and {3,
// 3}. A first card flagged inline still opens a row, as there is none to join.
QList<std::pair<int, int>> DashboardGridLayout::groupIntoRows(const QList<Card> &cards)
{
    QList<std::pair<int, int>> rows;
    for (int index = 0; index < cards.size(); ++index) {
        if (cards[index].dashboardInline && !rows.isEmpty())
            rows.last().second = index;
        else
            rows.append({index, index});
    }
    return rows;
}

void DashboardGridLayout::prepare(double width, const QList<Card> &cards, bool readOnly)
{
    // Stored before anything else because rowContentWidth() computes from it.
    m_preparedWidth = width;
    m_frames.clear();
    m_rows.clear();
    m_insertGapFrame.reset();
    if (cards.isEmpty()) {
        m_contentSize = {width, sectionInsets.top() + sectionInsets.bottom()};
        return;
    }
    const double available = rowContentWidth();
    const QList<std::pair<int, int>> rows = groupIntoRows(cards);
    const auto openGap = [&](double &y) {
        m_insertGapFrame = QRectF(sectionInsets.left(), y, available, insertRowGapHeight);
        y += insertRowGapHeight + lineSpacing;
    };
    double y = sectionInsets.top();
    for (int rowIndex = 0; rowIndex < rows.size(); ++rowIndex) {
        if (insertRowGapBeforeIndex == rowIndex)
            openGap(y);
        const auto [first, last] = rows[rowIndex];
        const int count = last - first + 1;
        // Usable fractions of 0.8 and 0.7 sum to 1.5, so both are scaled by 2/3. A row of one card
        // is not scaled.
        double sum = 0;
        for (int index = first; index <= last; ++index)
            sum += block_layout::usableWidthFraction(cards[index].widthFraction);
        // An editable card includes its own strip width and touches its neighbour; read-only cards
        // are set apart by a gap instead. At width 1040 the row has 1000: two cards of usable
        // fraction 0.5 get 12 + 976 / 2 = 500 each when editable, or 988 / 2 = 494 each with 12
        // between them when read-only. Both fill the row.
        const double handle = readOnly ? 0 : handleWidth;
        const double gap = readOnly && count > 1 ? interitemSpacing : 0;
        const double shared = readOnly ? available - interitemSpacing * (count - 1) : available - handleWidth * count;
        // An over-full row is scaled to fit exactly; one that sums to less leaves room on the right.
        const double scale = sum > 1 && count > 1 ? 1 / sum : 1;
        double x = sectionInsets.left();
        double rowHeight = 0;
        for (int index = first; index <= last; ++index) {
            const Card &card = cards[index];
            const double cardWidth = handle + shared * block_layout::usableWidthFraction(card.widthFraction) * scale;
            // The minimum applies to the content alone, with chrome and strip added on top: a
            // content height of 200 gives 241 editable and 229 read-only.
            const double cardHeight = std::max(minimumContentHeight(card.kind), block_layout::usableHeight(card.height))
                + cardChromeHeight
                + (readOnly ? 0 : handleWidth);
            m_frames.append(QRectF(x, y, cardWidth, cardHeight));
            x += cardWidth + gap;
            rowHeight = std::max(rowHeight, cardHeight);
        }
        m_rows.append({first, last, QRectF(sectionInsets.left(), y, available, rowHeight)});
        y += rowHeight + lineSpacing;
    }
    // The loop stops before this index, so a gap after the last row is opened here.
    if (insertRowGapBeforeIndex == rows.size())
        openGap(y);
    // Each row and gap leaves a trailing lineSpacing in y, and the last one is taken off: a single
    // row 200 high gives 8 + 200 + 48 - 48 + 32 = 240.
    m_contentSize = {width, y - lineSpacing + sectionInsets.bottom()};
}

std::optional<QRectF> DashboardGridLayout::frameOf(int item) const
{
    if (item < 0 || item >= m_frames.size())
        return std::nullopt;
    return m_frames[item];
}

// Cards that merely touch the edge of rect are left out, since QRectF::intersects needs a real
// overlap.
QList<int> DashboardGridLayout::itemsIn(const QRectF &rect) const
{
    QList<int> items;
    for (int item = 0; item < m_frames.size(); ++item)
        if (m_frames[item].intersects(rect))
            items.append(item);
    return items;
}
