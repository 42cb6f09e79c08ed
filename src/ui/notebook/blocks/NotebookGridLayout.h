#pragma once

#include "model/notebook/NotebookKinds.h"

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

// What the row layout reads of one block.
struct NotebookLayoutBlock {
    NotebookBlockKind kind = NotebookBlockKind::text;
    double blockHeight = 0;
    bool notebookInline = false;
    bool operator==(const NotebookLayoutBlock &) const = default;
};

// One row of the canvas: the item indexes it spans (inclusive) and its frame across the content width.
struct NotebookRowInfo {
    int startIndex = 0;
    int endIndex = 0;
    QRectF frame;

    bool contains(int item) const { return startIndex <= item && item <= endIndex; }
    bool operator==(const NotebookRowInfo &) const = default;
};

// The band above a row that opens the inline insert bar: gap i lies above row i, and a block added
// there goes before `insertionIndex`.
struct NotebookInsertionBand {
    int gapIndex = 0;
    int insertionIndex = 0;
    double top = 0;
    double bottom = 0;
    bool operator==(const NotebookInsertionBand &) const = default;
};

// The rows of the notebook canvas, free of widgets: single-value tiles share rows, every other block
// spans the content width. Besides the item frames a pass yields the frames of an open drag gap and
// of the room for an inline insert bar. y grows downward.
class NotebookGridLayout {
public:
    static constexpr double tileWidth = 240;
    static constexpr double tileHeight = 169;
    static constexpr double tileSpacing = 12;
    // Card chrome around a block's content: title strip and action bar above, resize grip below.
    static constexpr double chromeAbove = 29;
    static constexpr double chromeBelow = 12;

    // The floor of a block's content height by kind.
    static double minimumBlockHeight(NotebookBlockKind kind);
    // A block joins the row before it only when it and every block of that row are tiles; any other
    // block starts a row, whatever its stored flag.
    static std::vector<NotebookRowInfo> buildRows(const std::vector<NotebookLayoutBlock> &blocks);

    QMarginsF sectionInsets{20, 32, 20, 32};
    double lineSpacing = 48;
    std::optional<int> insertRowGapBeforeIndex;
    double insertRowGapHeight = 60;
    std::optional<int> insertBarBeforeRowIndex;
    double insertBarHeight = 46;

    // Recomputes every frame for the blocks at the given width.
    void prepare(const std::vector<NotebookLayoutBlock> &blocks, double width);

    const std::vector<QRectF> &itemFrames() const { return m_itemFrames; }
    std::optional<QRectF> itemFrame(int item) const;
    const std::vector<NotebookRowInfo> &rows() const { return m_rows; }
    QSizeF contentSize() const { return m_contentSize; }
    std::optional<QRectF> insertGapFrame() const { return m_insertGapFrame; }
    std::optional<QRectF> insertBarFrame() const { return m_insertBarFrame; }
    // Item indexes, in order, whose frames meet the rectangle.
    std::vector<int> itemsInRect(const QRectF &rect) const;
    std::optional<int> rowIndexOfItem(int item) const;
    // One band per row, from the visible bottom of the cards above (the top of the content for the
    // first) to the visible top of the row's cards. A band whose top lies below its bottom is empty.
    std::vector<NotebookInsertionBand> insertionBands() const;
    // Only a width change invalidates the layout; height changes and scrolling never do.
    bool shouldInvalidateForWidth(double oldWidth, double newWidth) const { return oldWidth != newWidth; }

private:
    // The chrome of a row's cards beyond their content: the grip below, the title strip above.
    double chromeBelowRow(int row) const;
    double chromeAboveRow(int row) const;

    std::vector<QRectF> m_itemFrames;
    std::vector<NotebookRowInfo> m_rows;
    // Per row: it holds a block other than a tile, so its cards have the full chrome.
    std::vector<bool> m_rowHasFullWidthBlock;
    QSizeF m_contentSize;
    std::optional<QRectF> m_insertGapFrame;
    std::optional<QRectF> m_insertBarFrame;
};
