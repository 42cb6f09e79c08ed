#pragma once

// The values that pass between an agent turn and its engine: what a round serves, what it
// returns, the notebook changes its tools queue and the write-approval setting.

#include "model/ai/AnthropicMessages.h"
#include "model/ai/BedrockGLMChat.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/NotebookKinds.h"
#include "model/notebook/QueryBlockConfig.h"
#include "model/notebook/SingleValueBlockConfig.h"
#include "platform/RawValueEnum.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

class Connection;
class NotebookBlock;

using AgentConnections = QList<std::shared_ptr<Connection>>;
using AgentBlocks = QList<std::shared_ptr<NotebookBlock>>;

// What the table chat knows about the table it sits beside.
struct TableAgentContext {
    QString tableName;
    std::optional<QString> schemaName;
    std::optional<QString> databaseName;
    std::optional<QString> filterDescription; // the grid's active filter as text
    QStringList columnLines;                  // one formatted line per column
    QStringList knownTables;                  // tables already listed for the current database
    QStringList knownDatabases;               // databases already listed for the connection

    friend bool operator==(const TableAgentContext &, const TableAgentContext &) = default;
};

// The surface a round serves: a notebook's agent panel with its blocks, or the chat beside a
// table (no context when no table is open).
struct AgentSurface {
    struct Notebook {
        AgentBlocks blocks;
    };
    struct Table {
        std::optional<TableAgentContext> context;
    };
    std::variant<Notebook, Table> value;

    static AgentSurface notebook(AgentBlocks blocks) { return {Notebook{std::move(blocks)}}; }
    static AgentSurface table(std::optional<TableAgentContext> context) { return {Table{std::move(context)}}; }
    const Notebook *asNotebook() const { return std::get_if<Notebook>(&value); }
    const Table *asTable() const { return std::get_if<Table>(&value); }
};

struct AgentToolCall {
    QString id;
    QString name;
    QVariantMap input; // the decoded input object

    friend bool operator==(const AgentToolCall &, const AgentToolCall &) = default;
};

// What one model round returns.
struct AgentRoundResult {
    QString text; // the answer's text blocks joined, empty when there are none
    QList<AgentToolCall> toolCalls;
    QList<ResponseContentBlock> responseContent;
    BedrockGLMChatMessage assistantMessage; // keeps the round's signed thinking for the next request
    std::optional<BedrockTokenUsage> tokenUsage;
};

// A block change queued by a block tool; targetBlockId is present for the update tools.
struct BlockCreationRequest {
    NotebookBlockKind kind = NotebookBlockKind::text;
    QString title;
    std::optional<ChartBlockConfig> config;
    std::optional<QString> textContent;
    std::optional<SingleValueBlockConfig> singleValueConfig;
    std::optional<QueryBlockConfig> queryBlockConfig;
    std::optional<QString> sourceQueryOutputName;
    std::optional<QUuid> targetBlockId;
};

struct NotebookInfoUpdate {
    QString title;
    QString description;

    friend bool operator==(const NotebookInfoUpdate &, const NotebookInfoUpdate &) = default;
};

struct DashboardBlockLayout {
    QString blockId;
    std::optional<double> widthFraction;
    std::optional<double> height;
    std::optional<bool> isInline;
    std::optional<bool> hidden;

    friend bool operator==(const DashboardBlockLayout &, const DashboardBlockLayout &) = default;
};

struct DashboardArrangementRequest {
    QList<DashboardBlockLayout> layouts; // in dashboard order
    bool switchToDashboard = false;

    friend bool operator==(const DashboardArrangementRequest &, const DashboardArrangementRequest &) = default;
};

// How data-changing statements are approved.
enum class AgentWriteApprovalMode { askApproval, autoApprove };

template <>
struct EnumRawValues<AgentWriteApprovalMode> {
    static constexpr std::array table{
        std::pair{AgentWriteApprovalMode::askApproval, std::string_view{"askApproval"}},
        std::pair{AgentWriteApprovalMode::autoApprove, std::string_view{"autoApprove"}},
    };
};

// What the user is asked to approve before a statement that changes data runs.
struct WriteApprovalRequest {
    QString query; // the statement as the model sent it
    std::shared_ptr<Connection> connection;
    QString databaseName; // may be empty
    std::optional<QString> schemaName;
};

// Shared by a turn and the work it starts: the tools look at it before they start anything, and
// the work in flight (a statement on the server, a write waiting for approval) registers how it
// ends early. Main thread only.
class AgentStop {
public:
    // Keeps a handler registered while it lives.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();

    private:
        friend class AgentStop;
        struct Handlers;
        Registration(std::weak_ptr<Handlers> handlers, quint64 id) : m_handlers(std::move(handlers)), m_id(id) { }
        std::weak_ptr<Handlers> m_handlers;
        quint64 m_id = 0;
    };

    AgentStop();
    AgentStop(const AgentStop &) = delete;
    AgentStop &operator=(const AgentStop &) = delete;

    bool isStopped() const { return m_stopped; }
    // Runs every registered handler once, in the order they were registered; later calls do nothing.
    void stop();
    // The handler runs at stop(), or at once when the work is already stopped.
    [[nodiscard]] Registration onStop(std::function<void()> handler);

private:
    std::shared_ptr<Registration::Handlers> m_handlers;
    bool m_stopped = false;
};
