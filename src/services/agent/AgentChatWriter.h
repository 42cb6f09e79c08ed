#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class AgentChat;
class AgentMessage;
class ObjectStore;

// The chat and message records of one conversation scope that still have to be written. A failed
// write (a full disk) keeps them all, so the next write writes everything, in the order the
// records changed.
class AgentChatWriter {
public:
    // Null: nothing is stored and every write succeeds.
    explicit AgentChatWriter(ObjectStore *store) : m_store(store) { }

    void markChanged(const std::shared_ptr<AgentChat> &chat);
    void markChanged(const std::shared_ptr<AgentMessage> &message);
    // A removed chat's or message's pending records are dropped.
    void forgetChat(const QUuid &chatId);
    void forgetMessage(const QUuid &messageId);
    bool hasPending() const { return !m_chats.isEmpty() || !m_messages.isEmpty(); }

    // Writes everything pending in one transaction: none when it is written, the store's reason
    // when it is not (then it all stays pending).
    std::optional<QString> write();

private:
    ObjectStore *m_store;
    QList<std::shared_ptr<AgentChat>> m_chats;
    QList<std::shared_ptr<AgentMessage>> m_messages;
};
