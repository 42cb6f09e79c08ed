#pragma once

#include "services/agent/AgentNotebookData.h"

#include <QUuid>

#include <memory>

class Notebook;
class ObjectStore;

// The single owner of one notebook's records; created with nothing loaded yet. Saving and the
// per-block view models come with the notebook's own work.
class NotebookDataController : public AgentNotebookData {
    Q_OBJECT
public:
    NotebookDataController(const QUuid &notebookId, ObjectStore *modelContainer, QObject *parent = nullptr);
    ~NotebookDataController() override;

    QUuid notebookId() const { return m_notebookId; }
    ObjectStore *modelContainer() const { return m_modelContainer; }
    bool isLoaded() const { return m_loaded; }
    // Reads the notebook record and its blocks; a notebook that cannot be read stays unloaded.
    void load();

    bool isAgentStreaming() const override { return m_agentStreaming; }
    void setAgentStreaming(bool streaming) override;
    AgentBlocks blocks() const override { return m_blocks; }
    // Both change the loaded notebook record only, stamp updatedAt and save; a failed save is dropped.
    void setNotebookTitle(const QString &title) override;
    void setNotebookDescription(const QString &description) override;

private:
    void touchAndSave();

    QUuid m_notebookId;
    ObjectStore *m_modelContainer;
    bool m_loaded = false;
    bool m_agentStreaming = false;
    std::shared_ptr<Notebook> m_notebook;
    AgentBlocks m_blocks;
};
