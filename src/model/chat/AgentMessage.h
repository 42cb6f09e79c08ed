#pragma once

#include "platform/ObjectStore.h"
#include "platform/RawValueEnum.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QObject>
#include <QString>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

enum class AgentMessageRole { user, assistant };

template <>
struct EnumRawValues<AgentMessageRole> {
    static constexpr std::array table{
        std::pair{AgentMessageRole::user, std::string_view{"user"}},
        std::pair{AgentMessageRole::assistant, std::string_view{"assistant"}},
    };
};

// The user's thumbs feedback on a message, kept as its raw text in feedbackRaw.
enum class AgentMessageFeedback { up, down };

template <>
struct EnumRawValues<AgentMessageFeedback> {
    static constexpr std::array table{
        std::pair{AgentMessageFeedback::up, std::string_view{"up"}},
        std::pair{AgentMessageFeedback::down, std::string_view{"down"}},
    };
};

inline size_t qHash(AgentMessageRole role, size_t seed = 0) { return qHash(rawValue(role), seed); }
inline size_t qHash(AgentMessageFeedback feedback, size_t seed = 0) { return qHash(rawValue(feedback), seed); }

// One message of an agent chat, named to its chat by chatId. Assistant content holds the
// inline reasoning and tool-call markup unchanged. Every setter emits its own signal and
// changed() only on a real change.
class AgentMessage : public QObject {
    Q_OBJECT
public:
    AgentMessage(const QUuid &chatId, AgentMessageRole role, const QString &content, QObject *parent = nullptr);
    ~AgentMessage() override;

    QUuid id() const { return m_id; }
    QUuid chatId() const { return m_chatId; }
    AgentMessageRole role() const { return m_role; }
    QString content() const { return m_content; }
    QDateTime createdAt() const { return m_createdAt; }
    std::optional<QString> feedbackRaw() const { return m_feedbackRaw; }

    void setChatId(const QUuid &value);
    void setRole(AgentMessageRole value);
    void setContent(const QString &value);
    void setCreatedAt(const QDateTime &value);
    void setFeedbackRaw(const std::optional<QString> &value);

    // Any text but "up" or "down" reads as no feedback; none clears the field.
    std::optional<AgentMessageFeedback> feedback() const;
    void setFeedback(const std::optional<AgentMessageFeedback> &feedback);

    static inline const QString storeModelName = QStringLiteral("AgentMessage");
    static const StoreModel &storeModel();
    StoreRecord toStoreRecord() const;
    // Nothing when an id is missing or the role is no raw value.
    static std::unique_ptr<AgentMessage> fromStoreRecord(const StoreRecord &record, QObject *parent = nullptr);

    // Same stored record: same id, whatever the fields hold.
    bool isSameRecord(const AgentMessage &other) const { return m_id == other.m_id; }

signals:
    void changed();
    void chatIdChanged();
    void roleChanged();
    void contentChanged();
    void createdAtChanged();
    void feedbackRawChanged();

private:
    QUuid m_id;
    QUuid m_chatId;
    AgentMessageRole m_role;
    QString m_content;
    QDateTime m_createdAt;
    std::optional<QString> m_feedbackRaw;
};
