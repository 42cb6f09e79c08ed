#pragma once

#include "services/agent/AgentChatWriter.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AgentChat;
class AgentMessage;
class ObjectStore;
enum class AgentMessageFeedback;
enum class AgentMessageRole;

// The stored side of one conversation scope: its chats, the current chat and its messages, read
// from the store and written through one writer that keeps what a failed save could not write.
// Signals fire only on real changes. Main thread.
class AgentChatRecords : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // store may be null: nothing is read or written. Every chat made here carries scopeId.
    AgentChatRecords(ObjectStore *store, QUuid scopeId, Clock now, QObject *parent = nullptr);
    // A last try for what a full disk kept back.
    ~AgentChatRecords() override;

    const QList<std::shared_ptr<AgentMessage>> &messages() const { return m_messages; }
    const QList<std::shared_ptr<AgentChat>> &chats() const { return m_chats; }
    std::shared_ptr<AgentChat> currentChat() const { return m_currentChat; }
    // The store's reason for the last failed save; none once a save succeeds.
    std::optional<QString> saveFailure() const { return m_saveFailure; }

    void setCurrentChat(const std::shared_ptr<AgentChat> &chat);
    bool isCurrent(const std::shared_ptr<AgentChat> &chat) const;

    // Reads the scope's chats, newest first.
    void fetchChats();
    // The newest chat while it holds no message.
    std::shared_ptr<AgentChat> latestEmptyChat() const;
    // A new chat, saved and listed first.
    std::shared_ptr<AgentChat> createChat();
    // Reads the chat's messages as the current list.
    void loadMessages(const std::shared_ptr<AgentChat> &chat);
    // Removes the chat and its records; true when it was the current chat.
    bool removeChat(const QUuid &chatId);
    // Removes the current list's messages from the index on.
    void removeMessagesFrom(qsizetype index);
    void saveChat(const std::shared_ptr<AgentChat> &chat);
    // Saves the message under the chat, after every message stored before it; it joins the list
    // only while the chat is current, and is then returned.
    std::shared_ptr<AgentMessage> storeMessage(const std::shared_ptr<AgentChat> &chat, AgentMessageRole role,
                                               const QString &content);
    void setFeedback(const std::optional<AgentMessageFeedback> &feedback, const QUuid &messageId);
    // Saves a message of the current list with new content; any other message stays as it is.
    void replaceContent(const std::shared_ptr<AgentMessage> &message, const QString &content);

signals:
    void messagesChanged();
    // A listed message's content changed in place.
    void messageContentChanged(const QUuid &messageId);
    void chatsChanged();
    void currentChatChanged();
    void saveFailureChanged();

private:
    void setMessages(QList<std::shared_ptr<AgentMessage>> messages);
    void setChats(QList<std::shared_ptr<AgentChat>> chats);
    // Writes what is pending and records the outcome.
    void writeRecords();

    ObjectStore *m_store;
    QUuid m_scopeId;
    Clock m_now;
    QList<std::shared_ptr<AgentMessage>> m_messages;
    QList<std::shared_ptr<AgentChat>> m_chats;
    std::shared_ptr<AgentChat> m_currentChat;
    QDateTime m_lastCreatedAt; // of the last message stored here
    AgentChatWriter m_writer;
    std::optional<QString> m_saveFailure;
};
