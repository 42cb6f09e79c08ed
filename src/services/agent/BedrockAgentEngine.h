#pragma once

#include "model/DatabaseDriver.h"
#include "services/agent/AgentDatabaseTools.h"
#include "services/agent/AgentDriverAccess.h"
#include "services/agent/AgentEngine.h"
#include "services/agent/AgentNotebookTools.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class BedrockService;
class Connection;
class KeychainHelper;
class QueryFormatters;

// What a round throws once the turn's stop ended it.
class AgentStoppedError : public std::exception {
public:
    const char *what() const noexcept override { return "The agent's turn was stopped"; }
};

// The agent engine of one conversation, a notebook's agent panel or a table chat: the model round
// on Bedrock and the tools the model calls, dispatched by name to the database tools (which read
// through the driver's read-only path and change data only with the user's approval) or the
// notebook tools (which only queue their changes). Main thread.
class BedrockAgentEngine : public QObject, public AgentEngine {
    Q_OBJECT

public:
    static inline const QString modelId = QStringLiteral("global.anthropic.claude-sonnet-4-6");
    static constexpr qint64 maxOutputTokens = 64000;
    // Bounds of every read the agent runs.
    static ReadOnlyQueryLimits readLimits() { return AgentDatabaseTools::readLimits(); }

    // bedrock and analytics may be null (no round can run; nothing is captured); keychain gives
    // the secrets that tool errors must not carry; formatters tidy a query block's text.
    BedrockAgentEngine(BedrockService *bedrock, AnalyticsService *analytics, const KeychainHelper *keychain,
                       QueryFormatters *formatters, AgentDriverAccess drivers, QObject *parent = nullptr);

    QCoro::Task<AgentRoundResult> runAgentRound(QList<BedrockGLMChatMessage> messages, AgentConnections connections,
                                                AgentSurface surface, std::optional<QString> conversationSummary,
                                                TextHandler onText, TextHandler onThinking,
                                                std::shared_ptr<AgentStop> stop) override;
    QCoro::Task<QString> executeAgentTool(QString name, QVariantMap input, AgentConnections connections,
                                          AgentBlocks blocks, std::shared_ptr<AgentStop> stop) override;
    QCoro::Task<void> prefetchConvexDeployments(AgentConnections connections) override;

    QList<BlockCreationRequest> pendingBlockCreations() const override { return m_notebook.pendingBlockCreations(); }
    std::optional<NotebookInfoUpdate> pendingNotebookInfoUpdate() const override
    {
        return m_notebook.pendingNotebookInfoUpdate();
    }
    std::optional<DashboardArrangementRequest> pendingDashboardArrangement() const override
    {
        return m_notebook.pendingDashboardArrangement();
    }
    void clearPendingChanges() override { m_notebook.clearPendingChanges(); }

    // The system text and tool list a round of the surface sends.
    QString systemText(const AgentConnections &connections, const AgentSurface &surface,
                       const std::optional<QString> &conversationSummary) const;
    QList<BedrockGLMToolDefinition> toolDefinitions(const AgentConnections &connections, const AgentSurface &surface) const;

    // The Convex deployment names learnt per keychain id (an empty list: the listing failed).
    QMap<QString, QStringList> convexDeployments() const { return m_convexDeployments; }

    AgentWriteApprovalMode writeApprovalMode() const override { return m_database.writeApprovalMode(); }
    void setWriteApprovalMode(AgentWriteApprovalMode mode) override { m_database.setWriteApprovalMode(mode); }
    void setWriteApprovalHandler(WriteApprovalHandler handler) override
    {
        m_database.setWriteApprovalHandler(std::move(handler));
    }
    void setOnWriteExecuted(std::function<void()> handler) override { m_database.setOnWriteExecuted(std::move(handler)); }
    void setOnOpenQueryTab(OpenQueryTabHandler handler) override { m_database.setOnOpenQueryTab(std::move(handler)); }

private:
    BedrockService *m_bedrock;
    AgentDatabaseTools m_database;
    AgentNotebookTools m_notebook;
    QMap<QString, QStringList> m_convexDeployments;
};
