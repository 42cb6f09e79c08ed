/*
 * Keeps a scope's chats, the current chat and its loaded messages in memory and mirrors their
 * changes to the store. Reads replace a whole list, and stay silent when the same records come
 * back. Changes go the other way: a record is marked in the writer, then writeRecords flushes
 * everything pending, so a save that succeeds also carries what earlier ones left behind. Changing
 * the current chat does not load its messages; loadMessages has to follow, or the list still holds
 * those of the previous chat.
 */
#include "services/agent/AgentChatRecords.h"

#include "model/RecordSetter.h"
#include "model/chat/AgentChat.h"
#include "model/chat/AgentChatStore.h"
#include "model/chat/AgentMessage.h"
#include "platform/ObjectStore.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAgentChat, "tavo.agent.chat")

namespace {

// Fetches and removals of the chat store are dropped on failure: the state in memory stays as
// changed and a failed read reads as nothing. Saves go through the writer, which keeps what it
// could not write.
template <typename Body>
void ignoringStoreFailure(Body body)
{
    // Only ObjectStoreError is swallowed; any other exception reaches the caller.
    try {
        body();
    } catch (const ObjectStoreError &) {
    }
}

// Lists of records compare record by record.
template <typename Record>
bool sameRecords(const QList<std::shared_ptr<Record>> &a, const QList<std::shared_ptr<Record>> &b)
{
    // Lists of different length are unequal, and so are the same records in another order.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto &x, const auto &y) { return x->isSameRecord(*y); });
}

} // namespace

AgentChatRecords::AgentChatRecords(ObjectStore *store, QUuid scopeId, Clock now, QObject *parent)
    : QObject(parent), m_store(store), m_scopeId(scopeId), m_now(std::move(now)), m_writer(store)
{
}

AgentChatRecords::~AgentChatRecords()
{
    // Goes to the writer directly rather than through writeRecords, so no signal leaves an object
    // that is being destroyed.
    m_writer.write();
}

void AgentChatRecords::setCurrentChat(const std::shared_ptr<AgentChat> &chat)
{
    // isSameRecord needs two chats. When either is null the pointers decide: null after null is no
    // change, null after a chat is one.
    const bool same = (chat && m_currentChat) ? chat->isSameRecord(*m_currentChat) : chat == m_currentChat;
    if (same)
        return;
    m_currentChat = chat;
    emit currentChatChanged();
}

bool AgentChatRecords::isCurrent(const std::shared_ptr<AgentChat> &chat) const
{
    return chat && m_currentChat && chat->isSameRecord(*m_currentChat);
}

void AgentChatRecords::saveChat(const std::shared_ptr<AgentChat> &chat)
{
    m_writer.markChanged(chat);
    writeRecords();
}

void AgentChatRecords::writeRecords()
{
    const std::optional<QString> failure = m_writer.write();
    if (failure)
        qCWarning(lcAgentChat).noquote() << "The chat could not be saved:" << *failure;
    if (assignIfChanged(m_saveFailure, failure))
        emit saveFailureChanged();
}

void AgentChatRecords::setMessages(QList<std::shared_ptr<AgentMessage>> messages)
{
    // When the same records come back the objects already held stay, so a pointer kept elsewhere
    // is still found by replaceContent, which looks for the object itself.
    if (sameRecords(messages, m_messages))
        return;
    m_messages = std::move(messages);
    emit messagesChanged();
}

void AgentChatRecords::setChats(QList<std::shared_ptr<AgentChat>> chats)
{
    if (sameRecords(chats, m_chats))
        return;
    m_chats = std::move(chats);
    emit chatsChanged();
}

void AgentChatRecords::fetchChats()
{
    QList<std::shared_ptr<AgentChat>> chats;
    if (m_store)
        ignoringStoreFailure([&] { chats = AgentChatStore(*m_store).chats(m_scopeId); });
    // After a failed read, or without a store, the local list is empty and the shown one is
    // emptied with it.
    setChats(std::move(chats));
}

std::shared_ptr<AgentChat> AgentChatRecords::latestEmptyChat() const
{
    if (m_chats.isEmpty())
        return nullptr;
    // Relies on the newest-first order that fetchChats reads and createChat keeps by prepending.
    const std::shared_ptr<AgentChat> newest = m_chats.first();
    qsizetype count = 0;
    if (m_store)
        ignoringStoreFailure([&] { count = AgentChatStore(*m_store).messages(newest->id()).size(); });
    return count == 0 ? newest : nullptr;
}

std::shared_ptr<AgentChat> AgentChatRecords::createChat()
{
    auto chat = std::make_shared<AgentChat>(m_scopeId);
    const QDateTime created = m_now();
    // One clock reading serves both stamps, so a new chat starts with them equal.
    chat->setCreatedAt(created);
    chat->setUpdatedAt(created);
    saveChat(chat);
    // The chat is listed even if its save failed; the writer still holds it for the next write.
    m_chats.prepend(chat);
    emit chatsChanged();
    return chat;
}

void AgentChatRecords::loadMessages(const std::shared_ptr<AgentChat> &chat)
{
    QList<std::shared_ptr<AgentMessage>> messages;
    if (m_store)
        ignoringStoreFailure([&] { messages = AgentChatStore(*m_store).messages(chat->id()); });
    setMessages(messages);
}

bool AgentChatRecords::removeChat(const QUuid &chatId)
{
    // Has to be forgotten in the writer as well, or a record still pending would bring the chat
    // back with the next write.
    m_writer.forgetChat(chatId);
    if (m_store)
        ignoringStoreFailure([&] { AgentChatStore(*m_store).removeChat(chatId); });
    QList<std::shared_ptr<AgentChat>> remaining = m_chats;
    remaining.removeIf([&](const std::shared_ptr<AgentChat> &candidate) { return candidate->id() == chatId; });
    setChats(std::move(remaining));
    // Only reports the match: the current chat and the message list stay set until the caller
    // replaces them.
    return m_currentChat && m_currentChat->id() == chatId;
}

void AgentChatRecords::removeMessagesFrom(qsizetype index)
{
    if (m_store) {
        AgentChatStore store(*m_store);
        // Each removal is guarded on its own, so one failure does not keep the later messages from
        // being removed. With 5 messages and index 3, positions 3 and 4 go.
        for (qsizetype i = index; i < m_messages.size(); ++i) {
            m_writer.forgetMessage(m_messages[i]->id());
            ignoringStoreFailure([&] { store.removeMessage(m_messages[i]->id()); });
        }
    }
    // The index must lie between 0 and the list's size; a larger one would grow the list with null
    // messages.
    m_messages.resize(index);
    emit messagesChanged();
}

std::shared_ptr<AgentMessage> AgentChatRecords::storeMessage(const std::shared_ptr<AgentChat> &chat,
                                                             AgentMessageRole role, const QString &content)
{
    auto message = std::make_shared<AgentMessage>(chat->id(), role, content);
    // Messages are read back in createdAt order: keep a quick answer after its question.
    QDateTime createdAt = m_now();
    // If the last stamp ends in .500 and the clock reads .500 again, or has gone back to .200, the
    // new message gets .501. The first message stored here takes the clock's time as it is.
    if (m_lastCreatedAt.isValid() && createdAt <= m_lastCreatedAt)
        createdAt = m_lastCreatedAt.addMSecs(1);
    m_lastCreatedAt = createdAt;
    message->setCreatedAt(createdAt);
    m_writer.markChanged(message);
    writeRecords();
    // The message is already written at this point, so an answer for a chat the user has left is
    // kept. A null result means "not listed", not "not saved".
    if (!isCurrent(chat))
        return nullptr;
    m_messages.append(message);
    emit messagesChanged();
    return message;
}

void AgentChatRecords::replaceContent(const std::shared_ptr<AgentMessage> &message, const QString &content)
{
    // A message removed meanwhile is not written back.
    if (!m_messages.contains(message) || message->content() == content)
        return;
    message->setContent(content);
    m_writer.markChanged(message);
    writeRecords();
    emit messageContentChanged(message->id());
}

void AgentChatRecords::setFeedback(const std::optional<AgentMessageFeedback> &feedback, const QUuid &messageId)
{
    // An id that is not in the loaded list changes nothing, and no message signal is emitted for
    // new feedback.
    for (const auto &message : std::as_const(m_messages)) {
        if (message->id() != messageId)
            continue;
        message->setFeedback(feedback);
        m_writer.markChanged(message);
        writeRecords();
        return;
    }
}
