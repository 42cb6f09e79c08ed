#pragma once

#include "platform/ObjectStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

// One conversation of the AI agent within a scope: a notebook's agent panel (the notebook's id)
// or a table chat (an id made from the connection's keychainId). Every setter emits its own
// signal and changed() only on a real change.
class AgentChat : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultTitle = QStringLiteral("New Chat");

    AgentChat(const QUuid &notebookId, const QString &title = defaultTitle, QObject *parent = nullptr);
    ~AgentChat() override;

    QUuid id() const { return m_id; }
    QUuid notebookId() const { return m_notebookId; }
    QString title() const { return m_title; }
    QDateTime createdAt() const { return m_createdAt; }
    QDateTime updatedAt() const { return m_updatedAt; }

    void setNotebookId(const QUuid &value);
    void setTitle(const QString &value);
    void setCreatedAt(const QDateTime &value);
    void setUpdatedAt(const QDateTime &value);

    // The scope id of a connection's table chat: the keychainId read as a UUID, or else a
    // name-based UUID of it, so the same connection finds its chats again.
    static QUuid tableChatScopeId(const QString &connectionKeychainId);

    static inline const QString storeModelName = QStringLiteral("AgentChat");
    static const StoreModel &storeModel();
    StoreRecord toStoreRecord() const;
    // Nothing when an id is missing.
    static std::unique_ptr<AgentChat> fromStoreRecord(const StoreRecord &record, QObject *parent = nullptr);

    // Same stored record: same id, whatever the fields hold.
    bool isSameRecord(const AgentChat &other) const { return m_id == other.m_id; }

signals:
    void changed();
    void notebookIdChanged();
    void titleChanged();
    void createdAtChanged();
    void updatedAtChanged();

private:
    QUuid m_id;
    QUuid m_notebookId;
    QString m_title;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
};
