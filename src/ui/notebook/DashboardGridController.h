#pragma once

#include "ui/notebook/NotebookScrollPane.h"

class NotebookDataController;

// The dashboard of a notebook: its header over the grid of the blocks shown on the dashboard.
class DashboardGridController : public NotebookScrollPane {
    Q_OBJECT
public:
    DashboardGridController(NotebookDataController *dataController, QWidget *headerView,
                            NotificationCenter &notifications, QWidget *parent = nullptr);

private:
    NotebookDataController *m_dataController;
};
