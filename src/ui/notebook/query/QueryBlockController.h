#pragma once

#include "services/notebook/QueryBlockViewModel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

struct ApplicationEnvironment;
class NotebookBlock;
class NotebookDataController;

// What the notebook's block list shows for a query block: the block's connection, output name,
// statement editor, toolbar and results, over the block's view model from the data controller.
// The block list draws the chrome around it (title, actions, resize grip) and starts the first
// load; when the block leaves the notebook it calls releaseSession. The view model belongs to the
// data controller and outlives this.
class QueryBlockController : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 10;

    QueryBlockController(std::shared_ptr<NotebookBlock> block, NotebookDataController *dataController,
                         const ApplicationEnvironment &environment, QWidget *parent = nullptr);
    ~QueryBlockController() override;

    // The widget the block item places.
    QWidget *view() { return this; }
    QueryBlockViewModel *viewModel() const { return m_viewModel; }
    const std::shared_ptr<NotebookBlock> &block() const { return m_block; }
    QWidget *blockContainer() const { return m_blockContainer; }

    // The block left the notebook: the view model lets its session go.
    void releaseSession();

private:
    std::shared_ptr<NotebookBlock> m_block;
    QPointer<NotebookDataController> m_dataController;
    const ApplicationEnvironment &m_environment;
    QPointer<QueryBlockViewModel> m_viewModel;
    QWidget *m_blockContainer;
};
