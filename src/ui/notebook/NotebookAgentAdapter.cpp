/*
 * Passes the agent's calls on to the tab's own objects and keeps no notebook state itself. Titles,
 * blocks and saving go to the document, the streaming flag and view mode to the tab state, and
 * view reloads to the block models. Changes to the streaming flag come back as a signal of the
 * adapter.
 */
#include "ui/notebook/NotebookAgentAdapter.h"

#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/NotebookDocument.h"
#include "ui/notebook/NotebookTabState.h"

NotebookAgentAdapter::NotebookAgentAdapter(NotebookDocument &document, NotebookBlockModels &blockModels,
                                           NotebookTabState &tabState)
    : m_document(document), m_blockModels(blockModels), m_tabState(tabState)
{
    // Signal to signal: a change of the flag is announced here whoever made it, so
    // setAgentStreaming emits nothing itself.
    connect(&tabState, &NotebookTabState::isAgentStreamingChanged, this, &AgentNotebookData::isAgentStreamingChanged);
}

bool NotebookAgentAdapter::isAgentStreaming() const
{
    return m_tabState.isAgentStreaming();
}

void NotebookAgentAdapter::setAgentStreaming(bool streaming)
{
    m_tabState.setAgentStreaming(streaming);
}

AgentBlocks NotebookAgentAdapter::blocks() const
{
    return m_document.blocks();
}

void NotebookAgentAdapter::setNotebookTitle(const QString &title)
{
    m_document.updateTitle(title);
}

void NotebookAgentAdapter::setNotebookDescription(const QString &description)
{
    m_document.updateDescription(description);
}

void NotebookAgentAdapter::addBlock(NotebookBlockKind kind, const QString &source)
{
    m_document.addBlock(kind, source);
}

void NotebookAgentAdapter::insertBlock(NotebookBlockKind kind, qsizetype position, const QString &source)
{
    // The position goes on as given; no range check is made here.
    m_document.insertBlock(kind, position, source);
}

void NotebookAgentAdapter::saveBlock(const std::shared_ptr<NotebookBlock> &block)
{
    m_document.saveBlock(block);
}

void NotebookAgentAdapter::refreshDashboardBlocks()
{
    m_document.refreshDashboardBlocks();
}

void NotebookAgentAdapter::saveAll()
{
    m_document.save();
}

bool NotebookAgentAdapter::isShowingDashboard() const
{
    // A view mode other than dashboard gives false.
    return m_tabState.viewMode() == NotebookViewMode::dashboard;
}

void NotebookAgentAdapter::showDashboard()
{
    m_tabState.setViewMode(NotebookViewMode::dashboard);
}

void NotebookAgentAdapter::reloadBlockView(const QUuid &blockId)
{
    m_blockModels.reloadBlockView(blockId);
}
