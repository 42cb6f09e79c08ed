#pragma once

#include "services/agent/AgentToolSupport.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AgentDatabaseTools;
class QueryFormatters;

// The agent's notebook tools: blocks made and changed, the notebook's title and description, the
// dashboard's arrangement and the list of blocks. They only queue their changes, which the
// notebook takes once the turn ends; a chart on a table is checked against the table's columns
// first, and a query block's statement is first read as the agent's reads are, since the block
// runs it by itself once shown. Main thread.
class AgentNotebookTools {
public:
    // formatters (may be null) tidy a query block's text; database reads the tables charts name and
    // the statements of query blocks.
    AgentNotebookTools(QueryFormatters *formatters, const AgentDatabaseTools &database);

    QCoro::Task<QString> createChartBlock(agent_tool::Call call, bool update);
    QString createTextBlock(const agent_tool::Call &call, bool update);
    QCoro::Task<QString> createQueryBlock(agent_tool::Call call, bool update);
    QString createSingleValueBlock(const agent_tool::Call &call, bool update);
    QString setNotebookInfo(const agent_tool::Call &call);
    QString arrangeDashboard(const agent_tool::Call &call);
    QString listNotebookBlocks(const agent_tool::Call &call) const;

    QList<BlockCreationRequest> pendingBlockCreations() const { return m_pendingBlockCreations; }
    std::optional<NotebookInfoUpdate> pendingNotebookInfoUpdate() const { return m_pendingNotebookInfo; }
    std::optional<DashboardArrangementRequest> pendingDashboardArrangement() const { return m_pendingArrangement; }
    void clearPendingChanges();

private:
    QueryFormatters *m_formatters;
    const AgentDatabaseTools &m_database;

    QList<BlockCreationRequest> m_pendingBlockCreations;
    std::optional<NotebookInfoUpdate> m_pendingNotebookInfo;
    std::optional<DashboardArrangementRequest> m_pendingArrangement;
};
