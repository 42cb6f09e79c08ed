#include "ui/notebook/singlevalue/SingleValueBlockController.h"

#include "services/NotebookDataController.h"
#include "services/notebook/SingleValueBlockViewModel.h"

#include <QVBoxLayout>

SingleValueBlockController::SingleValueBlockController(std::shared_ptr<NotebookBlock> block,
                                                       NotebookDataController *dataController,
                                                       const ApplicationEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_block(std::move(block)), m_dataController(dataController), m_environment(environment),
      m_viewModel(dataController->singleValueViewModel(m_block)), m_blockContainer(new QWidget(this))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_blockContainer);
}

SingleValueBlockController::~SingleValueBlockController() = default;

void SingleValueBlockController::releaseSession()
{
    if (m_viewModel)
        m_viewModel->releaseSession();
}
