#pragma once

#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"
#include "ui/notebook/NotebookAgentAdapter.h"
#include "ui/notebook/NotebookTabState.h"

#include <QObject>
#include <QUuid>

#include <memory>

class ApplicationEnvironment;

// What one notebook tab opens: the notebook's document, its block models, the tab's presentation
// state and the agent's view of them, made together and closed together (the agent's view first,
// then the block models with their sessions, then the document, which writes what is unsaved).
class NotebookTabModels : public QObject {
    Q_OBJECT
public:
    NotebookTabModels(const QUuid &notebookId, const ApplicationEnvironment &environment, QObject *parent = nullptr);
    ~NotebookTabModels() override;

    NotebookDocument &document() { return m_document; }
    const NotebookDocument &document() const { return m_document; }
    NotebookBlockModels &blockModels() { return m_blockModels; }
    NotebookTabState &tabState() { return m_tabState; }
    const NotebookTabState &tabState() const { return m_tabState; }
    AgentNotebookData &agentData() { return *m_agent; }
    // Held weakly by the agent's notebook editor: gone with the tab.
    std::weak_ptr<AgentNotebookBlocks> agentBlocks() const { return m_agent; }

    // Reads the document; a published notebook opens on its published dashboard.
    void load();
    // Publishes, shows the published dashboard and hides the agent panel; nothing without a
    // notebook record.
    void publish();
    // Refreshes every block; the tab shows it refreshing until the pass ends.
    void refreshAll();

private:
    NotebookDocument m_document;
    NotebookBlockModels m_blockModels;
    NotebookTabState m_tabState;
    std::shared_ptr<NotebookAgentAdapter> m_agent;
};
