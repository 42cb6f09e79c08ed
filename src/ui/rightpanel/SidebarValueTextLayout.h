#pragma once

#include "platform/CoalescedCall.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextOption>

#include <vector>

// The layout of a plain text shown whole, its view as tall as the text. A short text is laid out
// at once. Of a long one, when the text or its width changes, only what lies within the shown
// extent of the pinned edge (the edge the view's owner keeps in place) is laid out at once; the
// other blocks count at a height estimated from their length, and the turns of the main loop that
// follow lay them out, a few milliseconds a turn. Meanwhile the size the layout gives stays as it
// was and only the blocks beyond the laid-out ones move, so what shows keeps its place; once all is
// laid out, the size follows the text. Anything asked of a block not yet laid out (drawing it,
// hitting it, its rectangle) lays it out first.
class SidebarValueTextLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    // A text no longer than this, or a change this long, is laid out at once: a few milliseconds.
    static constexpr int charactersAtOnce = 32 * 1024;
    // Short, so that a turn that also paints a frame keeps within one.
    static constexpr int millisecondsPerTurn = 2;

    explicit SidebarValueTextLayout(QTextDocument *document);

    // Qt::TopEdge (as made) or Qt::BottomEdge.
    void setPinnedEdge(Qt::Edge edge);
    // How far from the pinned edge the text may show.
    void setShownExtent(qreal extent) { m_shownExtent = extent; }
    // Every block laid out at the current width.
    bool isComplete() const { return m_estimatedBlocks == 0; }

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct BlockHeight {
        qreal height = 0;
        // The width of its text on one line: measured once laid out, estimated before.
        qreal advance = 0;
        bool laidOut = false;
    };
    // What every block's lines depend on.
    struct Inputs {
        qreal width = -1;
        QFont font;
        QTextOption::WrapMode wrapMode = QTextOption::WordWrap;
        Qt::Alignment alignment;
        qreal tabStopDistance = 0;
        qreal margin = 0;
        bool operator==(const Inputs &) const = default;
    };

    Inputs currentInputs() const;
    void takeInputs(const Inputs &inputs);
    // Every block counted at its estimated height.
    void estimateAll();
    qreal estimatedHeight(qreal advance) const;
    BlockHeight estimated(const QTextBlock &block) const;
    void layOut(const QTextBlock &block, BlockHeight &entry) const;
    // Lays out the blocks of [from, to) (document y) not yet laid out, walking from the pinned edge.
    void layOutSpan(qreal from, qreal to) const;
    void layOutAtOnce(int firstChanged, int lastChanged);
    void layOutNextSlice();
    // The size follows the blocks as they now count.
    void present();
    void placeBlocks() const;
    // Each laid-out block of the range has its lines where they show, as a screen reader reads them.
    void positionBlocks(int from, int to) const;
    qreal blockTop(int index) const;
    int blockAt(qreal y) const;

    Qt::Edge m_pinnedEdge = Qt::TopEdge;
    qreal m_shownExtent = 0;
    Inputs m_inputs;
    // The document's length at the last change.
    int m_characters = 0;
    qreal m_lineHeight = 0;
    qreal m_averageAdvance = 0;
    mutable std::vector<BlockHeight> m_blocks;
    mutable int m_estimatedBlocks = 0;
    // Each block's top counted from the first, and the sum of all after the last; kept until a height changes.
    mutable std::vector<qreal> m_tops;
    mutable bool m_placed = false;
    // The height the layout gives, with its margins.
    qreal m_presentedHeight = 0;
    // The next block the turns lay out, walking from the pinned edge.
    int m_nextBlock = 0;
    mutable CoalescedCall m_nextSlice{[this] { layOutNextSlice(); }};
};
