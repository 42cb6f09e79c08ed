#pragma once

#include "ui/notebook/blocks/NotebookDropFeedback.h"

#include <QPointer>
#include <QWidget>

class BlockDragController;

// The one layer over the canvas that paints a drag: the drop feedback (in the layout's
// coordinates, placed at the layout's origin) and the floating snapshot of the drag controller.
// Clicks pass through it.
class NotebookDragOverlay : public QWidget {
    Q_OBJECT
public:
    NotebookDragOverlay(BlockDragController *dragController, QWidget *parent = nullptr);

    // Where the layout's origin lies in the overlay.
    void setLayoutOrigin(QPointF origin);
    void setFeedback(NotebookDropFeedback feedback);
    const NotebookDropFeedback &feedback() const { return m_feedback; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<BlockDragController> m_dragController;
    NotebookDropFeedback m_feedback;
    QPointF m_layoutOrigin;
};
