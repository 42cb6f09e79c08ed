#pragma once

#include "services/agent/AgentRoundTypes.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// What an agent turn asks of its engine: model rounds, tool runs and the notebook changes the
// tools queue. Main thread.
class AgentEngine {
public:
    using TextHandler = std::function<void(const QString &)>;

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
};
