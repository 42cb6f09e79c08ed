#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AgentMessage;
class BedrockService;

// The memory of a long conversation: a summary of its older messages, how many it covers, and
// the characters of the loaded messages that decide when a new summary is due. Signals fire only on
// real changes, the character count on every addition. Main thread.
class AgentConversationCompaction : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype triggerMessageCount = 18;
    static constexpr qsizetype recentMessageWindow = 10;
    static constexpr qsizetype characterThreshold = 12000;
    static constexpr qint64 summaryMaxTokens = 1200;
    static inline const QString modelId = QStringLiteral("global.anthropic.claude-sonnet-4-6");

    using QObject::QObject;

    std::optional<QString> summary() const { return m_summary; }
    qsizetype summarizedMessageCount() const { return m_summarizedMessageCount; }
    qsizetype cachedTotalCharacters() const { return m_cachedTotalCharacters; }

    bool needsCompaction(qsizetype messageCount) const;
    void addCharacters(qsizetype count);
    // Forgets the summary and the counts, as for a chat loaded afresh.
    void reset();

    static QString transcript(const QList<std::shared_ptr<AgentMessage>> &messages);
    static QString prompt();

    // Summarizes the messages before the newest window when compaction is due, merging the
    // previous summary. Throws the summary request's failure; false when the compaction went away
    // meanwhile.
    static QCoro::Task<bool> summarize(QPointer<AgentConversationCompaction> compaction, BedrockService &bedrock,
                                       QList<std::shared_ptr<AgentMessage>> messages);

signals:
    void summaryChanged();
    void summarizedMessageCountChanged();
    void cachedTotalCharactersChanged();

private:
    void setSummary(const std::optional<QString> &summary);
    void setSummarizedMessageCount(qsizetype count);

    std::optional<QString> m_summary;
    qsizetype m_summarizedMessageCount = 0;
    qsizetype m_cachedTotalCharacters = 0;
};
