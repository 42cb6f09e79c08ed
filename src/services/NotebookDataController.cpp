#include "services/NotebookDataController.h"

NotebookDataController::NotebookDataController(const QUuid &notebookId, ObjectStore *modelContainer, QObject *parent)
    : QObject(parent), m_notebookId(notebookId), m_modelContainer(modelContainer)
{
}
