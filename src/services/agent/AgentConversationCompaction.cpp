/*
 * Folds the older part of a conversation into a summary requested from a model and leaves the
 * recent messages out of it. The summarized count marks where the next round starts reading, so
 * each round sends only the messages added to the covered range, along with the previous summary.
 * The character total is fed from outside through addCharacters and is not lowered by a summary,
 * only by reset.
 */
#include "services/agent/AgentConversationCompaction.h"

#include "model/chat/AgentMessage.h"
#include "services/agent/AgentStoredMarkup.h"
#include "services/ai/BedrockService.h"

#include <algorithm>

namespace {

QString summaryRequestText(const std::optional<QString> &previousSummary, const QString &transcript)
{
    // Without an earlier summary the section reads "None", so the request keeps the same shape in
    // every round.
    return QStringLiteral("<previous_summary>\n") + previousSummary.value_or(QStringLiteral("None"))
           + QStringLiteral("\n</previous_summary>\n\n<new_transcript>\n") + transcript
           + QStringLiteral("\n</new_transcript>");
}

} // namespace

bool AgentConversationCompaction::needsCompaction(qsizetype messageCount) const
{
    // Either limit is enough and both are exclusive: 18 messages with 12000 characters are not
    // due, 19 messages or 12001 characters are.
    return messageCount > triggerMessageCount || m_cachedTotalCharacters > characterThreshold;
}

void AgentConversationCompaction::addCharacters(qsizetype count)
{
    m_cachedTotalCharacters += count;
    emit cachedTotalCharactersChanged();
}

void AgentConversationCompaction::reset()
{
    setSummary(std::nullopt);
    setSummarizedMessageCount(0);
    if (m_cachedTotalCharacters != 0) {
        m_cachedTotalCharacters = 0;
        emit cachedTotalCharactersChanged();
    }
}

void AgentConversationCompaction::setSummary(const std::optional<QString> &summary)
{
    if (m_summary == summary)
        return;
    m_summary = summary;
    emit summaryChanged();
}

void AgentConversationCompaction::setSummarizedMessageCount(qsizetype count)
{
    if (m_summarizedMessageCount == count)
        return;
    m_summarizedMessageCount = count;
    emit summarizedMessageCountChanged();
}

QString AgentConversationCompaction::transcript(const QList<std::shared_ptr<AgentMessage>> &messages)
{
    QStringList lines;
    for (const auto &message : messages) {
        // A message that yields no plain text gets no line, so a transcript can be empty although
        // messages were passed in.
        const QString text = agent_markup::plainText(message->role(), message->content());
        if (text.isEmpty())
            continue;
        lines.append((message->role() == AgentMessageRole::user ? QStringLiteral("User: ") : QStringLiteral("Assistant: "))
                     + text);
    }
    return lines.join(u'\n');
}

QString AgentConversationCompaction::prompt()
{
    return QStringLiteral(
        "You maintain compact memory for Tavo AI notebook conversations.\n"
        "\n"
        "Return plain text only under these headings:\n"
        "Goals:\n"
        "Database facts:\n"
        "Notebook progress:\n"
        "Open questions:\n"
        "Constraints:\n"
        "\n"
        "Rules:\n"
        "1. Keep only durable facts that matter for later turns.\n"
        "2. Keep table, column, block, tool and connection names exactly as they appear.\n"
        "3. Keep unresolved user requests and the decisions already made.\n"
        "4. Leave out chain-of-thought, passing speculation and conversational filler.\n"
        "5. When a previous summary exists, merge it with the new transcript into one refreshed summary.\n"
        "6. Stay concise and factual.\n"
        "7. Write short bullet-style lines under each heading rather than paragraphs.\n"
        "8. Leave out a name or value that is uncertain rather than paraphrase it.");
}

QCoro::Task<bool> AgentConversationCompaction::summarize(QPointer<AgentConversationCompaction> compaction,
                                                         BedrockService &bedrock,
                                                         QList<std::shared_ptr<AgentMessage>> messages)
{
    // The compaction must exist when the call is made; it is checked again only after the wait. A
    // true result means the turn can go on, not that a summary was made.
    if (!compaction->needsCompaction(messages.size()))
        co_return true;
    // After the summary the history must begin with a user message: move the cutoff back to the
    // nearest one at or before the newest-window boundary.
    qsizetype cutoff = std::max<qsizetype>(0, messages.size() - recentMessageWindow);
    // The cutoff is exclusive. With 20 messages the boundary is 10; if message 10 is an
    // assistant's and 9 a user's, the cutoff becomes 9 and messages 0 to 8 are covered. A short
    // conversation that is due by its characters alone, say 6 messages, gets cutoff 0 and ends at
    // the next check.
    while (cutoff > 0 && messages[cutoff]->role() != AgentMessageRole::user)
        --cutoff;
    const qsizetype summarized = compaction->m_summarizedMessageCount;
    if (summarized >= cutoff)
        co_return true;
    // Takes only what the last summary lacks: with 9 covered and a cutoff of 14, messages 9 to 13.
    const QString text = transcript(messages.mid(summarized, cutoff - summarized));
    // Nothing to summarize in this range, so it counts as covered without a request and is not
    // read again.
    if (text.isEmpty()) {
        compaction->setSummarizedMessageCount(cutoff);
        co_return true;
    }
    BedrockGLMChatMessage message;
    message.role = BedrockGLMChatMessage::Role::user;
    message.content = summaryRequestText(compaction->m_summary, text);
    SystemContentBlock system;
    system.text = prompt();
    // Lists are built apart: the compiler mishandles braced lists inside a suspending call.
    QList<AnthropicMessage> request;
    request.append(BedrockService::makeAnthropicMessage(message));
    QList<SystemContentBlock> systemBlocks;
    systemBlocks.append(system);
    auto invoking = bedrock.invoke(std::move(request), std::move(systemBlocks), QList<AnthropicToolDefinition>(),
                                   summaryMaxTokens, modelId);
    // A failed request throws here, before summary or count has changed, so a later call starts
    // from the same message.
    const BedrockAnthropicResponse response = co_await std::move(invoking);
    // The object may have been deleted during the wait; the QPointer is then null and no member
    // may be touched.
    if (!compaction)
        co_return false;
    const std::optional<QString> content = BedrockService::makeChatResult(response).assistantMessage.content;
    // An answer without text leaves the count as it was, so the same messages are sent again next
    // time.
    if (!content)
        co_return true;
    const QString summary = content->trimmed();
    if (summary.isEmpty())
        co_return true;
    // Summary and count move together: a count raised alone would mark messages as covered that
    // the summary does not hold.
    compaction->setSummary(summary);
    compaction->setSummarizedMessageCount(cutoff);
    co_return true;
}
