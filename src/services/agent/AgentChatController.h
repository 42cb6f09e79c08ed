#pragma once

#include "model/StreamingPart.h"
#include "model/ai/BedrockGLMChat.h"
#include "services/agent/AgentChatWriter.h"
#include "services/agent/AgentEngine.h"
#include "services/agent/AgentNotebookData.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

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
// current chat's messages, and the turn that answers the latest message. Main thread.
class AgentChatController : public QObject {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::shared_ptr<AgentEngine>()>;
    using Clock = std::function<QDateTime()>;

    static constexpr qsizetype summaryTriggerMessageCount = 18;
    static constexpr qsizetype recentMessageWindow = 10;
    static constexpr qsizetype summaryCharacterThreshold = 12000;
    static constexpr int maximumRounds = 100;
    static constexpr qsizetype titleLength = 60;
    static inline const QString modelId = QStringLiteral("global.anthropic.claude-sonnet-4-6");
    static constexpr qint64 summaryMaxTokens = 1200;

    AgentChatController(AgentChatScope scope, const EngineFactory &makeEngine, QObject *parent = nullptr);
    // Stops a running turn as stopStreaming's first steps do, storing nothing.
    ~AgentChatController() override;

    void setClock(Clock clock) { m_clock = std::move(clock); }

    const QList<std::shared_ptr<AgentMessage>> &messages() const { return m_messages; }
    const QList<std::shared_ptr<AgentChat>> &chats() const { return m_chats; }
    std::shared_ptr<AgentChat> currentChat() const { return m_currentChat; }
    bool isStreaming() const { return m_isStreaming; }
    const QList<StreamingPart> &streamingParts() const { return m_streamingParts; }
    std::optional<QString> error() const { return m_error; }
    // The store's reason for the last failed save of the chat; none once a save succeeds. What
    // was not written stays in memory and is written with the next save.
    std::optional<QString> saveFailure() const { return m_saveFailure; }
    const AgentConnections &selectedConnections() const { return m_selectedConnections; }
    QUuid scopeId() const { return m_scope.scopeId; }
    AgentNotebookData *notebookData() const { return m_scope.notebookData; }
    AgentEngine &engine() const { return *m_engine; }
    QUuid streamingTaskID() const { return m_streamingTaskID; }
    bool hasStreamingTask() const { return m_streamingStop != nullptr; }
    std::optional<QDateTime> reasoningStartTime() const { return m_reasoningStartTime; }
    std::optional<QString> conversationSummary() const { return m_conversationSummary; }
    qsizetype summarizedMessageCount() const { return m_summarizedMessageCount; }
    qsizetype cachedTotalCharacters() const { return m_cachedTotalCharacters; }

    void setSelectedConnections(const AgentConnections &connections);
    // Selecting a chat from the history: setCurrentChat, then loadMessages with it. A running
    // turn goes on.
    void setCurrentChat(const std::shared_ptr<AgentChat> &chat);

    // True when a turn was started: needs a current chat, text that is not blank and no turn running.
    bool sendMessage(const QString &text);
    void stopStreaming();
    // Deletes the message and every later one, then answers the remaining history again.
    void retry(const QUuid &messageId);
    void setFeedback(const std::optional<AgentMessageFeedback> &feedback, const QUuid &messageId);

    // The chat store.
    void loadChats();
    void startNewChat();
    void prepareEmptyChat();
    void loadMessages(const std::shared_ptr<AgentChat> &chat);
    void deleteChat(const std::shared_ptr<AgentChat> &chat);

    // History and streaming.
    void appendStreamingText(const QString &piece);
    void appendStreamingThinking(const QString &piece);
    void completeToolCallPart(const QString &id, const QString &displayText);
    QString thinkingMarkup(const QList<ResponseContentBlock> &responseContent);
    QList<BedrockGLMChatMessage> buildModelHistory() const;
    bool needsCompaction() const;
    static QString compactionTranscript(const QList<std::shared_ptr<AgentMessage>> &messages);
    static QString compactionPrompt();
    QString streamedTextSoFar() const;
    void resetCompactionState();

signals:
    void messagesChanged();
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
    static QCoro::Task<void> runTurn(QPointer<AgentChatController> controller, QUuid stamp,
                                     std::shared_ptr<AgentChat> chat, std::shared_ptr<AgentStop> stop);
    // Throws the summary request's failure; false when the controller went away meanwhile.
    static QCoro::Task<bool> summarizeConversation(QPointer<AgentChatController> controller);

    QDateTime now() const { return m_clock(); }
    void startStreamingTask(const std::shared_ptr<AgentChat> &chat);
    // Ends the running task's claim: a fresh stamp, and its work stopped.
    void releaseStreamingTask();
    void setStreaming(bool streaming);
    void setStreamingParts(QList<StreamingPart> parts);
    void setError(const std::optional<QString> &error);
    void setMessages(QList<std::shared_ptr<AgentMessage>> messages);
    void setChats(QList<std::shared_ptr<AgentChat>> chats);
    void setReasoningStartTime(const std::optional<QDateTime> &time);
    void setConversationSummary(const std::optional<QString> &summary);
    void setSummarizedMessageCount(qsizetype count);
    void addCharacters(qsizetype count);
    // Saves the message under the chat; it joins messages only while the chat is current.
    void storeMessage(const std::shared_ptr<AgentChat> &chat, AgentMessageRole role, const QString &content);
    std::shared_ptr<AgentChat> latestEmptyChat() const;
    std::shared_ptr<AgentChat> createChat();
    bool isCurrent(const std::shared_ptr<AgentChat> &chat) const;
    void saveChat(const std::shared_ptr<AgentChat> &chat);
    // Writes what is pending and records the outcome.
    void writeRecords();

    AgentChatScope m_scope;
    std::shared_ptr<AgentEngine> m_engine;
    Clock m_clock;

    QList<std::shared_ptr<AgentMessage>> m_messages;
    QList<std::shared_ptr<AgentChat>> m_chats;
    std::shared_ptr<AgentChat> m_currentChat;
    bool m_isStreaming = false;
    QList<StreamingPart> m_streamingParts;
    std::optional<QString> m_error;
    AgentConnections m_selectedConnections;
    std::shared_ptr<AgentStop> m_streamingStop; // the running task's stop; none when idle
    std::shared_ptr<AgentChat> m_streamingChat; // the chat the running task answers
    QUuid m_streamingTaskID;
    std::optional<QDateTime> m_reasoningStartTime;
    std::optional<QString> m_conversationSummary;
    qsizetype m_summarizedMessageCount = 0;
    qsizetype m_cachedTotalCharacters = 0;
    QDateTime m_lastCreatedAt; // of the last message this controller stored
    AgentChatWriter m_writer;
    std::optional<QString> m_saveFailure;
};
