/*
 * Holds one chat's data and maps it to and from a store record. The field names appear in
 * storeModel, toStoreRecord and fromStoreRecord, and the three must agree. A new chat gets a fresh
 * id and the current time, which loading then replaces with the stored values.
 */
#include "model/chat/AgentChat.h"

#include "model/RecordSetter.h"
#include "model/StoreRecordFields.h"

AgentChat::AgentChat(const QUuid &notebookId, const QString &title, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_notebookId(notebookId), m_title(title),
      m_createdAt(QDateTime::currentDateTimeUtc()), m_updatedAt(QDateTime::currentDateTimeUtc())
{
}

AgentChat::~AgentChat() = default;

TAVO_RECORD_SETTER(AgentChat, setNotebookId, const QUuid &, m_notebookId, notebookIdChanged)
TAVO_RECORD_SETTER(AgentChat, setTitle, const QString &, m_title, titleChanged)
TAVO_RECORD_SETTER(AgentChat, setCreatedAt, const QDateTime &, m_createdAt, createdAtChanged)
TAVO_RECORD_SETTER(AgentChat, setUpdatedAt, const QDateTime &, m_updatedAt, updatedAtChanged)

QUuid AgentChat::tableChatScopeId(const QString &connectionKeychainId)
{
    // Text that parses to the null UUID is treated like unparsable text and hashed below, so no
    // chat gets the null UUID as its scope.
    const QUuid parsed = QUuid::fromString(connectionKeychainId);
    if (!parsed.isNull())
        return parsed;
    // A fixed namespace of our own: the same keychainId always gives the same scope.
    static const QUuid tableChatNamespace = QUuid::fromString(u"6f1c0c5e-3d4b-4a8e-9a51-2b7f0d9e4c11");
    // The result depends only on the namespace and the text. Changing the namespace would give
    // such connections a new scope id, and their saved chats would no longer be found.
    return QUuid::createUuidV5(tableChatNamespace, connectionKeychainId);
}

const StoreModel &AgentChat::storeModel()
{
    using T = StoreFieldType;
    // Built on the first call and shared afterwards. The id is written to each record but is not
    // listed among these fields.
    static const StoreModel model{storeModelName,
                                  {
                                      {QStringLiteral("notebookId"), T::uuid},
                                      {QStringLiteral("title"), T::text},
                                      {QStringLiteral("createdAt"), T::date},
                                      {QStringLiteral("updatedAt"), T::date},
                                  }};
    return model;
}

StoreRecord AgentChat::toStoreRecord() const
{
    return {{QStringLiteral("id"), m_id},
            {QStringLiteral("notebookId"), m_notebookId},
            {QStringLiteral("title"), m_title},
            {QStringLiteral("createdAt"), m_createdAt},
            {QStringLiteral("updatedAt"), m_updatedAt}};
}

std::unique_ptr<AgentChat> AgentChat::fromStoreRecord(const StoreRecord &record, QObject *parent)
{
    using namespace store_fields;
    const auto id = uuid(record, QStringLiteral("id"));
    const auto notebookId = uuid(record, QStringLiteral("notebookId"));
    if (!id || !notebookId)
        return nullptr;
    // A missing title or date does not reject the record: the title falls back to defaultTitle and
    // a date to the construction time.
    auto chat = std::make_unique<AgentChat>(*notebookId, text(record, QStringLiteral("title")).value_or(defaultTitle),
                                            parent);
    // Members are assigned directly because the id has no setter and loading should not emit
    // change signals.
    chat->m_id = *id;
    chat->m_createdAt = date(record, QStringLiteral("createdAt")).value_or(chat->m_createdAt);
    chat->m_updatedAt = date(record, QStringLiteral("updatedAt")).value_or(chat->m_updatedAt);
    return chat;
}
