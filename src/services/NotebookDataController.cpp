#include "services/NotebookDataController.h"

#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"

#include <QDateTime>

NotebookDataController::NotebookDataController(const QUuid &notebookId, ObjectStore *modelContainer, QObject *parent)
    : AgentNotebookData(parent), m_notebookId(notebookId), m_modelContainer(modelContainer)
{
}

NotebookDataController::~NotebookDataController() = default;

void NotebookDataController::load()
{
    if (!m_modelContainer)
        return;
    try {
        NotebookStore store(*m_modelContainer);
        auto notebook = store.notebook(m_notebookId);
        if (!notebook)
            return;
        m_blocks = store.blocks(m_notebookId);
        m_notebook = std::move(notebook);
        m_loaded = true;
    } catch (const ObjectStoreError &) {
        // Unreadable: the notebook stays unloaded and shows nothing.
    }
}

void NotebookDataController::setAgentStreaming(bool streaming)
{
    if (m_agentStreaming == streaming)
        return;
    m_agentStreaming = streaming;
    emit isAgentStreamingChanged();
}

void NotebookDataController::setNotebookTitle(const QString &title)
{
    if (!m_notebook)
        return;
    m_notebook->setTitle(title);
    touchAndSave();
}

void NotebookDataController::setNotebookDescription(const QString &description)
{
    if (!m_notebook)
        return;
    m_notebook->setDescriptionText(description);
    touchAndSave();
}

void NotebookDataController::touchAndSave()
{
    m_notebook->setUpdatedAt(QDateTime::currentDateTimeUtc());
    try {
        NotebookStore(*m_modelContainer).save(*m_notebook);
    } catch (const ObjectStoreError &) {
        // A failed save keeps the change in memory; the next save writes it.
    }
}
