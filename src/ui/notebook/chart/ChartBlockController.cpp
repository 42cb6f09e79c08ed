/*
 * Hosts a chart block's editor in a rounded container and passes the block list's calls on to the
 * view model. The constructor hands the editor its view model, the host's connections and the
 * surroundings. Later calls go through a guarded pointer, so they still work once the view model
 * is gone.
 */
#include "ui/notebook/chart/ChartBlockController.h"

#include "services/notebook/ChartBlockViewModel.h"
#include "services/notebook/NotebookBlockHost.h"
#include "ui/charts/ChartConfigController.h"
#include "ui/charts/ChartConfigPanel.h"

#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

// Clips what it holds to a rounded rectangle.
class ChartBlockController::BlockContainer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A mask cuts child widgets too, which a rounded background would not. It is a fixed region of
    // pixels, so it is built anew for each size.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
};

namespace {

// Without a view model or a host the list is empty.
QList<std::shared_ptr<Connection>> connectionsOf(const ChartBlockViewModel *viewModel)
{
    const NotebookBlockHost *host = viewModel ? viewModel->host() : nullptr;
    return host ? host->blockConnections() : QList<std::shared_ptr<Connection>>();
}

} // namespace

// Members are initialised in the order the header declares them: m_blockContainer has to stay
// before m_configController, which takes it as an argument.
ChartBlockController::ChartBlockController(ChartBlockViewModel *viewModel, ChartEditorSurroundings surroundings,
                                           QWidget *parent)
    : NotebookBlockController(parent), m_viewModel(viewModel), m_blockContainer(new BlockContainer(this)),
      m_configController(new ChartConfigController(viewModel, connectionsOf(viewModel),
                                                   std::move(surroundings.queryDataSources), surroundings.notifications,
                                                   m_blockContainer))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_blockContainer);
    auto *container = new QVBoxLayout(m_blockContainer);
    container->setContentsMargins(0, 0, 0, 0);
    container->addWidget(m_configController);
}

ChartPreviewView *ChartBlockController::body() const
{
    return m_configController->panel()->livePreview();
}

ChartBlockController::~ChartBlockController() = default;

void ChartBlockController::loadIfNeeded()
{
    if (m_viewModel)
        m_viewModel->loadIfNeeded();
}

QCoro::Task<void> ChartBlockController::run()
{
    // Not a coroutine itself: it returns the view model's task for the caller to await, or the
    // base class's when there is no view model.
    if (!m_viewModel)
        return NotebookBlockController::run();
    return m_viewModel->loadChart();
}

void ChartBlockController::releaseSession()
{
    if (m_viewModel)
        m_viewModel->releaseSession();
}
