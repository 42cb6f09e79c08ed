/*
 * Runs a block drag from grip press to drop, turning global pointer positions into canvas
 * positions and those into a drop intent. Beginning a drag records the order of block ids and
 * shows the overlay; each move updates the intent, the row gap in the shared layout and the
 * overlay's feedback. Dropping plans the result against that layout, ends the drag and then writes
 * to the document. Every drop goes through the cancel path, which restores the layout, overlay and
 * bars before blocks move or the canvas catches up.
 */
#include "ui/notebook/blocks/NotebookBlockDrags.h"

#include "model/notebook/NotebookBlock.h"
#include "services/notebook/NotebookDocument.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/notebook/blocks/NotebookDragOverlay.h"
#include "ui/notebook/blocks/NotebookDropFeedback.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"
#include "ui/notebook/blocks/NotebookInsertBars.h"

#include <QAbstractScrollArea>
#include <QPointer>

// The controller is created before the overlay, which receives it, so the member order in the
// header matters.
NotebookBlockDrags::NotebookBlockDrags(Surroundings surroundings, QObject *parent)
    : QObject(parent), m_surroundings(std::move(surroundings)), m_dragController(new BlockDragController(this)),
      m_overlay(new NotebookDragOverlay(m_dragController, m_surroundings.canvas))
{
    m_overlay->hide();
}

bool NotebookBlockDrags::isDragging() const { return m_dragController->isDragging(); }

// The order of the ids counts as well as their presence: a reorder during the drag makes the
// comparison in drop fail.
std::vector<QUuid> NotebookBlockDrags::currentIds() const
{
    std::vector<QUuid> ids;
    for (const auto &block : m_surroundings.document->blocks())
        ids.push_back(block->id());
    return ids;
}

// Copies just the id, kind and inline flag of each block, in document order, so that indices into
// it match the drag's source index.
std::vector<NotebookDropBlock> NotebookBlockDrags::dropBlocks() const
{
    std::vector<NotebookDropBlock> blocks;
    for (const auto &block : m_surroundings.document->blocks())
        blocks.push_back({block->id(), block->blockType(), block->notebookInline()});
    return blocks;
}

// Call after each layout of the canvas. The dragged card's frame may have moved, so its faded area
// is worked out again.
void NotebookBlockDrags::canvasLaidOut()
{
    m_overlay->setGeometry(m_surroundings.canvas->rect());
    if (isDragging())
        setDraggedItemDimmed(true);
}

void NotebookBlockDrags::raiseOverlay() { m_overlay->raise(); }

// An index outside the list starts nothing and leaves the overlay and bars untouched.
void NotebookBlockDrags::begin(int index, QPointF globalPoint)
{
    const auto blocks = m_surroundings.document->blocks();
    if (index < 0 || index >= blocks.size())
        return;
    m_surroundings.insertBars->close(false);
    m_dragStartIds = currentIds();
    m_lastDragGlobal = globalPoint;
    m_overlay->setGeometry(m_surroundings.canvas->rect());
    // Feedback left from before is cleared before the overlay becomes visible.
    m_overlay->setFeedback({});
    m_overlay->show();
    m_overlay->raise();
    m_dragController->beginDrag(index, *blocks[index], m_surroundings.canvas->mapFromGlobal(globalPoint));
    // Dimming reads the controller's source index, so it has to follow beginDrag.
    setDraggedItemDimmed(true);
    m_surroundings.barBelow->setVisible(false);
    m_surroundings.insertBars->hideIndicators();
}

void NotebookBlockDrags::move(QPointF globalPoint)
{
    if (!isDragging())
        return;
    // The global position is kept because scrolling changes the canvas position under a still
    // pointer. The scroll callback maps it afresh each time.
    m_lastDragGlobal = globalPoint;
    QWidget *canvas = m_surroundings.canvas;
    m_dragController->updateDrag(canvas->mapFromGlobal(globalPoint));
    // The scroll callback is handed to the controller and may run later, so it checks that this
    // object still exists.
    QPointer<NotebookBlockDrags> self(this);
    // The snapshot stays under the still pointer as the canvas scrolls; the target waits for a move.
    QAbstractScrollArea *scrollArea = m_surroundings.scrollArea;
    m_dragController->updateAutoScroll(scrollArea, scrollArea->viewport()->mapFromGlobal(globalPoint), [self] {
        if (self)
            self->m_dragController->updateDrag(self->m_surroundings.canvas->mapFromGlobal(self->m_lastDragGlobal));
    });
    const std::optional<int> source = m_dragController->dragSourceIndex();
    if (!source)
        return;
    const QPointF point = canvas->mapFromGlobal(globalPoint);
    const std::optional<NotebookDropIntent> intent =
        NotebookDropPlanner::dropIntent(*m_surroundings.layout, dropBlocks(), point, *source);
    // An unchanged intent needs no new feedback, except within a row, where the feedback is also
    // built from the pointer's x and so is refreshed on each move.
    if (intent == m_currentDropIntent) {
        if (intent && std::holds_alternative<NotebookInsertInRow>(*intent))
            updateDropIndicator(intent);
        return;
    }
    m_currentDropIntent = intent;
    updateDropIndicator(intent);
}

// Only an intent to insert a new row opens a gap. Any other intent, or none, closes the gap.
void NotebookBlockDrags::updateDropIndicator(const std::optional<NotebookDropIntent> &intent)
{
    std::optional<int> gap;
    if (intent)
        if (const auto *row = std::get_if<NotebookInsertRow>(&*intent))
            gap = row->row;
    NotebookGridLayout &layout = *m_surroundings.layout;
    // The canvas is laid out again only when the gap changes, not on each pointer move. The
    // feedback is built afterwards, from the new layout.
    if (gap != layout.insertRowGapBeforeIndex) {
        layout.insertRowGapBeforeIndex = gap;
        m_surroundings.relayout(true);
    }
    const std::optional<int> source = m_dragController->dragSourceIndex();
    if (!source)
        return;
    m_overlay->setFeedback(NotebookDropFeedback::make(layout, dropBlocks(), intent, *source,
                                                      m_dragController->lastDragPoint().x()));
}

void NotebookBlockDrags::setDraggedItemDimmed(bool dimmed)
{
    // Painted by the overlay: an opacity effect over the card would nest the effects of its chrome.
    const std::optional<int> source = m_dragController->dragSourceIndex();
    const std::optional<QRectF> frame = source ? m_surroundings.layout->itemFrame(*source) : std::nullopt;
    // With no source or no frame for it there is nothing to fade, so a dimming request then clears
    // the fade instead.
    if (!dimmed || !frame) {
        m_overlay->setFadedSource(std::nullopt);
        return;
    }
    m_overlay->setFadedSource(NotebookDropFeedback::cardFrame(*m_surroundings.layout, dropBlocks(), *source));
}

void NotebookBlockDrags::drop(QPointF globalPoint)
{
    const std::optional<int> source = m_dragController->dragSourceIndex();
    NotebookDocument &document = *m_surroundings.document;
    // Copied because cancel resets the member before the drop is finished.
    const std::optional<NotebookDropIntent> intent = m_currentDropIntent;
    // A list that changed under the drag has no place the pointer could have meant.
    if (!source || *source >= document.blocks().size() || !intent || currentIds() != m_dragStartIds) {
        cancel();
        m_surroundings.catchUp();
        return;
    }
    const double pointerX = m_surroundings.canvas->mapFromGlobal(globalPoint).x();
    // The plan is made before cancel, while the layout still has the gap that the pointer was
    // aiming at.
    const std::optional<NotebookDropPlan> plan =
        NotebookDropPlanner::planDrop(*m_surroundings.layout, dropBlocks(), *source, *intent, pointerX);
    cancel();
    if (!plan) {
        m_surroundings.catchUp();
        return;
    }
    document.moveBlock(plan->sourceIndex, plan->targetPosition);
    // The rows' new memberships: only the flags that changed are written.
    const auto blocks = document.blocks();
    for (const NotebookDropBlock &result : plan->result)
        for (const auto &block : blocks)
            if (block->id() == result.id && block->notebookInline() != result.notebookInline) {
                block->setNotebookInline(result.notebookInline);
                document.saveBlock(block);
            }
    m_surroundings.dropped();
}

// Returns the canvas to its resting state, both for an abandoned drag and as the first half of a
// completed drop. It writes nothing to the document.
void NotebookBlockDrags::cancel()
{
    NotebookGridLayout &layout = *m_surroundings.layout;
    // Taken before the reset below, which would erase the answer. The gap is an optional, so a gap
    // before row 0 counts as present.
    const bool relayoutDue = layout.insertRowGapBeforeIndex || layout.insertBarBeforeRowIndex;
    layout.insertRowGapBeforeIndex.reset();
    m_surroundings.insertBars->dropBar();
    setDraggedItemDimmed(false);
    m_dragController->endDrag();
    m_currentDropIntent.reset();
    m_overlay->setFeedback({});
    m_overlay->hide();
    m_surroundings.barBelow->setVisible(true);
    // The relayout comes last, once the drag has ended, so that a canvasLaidOut call during it
    // does not fade the card again.
    if (relayoutDue)
        m_surroundings.relayout(true);
    else
        m_surroundings.placeInsertBars();
}
