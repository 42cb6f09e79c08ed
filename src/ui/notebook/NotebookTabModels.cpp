/*
 * Joins a notebook tab's models and runs the actions that span them: loading and publishing carry
 * the document's outcome over into the tab state. For a refresh the tab state is marked first, and
 * the block models' refreshEnded signal clears the mark.
 */
#include "ui/notebook/NotebookTabModels.h"

#include "services/ApplicationEnvironment.h"

NotebookTabModels::NotebookTabModels(const QUuid &notebookId, const ApplicationEnvironment &environment, QObject *parent)
    : QObject(parent), m_document(notebookId, environment), m_blockModels(m_document),
      m_agent(std::make_shared<NotebookAgentAdapter>(m_document, m_blockModels, m_tabState))
{
    m_blockModels.setViewingPublishedReader([this] { return m_tabState.isViewingPublished(); });
    connect(&m_blockModels, &NotebookBlockModels::refreshEnded, &m_tabState, [this] { m_tabState.setRefreshing(false); });
}

NotebookTabModels::~NotebookTabModels()
{
    m_agent.reset();
}

void NotebookTabModels::load()
{
    m_document.load();
    if (m_document.isPublished()) {
        m_tabState.setViewMode(NotebookViewMode::dashboard);
        m_tabState.setViewingPublished(true);
    }
}

void NotebookTabModels::publish()
{
    if (!m_document.publish())
        return;
    m_tabState.setViewingPublished(true);
    m_tabState.setRightSidebarVisible(false);
}

void NotebookTabModels::refreshAll()
{
    // Set before the pass starts: if the pass ended at once, setting it afterwards would leave the
    // tab refreshing for good.
    m_tabState.setRefreshing(true);
    m_blockModels.refreshAll();
}
