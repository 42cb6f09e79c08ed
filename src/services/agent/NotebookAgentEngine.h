#pragma once

#include "services/agent/AgentDriverAccess.h"
#include "services/agent/AgentEngine.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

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

// The agent engine of one conversation: the model round of either surface and the tools the model
// calls. The database tools read through the driver's read-only path and change data only with the
// user's approval; the block, notebook and dashboard tools only queue their changes. Main thread.
class NotebookAgentEngine : public QObject, public AgentEngine {
    Q_OBJECT

public:
    // Asked before a data-changing statement runs; true runs it. The stop is the turn's: once it
    // is stopped the request's card should go, since the engine answers it as declined.
    using WriteApprovalHandler =
        std::function<QCoro::Task<bool>(WriteApprovalRequest request, std::shared_ptr<AgentStop> stop)>;
    // Opens a query tab; none when it opened, else the text the model gets.
    using OpenQueryTabHandler = std::function<std::optional<QString>(
        const QString &query, const std::optional<QString> &databaseName, const std::optional<QString> &schemaName)>;

    static inline const QString modelId = QStringLiteral("global.anthropic.claude-sonnet-4-6");
    static constexpr qint64 maxOutputTokens = 64000;
    // Bounds of every read the agent runs.
    static constexpr qint64 readRowLimit = 10000;
    static constexpr int readTimeLimitSeconds = 30;

    // bedrock and analytics may be null (no round can run; nothing is captured); keychain gives
    // the secrets that tool errors must not carry; formatters tidy a query block's text.
    NotebookAgentEngine(BedrockService *bedrock, AnalyticsService *analytics, const KeychainHelper *keychain,
                        QueryFormatters *formatters, AgentDriverAccess drivers, QObject *parent = nullptr);

    QCoro::Task<AgentRoundResult> runAgentRound(QList<BedrockGLMChatMessage> messages, AgentConnections connections,
                                                AgentSurface surface, std::optional<QString> conversationSummary,
                                                TextHandler onText, TextHandler onThinking,
                                                std::shared_ptr<AgentStop> stop) override;
    QCoro::Task<QString> executeAgentTool(QString name, QVariantMap input, AgentConnections connections,
                                          AgentBlocks blocks, std::shared_ptr<AgentStop> stop) override;
    QCoro::Task<void> prefetchConvexDeployments(AgentConnections connections) override;

    QList<BlockCreationRequest> pendingBlockCreations() const override { return m_pendingBlockCreations; }
    std::optional<NotebookInfoUpdate> pendingNotebookInfoUpdate() const override { return m_pendingNotebookInfo; }
    std::optional<DashboardArrangementRequest> pendingDashboardArrangement() const override
    {
        return m_pendingArrangement;
    }
    void clearPendingChanges() override;

    // The system text and tool list a round of the surface sends.
    QString systemText(const AgentConnections &connections, const AgentSurface &surface,
                       const std::optional<QString> &conversationSummary) const;
    QList<BedrockGLMToolDefinition> toolDefinitions(const AgentConnections &connections, const AgentSurface &surface) const;

    // The answer of list_tables for the connection: its schemas where the engine has them, then
    // its tables; failures as "Error listing tables: ..." text.
    QCoro::Task<QString> listTablesText(std::shared_ptr<Connection> connection, std::optional<QString> schemaName,
                                        std::optional<QString> databaseName);

    // The Convex deployment names learnt per keychain id (an empty list: the listing failed).
    QMap<QString, QStringList> convexDeployments() const { return m_convexDeployments; }

    AgentWriteApprovalMode writeApprovalMode() const { return m_writeApprovalMode; }
    void setWriteApprovalMode(AgentWriteApprovalMode mode) { m_writeApprovalMode = mode; }
    // No handler: data changes are disabled and run_write_query is not offered.
    void setWriteApprovalHandler(WriteApprovalHandler handler) { m_writeApprovalHandler = std::move(handler); }
    // Told after every statement run_write_query ran.
    void setOnWriteExecuted(std::function<void()> handler) { m_onWriteExecuted = std::move(handler); }
    // No handler: open_query_tab is not offered and refuses.
    void setOnOpenQueryTab(OpenQueryTabHandler handler) { m_onOpenQueryTab = std::move(handler); }

private:
    QCoro::Task<QString> handleListTables(QVariantMap input, AgentConnections connections, std::shared_ptr<AgentStop> stop);
    QCoro::Task<QString> handleListDatabases(QVariantMap input, AgentConnections connections,
                                             std::shared_ptr<AgentStop> stop);
    QCoro::Task<QString> handleGetTableSchema(QVariantMap input, AgentConnections connections,
                                              std::shared_ptr<AgentStop> stop);
    QCoro::Task<QString> handleRunQuery(QVariantMap input, AgentConnections connections, std::shared_ptr<AgentStop> stop);
    QCoro::Task<QString> handleRunWriteQuery(QVariantMap input, AgentConnections connections,
                                             std::shared_ptr<AgentStop> stop);
    QString handleOpenQueryTab(const QVariantMap &input, const AgentConnections &connections);

    // Checks the plan's shape, and for a table source its columns against the table's schema.
    QCoro::Task<QString> createChartBlock(QVariantMap input, AgentConnections connections, bool update);
    QString createTextBlock(const QVariantMap &input, bool update);
    QString createQueryBlock(const QVariantMap &input, const AgentConnections &connections, bool update);
    QString createSingleValueBlock(const QVariantMap &input, const AgentConnections &connections, bool update);
    QString setNotebookInfo(const QVariantMap &input);
    QString arrangeDashboard(const QVariantMap &input);

    // Waits for the approval handler; a stop ends the wait as declined.
    QCoro::Task<bool> approve(WriteApprovalRequest request, std::shared_ptr<AgentStop> stop);
    // The text with the connection's secrets taken out.
    QString scrubbed(const QString &text, const Connection &connection) const;

    BedrockService *m_bedrock;
    AnalyticsService *m_analytics;
    const KeychainHelper *m_keychain;
    QueryFormatters *m_formatters;
    AgentDriverAccess m_drivers;

    QList<BlockCreationRequest> m_pendingBlockCreations;
    std::optional<NotebookInfoUpdate> m_pendingNotebookInfo;
    std::optional<DashboardArrangementRequest> m_pendingArrangement;
    QMap<QString, QStringList> m_convexDeployments;

    AgentWriteApprovalMode m_writeApprovalMode = AgentWriteApprovalMode::askApproval;
    WriteApprovalHandler m_writeApprovalHandler;
    std::function<void()> m_onWriteExecuted;
    OpenQueryTabHandler m_onOpenQueryTab;
};
