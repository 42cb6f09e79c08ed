/*
 * Holds one chat message as an object with change signals and converts it to and from the flat
 * record the store keeps. New messages come from the constructor, which makes their id and time;
 * stored ones come through fromStoreRecord, which builds a message the same way and then replaces
 * those values. The field names in storeModel, toStoreRecord and fromStoreRecord have to agree, or
 * a value is written under one name and looked for under another. Feedback is kept as raw text,
 * with the typed accessors as a view over it.
 */
#include "model/chat/AgentMessage.h"

#include "model/RecordSetter.h"
#include "model/StoreRecordFields.h"

AgentMessage::AgentMessage(const QUuid &chatId, AgentMessageRole role, const QString &content, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_chatId(chatId), m_role(role), m_content(content),
      m_createdAt(QDateTime::currentDateTimeUtc())
{
}

AgentMessage::~AgentMessage() = default;

TAVO_RECORD_SETTER(AgentMessage, setChatId, const QUuid &, m_chatId, chatIdChanged)
TAVO_RECORD_SETTER(AgentMessage, setRole, AgentMessageRole, m_role, roleChanged)
TAVO_RECORD_SETTER(AgentMessage, setContent, const QString &, m_content, contentChanged)
TAVO_RECORD_SETTER(AgentMessage, setCreatedAt, const QDateTime &, m_createdAt, createdAtChanged)
TAVO_RECORD_SETTER(AgentMessage, setFeedbackRaw, const std::optional<QString> &, m_feedbackRaw, feedbackRawChanged)

std::optional<AgentMessageFeedback> AgentMessage::feedback() const
{
    // Unknown text reads as none here but stays in m_feedbackRaw, so toStoreRecord writes it back
    // unchanged.
    return m_feedbackRaw ? fromRawValue<AgentMessageFeedback>(*m_feedbackRaw) : std::nullopt;
}

void AgentMessage::setFeedback(const std::optional<AgentMessageFeedback> &feedback)
{
    // Going through the raw setter leaves the comparison and the signals in one place.
    setFeedbackRaw(feedback ? std::optional<QString>(rawValue(*feedback)) : std::nullopt);
}

const StoreModel &AgentMessage::storeModel()
{
    using T = StoreFieldType;
    // Built once, on the first call, and shared by reference afterwards. The id is not among these
    // fields, although toStoreRecord writes it.
    static const StoreModel model{storeModelName,
                                  {
                                      {QStringLiteral("chatId"), T::uuid},
                                      {QStringLiteral("role"), T::text},
                                      {QStringLiteral("content"), T::text},
                                      {QStringLiteral("createdAt"), T::date},
                                      {QStringLiteral("feedbackRaw"), T::text},
                                  }};
    return model;
}

StoreRecord AgentMessage::toStoreRecord() const
{
    return {{QStringLiteral("id"), m_id},
            {QStringLiteral("chatId"), m_chatId},
            {QStringLiteral("role"), rawValue(m_role)},
            {QStringLiteral("content"), m_content},
            {QStringLiteral("createdAt"), m_createdAt},
            {QStringLiteral("feedbackRaw"), store_fields::optionalValue(m_feedbackRaw)}};
}

std::unique_ptr<AgentMessage> AgentMessage::fromStoreRecord(const StoreRecord &record, QObject *parent)
{
    using namespace store_fields;
    const auto id = uuid(record, QStringLiteral("id"));
    const auto chatId = uuid(record, QStringLiteral("chatId"));
    const auto role = fromRawValue<AgentMessageRole>(text(record, QStringLiteral("role")).value_or(QString()));
    // A message without a chat or with an unknown role is given up whole, while missing content
    // only becomes empty text.
    if (!id || !chatId || !role)
        return nullptr;
    auto message = std::make_unique<AgentMessage>(*chatId, *role, text(record, QStringLiteral("content")).value_or(QString()),
                                                  parent);
    // The members are assigned directly, so loading emits no change signals, and the random id
    // from the constructor gives way to the stored one.
    message->m_id = *id;
    // Without a readable date the message keeps its construction time, so it then counts as
    // created when it was loaded.
    message->m_createdAt = date(record, QStringLiteral("createdAt")).value_or(message->m_createdAt);
    message->m_feedbackRaw = text(record, QStringLiteral("feedbackRaw"));
    return message;
}
