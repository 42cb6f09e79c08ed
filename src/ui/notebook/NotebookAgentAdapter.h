/*
 * Lets one object answer both agent interfaces, the notebook's data and its block edits, from
 * three borrowed references. Reads ask those objects at the time of the call, so there is no copy
 * to keep in step. AgentNotebookData stands first among the bases because Qt's moc needs the
 * QObject base there.
 */
#pragma once

#include "services/agent/AgentNotebookData.h"
#include "services/agent/AgentNotebookEditor.h"

class NotebookBlockModels;
class NotebookDocument;
class NotebookTabState;

// The notebook as the agent's turns and notebook editor see it, over the tab's document, block
// models and tab state, which outlive it.
class NotebookAgentAdapter : public AgentNotebookData, public AgentNotebookBlocks {
    Q_OBJECT
public:
    NotebookAgentAdapter(NotebookDocument &document, NotebookBlockModels &blockModels, NotebookTabState &tabState);

    bool isAgentStreaming() const override;
    void setAgentStreaming(bool streaming) override;
    AgentBlocks blocks() const override;
    void setNotebookTitle(const QString &title) override;
    void setNotebookDescription(const QString &description) override;

    void addBlock(NotebookBlockKind kind, const QString &source) override;
    void insertBlock(NotebookBlockKind kind, qsizetype position, const QString &source) override;
    void saveBlock(const std::shared_ptr<NotebookBlock> &block) override;
    void refreshDashboardBlocks() override;
    void saveAll() override;
    bool isShowingDashboard() const override;
    void showDashboard() override;
    void reloadBlockView(const QUuid &blockId) override;

private:
    // Borrowed, not owned: each must exist before the adapter is built and still be alive whenever
    // a method is called.
    NotebookDocument &m_document;
    NotebookBlockModels &m_blockModels;
    NotebookTabState &m_tabState;
};
