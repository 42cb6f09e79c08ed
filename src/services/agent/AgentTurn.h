#pragma once

#include "model/ai/BedrockGLMChat.h"
#include "services/agent/AgentRoundTypes.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AgentChat;
class AgentEngine;
class AgentStreamingParts;
class QObject;

// What a tool answered to a call of the round, by the call's id.
struct AgentToolResult {
    QString callId;
    QString result;
};

// What a turn uses of its conversation: the parts it shows, the history and selection it answers
// from, the notebook its tools change, and where its answer goes. The conversation controller is
// the host; a turn holds it weakly through turnHostObject() and ends once it is gone.
class AgentTurnHost {
public:
    virtual ~AgentTurnHost() = default;

    // Guards the host's lifetime (the host itself as a QObject).
    virtual QObject *turnHostObject() = 0;
    // Whether the turn with this stamp still answers; a superseded one shows and stores nothing.
    virtual bool isTurnCurrent(const QUuid &stamp) const = 0;
    virtual AgentStreamingParts &turnParts() = 0;
    virtual void setTurnError(const std::optional<QString> &error) = 0;
    // Why no model can answer (no AI clients, or none configured); empty when one can.
    virtual QString aiNotConfiguredMessage() const = 0;
    virtual AgentConnections turnConnections() const = 0;
    // The notebook's blocks now; none for a table chat.
    virtual AgentBlocks turnBlocks() const = 0;
    virtual AgentSurface turnSurface(const AgentBlocks &blocks) const = 0;
    virtual std::optional<QString> turnConversationSummary() const = 0;
    // The stored messages after the summary, as the model reads them.
    virtual QList<BedrockGLMChatMessage> turnModelHistory() const = 0;
    // Summarizes older messages when due; throws the request's failure; false once the host went.
    virtual QCoro::Task<bool> summarizeBeforeTurn() = 0;
    // Applies the notebook changes the round's tools queued on the engine.
    virtual void applyQueuedNotebookChanges(const AgentEngine &engine) = 0;
    // The turn's answer, stored under its chat; the host stops streaming.
    virtual void finishTurn(const std::shared_ptr<AgentChat> &chat, const QString &answer) = 0;
    // What a write of an earlier round answered: a stop that ends the turn later stores it with the turn.
    virtual void keepWriteResult(const AgentToolResult &write) = 0;
    // What the writes of the round the stop ended answered, once they have, and the stopped answer
    // of each write it kept from starting: told after the stop stored the turn, which should now keep them.
    virtual void recordStoppedWrites(const std::shared_ptr<AgentStop> &stop, const QList<AgentToolResult> &writes) = 0;
};

// The tool-call loop of one turn: model rounds, each tool the model asks for run to its end in
// order, until a round asks for none, the round limit, a failure or the stop.
namespace agent_turn {

inline constexpr int maximumRounds = 100;

QCoro::Task<void> run(AgentTurnHost *host, std::shared_ptr<AgentEngine> engine, QUuid stamp,
                      std::shared_ptr<AgentChat> chat, std::shared_ptr<AgentStop> stop);

} // namespace agent_turn
