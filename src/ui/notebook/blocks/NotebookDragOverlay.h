#pragma once

#include "ui/notebook/blocks/NotebookDropFeedback.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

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
    // The dragged block's card, faded while it is away (layout coordinates); none once dropped.
    void setFadedSource(std::optional<QRectF> card);
    std::optional<QRectF> fadedSource() const { return m_fadedSource; }
    const NotebookDropFeedback &feedback() const { return m_feedback; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<BlockDragController> m_dragController;
    // How far the snapshot's shadow reaches beyond it.
    static constexpr double shadowReach = 10;
    QRectF feedbackBounds() const;
    // The drop feedback alone, in the overlay's coordinates.
    QRectF dropFeedbackBounds() const;
    // The drop feedback drawn into a picture once for each feedback: a scrolling step repaints
    // the whole see-through canvas, and the dashed outlines cost more than the rest of the frame.
    void paintDropFeedback(QPainter &painter, bool dark);

    NotebookDropFeedback m_feedback;
    QImage m_feedbackPicture;
    QRect m_feedbackPictureRect;
    bool m_feedbackPictureDark = false;
    std::optional<QRectF> m_fadedSource;
    std::optional<QRectF> m_paintedSnapshot;
    QPointF m_layoutOrigin;
};
