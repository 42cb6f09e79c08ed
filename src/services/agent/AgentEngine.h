#pragma once

#include "services/agent/AgentRoundTypes.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What an agent turn asks of its engine: model rounds, tool runs and the notebook changes the
// tools queue; and what a surface that may change data sets on it: the approval of writes and
// the opening of query tabs. Main thread.
class AgentEngine {
public:
    using TextHandler = std::function<void(const QString &)>;
    // Asked before a data-changing statement runs; true runs it. The stop is the turn's: once it
    // is stopped the request's card should go, since the tool answers it as declined.
    using WriteApprovalHandler =
        std::function<QCoro::Task<bool>(WriteApprovalRequest request, std::shared_ptr<AgentStop> stop)>;
    // Opens a query tab; none when it opened, else the text the model gets.
    using OpenQueryTabHandler = std::function<std::optional<QString>(
        const QString &query, const std::optional<QString> &databaseName, const std::optional<QString> &schemaName)>;

    AgentEngine() = default;
    AgentEngine(const AgentEngine &) = delete;
    AgentEngine &operator=(const AgentEngine &) = delete;
    virtual ~AgentEngine() = default;

    // One model round over the whole conversation. Fails by throwing the model client's errors
    // unchanged (BedrockError, credential and transport errors); once stop is stopped the round
    // ends early, also by throwing. onText and onThinking get the pieces in stream order.
    virtual QCoro::Task<AgentRoundResult> runAgentRound(QList<BedrockGLMChatMessage> messages,
                                                        AgentConnections connections, AgentSurface surface,
                                                        std::optional<QString> conversationSummary,
                                                        TextHandler onText, TextHandler onThinking,
                                                        std::shared_ptr<AgentStop> stop) = 0;
    // Runs one tool to its end and never throws: a failure, an unknown tool or a stopped run is
    // the text the model receives. A stopped run starts nothing; a statement in flight is
    // cancelled on the server and a write waiting for approval ends declined.
    virtual QCoro::Task<QString> executeAgentTool(QString name, QVariantMap input, AgentConnections connections,
                                                  AgentBlocks blocks, std::shared_ptr<AgentStop> stop) = 0;
    // Learns the deployment names of the Convex connections among them; never throws.
    virtual QCoro::Task<void> prefetchConvexDeployments(AgentConnections connections) = 0;

    // The notebook changes the tools queued, in the order they were recorded.
    virtual QList<BlockCreationRequest> pendingBlockCreations() const = 0;
    virtual std::optional<NotebookInfoUpdate> pendingNotebookInfoUpdate() const = 0;
    virtual std::optional<DashboardArrangementRequest> pendingDashboardArrangement() const = 0;
    virtual void clearPendingChanges() = 0;

    virtual AgentWriteApprovalMode writeApprovalMode() const = 0;
    virtual void setWriteApprovalMode(AgentWriteApprovalMode mode) = 0;
    // No handler: data changes are disabled and run_write_query is not offered.
    virtual void setWriteApprovalHandler(WriteApprovalHandler handler) = 0;
    // Told after every statement run_write_query ran.
    virtual void setOnWriteExecuted(std::function<void()> handler) = 0;
    // No handler: open_query_tab is not offered and refuses.
    virtual void setOnOpenQueryTab(OpenQueryTabHandler handler) = 0;
};
