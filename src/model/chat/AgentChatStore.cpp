/*
 * Loads, saves and removes chats and their messages through the object store. Chats are found by
 * scope id and messages by chat id; the fetched records are turned into objects and then sorted
 * here by creation time. The lists hold newly built objects, so changes to them reach the store
 * only through save.
 */
#include "model/chat/AgentChatStore.h"

#include "model/chat/AgentChat.h"
#include "model/chat/AgentMessage.h"
#include "platform/ObjectStore.h"

#include <algorithm>

namespace {

template <typename Record>
QList<std::shared_ptr<Record>> decoded(const QList<StoreRecord> &records)
{
    QList<std::shared_ptr<Record>> result;
    // Records that fromStoreRecord rejects are skipped, so the list can be shorter than what was
    // fetched.
    for (const StoreRecord &record : records)
        if (std::unique_ptr<Record> decodedRecord = Record::fromStoreRecord(record))
            result.append(std::shared_ptr<Record>(decodedRecord.release()));
    return result;
}

} // namespace

QList<std::shared_ptr<AgentChat>> AgentChatStore::chats(const QUuid &scopeId) const
{
    auto chats = decoded<AgentChat>(m_store.fetchWhere(AgentChat::storeModelName, QStringLiteral("notebookId"), scopeId));
    // Newest first; the stable sort keeps the fetched order for equal times.
    std::stable_sort(chats.begin(), chats.end(),
                     [](const auto &a, const auto &b) { return a->createdAt() > b->createdAt(); });
    return chats;
}

void AgentChatStore::save(const AgentChat &chat)
{
    m_store.save(AgentChat::storeModelName, chat.toStoreRecord());
}

void AgentChatStore::removeChat(const QUuid &id)
{
    // Messages refer to their chat only by chatId, so both removals share one transaction to avoid
    // leaving messages without a chat.
    m_store.transaction([this, &id] {
        m_store.removeWhere(AgentMessage::storeModelName, QStringLiteral("chatId"), id);
        m_store.remove(AgentChat::storeModelName, id);
    });
}

QList<std::shared_ptr<AgentMessage>> AgentChatStore::messages(const QUuid &chatId) const
{
    auto messages = decoded<AgentMessage>(m_store.fetchWhere(AgentMessage::storeModelName, QStringLiteral("chatId"), chatId));
    // Oldest first, the reverse of chats().
    std::stable_sort(messages.begin(), messages.end(),
                     [](const auto &a, const auto &b) { return a->createdAt() < b->createdAt(); });
    return messages;
}

void AgentChatStore::save(const AgentMessage &message)
{
    m_store.save(AgentMessage::storeModelName, message.toStoreRecord());
}

void AgentChatStore::removeMessage(const QUuid &id)
{
    m_store.remove(AgentMessage::storeModelName, id);
}
