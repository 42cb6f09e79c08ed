#pragma once

#include "ui/notebook/blocks/NotebookDropPlanner.h"

#include <QObject>
#include <QPointF>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class BlockDragController;
class NotebookDocument;
class NotebookDragOverlay;
class NotebookGridLayout;
class NotebookInsertBars;
class QAbstractScrollArea;
class QWidget;

// Blocks moved on the notebook's canvas by dragging their grips, with global pointer positions as
// the grip reports them: the drag's snapshot and scrolling near the edges (a BlockDragController),
// the one overlay that paints it, where a drop would land as the pointer moves, and the drop,
// written through the document. While a drag runs, the bands and the bar under the blocks are
// hidden; a list that changed under the drag moves nothing.
class NotebookBlockDrags : public QObject {
    Q_OBJECT
public:
    struct Surroundings {
        QAbstractScrollArea *scrollArea;
        QWidget *canvas;
        NotebookGridLayout *layout;
        NotebookDocument *document;
        NotebookInsertBars *insertBars;
        QWidget *barBelow;
        // Lays the canvas out again, gliding when animated.
        std::function<void(bool animated)> relayout;
        // Places the bands again once a drag that opened no gap is over.
        std::function<void()> placeInsertBars;
        // The drag moved nothing: the canvas catches up with the list it held back.
        std::function<void()> catchUp;
        // The drop moved blocks: the canvas shows them moved.
        std::function<void()> dropped;
    };

    explicit NotebookBlockDrags(Surroundings surroundings, QObject *parent = nullptr);

    BlockDragController *dragController() const { return m_dragController; }
    NotebookDragOverlay *overlay() const { return m_overlay; }
    bool isDragging() const;
    std::optional<NotebookDropIntent> currentDropIntent() const { return m_currentDropIntent; }

    void begin(int index, QPointF globalPoint);
    void move(QPointF globalPoint);
    void drop(QPointF globalPoint);
    void cancel();
    // The canvas was laid out: the overlay covers it and the dragged card stays faded.
    void canvasLaidOut();
    void raiseOverlay();

private:
    std::vector<NotebookDropBlock> dropBlocks() const;
    std::vector<QUuid> currentIds() const;
    void updateDropIndicator(const std::optional<NotebookDropIntent> &intent);
    void setDraggedItemDimmed(bool dimmed);

    Surroundings m_surroundings;
    BlockDragController *m_dragController;
    NotebookDragOverlay *m_overlay;
    std::optional<NotebookDropIntent> m_currentDropIntent;
    std::vector<QUuid> m_dragStartIds;
    QPointF m_lastDragGlobal;
};
