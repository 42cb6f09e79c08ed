/*
 * Plays the part of an agent engine in tests by handing back rounds and tool results from a
 * script. A test fills in the rounds and tools first, lets the code under test call the engine,
 * then reads the recorded calls and events. Gates hold a round or tool midway, and the stop object
 * passed to the call opens the gate too, unless the tool is set to ignore stops. Changes queued by
 * a tool stay visible through the pending getters until they are cleared.
 */
#pragma once

#include "services/agent/AgentEngine.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <qcoro/qcorofuture.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

// Something a scripted round or tool waits on until the test opens it.
class ScriptGate {
public:
    // Started at once, so the future handed out counts as running until open() finishes it; a wait
    // begun after that goes straight on.
    ScriptGate() { m_promise.start(); }
    void open()
    {
        // The test and a stop callback may both open the same gate, so a second call must do
        // nothing.
        if (!m_open) {
            m_open = true;
            m_promise.finish();
        }
    }
    bool isOpen() const { return m_open; }
    QFuture<void> future() { return m_promise.future(); }

private:
    QPromise<void> m_promise;
    bool m_open = false;
};

// An engine that plays back rounds and tools a test wrote, and records what it was asked.
class ScriptedAgentEngine : public AgentEngine {
public:
    struct Piece {
        bool thinking = false;
        QString text;
    };
    struct Round {
        QList<Piece> pieces;
        AgentRoundResult result;
        std::shared_ptr<ScriptGate> gate; // held after the pieces, before the result
        std::optional<QString> failure;   // thrown instead of the result
    };
    struct Tool {
        QString result;
        std::shared_ptr<ScriptGate> gate; // held until opened or stopped
        std::function<void(ScriptedAgentEngine &)> queue; // records pending changes
        bool ignoresStop = false;
    };
    struct RoundCall {
        QList<BedrockGLMChatMessage> messages;
        AgentConnections connections;
        AgentSurface surface;
        std::optional<QString> summary;
    };

    std::deque<Round> rounds;
    std::function<Round(int)> roundAfterScript; // used once the scripted rounds are spent
    QHash<QString, Tool> tools;
    QList<RoundCall> roundCalls;
    QStringList events; // "start:<tool>", "end:<tool>", "stopped:<tool>", "skipped:<tool>", "prefetch", "clear"
    QList<AgentBlocks> toolBlocks;
    qsizetype roundsFinished = 0;

    QList<BlockCreationRequest> creations;
    std::optional<NotebookInfoUpdate> infoUpdate;
    std::optional<DashboardArrangementRequest> arrangement;

    QCoro::Task<AgentRoundResult> runAgentRound(QList<BedrockGLMChatMessage> messages, AgentConnections connections,
                                                AgentSurface surface, std::optional<QString> conversationSummary,
                                                TextHandler onText, TextHandler onThinking,
                                                std::shared_ptr<AgentStop> stop) override
    {
        // Recorded before a round is picked, so a call that finds no round left is counted as
        // well. The size passed to roundAfterScript below therefore starts at 1 and includes the
        // scripted rounds: after two of them, the next call gets 3.
        roundCalls.append({messages, connections, surface, conversationSummary});
        Round round;
        if (!rounds.empty()) {
            round = rounds.front();
            rounds.pop_front();
        } else if (roundAfterScript) {
            round = roundAfterScript(int(roundCalls.size()));
        } else {
            // Thrown inside the coroutine, so it surfaces where the task is awaited.
            throw std::logic_error("no scripted round left");
        }
        // Pieces go out before the gate, which lets a test look at partly streamed output while
        // the round is held.
        for (const auto &piece : std::as_const(round.pieces))
            (piece.thinking ? onThinking : onText)(piece.text);
        if (round.gate) {
            auto gate = round.gate;
            // A named local, so the registration lives across the wait below. A stop wakes the
            // held round, which then throws at the check after the wait.
            const auto registration = stop->onStop([gate] { gate->open(); });
            auto opened = gate->future();
            co_await std::move(opened);
        }
        // Counts rounds that got past their gate, including those that go on to throw for a stop
        // or a scripted failure.
        ++roundsFinished;
        // Checked before the scripted failure, so a stopped round reports the stop even when both
        // apply.
        if (stop->isStopped())
            throw std::runtime_error("The stream was stopped");
        if (round.failure)
            throw std::runtime_error(round.failure->toStdString());
        co_return round.result;
    }

    QCoro::Task<QString> executeAgentTool(QString name, QVariantMap input, AgentConnections, AgentBlocks blocks,
                                          std::shared_ptr<AgentStop> stop) override
    {
        Q_UNUSED(input);
        // A tool asked for after the stop leaves just the skipped event, and its gate and queue
        // are not touched. Entries in toolBlocks therefore pair one to one with the "start:"
        // events.
        if (stop->isStopped()) {
            events.append(QStringLiteral("skipped:") + name);
            co_return QStringLiteral("Error: stopped");
        }
        toolBlocks.append(blocks);
        events.append(QStringLiteral("start:") + name);
        // Copied out of the table, so the test may change tools while this call is held. A name
        // without an entry does not throw: it answers at once with the fallback text.
        const Tool tool = tools.value(name, Tool{QStringLiteral("Unknown tool: ") + name, nullptr, nullptr, false});
        if (tool.gate) {
            auto gate = tool.gate;
            // Declared outside the condition so that it lasts until the wait ends. With
            // ignoresStop it stays empty, and a stop does not open the gate.
            AgentStop::Registration registration;
            if (!tool.ignoresStop)
                registration = stop->onStop([gate] { gate->open(); });
            auto opened = gate->future();
            co_await std::move(opened);
        }
        if (tool.queue)
            tool.queue(*this);
        // Asked after the wait, so a tool that ignores stops still logs "stopped:" if the stop
        // came while it was held. The scripted result is returned either way.
        events.append((stop->isStopped() ? QStringLiteral("stopped:") : QStringLiteral("end:")) + name);
        co_return tool.result;
    }

    QCoro::Task<void> prefetchConvexDeployments(AgentConnections) override
    {
        events.append(QStringLiteral("prefetch"));
        co_return;
    }

    QList<BlockCreationRequest> pendingBlockCreations() const override { return creations; }
    std::optional<NotebookInfoUpdate> pendingNotebookInfoUpdate() const override { return infoUpdate; }
    std::optional<DashboardArrangementRequest> pendingDashboardArrangement() const override { return arrangement; }
    void clearPendingChanges() override
    {
        events.append(QStringLiteral("clear"));
        creations.clear();
        infoUpdate.reset();
        arrangement.reset();
    }

    // The surface's hooks are only kept: scripted tools never write or open tabs.
    AgentWriteApprovalMode writeApprovalMode() const override { return approvalMode; }
    void setWriteApprovalMode(AgentWriteApprovalMode mode) override { approvalMode = mode; }
    void setWriteApprovalHandler(WriteApprovalHandler handler) override { writeApprovalHandler = std::move(handler); }
    void setOnWriteExecuted(std::function<void()> handler) override { onWriteExecuted = std::move(handler); }
    void setOnOpenQueryTab(OpenQueryTabHandler handler) override { onOpenQueryTab = std::move(handler); }
    AgentWriteApprovalMode approvalMode = AgentWriteApprovalMode::askApproval;
    WriteApprovalHandler writeApprovalHandler;
    std::function<void()> onWriteExecuted;
    OpenQueryTabHandler onOpenQueryTab;

    // A round that answers with text (and reasoning) and asks for the tools.
    static Round answer(const QString &text, const QList<AgentToolCall> &calls = {}, const QString &thinking = {})
    {
        Round round;
        // Thinking comes before text in both the pieces and the response content, and tool uses
        // follow last. An empty string adds neither a piece nor a block.
        if (!thinking.isEmpty()) {
            round.pieces.append({true, thinking});
            round.result.responseContent.append({ResponseContentBlock::Thinking{thinking, QStringLiteral("sig-") + thinking}});
        }
        if (!text.isEmpty()) {
            round.pieces.append({false, text});
            round.result.responseContent.append({ResponseContentBlock::Text{text}});
        }
        round.result.text = text;
        round.result.toolCalls = calls;
        round.result.assistantMessage.role = BedrockGLMChatMessage::Role::assistant;
        round.result.assistantMessage.content = text;
        // Carries the same made-up signature as the response block above: thinking "plan" gives
        // "sig-plan" in both places.
        if (!thinking.isEmpty())
            round.result.assistantMessage.thinkingBlocks.append(
                {ResponseContentBlock::Thinking{thinking, QStringLiteral("sig-") + thinking}});
        for (const auto &call : calls)
            round.result.responseContent.append({ResponseContentBlock::ToolUse{call.id, call.name, call.input}});
        return round;
    }
};
