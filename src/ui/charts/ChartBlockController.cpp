/*
 * Puts the block's chart view into a rounded container that fills the widget, and passes the end
 * of the session on to the view model.
 */
#include "ui/charts/ChartBlockController.h"

#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ChartPreviewView.h"

#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

// Clips what it holds to a rounded rectangle.
class ChartBlockController::BlockContainer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        // A mask also clips child widgets, which a rounded background would not do. It has a fixed
        // shape, so each resize builds it anew, with the curves flattened to a polygon of whole
        // pixels.
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
};

ChartBlockController::ChartBlockController(ChartBlockViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_blockContainer(new BlockContainer(this)),
      m_body(new ChartPreviewView(viewModel, m_blockContainer))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_blockContainer);
    auto *container = new QVBoxLayout(m_blockContainer);
    container->setContentsMargins(0, 0, 0, 0);
    container->addWidget(m_body);
}

ChartBlockController::~ChartBlockController() = default;

void ChartBlockController::releaseSession()
{
    // A QPointer, null once the view model is destroyed; there is then no session left to release.
    if (m_viewModel)
        m_viewModel->releaseSession();
}
