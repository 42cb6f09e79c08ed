/*
 * Paints the transient layer of a block drag over the canvas. The setters store what to show and
 * request repaints for the area it covered before and covers now, and the controller's change
 * signal does the same for the floating snapshot. Painting then goes bottom up: the veil over the
 * dragged card, the drop feedback, the snapshot. The feedback is kept as a picture that is rebuilt
 * when the feedback, the origin, the appearance or the pixel ratio changes.
 */
#include "ui/notebook/blocks/NotebookDragOverlay.h"

#include "ui/kit/AppearanceService.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/notebook/NotebookColors.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

NotebookDragOverlay::NotebookDragOverlay(BlockDragController *dragController, QWidget *parent)
    : QWidget(parent), m_dragController(dragController)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Only where the snapshot was and is now: the overlay spans the whole canvas.
    connect(dragController, &BlockDragController::changed, this, [this] {
        const std::optional<QRectF> now = m_dragController ? m_dragController->snapshotRect() : std::nullopt;
        QRectF dirty = now.value_or(QRectF());
        // Joining the last painted place with the new one erases the old snapshot: a move from x
        // 100–200 to 130–230 repaints 90–240 with the shadow. When the drag ends there is no new
        // rectangle, and the old one alone is cleared.
        if (m_paintedSnapshot)
            dirty = dirty.united(*m_paintedSnapshot);
        m_paintedSnapshot = now;
        if (!dirty.isEmpty())
            update(dirty.adjusted(-shadowReach, -shadowReach, shadowReach, shadowReach).toAlignedRect());
    });
}

QRectF NotebookDragOverlay::feedbackBounds() const
{
    const QRectF faded = m_fadedSource ? m_fadedSource->translated(m_layoutOrigin).adjusted(-2, -2, 2, 2) : QRectF();
    return faded.united(dropFeedbackBounds());
}

QRectF NotebookDragOverlay::dropFeedbackBounds() const
{
    QRectF bounds;
    if (m_feedback.dimRect)
        bounds = bounds.united(*m_feedback.dimRect);
    for (const NotebookDropFeedback::Outline &outline : m_feedback.outlines)
        bounds = bounds.united(outline.rect);
    for (const BlockDragController::DivisionPreview &division : m_feedback.divisions)
        bounds = bounds.united(division.rect);
    // A null rectangle must leave before the margin is added, as widening it by 2 would make a 4
    // by 4 rectangle out of nothing. The margin covers the outlines' 1.5 wide pen and its
    // antialiasing.
    if (bounds.isNull())
        return {};
    return bounds.translated(m_layoutOrigin).adjusted(-2, -2, 2, 2);
}

void NotebookDragOverlay::setFadedSource(std::optional<QRectF> card)
{
    // Taken before the member changes, so the area being left is repainted too.
    const QRectF before = feedbackBounds();
    m_fadedSource = card;
    update(before.united(feedbackBounds()).toAlignedRect());
}

void NotebookDragOverlay::setLayoutOrigin(QPointF origin)
{
    if (origin == m_layoutOrigin)
        return;
    m_layoutOrigin = origin;
    // The picture's place and its sub-pixel offset both come from the origin, so it can't be
    // reused; a null picture makes the next paint draw it again.
    m_feedbackPicture = QImage();
    update();
}

void NotebookDragOverlay::setFeedback(NotebookDropFeedback feedback)
{
    const QRectF before = feedbackBounds();
    m_feedback = std::move(feedback);
    m_feedbackPicture = QImage();
    update(before.united(feedbackBounds()).toAlignedRect());
}

void NotebookDragOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = AppearanceService::isDarkFor(this);
    painter.save();
    painter.translate(m_layoutOrigin);
    if (m_fadedSource) {
        // The dragged card shows at 15 %: the page's own colour laid over the rest of it.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(NotebookColors::cardBackground(dark), 0.85));
        painter.drawRoundedRect(*m_fadedSource, 10, 10);
    }
    // Back to overlay coordinates: the feedback bounds already include the origin and would be
    // shifted twice.
    painter.restore();
    paintDropFeedback(painter, dark);
    if (m_dragController && m_dragController->snapshotRect())
        BlockDragController::paintDragSnapshot(painter, *m_dragController->snapshotRect(),
                                               m_dragController->snapshotTitle(), m_dragController->snapshotSymbol(),
                                               dark);
}

void NotebookDragOverlay::paintDropFeedback(QPainter &painter, bool dark)
{
    const QRectF bounds = dropFeedbackBounds();
    if (bounds.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    if (m_feedbackPicture.isNull() || m_feedbackPictureDark != dark || m_feedbackPicture.devicePixelRatio() != ratio) {
        // Whole pixels, so the picture's pixels fall where direct painting would put them.
        m_feedbackPictureRect = bounds.toAlignedRect();
        m_feedbackPictureDark = dark;
        m_feedbackPicture = QImage(m_feedbackPictureRect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_feedbackPicture.setDevicePixelRatio(ratio);
        m_feedbackPicture.fill(Qt::transparent);
        QPainter picture(&m_feedbackPicture);
        // Maps layout coordinates into the picture: with the origin at (20, 30) and the picture at
        // (48, 58), the layout point (30, 30) lands on (2, 2), just inside the margin.
        picture.translate(m_layoutOrigin - QPointF(m_feedbackPictureRect.topLeft()));
        m_feedback.paint(picture, SystemColors::color(SystemColor::controlAccent, dark), dark);
    }
    painter.drawImage(m_feedbackPictureRect.topLeft(), m_feedbackPicture);
}
