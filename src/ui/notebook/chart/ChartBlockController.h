#pragma once

#include "services/notebook/ChartBlockViewModel.h"
#include "ui/notebook/NotebookBlockController.h"
#include "ui/kit/SourceDropdownButton.h"

#include <QPointer>

class ChartConfigController;
class ChartPreviewView;
class NotificationCenter;

// What the block's editor reads beyond its view model, handed down by the block's creator from
// the application environment and the notebook.
struct ChartEditorSurroundings {
    // Where the notebook posts its freeze pair; none: the preview never freezes.
    NotificationCenter *notifications = nullptr;
    // The notebook's query outputs, asked each time a source list opens.
    SourceDropdownButton::QueryOutputsProvider queryDataSources;
};

// What the notebook's block list shows for a chart block: a container with rounded corners and no
// border, filled by the block's chart editor. The block list supplies the chrome around it (actions,
// resize grip, menu) and starts the first load; when the block leaves the notebook it calls
// releaseSession. The view model belongs to the notebook's block models and outlives this.
class ChartBlockController : public NotebookBlockController {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 10;

    // The editor offers the saved connections the notebook has at this moment.
    explicit ChartBlockController(ChartBlockViewModel *viewModel, ChartEditorSurroundings surroundings = {},
                                  QWidget *parent = nullptr);
    ~ChartBlockController() override;

    ChartBlockViewModel *viewModel() const { return m_viewModel; }
    QWidget *blockContainer() const { return m_blockContainer; }
    ChartConfigController *configController() const { return m_configController; }
    // The editor's live preview.
    ChartPreviewView *body() const;

    void loadIfNeeded() override;
    // Loads the chart anew.
    QCoro::Task<void> run() override;
    // The view model lets its session go; its configuration, its points and the block's cache stay.
    void releaseSession() override;

private:
    class BlockContainer;

    QPointer<ChartBlockViewModel> m_viewModel;
    QWidget *m_blockContainer;
    ChartConfigController *m_configController;
};
