#pragma once

#include "services/notebook/ChartBlockViewModel.h"

#include <QPointer>
#include <QWidget>

class ChartPreviewView;

// What the notebook's block list shows for a chart block: a container with rounded corners and no
// border, filled by the block's chart. The block list supplies the chrome around it (actions,
// resize grip, menu) and starts the first load; when the block leaves the notebook it calls
// releaseSession. The view model belongs to the notebook's data controller and outlives this.
class ChartBlockController : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 10;

    explicit ChartBlockController(ChartBlockViewModel *viewModel, QWidget *parent = nullptr);
    ~ChartBlockController() override;

    ChartBlockViewModel *viewModel() const { return m_viewModel; }
    QWidget *blockContainer() const { return m_blockContainer; }
    ChartPreviewView *body() const { return m_body; }

    // The block left the notebook: the view model lets its session go; its configuration, its
    // points and the block's cache stay.
    void releaseSession();

private:
    class BlockContainer;

    QPointer<ChartBlockViewModel> m_viewModel;
    QWidget *m_blockContainer;
    ChartPreviewView *m_body;
};
