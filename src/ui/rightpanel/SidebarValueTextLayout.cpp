/*
 * Lays out a text document block by block, so that a long text can show before all its lines are
 * broken. Each block has an entry in m_blocks whose height is an estimate until layOut breaks its
 * lines. documentChanged brings the entries in line with the document and lays out what is needed
 * at once; layOutNextSlice walks on from the pinned edge in short turns. Drawing, hit testing and
 * block rectangles lay out the blocks they need on demand. m_tops holds the running sum of the
 * heights and is current only while m_placed is true, while m_presentedHeight is the height last
 * announced.
 */
#include "ui/rightpanel/SidebarValueTextLayout.h"

#include "platform/Guard.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// The widest a line of text measures: a text laid out without a width never wraps.
constexpr qreal unwrappedWidth = std::numeric_limits<int>::max() / 256.0;

} // namespace

SidebarValueTextLayout::SidebarValueTextLayout(QTextDocument *document) : QAbstractTextDocumentLayout(document)
{
    // The blocks come with the first change, which the document sends as it takes the layout.
    takeInputs(currentInputs());
}

// Switching the edge breaks no lines again: it changes the offset blockTop adds, and the walk for
// the remaining estimates starts over from the new edge.
void SidebarValueTextLayout::setPinnedEdge(Qt::Edge edge)
{
    TAVO_GUARD(edge == Qt::TopEdge || edge == Qt::BottomEdge, return);
    if (edge == m_pinnedEdge)
        return;
    m_pinnedEdge = edge;
    m_nextBlock = edge == Qt::TopEdge ? 0 : int(m_blocks.size()) - 1;
    // The blocks stand on the other edge now.
    positionBlocks(0, int(m_blocks.size()) - 1);
    emit update();
}

// Gathers what line breaks and estimates depend on. documentChanged compares the whole set with
// m_inputs, and any difference sends every block back to an estimate.
SidebarValueTextLayout::Inputs SidebarValueTextLayout::currentInputs() const
{
    const QTextDocument *document = this->document();
    const QTextOption option = document->defaultTextOption();
    return {document->textWidth(), document->defaultFont(), option.wrapMode(),
            option.alignment(),    option.tabStopDistance(), document->documentMargin()};
}

qreal SidebarValueTextLayout::estimatedHeight(qreal advance) const
{
    // A negative width means no wrapping. Otherwise at least 1 is kept, so that a document
    // narrower than its margins does not divide by zero. With a width of 208, margins of 4 and a
    // line height of 16, an advance of 450 gives ceil(450 / 200) = 3 lines, 48 high; an empty
    // block still counts as one line.
    const qreal width = m_inputs.width < 0 ? unwrappedWidth : std::max(m_inputs.width - 2 * m_inputs.margin, 1.0);
    return m_lineHeight * std::max(1.0, std::ceil(advance / width));
}

SidebarValueTextLayout::BlockHeight SidebarValueTextLayout::estimated(const QTextBlock &block) const
{
    // A block's length includes its separator, which has no width.
    const qreal advance = (block.length() - 1) * m_averageAdvance;
    return {estimatedHeight(advance), advance, false};
}

// Breaks the block's lines and replaces its estimate with the measured height. The entry must be
// the one for this block. m_tops is not updated here, only marked stale, so callers run
// placeBlocks before they use blockTop again.
void SidebarValueTextLayout::layOut(const QTextBlock &block, BlockHeight &entry) const
{
    // As Qt's own document layout sets up a block, so that the lines break where they would there.
    const QTextBlockFormat format = block.blockFormat();
    const Qt::LayoutDirection direction = block.textDirection();
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    option.setAlignment(QStyle::visualAlignment(
        direction, format.hasProperty(QTextFormat::BlockAlignment) ? format.alignment() : option.alignment()));
    // ManualWrap breaks only at separators in the text itself, so an unwrapped block keeps its own
    // lines.
    if (format.nonBreakableLines() || m_inputs.width < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    const qreal width = m_inputs.width < 0 ? unwrappedWidth : std::max(m_inputs.width - 2 * m_inputs.margin, 0.0);
    QTextLayout *layout = block.layout();
    layout->setTextOption(option);
    layout->beginLayout();
    qreal y = 0;
    qreal advance = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Leading and width must be set before the height is read: setting the width is what fills
        // the line with text.
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        // The natural widths add up to the text's length on one line, from which estimateAll can
        // guess the height at another width.
        advance += line.naturalTextWidth();
    }
    layout->endLayout();
    // Only the first layout of an entry lowers the count; otherwise laying a block out twice would
    // make isComplete true too early.
    if (!entry.laidOut)
        --m_estimatedBlocks;
    // An unchanged height leaves the blocks after it where they are, so m_tops stays valid.
    if (entry.height != y)
        m_placed = false;
    entry = {y, advance, true};
}

// Turns every entry back into an estimate. takeInputs must have run first when the inputs changed,
// as the line height and the width come from there.
void SidebarValueTextLayout::estimateAll()
{
    const QTextDocument *document = this->document();
    const int count = document->blockCount();
    if (int(m_blocks.size()) == count) {
        // Each estimated from what it measured before.
        for (BlockHeight &entry : m_blocks)
            entry = {estimatedHeight(entry.advance), entry.advance, false};
    } else {
        // With another number of blocks the old entries cannot be matched to blocks by index.
        m_blocks.clear();
        m_blocks.reserve(count);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            m_blocks.push_back(estimated(block));
    }
    m_estimatedBlocks = count;
}

void SidebarValueTextLayout::takeInputs(const Inputs &inputs)
{
    m_inputs = inputs;
    // A line's height as a block's lines take it, which the font's metrics only round to.
    QTextLayout probe(QStringLiteral("x"), inputs.font);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLeadingIncluded(true);
    // endLayout fills the line, which was given no width, so its height is read only afterwards.
    probe.endLayout();
    m_lineHeight = line.height();
    m_averageAdvance = QFontMetricsF(inputs.font).averageCharWidth();
}

// Handles three cases: changed inputs estimate everything again, a repeated request with nothing
// changed returns, and an edit replaces only the entries it touched. The steps after that keep
// their order: blocks are laid out before present adds up the height, and present comes before
// positionBlocks because blockTop uses the presented height when pinned at the bottom.
void SidebarValueTextLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    const QTextDocument *document = this->document();
    const int count = document->blockCount();
    const Inputs inputs = currentInputs();
    const int characters = document->characterCount();
    // The blocks whose text changed, none when only the width or the like did.
    int first = 0;
    int last = -1;
    if (inputs != m_inputs) {
        takeInputs(inputs);
        estimateAll();
    } else if (from == 0 && charsRemoved == 0 && charsAdded == characters && characters == m_characters) {
        // Asked to lay out again (an insertion would have changed the length), with nothing the
        // lines depend on changed.
        return;
    } else {
        const QTextBlock firstBlock = document->findBlock(from);
        QTextBlock lastBlock = document->findBlock(from + charsAdded);
        // The end of the change can lie past the last character, where no block is found.
        if (!lastBlock.isValid())
            lastBlock = document->lastBlock();
        first = firstBlock.isValid() ? firstBlock.blockNumber() : 0;
        last = std::max(first, lastBlock.blockNumber());
        // The blocks after the change are the ones that were after it, as many of them.
        const int replaced = last - first + 1 - (count - int(m_blocks.size()));
        // Splitting block 2 of 4 blocks gives count 5, first 2, last 3 and replaced = 2 - (5 - 4)
        // = 1: one entry makes way for two. Joining blocks 2 and 3 gives replaced = 1 - (3 - 4) =
        // 2. On the first change m_blocks is empty, so replaced is 0 and all entries are new.
        const bool spliced = replaced >= 0 && first + replaced <= int(m_blocks.size());
        TAVO_GUARD(spliced, estimateAll());
        if (spliced) {
            const auto begin = m_blocks.begin() + first;
            // Counted before the erase, while the old entries can still tell which of them were
            // estimates.
            m_estimatedBlocks -= int(std::count_if(begin, begin + replaced, [](const BlockHeight &entry) { return !entry.laidOut; }));
            m_blocks.erase(begin, begin + replaced);
            std::vector<BlockHeight> changed;
            QTextBlock block = firstBlock.isValid() ? firstBlock : document->begin();
            for (int i = first; i <= last && block.isValid(); ++i, block = block.next())
                changed.push_back(estimated(block));
            m_estimatedBlocks += int(changed.size());
            m_blocks.insert(m_blocks.begin() + first, changed.begin(), changed.end());
        }
    }
    m_characters = characters;
    m_placed = false;
    layOutAtOnce(first, last);
    // The walk starts again at the pinned edge, since the edit may have put new estimates among
    // blocks it had already passed.
    m_nextBlock = m_pinnedEdge == Qt::TopEdge ? 0 : count - 1;
    present();
    positionBlocks(0, count - 1);
    emit update();
    if (!isComplete())
        m_nextSlice.schedule();
}

// A short document is laid out whole. In a longer one this covers the changed blocks, if they are
// short enough together, and then as many blocks from the pinned edge as fill m_shownExtent.
// m_blocks must already match the document's blocks one to one.
void SidebarValueTextLayout::layOutAtOnce(int firstChanged, int lastChanged)
{
    const QTextDocument *document = this->document();
    if (document->characterCount() <= charactersAtOnce) {
        int i = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++i)
            if (!m_blocks[i].laidOut)
                layOut(block, m_blocks[i]);
        return;
    }
    const QTextBlock first = document->findBlockByNumber(firstChanged);
    const QTextBlock last = document->findBlockByNumber(lastChanged);
    int i = firstChanged;
    // The sum is the number of characters from the start of the first changed block to the end of
    // the last. The empty range 0 to -1 finds no last block and is passed over.
    if (first.isValid() && last.isValid() && last.position() + last.length() - first.position() <= charactersAtOnce)
        for (QTextBlock block = first; block.isValid() && i <= lastChanged; block = block.next(), ++i)
            if (!m_blocks[i].laidOut)
                layOut(block, m_blocks[i]);
    // What can show beside the pinned edge.
    qreal reached = 0;
    const bool fromTop = m_pinnedEdge == Qt::TopEdge;
    i = fromTop ? 0 : int(m_blocks.size()) - 1;
    for (QTextBlock block = fromTop ? document->begin() : document->lastBlock(); block.isValid() && reached < m_shownExtent;
         block = fromTop ? block.next() : block.previous(), i += fromTop ? 1 : -1) {
        if (!m_blocks[i].laidOut)
            layOut(block, m_blocks[i]);
        // Added after the layout, so the measured height counts and not the estimate.
        reached += m_blocks[i].height;
    }
}

// Continues the walk from m_nextBlock, away from the pinned edge, until the time is used up or no
// estimate is left. The clock is read between blocks, so one very long block can take more than a
// turn.
void SidebarValueTextLayout::layOutNextSlice()
{
    const QTextDocument *document = this->document();
    const bool fromTop = m_pinnedEdge == Qt::TopEdge;
    QElapsedTimer clock;
    clock.start();
    placeBlocks();
    const int first = m_nextBlock;
    // The blocks beyond the first laid out here, seen from the pinned edge, move with it.
    std::optional<qreal> movedFrom;
    QTextBlock block = document->findBlockByNumber(m_nextBlock);
    while (block.isValid() && m_nextBlock >= 0 && m_nextBlock < int(m_blocks.size()) && !isComplete()
           && clock.elapsed() < millisecondsPerTurn) {
        BlockHeight &entry = m_blocks[m_nextBlock];
        if (!entry.laidOut) {
            // Taken before the first layOut of the turn, while m_tops and the entry still hold the
            // places from before it. Pinned at the top this is the block's upper edge, pinned at
            // the bottom its lower one.
            if (!movedFrom)
                movedFrom = fromTop ? blockTop(m_nextBlock) : blockTop(m_nextBlock) + entry.height;
            layOut(block, entry);
        }
        block = fromTop ? block.next() : block.previous();
        m_nextBlock += fromTop ? 1 : -1;
    }
    // Every change starts the walk at the pinned edge again, so none is left behind it.
    TAVO_GUARD(block.isValid() || isComplete(), m_nextBlock = fromTop ? 0 : int(m_blocks.size()) - 1);
    // The new height is announced here only when no estimate is left; until then the presented
    // height stays, so the size does not change with each turn.
    if (isComplete()) {
        present();
        positionBlocks(0, int(m_blocks.size()) - 1);
    } else {
        m_nextSlice.schedule();
        // The blocks walked have their places now; any laid out beyond the walk get theirs when it
        // ends.
        positionBlocks(std::min(first, m_nextBlock), std::max(first, m_nextBlock));
    }
    // Repaints everything on the far side of movedFrom; unwrappedWidth serves as a size larger
    // than any view.
    if (movedFrom)
        emit update(fromTop ? QRectF(0, *movedFrom, unwrappedWidth, unwrappedWidth) : QRectF(0, 0, unwrappedWidth, *movedFrom));
}

// Announces the document's height if it changed. Blocks of 16, 48 and 16 with margins of 4 give 80
// + 8 = 88. The new value is stored before the signal, so a receiver that asks for documentSize
// gets it.
void SidebarValueTextLayout::present()
{
    placeBlocks();
    const qreal height = m_tops.back() + 2 * m_inputs.margin;
    if (height == m_presentedHeight)
        return;
    m_presentedHeight = height;
    emit documentSizeChanged(documentSize());
}

void SidebarValueTextLayout::placeBlocks() const
{
    if (m_placed)
        return;
    // One more than the blocks: heights of 16, 48 and 16 give 0, 16, 64 and the total 80, which is
    // there even without blocks. Margins are left out and added by blockTop.
    m_tops.resize(m_blocks.size() + 1);
    qreal y = 0;
    for (size_t i = 0; i < m_blocks.size(); ++i) {
        m_tops[i] = y;
        y += m_blocks[i].height;
    }
    m_tops.back() = y;
    m_placed = true;
}

// Moves the line layouts of blocks already laid out to their current tops. The range is clamped,
// so an empty or overlong one does no harm; estimated blocks have no lines to move yet.
void SidebarValueTextLayout::positionBlocks(int from, int to) const
{
    placeBlocks();
    from = std::max(from, 0);
    to = std::min(to, int(m_blocks.size()) - 1);
    int i = from;
    for (QTextBlock block = document()->findBlockByNumber(from); block.isValid() && i <= to; block = block.next(), ++i)
        if (m_blocks[i].laidOut)
            block.layout()->setPosition(QPointF(m_inputs.margin, blockTop(i)));
}

// Needs current m_tops. Pinned at the bottom with a presented height of 88 and margins of 4,
// heights that have grown from 80 to 100 give an offset of -20: the first block starts at -16,
// while the last still ends at 84.
qreal SidebarValueTextLayout::blockTop(int index) const
{
    // Pinned at the bottom, the blocks stand on the bottom of the height given, whatever the
    // blocks above them add up to meanwhile.
    const qreal offset = m_pinnedEdge == Qt::BottomEdge ? m_presentedHeight - 2 * m_inputs.margin - m_tops.back() : 0;
    return m_inputs.margin + offset + m_tops[index];
}

// Finds the last block that starts at or above y: with tops 0, 16 and 64, both 16 and 20 give
// block 1. Points outside the text give the nearest end. There must be at least one block, which
// the callers check.
int SidebarValueTextLayout::blockAt(qreal y) const
{
    const qreal fromFirst = y - blockTop(0);
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end() - 1, fromFirst);
    return std::clamp(int(after - m_tops.begin()) - 1, 0, int(m_blocks.size()) - 1);
}

// Lays out the estimated blocks between two heights, walking away from the pinned edge. Seen from
// that edge, a corrected height moves only the blocks still to come, so the ones already walked
// stay in place. The running edge is kept in a local variable because m_tops goes stale on the
// way.
void SidebarValueTextLayout::layOutSpan(qreal from, qreal to) const
{
    if (m_blocks.empty())
        return;
    placeBlocks();
    const int before = m_estimatedBlocks;
    if (m_pinnedEdge == Qt::TopEdge) {
        int i = blockAt(from);
        qreal y = blockTop(i);
        for (QTextBlock block = document()->findBlockByNumber(i); block.isValid() && i < int(m_blocks.size()) && y < to;
             block = block.next(), ++i) {
            if (!m_blocks[i].laidOut)
                layOut(block, m_blocks[i]);
            y += m_blocks[i].height;
        }
    } else {
        int i = blockAt(to);
        qreal bottom = blockTop(i) + m_blocks[i].height;
        for (QTextBlock block = document()->findBlockByNumber(i); block.isValid() && i >= 0 && bottom > from;
             block = block.previous(), --i) {
            if (!m_blocks[i].laidOut)
                layOut(block, m_blocks[i]);
            bottom -= m_blocks[i].height;
        }
    }
    // Laid out while asked for it: the size follows on the next turn, the rest after it.
    if (m_estimatedBlocks != before)
        m_nextSlice.schedule();
    // Callers use blockTop right after this, so the tops must be current again.
    placeBlocks();
}

void SidebarValueTextLayout::draw(QPainter *painter, const PaintContext &context)
{
    if (m_blocks.empty())
        return;
    const QRectF clip = context.clip.isValid() ? context.clip : frameBoundingRect(nullptr);
    // The loop below still draws a block that starts exactly at the clip's bottom, so the span
    // reaches one pixel further to have it laid out.
    layOutSpan(clip.top(), clip.bottom() + 1);
    const QVariant cursorWidthProperty = property("cursorWidth");
    const int cursorWidth = cursorWidthProperty.isValid() ? cursorWidthProperty.toInt() : 1;
    // Looked up after layOutSpan, which may have moved the blocks.
    int i = blockAt(clip.top());
    for (QTextBlock block = document()->findBlockByNumber(i); block.isValid() && i < int(m_blocks.size());
         block = block.next(), ++i) {
        const qreal top = blockTop(i);
        if (top > clip.bottom())
            break;
        QTextLayout *layout = block.layout();
        layout->setPosition(QPointF(m_inputs.margin, top));
        const int start = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection &selection : context.selections) {
            // Selections become relative to the block. One from 90 to 105 in a block that starts
            // at 100 becomes -10 to 5 and is kept, as it overlaps the block.
            const int selectionStart = selection.cursor.selectionStart() - start;
            const int selectionEnd = selection.cursor.selectionEnd() - start;
            if (selectionStart < length && selectionEnd > 0 && selectionEnd > selectionStart)
                selections.append({selectionStart, selectionEnd - selectionStart, selection.format});
        }
        const QPen pen = painter->pen();
        painter->setPen(context.palette.color(QPalette::Text));
        layout->draw(painter, QPointF(), selections, clip);
        const bool cursorHere = context.cursorPosition >= start && context.cursorPosition < start + length;
        const bool preeditHere = context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty();
        if (cursorHere || preeditHere) {
            // A cursor position below -1 stands for a place in the input method's uncommitted
            // text: -5 means offset 3 from where that text starts.
            const int at = preeditHere ? layout->preeditAreaPosition() - (context.cursorPosition + 2)
                                       : context.cursorPosition - start;
            layout->drawCursor(painter, QPointF(), at, cursorWidth);
        }
        painter->setPen(pen);
    }
}

int SidebarValueTextLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (m_blocks.empty())
        return -1;
    placeBlocks();
    // Above the text is its start, below it its end.
    if (point.y() < blockTop(0))
        return accuracy == Qt::ExactHit ? -1 : 0;
    const int lastIndex = int(m_blocks.size()) - 1;
    if (point.y() >= blockTop(lastIndex) + m_blocks[lastIndex].height)
        return accuracy == Qt::ExactHit ? -1 : document()->characterCount() - 1;
    // A point on the line between two blocks is on the first, after its last line, as with Qt's
    // own layout.
    const auto blockAbove = [this](qreal y) {
        // lower_bound, unlike the upper_bound in blockAt, gives a point exactly on a top to the
        // block before: with tops 0, 16 and 64, 16 is in block 0.
        const auto below = std::lower_bound(m_tops.begin(), m_tops.end() - 1, y - blockTop(0));
        return std::max(int(below - m_tops.begin()) - 1, 0);
    };
    int i = blockAbove(point.y());
    QTextBlock block = document()->findBlockByNumber(i);
    // Laying a block out moves the ones beyond it: until the block under the point is laid out.
    while (block.isValid() && !m_blocks[i].laidOut) {
        // Each pass turns one estimate into a measured height, so the loop ends at the latest when
        // none is left.
        layOut(block, m_blocks[i]);
        m_nextSlice.schedule();
        placeBlocks();
        i = blockAbove(point.y());
        block = document()->findBlockByNumber(i);
    }
    if (!block.isValid())
        return -1;
    const QTextLayout *layout = block.layout();
    const QPointF at = point - QPointF(m_inputs.margin, blockTop(i));
    for (int n = 0; n < layout->lineCount(); ++n) {
        const QTextLine line = layout->lineAt(n);
        if (at.y() >= line.y() + line.height())
            continue;
        if (accuracy == Qt::FuzzyHit)
            return block.position() + line.xToCursor(at.x());
        // An exact hit must lie on the text itself, not in the empty space beside it.
        if (at.x() < line.naturalTextRect().left() || at.x() > line.naturalTextRect().right())
            return -1;
        return block.position() + line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
    }
    // Reached when the point is on the lower edge of the last line; a fuzzy hit then gives the end
    // of the block, before its separator.
    return accuracy == Qt::ExactHit ? -1 : block.position() + block.length() - 1;
}

QSizeF SidebarValueTextLayout::documentSize() const
{
    // Gives the announced height, not the current sum, so the size stays in step with
    // documentSizeChanged. An unset width of -1 is given as 0.
    return {std::max(m_inputs.width, 0.0), m_presentedHeight};
}

QRectF SidebarValueTextLayout::frameBoundingRect(QTextFrame *) const
{
    return {QPointF(), documentSize()};
}

QRectF SidebarValueTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    const int i = block.isValid() ? block.blockNumber() : -1;
    if (i < 0 || i >= int(m_blocks.size()))
        return {};
    // The rectangle needs measured lines, so an estimated block is laid out now, and the scheduled
    // slice deals with the changed total.
    if (!m_blocks[i].laidOut) {
        layOut(block, m_blocks[i]);
        m_nextSlice.schedule();
    }
    placeBlocks();
    const qreal top = blockTop(i);
    block.layout()->setPosition(QPointF(m_inputs.margin, top));
    // As wide as the room between the margins, or wider where an unwrapped line is longer than
    // that.
    return {m_inputs.margin, top, std::max(m_inputs.width - 2 * m_inputs.margin, block.layout()->boundingRect().width()),
            m_blocks[i].height};
}
