#pragma once

#include "model/StreamingPart.h"
#include "model/ai/BedrockGLMChat.h"
#include "services/agent/AgentChatRecords.h"
#include "services/agent/AgentConversationCompaction.h"
#include "services/agent/AgentEngine.h"
#include "services/agent/AgentNotebookData.h"
#include "services/agent/AgentStreamingParts.h"
#include "services/agent/AgentTurn.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

template <typename T> class QFuture;
template <typename T> class QPromise;

class AIClients;
class AgentChat;
class AgentMessage;
class AgentNotebookChanges;
class ObjectStore;
enum class AgentMessageFeedback;
enum class AgentMessageRole;

// Where a conversation scope lives and what it may use.
struct AgentChatScope {
    using TableContextProvider = std::function<std::optional<TableAgentContext>()>;

    QUuid scopeId;                        // every chat of the scope carries it as its notebookId
    ObjectStore *modelContainer = nullptr; // chats and messages are read and written here
    AIClients *ai = nullptr;              // compaction requests and the not-configured check; none: no AI
    QPointer<AgentNotebookData> notebookData; // absent for a table chat
    TableContextProvider tableContextProvider; // present only for a table chat
    std::shared_ptr<AgentNotebookChanges> notebookChanges; // absent: queued block changes are dropped
};

// One agent conversation scope: the chats of a notebook's agent panel or of a table chat, the
// current chat's messages, and the turn that answers the latest message. It ties together the
// stored records, the parts the running turn shows, the conversation's compaction and the turn
// loop, and starts and stops the turn. Main thread.
class AgentChatController : public QObject, private AgentTurnHost {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::shared_ptr<AgentEngine>()>;
    using Clock = std::function<QDateTime()>;

    static constexpr qsizetype titleLength = 60;

    AgentChatController(AgentChatScope scope, const EngineFactory &makeEngine, QObject *parent = nullptr);
    // Stops a running turn as stopStreaming's first steps do, storing nothing.
    ~AgentChatController() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    const QList<std::shared_ptr<AgentMessage>> &messages() const { return m_records.messages(); }
    const QList<std::shared_ptr<AgentChat>> &chats() const { return m_records.chats(); }
    std::shared_ptr<AgentChat> currentChat() const { return m_records.currentChat(); }
    bool isStreaming() const { return m_isStreaming; }
    const QList<StreamingPart> &streamingParts() const { return m_parts.parts(); }
    std::optional<QString> error() const { return m_error; }
    // The store's reason for the last failed save of the chat; none once a save succeeds. What
    // was not written stays in memory and is written with the next save.
    std::optional<QString> saveFailure() const { return m_records.saveFailure(); }
    const AgentConnections &selectedConnections() const { return m_selectedConnections; }
    QUuid scopeId() const { return m_scope.scopeId; }
    AgentNotebookData *notebookData() const { return m_scope.notebookData; }
    AgentEngine &engine() const { return *m_engine; }
    QUuid streamingTaskID() const { return m_streamingTaskID; }
    bool hasStreamingTask() const { return m_streamingStop != nullptr; }
    std::optional<QDateTime> reasoningStartTime() const { return m_parts.reasoningStartTime(); }
    std::optional<QString> conversationSummary() const { return m_compaction.summary(); }
    qsizetype summarizedMessageCount() const { return m_compaction.summarizedMessageCount(); }
    qsizetype cachedTotalCharacters() const { return m_compaction.cachedTotalCharacters(); }

    void setSelectedConnections(const AgentConnections &connections);
    // Selecting a chat from the history: setCurrentChat, then loadMessages with it. A running
    // turn goes on.
    void setCurrentChat(const std::shared_ptr<AgentChat> &chat) { m_records.setCurrentChat(chat); }

    // True when a turn was started: needs a current chat, text that is not blank and no turn running.
    bool sendMessage(const QString &text);
    void stopStreaming();
    // Deletes the message and every later one, then answers the remaining history again.
    void retry(const QUuid &messageId);
    void setFeedback(const std::optional<AgentMessageFeedback> &feedback, const QUuid &messageId)
    {
        m_records.setFeedback(feedback, messageId);
    }

    // The chat store.
    void loadChats();
    void startNewChat();
    void prepareEmptyChat();
    void loadMessages(const std::shared_ptr<AgentChat> &chat);
    void deleteChat(const std::shared_ptr<AgentChat> &chat);

    // History and streaming.
    void appendStreamingText(const QString &piece) { m_parts.appendText(piece); }
    void appendStreamingThinking(const QString &piece) { m_parts.appendThinking(piece); }
    void completeToolCallPart(const QString &id, const QString &displayText) { m_parts.completeToolCall(id, displayText); }
    QString thinkingMarkup(const QList<ResponseContentBlock> &responseContent)
    {
        return m_parts.thinkingMarkup(responseContent);
    }
    QList<BedrockGLMChatMessage> buildModelHistory() const;
    bool needsCompaction() const { return m_compaction.needsCompaction(messages().size()); }
    static QString compactionTranscript(const QList<std::shared_ptr<AgentMessage>> &messages)
    {
        return AgentConversationCompaction::transcript(messages);
    }
    static QString compactionPrompt() { return AgentConversationCompaction::prompt(); }
    QString streamedTextSoFar() const { return m_parts.serialized(); }
    void resetCompactionState() { m_compaction.reset(); }

signals:
    void messagesChanged();
    // A shown message's content changed where it stands (a stopped write's outcome came in).
    void messageContentChanged(const QUuid &messageId);
    void chatsChanged();
    void currentChatChanged();
    void isStreamingChanged();
    void streamingPartsChanged();
    void errorChanged();
    void saveFailureChanged();
    void selectedConnectionsChanged();
    void streamingTaskChanged();
    void reasoningStartTimeChanged();
    void conversationSummaryChanged();
    void summarizedMessageCountChanged();
    void cachedTotalCharactersChanged();

private:
    static QCoro::Task<void> runStreamingTask(QPointer<AgentChatController> controller, QUuid stamp,
                                              std::shared_ptr<AgentChat> chat, std::shared_ptr<AgentStop> stop);

    // What the turn uses.
    QObject *turnHostObject() override { return this; }
    bool isTurnCurrent(const QUuid &stamp) const override { return m_streamingTaskID == stamp; }
    AgentStreamingParts &turnParts() override { return m_parts; }
    void setTurnError(const std::optional<QString> &error) override { setError(error); }
    QString aiNotConfiguredMessage() const override;
    AgentConnections turnConnections() const override { return m_selectedConnections; }
    AgentBlocks turnBlocks() const override;
    AgentSurface turnSurface(const AgentBlocks &blocks) const override;
    std::optional<QString> turnConversationSummary() const override { return m_compaction.summary(); }
    QList<BedrockGLMChatMessage> turnModelHistory() const override { return buildModelHistory(); }
    QCoro::Task<bool> summarizeBeforeTurn() override;
    void applyQueuedNotebookChanges(const AgentEngine &engine) override;
    void finishTurn(const std::shared_ptr<AgentChat> &chat, const QString &answer) override;
    void keepWriteResult(const AgentToolResult &write) override { m_writeResults.insert(write.callId, write.result); }
    void recordStoppedWrites(const std::shared_ptr<AgentStop> &stop, const QList<AgentToolResult> &writes) override;

    QDateTime now() const { return m_clock(); }
    void forwardSignals();
    void startStreamingTask(const std::shared_ptr<AgentChat> &chat);
    // Ends the running task's claim: a fresh stamp, and its work stopped.
    void releaseStreamingTask();
    // Whether the parts hold a write that has not answered yet.
    static bool hasWriteInFlight(const QList<StreamingPart> &parts);
    // The writes that stop ended have answered; a turn waiting for them goes on.
    void settleStoppedWrites(const std::shared_ptr<AgentStop> &stop);
    // Finished once the writes of the stopped turn in the history a turn reads have answered; none
    // when no such write winds down.
    std::optional<QFuture<void>> stoppedWritesInHistory() const;
    void setStreaming(bool streaming);
    void setError(const std::optional<QString> &error);
    // Saves the message under the chat; it joins messages, and is returned, only while the chat is current.
    std::shared_ptr<AgentMessage> storeMessage(const std::shared_ptr<AgentChat> &chat, AgentMessageRole role,
                                               const QString &content);

    AgentChatScope m_scope;
    std::shared_ptr<AgentEngine> m_engine;
    Clock m_clock;
    AgentChatRecords m_records;
    AgentStreamingParts m_parts;
    AgentConversationCompaction m_compaction;

    bool m_isStreaming = false;
    std::optional<QString> m_error;
    AgentConnections m_selectedConnections;
    std::shared_ptr<AgentStop> m_streamingStop; // the running task's stop; none when idle
    std::shared_ptr<AgentChat> m_streamingChat; // the chat the running task answers
    QHash<QString, QString> m_writeResults;     // what the running task's writes answered, by call id
    // The turn the last stop stored, as it was then: its writes' outcomes still come in.
    struct StoppedTurn {
        std::shared_ptr<AgentStop> stop;
        std::shared_ptr<AgentMessage> message;
        QList<StreamingPart> parts;
        std::optional<QDateTime> reasoningStart;
        QDateTime stoppedAt;
        QHash<QString, QString> results; // what its writes answered, by call id
        // While its writes wind down: finished once they answered (recordStoppedWrites), or the
        // stopped turn ended without them.
        std::shared_ptr<QPromise<void>> writesHeard;
    };
    std::optional<StoppedTurn> m_stoppedTurn;
    QUuid m_streamingTaskID;
};
