#pragma once

#include <QList>
#include <QUuid>

#include <memory>

class AgentChat;
class AgentMessage;
class ObjectStore;

// The agent chats and messages of the object store, as records. Every call throws
// ObjectStoreError when the store fails; records that do not decode are left out.
class AgentChatStore {
public:
    explicit AgentChatStore(ObjectStore &store) : m_store(store) { }

    // The chats of a scope, newest createdAt first.
    QList<std::shared_ptr<AgentChat>> chats(const QUuid &scopeId) const;
    void save(const AgentChat &chat);
    // The chat and its messages, in one transaction.
    void removeChat(const QUuid &id);

    // The messages of a chat, oldest createdAt first.
    QList<std::shared_ptr<AgentMessage>> messages(const QUuid &chatId) const;
    void save(const AgentMessage &message);
    void removeMessage(const QUuid &id);

private:
    ObjectStore &m_store;
};
