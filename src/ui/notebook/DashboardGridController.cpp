/*
 * Hands the header, notifications and parent to NotebookScrollPane, stores the data controller
 * pointer and sets a fixed object name.
 */
#include "ui/notebook/DashboardGridController.h"

DashboardGridController::DashboardGridController(NotebookDataController *dataController, QWidget *headerView,
                                                 NotificationCenter &notifications, QWidget *parent)
    : NotebookScrollPane(headerView, notifications, parent), m_dataController(dataController)
{
    setObjectName(QStringLiteral("DashboardGridController"));
}
