#pragma once

#include "services/agent/AgentRoundTypes.h"

// Applies the block and dashboard changes the agent's tools queued to the notebook, between
// rounds. Main thread.
class AgentNotebookChanges {
public:
    virtual ~AgentNotebookChanges() = default;
    virtual void applyBlockCreation(const BlockCreationRequest &request) = 0;
    virtual void applyDashboardArrangement(const QList<DashboardBlockLayout> &layouts, bool switchToDashboard) = 0;
};
