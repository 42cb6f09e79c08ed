#pragma once

#include "ui/kit/ReadyMadeButtons.h"

#include <functional>

class IconButton;
class SidebarViewModel;

// The tables / history switch beside the database header, on a toolbar island. The history
// segment's context menu holds "Advanced View...". Writes the view model only on a real change.
class SidebarViewModeToggle : public ToolbarIsland {
    Q_OBJECT
public:
    explicit SidebarViewModeToggle(SidebarViewModel *viewModel, QWidget *parent = nullptr);

    IconButton *tablesSegment() const { return m_tables; }
    IconButton *historySegment() const { return m_history; }
    // The history segment's menu ("Advanced View..."); the caller owns it.
    QMenu *makeHistoryMenu();

private:
    void sync();

    SidebarViewModel *m_viewModel;
    IconButton *m_tables;
    IconButton *m_history;
};
