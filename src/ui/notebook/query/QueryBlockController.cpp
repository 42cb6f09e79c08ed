#include "ui/notebook/query/QueryBlockController.h"

#include "services/NotebookDataController.h"
#include "services/notebook/QueryBlockViewModel.h"

#include <QVBoxLayout>

QueryBlockController::QueryBlockController(std::shared_ptr<NotebookBlock> block, NotebookDataController *dataController,
                                           const ApplicationEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_block(std::move(block)), m_dataController(dataController), m_environment(environment),
      m_viewModel(dataController->queryViewModel(m_block)), m_blockContainer(new QWidget(this))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_blockContainer);
}

QueryBlockController::~QueryBlockController() = default;

void QueryBlockController::releaseSession()
{
    if (m_viewModel)
        m_viewModel->releaseSession();
}
