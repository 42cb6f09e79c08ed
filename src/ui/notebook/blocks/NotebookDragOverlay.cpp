#include "ui/notebook/blocks/NotebookDragOverlay.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/BlockDragController.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

NotebookDragOverlay::NotebookDragOverlay(BlockDragController *dragController, QWidget *parent)
    : QWidget(parent), m_dragController(dragController)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(dragController, &BlockDragController::changed, this, qOverload<>(&QWidget::update));
}

void NotebookDragOverlay::setLayoutOrigin(QPointF origin)
{
    if (origin == m_layoutOrigin)
        return;
    m_layoutOrigin = origin;
    update();
}

void NotebookDragOverlay::setFeedback(NotebookDropFeedback feedback)
{
    m_feedback = std::move(feedback);
    update();
}

void NotebookDragOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool dark = AppearanceService::isDarkFor(this);
    painter.save();
    painter.translate(m_layoutOrigin);
    m_feedback.paint(painter, SystemColors::color(SystemColor::controlAccent, dark), dark);
    painter.restore();
    if (m_dragController && m_dragController->snapshotRect())
        BlockDragController::paintDragSnapshot(painter, *m_dragController->snapshotRect(),
                                               m_dragController->snapshotTitle(), m_dragController->snapshotSymbol(),
                                               dark);
}
