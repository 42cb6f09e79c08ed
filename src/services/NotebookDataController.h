#pragma once

#include <QObject>
#include <QUuid>

class ObjectStore;

// The single owner of one notebook's records; created with nothing loaded yet. Loading, saving
// and the per-block view models come with the notebook's own work.
class NotebookDataController : public QObject {
    Q_OBJECT
public:
    NotebookDataController(const QUuid &notebookId, ObjectStore *modelContainer, QObject *parent = nullptr);

    QUuid notebookId() const { return m_notebookId; }
    ObjectStore *modelContainer() const { return m_modelContainer; }
    bool isLoaded() const { return m_loaded; }

private:
    QUuid m_notebookId;
    ObjectStore *m_modelContainer;
    bool m_loaded = false;
};
