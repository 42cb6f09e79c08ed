#pragma once

#include "model/notebook/NotebookKinds.h"

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <optional>

class NotebookBlock;

// One row of the dashboard: its first and last card (inclusive) and its frame, as wide as the
// row's available width whatever its cards use.
struct DashboardRowInfo {
    int startIndex = 0;
    int endIndex = 0;
    QRectF frame;

    friend bool operator==(const DashboardRowInfo &, const DashboardRowInfo &) = default;
};

// The dashboard's grid: cards in rows, each card as wide as its block's share of the row and as
// tall as its block, with a gap opened where a dragged card would start a new row. One pass per
// prepare; every query reads the pass's results. Free of widgets so it is tested alone.
class DashboardGridLayout {
public:
    // What the layout reads of a block.
    struct Card {
        NotebookBlockKind kind = NotebookBlockKind::chart;
        bool dashboardInline = false;
        double widthFraction = 1;
        double height = 0;
    };

    static constexpr QMarginsF sectionInsets{20, 8, 20, 32}; // left, top, right, bottom
    static constexpr double lineSpacing = 48;
    static constexpr double interitemSpacing = 12; // between cards of a read-only row
    static constexpr double handleWidth = 12;      // room for the resize strips of an editable card
    static constexpr double insertRowGapHeight = 60;
    // Above the card's content: its header and grip; the card's content starts this far down.
    static constexpr double cardChromeHeight = 29;

    static double minimumContentHeight(NotebookBlockKind kind);
    static Card cardOf(const NotebookBlock &block);
    static QList<Card> cardsOf(const QList<std::shared_ptr<NotebookBlock>> &blocks);
    // Consecutive cards cut into rows: an inline card joins the row before it, except the first.
    static QList<std::pair<int, int>> groupIntoRows(const QList<Card> &cards);

    // A row before this index (the row count: after the last row) gets an empty gap.
    std::optional<int> insertRowGapBeforeIndex;

    void prepare(double width, const QList<Card> &cards, bool readOnly);
    // True when a pass for this width would differ: height changes and scrolling never do.
    bool needsPrepareFor(double width) const { return width != m_preparedWidth; }

    const QList<QRectF> &frames() const { return m_frames; }
    std::optional<QRectF> frameOf(int item) const;
    QList<int> itemsIn(const QRectF &rect) const;
    const QList<DashboardRowInfo> &rows() const { return m_rows; }
    std::optional<QRectF> insertGapFrame() const { return m_insertGapFrame; }
    QSizeF contentSize() const { return m_contentSize; }
    // The width rows share: the grid's width less the side insets.
    double rowContentWidth() const { return m_preparedWidth - sectionInsets.left() - sectionInsets.right(); }

private:
    double m_preparedWidth = -1;
    QList<QRectF> m_frames;
    QList<DashboardRowInfo> m_rows;
    std::optional<QRectF> m_insertGapFrame;
    QSizeF m_contentSize;
};
