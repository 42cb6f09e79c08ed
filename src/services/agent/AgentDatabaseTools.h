#pragma once

#include "services/agent/AgentEngine.h"
#include "services/agent/AgentToolSupport.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class Connection;
class KeychainHelper;

// The agent's database tools: listing, schema, reads through the driver's read-only path, writes
// only with the user's approval, and opening a query tab. Errors reach the model without the
// connection's secrets. Main thread.
class AgentDatabaseTools {
public:
    using WriteApprovalHandler = AgentEngine::WriteApprovalHandler;
    using OpenQueryTabHandler = AgentEngine::OpenQueryTabHandler;

    // Bounds of every read the agent runs.
    static constexpr qint64 readRowLimit = 10000;
    static constexpr int readTimeLimitSeconds = 30;
    static ReadOnlyQueryLimits readLimits()
    {
        return {readRowLimit, std::chrono::seconds(readTimeLimitSeconds), ReadOnlyQueryAuthor::agent};
    }

    // analytics and keychain may be null: nothing is captured; no secret is known to take out.
    AgentDatabaseTools(AnalyticsService *analytics, const KeychainHelper *keychain, AgentDriverAccess drivers);

    QCoro::Task<QString> listTables(agent_tool::Call call);
    QCoro::Task<QString> listDatabases(agent_tool::Call call);
    QCoro::Task<QString> getTableSchema(agent_tool::Call call);
    QCoro::Task<QString> runQuery(agent_tool::Call call);
    QCoro::Task<QString> runWriteQuery(agent_tool::Call call);
    QString openQueryTab(const agent_tool::Call &call);

    // One read of the agent: the driver's read-only call with the agent as its author, ended on the
    // server once the turn stops; a failure is told after failurePrefix.
    QCoro::Task<agent_tool::ToolOutcome<QList<QueryResult>>> agentRead(std::shared_ptr<Connection> connection,
                                                                     QString databaseName, QString query,
                                                                     std::optional<QString> schema, qint64 maxRows,
                                                                     std::shared_ptr<AgentStop> stop,
                                                                     QString failurePrefix) const;

    const AgentDriverAccess &drivers() const { return m_drivers; }
    const KeychainHelper *keychain() const { return m_keychain; }

    AgentWriteApprovalMode writeApprovalMode() const { return m_writeApprovalMode; }
    void setWriteApprovalMode(AgentWriteApprovalMode mode) { m_writeApprovalMode = mode; }
    bool canApproveWrites() const { return bool(m_writeApprovalHandler); }
    void setWriteApprovalHandler(WriteApprovalHandler handler) { m_writeApprovalHandler = std::move(handler); }
    void setOnWriteExecuted(std::function<void()> handler) { m_onWriteExecuted = std::move(handler); }
    bool canOpenQueryTabs() const { return bool(m_onOpenQueryTab); }
    void setOnOpenQueryTab(OpenQueryTabHandler handler) { m_onOpenQueryTab = std::move(handler); }

private:
    // Cancels the statement in flight once the turn is stopped, while the registration lives.
    AgentStop::Registration cancelOnStop(AgentStop &stop) const;
    // Waits for the approval handler; a stop ends the wait as declined.
    QCoro::Task<bool> approve(WriteApprovalRequest request, std::shared_ptr<AgentStop> stop);

    AnalyticsService *m_analytics;
    const KeychainHelper *m_keychain;
    AgentDriverAccess m_drivers;

    AgentWriteApprovalMode m_writeApprovalMode = AgentWriteApprovalMode::askApproval;
    WriteApprovalHandler m_writeApprovalHandler;
    std::function<void()> m_onWriteExecuted;
    OpenQueryTabHandler m_onOpenQueryTab;
};
