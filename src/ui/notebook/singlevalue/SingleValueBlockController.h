#pragma once

#include "services/notebook/SingleValueBlockViewModel.h"
#include "ui/notebook/NotebookBlockController.h"

#include <QPointer>

#include <memory>

struct ApplicationEnvironment;
class NotebookBlock;
class NotebookBlockModels;
class SingleValueConfigController;

// What the notebook's block list shows for a single-value block: a container with rounded
// corners and no border, filled by the block's body (its figure). The block list draws the chrome
// around it, starts the first load and runs it; when the block leaves the notebook it calls
// releaseSession. The view model belongs to the block models and outlives this.
class SingleValueBlockController : public NotebookBlockController {
    Q_OBJECT
public:
    SingleValueBlockController(std::shared_ptr<NotebookBlock> block, NotebookBlockModels *blockModels,
                               const ApplicationEnvironment &environment, QWidget *parent = nullptr);
    ~SingleValueBlockController() override;

    // The widget the block item places.
    QWidget *view() { return this; }
    SingleValueBlockViewModel *viewModel() const { return m_viewModel; }
    const std::shared_ptr<NotebookBlock> &block() const { return m_block; }
    QWidget *blockContainer() const { return m_blockContainer; }
    SingleValueConfigController *configController() const { return m_configController; }

    void loadIfNeeded() override;
    // Reads the value anew.
    QCoro::Task<void> run() override;
    void releaseSession() override;

private:
    std::shared_ptr<NotebookBlock> m_block;
    QPointer<SingleValueBlockViewModel> m_viewModel;
    QWidget *m_blockContainer;
    SingleValueConfigController *m_configController;
};
