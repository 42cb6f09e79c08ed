/*
 * Queues changed chats and messages and writes them to the store together. The lists share the
 * record objects, so a write saves their state at that moment, not at the time they were marked. A
 * record leaves the queue by a completed write or by being forgotten.
 */
#include "services/agent/AgentChatWriter.h"

#include "model/chat/AgentChat.h"
#include "model/chat/AgentChatStore.h"
#include "model/chat/AgentMessage.h"
#include "platform/ObjectStore.h"

namespace {

template <typename Record>
void markIn(QList<std::shared_ptr<Record>> &pending, const std::shared_ptr<Record> &record)
{
    // A record already queued keeps its first place and is not added twice.
    for (const std::shared_ptr<Record> &held : std::as_const(pending))
        if (held->isSameRecord(*record))
            return;
    pending.append(record);
}

} // namespace

void AgentChatWriter::markChanged(const std::shared_ptr<AgentChat> &chat)
{
    markIn(m_chats, chat);
}

void AgentChatWriter::markChanged(const std::shared_ptr<AgentMessage> &message)
{
    markIn(m_messages, message);
}

void AgentChatWriter::forgetChat(const QUuid &chatId)
{
    m_chats.removeIf([&chatId](const std::shared_ptr<AgentChat> &chat) { return chat->id() == chatId; });
    // Messages go with their chat, or the next write would store them for a removed one.
    m_messages.removeIf([&chatId](const std::shared_ptr<AgentMessage> &message) { return message->chatId() == chatId; });
}

void AgentChatWriter::forgetMessage(const QUuid &messageId)
{
    m_messages.removeIf([&messageId](const std::shared_ptr<AgentMessage> &message) { return message->id() == messageId; });
}

std::optional<QString> AgentChatWriter::write()
{
    if (!hasPending() || !m_store)
        return std::nullopt;
    try {
        m_store->transaction([this] {
            AgentChatStore records(*m_store);
            // Chats are saved ahead of the messages that refer to them by chatId.
            for (const std::shared_ptr<AgentChat> &chat : std::as_const(m_chats))
                records.save(*chat);
            for (const std::shared_ptr<AgentMessage> &message : std::as_const(m_messages))
                records.save(*message);
        });
    } catch (const ObjectStoreError &error) {
        // Returns before the lists are cleared, which keeps every record pending for the next
        // attempt.
        return error.reason();
    }
    m_chats.clear();
    m_messages.clear();
    return std::nullopt;
}
