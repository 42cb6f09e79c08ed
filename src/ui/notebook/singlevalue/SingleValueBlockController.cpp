/*
 * Hosts a single-value block's body in the notebook and passes load, run and release on to the
 * block's view model. The constructor gets that view model from the block models and gives it to
 * the config controller, which shows the figure. Each forwarding method first tests the guarded
 * pointer.
 */
#include "ui/notebook/singlevalue/SingleValueBlockController.h"

#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/SingleValueBlockViewModel.h"
#include "ui/notebook/singlevalue/SingleValueConfigController.h"

#include <QVBoxLayout>

// The initializers rely on the members' declaration order: m_block is filled before it is used to
// look up the view model, and m_blockContainer exists before it becomes a parent.
SingleValueBlockController::SingleValueBlockController(std::shared_ptr<NotebookBlock> block,
                                                       NotebookBlockModels *blockModels,
                                                       const ApplicationEnvironment &environment, QWidget *parent)
    : NotebookBlockController(parent), m_block(std::move(block)),
      m_viewModel(blockModels->singleValueViewModel(m_block)), m_blockContainer(new QWidget(this)),
      m_configController(new SingleValueConfigController(m_viewModel, m_blockContainer))
{
    // The figure needs nothing of the environment beyond what the block models hold.
    Q_UNUSED(environment);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_blockContainer);
    auto *container = new QVBoxLayout(m_blockContainer);
    container->setContentsMargins(0, 0, 0, 0);
    container->addWidget(m_configController);
}

SingleValueBlockController::~SingleValueBlockController() = default;

void SingleValueBlockController::loadIfNeeded()
{
    if (m_viewModel)
        m_viewModel->loadIfNeeded();
}

QCoro::Task<void> SingleValueBlockController::run()
{
    // With the view model gone, the base class supplies the task, so the caller still has one to
    // await.
    if (!m_viewModel)
        return NotebookBlockController::run();
    return m_viewModel->run();
}

void SingleValueBlockController::releaseSession()
{
    if (m_viewModel)
        m_viewModel->releaseSession();
}
