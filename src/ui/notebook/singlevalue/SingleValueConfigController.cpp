/*
 * Shows the block's figure once its view model has a configuration. The constructor tries at once
 * and, if there is none yet, tries again on each change signal until it succeeds; the display then
 * stays in place.
 */
#include "ui/notebook/singlevalue/SingleValueConfigController.h"

#include "services/notebook/SingleValueBlockViewModel.h"
#include "ui/notebook/singlevalue/SingleValueDisplayView.h"

#include <QVBoxLayout>

SingleValueConfigController::SingleValueConfigController(SingleValueBlockViewModel *viewModel, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout installed above, because the new display is added through layout().
    addDisplayIfConfigured();
    if (!m_displayView && m_viewModel)
        connect(m_viewModel, &SingleValueBlockViewModel::changed, this, &SingleValueConfigController::addDisplayIfConfigured);
}

SingleValueConfigController::~SingleValueConfigController() = default;

void SingleValueConfigController::addDisplayIfConfigured()
{
    if (m_displayView || !m_viewModel || !m_viewModel->config())
        return;
    m_displayView = new SingleValueDisplayView(m_viewModel, std::nullopt, true, this);
    layout()->addWidget(m_displayView);
    // Ends the waiting after the first success; when called from the constructor there is no
    // connection yet and this does nothing.
    disconnect(m_viewModel, &SingleValueBlockViewModel::changed, this, &SingleValueConfigController::addDisplayIfConfigured);
}
