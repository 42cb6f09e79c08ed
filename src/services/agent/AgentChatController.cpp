#include "services/agent/AgentChatController.h"

#include "model/ai/JSONValue.h"
#include "model/chat/AgentChat.h"
#include "model/chat/AgentChatStore.h"
#include "model/chat/AgentMessage.h"
#include "platform/Graphemes.h"
#include "platform/ObjectStore.h"
#include "services/agent/AgentNotebookChanges.h"
#include "model/RecordSetter.h"
#include "services/agent/AgentStoredMarkup.h"
#include "services/agent/AgentToolCallDisplay.h"
#include "services/ai/AIClients.h"
#include "services/ai/AIErrors.h"
#include "services/ai/BedrockService.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcAgentChat, "tavo.agent.chat")

namespace {

// Fetches and removals of the chat store are dropped on failure: the state in memory stays as
// changed and a failed read reads as nothing. Saves go through the scope's writer, which keeps
// what it could not write.
template <typename Body>
void ignoringStoreFailure(Body body)
{
    try {
        body();
    } catch (const ObjectStoreError &) {
    }
}

// Compact JSON of a tool's input, for its label only; "{}" when JSON cannot hold it.
QString inputJSONText(const QVariantMap &input)
{
    try {
        return QString::fromStdString(JSONValue::fromAny(QVariant(input)).toJson().dump());
    } catch (const std::exception &) {
        return QStringLiteral("{}");
    }
}

// Where no AI clients are wired.
QString aiUnavailableMessage()
{
    return QStringLiteral("AI is not available.");
}

QString summaryRequestText(const std::optional<QString> &previousSummary, const QString &transcript)
{
    return QStringLiteral("<previous_summary>\n") + previousSummary.value_or(QStringLiteral("None"))
           + QStringLiteral("\n</previous_summary>\n\n<new_transcript>\n") + transcript
           + QStringLiteral("\n</new_transcript>");
}

// Lists of records compare record by record.
template <typename Record>
bool sameRecords(const QList<std::shared_ptr<Record>> &a, const QList<std::shared_ptr<Record>> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto &x, const auto &y) { return x->isSameRecord(*y); });
}

// A tool call of the round with the input text its label is made from.
struct AnnouncedCall {
    AgentToolCall call;
    QString inputJSON;
};

} // namespace

AgentChatController::AgentChatController(AgentChatScope scope, const EngineFactory &makeEngine, QObject *parent)
    : QObject(parent),
      m_scope(std::move(scope)),
      m_engine(makeEngine()),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }),
      m_streamingTaskID(QUuid::createUuid()),
      m_writer(m_scope.modelContainer)
{
}

AgentChatController::~AgentChatController()
{
    if (m_streamingStop)
        m_streamingStop->stop();
    // A last try for what a full disk kept back.
    m_writer.write();
}

void AgentChatController::setSelectedConnections(const AgentConnections &connections)
{
    if (m_selectedConnections == connections)
        return;
    m_selectedConnections = connections;
    emit selectedConnectionsChanged();
}

void AgentChatController::setCurrentChat(const std::shared_ptr<AgentChat> &chat)
{
    const bool same = (chat && m_currentChat) ? chat->isSameRecord(*m_currentChat) : chat == m_currentChat;
    if (same)
        return;
    m_currentChat = chat;
    emit currentChatChanged();
}

bool AgentChatController::isCurrent(const std::shared_ptr<AgentChat> &chat) const
{
    return chat && m_currentChat && chat->isSameRecord(*m_currentChat);
}

void AgentChatController::saveChat(const std::shared_ptr<AgentChat> &chat)
{
    m_writer.markChanged(chat);
    writeRecords();
}

void AgentChatController::writeRecords()
{
    const std::optional<QString> failure = m_writer.write();
    if (failure)
        qCWarning(lcAgentChat).noquote() << "The chat could not be saved:" << *failure;
    if (assignIfChanged(m_saveFailure, failure))
        emit saveFailureChanged();
}

// Turn entry points ------------------------------------------------------------------------

bool AgentChatController::sendMessage(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !m_currentChat || m_isStreaming)
        return false;
    if (m_messages.isEmpty()) {
        m_currentChat->setTitle(graphemePrefix(trimmed, titleLength));
        m_currentChat->setUpdatedAt(now());
        saveChat(m_currentChat);
    }
    storeMessage(m_currentChat, AgentMessageRole::user, text);
    setStreaming(true);
    startStreamingTask(m_currentChat);
    return true;
}

void AgentChatController::stopStreaming()
{
    const std::shared_ptr<AgentChat> turnChat = m_streamingChat;
    releaseStreamingTask();
    const QString streamed = streamedTextSoFar();
    const std::shared_ptr<AgentChat> chat = turnChat ? turnChat : m_currentChat;
    if (!streamed.isEmpty() && chat)
        storeMessage(chat, AgentMessageRole::assistant, streamed);
    setStreamingParts({});
    setStreaming(false);
}

void AgentChatController::releaseStreamingTask()
{
    m_streamingTaskID = QUuid::createUuid();
    if (m_streamingStop) {
        // Stop first: the work it ends may call back into this controller.
        const std::shared_ptr<AgentStop> stop = std::exchange(m_streamingStop, nullptr);
        m_streamingChat.reset();
        stop->stop();
    }
    emit streamingTaskChanged();
}

void AgentChatController::startStreamingTask(const std::shared_ptr<AgentChat> &chat)
{
    releaseStreamingTask();
    const QUuid stamp = QUuid::createUuid();
    m_streamingTaskID = stamp;
    m_streamingStop = std::make_shared<AgentStop>();
    m_streamingChat = chat;
    emit streamingTaskChanged();
    runStreamingTask(QPointer(this), stamp, chat, m_streamingStop);
}

QCoro::Task<void> AgentChatController::runStreamingTask(QPointer<AgentChatController> controller, QUuid stamp,
                                                        std::shared_ptr<AgentChat> chat, std::shared_ptr<AgentStop> stop)
{
    if (!controller)
        co_return;
    auto turn = runTurn(controller, stamp, chat, stop);
    co_await std::move(turn);
    if (controller && controller->m_streamingTaskID == stamp && controller->m_streamingStop) {
        controller->m_streamingStop.reset();
        controller->m_streamingChat.reset();
        emit controller->streamingTaskChanged();
    }
}

void AgentChatController::retry(const QUuid &messageId)
{
    if (m_isStreaming || !m_currentChat)
        return;
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages[i]->id() == messageId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    if (m_scope.modelContainer) {
        AgentChatStore store(*m_scope.modelContainer);
        for (qsizetype i = index; i < m_messages.size(); ++i) {
            m_writer.forgetMessage(m_messages[i]->id());
            ignoringStoreFailure([&] { store.removeMessage(m_messages[i]->id()); });
        }
    }
    m_messages.resize(index);
    emit messagesChanged();
    resetCompactionState();
    setStreaming(true);
    startStreamingTask(m_currentChat);
}

void AgentChatController::setFeedback(const std::optional<AgentMessageFeedback> &feedback, const QUuid &messageId)
{
    for (const auto &message : std::as_const(m_messages)) {
        if (message->id() != messageId)
            continue;
        message->setFeedback(feedback);
        m_writer.markChanged(message);
        writeRecords();
        return;
    }
}

// Field upkeep ------------------------------------------------------------------------------

void AgentChatController::setStreaming(bool streaming)
{
    if (m_isStreaming != streaming) {
        m_isStreaming = streaming;
        emit isStreamingChanged();
    }
    if (m_scope.notebookData)
        m_scope.notebookData->setAgentStreaming(streaming);
}

void AgentChatController::setStreamingParts(QList<StreamingPart> parts)
{
    if (m_streamingParts == parts)
        return;
    m_streamingParts = std::move(parts);
    emit streamingPartsChanged();
}

void AgentChatController::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void AgentChatController::setMessages(QList<std::shared_ptr<AgentMessage>> messages)
{
    if (sameRecords(messages, m_messages))
        return;
    m_messages = std::move(messages);
    emit messagesChanged();
}

void AgentChatController::setChats(QList<std::shared_ptr<AgentChat>> chats)
{
    if (sameRecords(chats, m_chats))
        return;
    m_chats = std::move(chats);
    emit chatsChanged();
}

void AgentChatController::setReasoningStartTime(const std::optional<QDateTime> &time)
{
    if (m_reasoningStartTime == time)
        return;
    m_reasoningStartTime = time;
    emit reasoningStartTimeChanged();
}

void AgentChatController::setConversationSummary(const std::optional<QString> &summary)
{
    if (m_conversationSummary == summary)
        return;
    m_conversationSummary = summary;
    emit conversationSummaryChanged();
}

void AgentChatController::setSummarizedMessageCount(qsizetype count)
{
    if (m_summarizedMessageCount == count)
        return;
    m_summarizedMessageCount = count;
    emit summarizedMessageCountChanged();
}

void AgentChatController::addCharacters(qsizetype count)
{
    m_cachedTotalCharacters += count;
    emit cachedTotalCharactersChanged();
}

void AgentChatController::resetCompactionState()
{
    setConversationSummary(std::nullopt);
    setSummarizedMessageCount(0);
    if (m_cachedTotalCharacters != 0) {
        m_cachedTotalCharacters = 0;
        emit cachedTotalCharactersChanged();
    }
}

void AgentChatController::storeMessage(const std::shared_ptr<AgentChat> &chat, AgentMessageRole role,
                                       const QString &content)
{
    auto message = std::make_shared<AgentMessage>(chat->id(), role, content);
    // Messages are read back in createdAt order: keep a quick answer after its question.
    QDateTime createdAt = now();
    if (m_lastCreatedAt.isValid() && createdAt <= m_lastCreatedAt)
        createdAt = m_lastCreatedAt.addMSecs(1);
    m_lastCreatedAt = createdAt;
    message->setCreatedAt(createdAt);
    m_writer.markChanged(message);
    writeRecords();
    if (!isCurrent(chat))
        return;
    m_messages.append(message);
    emit messagesChanged();
    addCharacters(graphemeCount(agent_markup::plainText(role, content)));
}

// The chat store -------------------------------------------------------------------------

std::shared_ptr<AgentChat> AgentChatController::latestEmptyChat() const
{
    if (m_chats.isEmpty())
        return nullptr;
    const std::shared_ptr<AgentChat> newest = m_chats.first();
    qsizetype count = 0;
    if (m_scope.modelContainer)
        ignoringStoreFailure([&] { count = AgentChatStore(*m_scope.modelContainer).messages(newest->id()).size(); });
    return count == 0 ? newest : nullptr;
}

std::shared_ptr<AgentChat> AgentChatController::createChat()
{
    auto chat = std::make_shared<AgentChat>(m_scope.scopeId);
    const QDateTime created = now();
    chat->setCreatedAt(created);
    chat->setUpdatedAt(created);
    saveChat(chat);
    m_chats.prepend(chat);
    emit chatsChanged();
    return chat;
}

void AgentChatController::loadChats()
{
    QList<std::shared_ptr<AgentChat>> chats;
    if (m_scope.modelContainer)
        ignoringStoreFailure([&] { chats = AgentChatStore(*m_scope.modelContainer).chats(m_scope.scopeId); });
    setChats(std::move(chats));
    if (const auto chat = latestEmptyChat()) {
        setCurrentChat(chat);
        loadMessages(chat);
    } else {
        startNewChat();
    }
}

void AgentChatController::startNewChat()
{
    releaseStreamingTask();
    setStreamingParts({});
    setStreaming(false);
    resetCompactionState();
    auto chat = latestEmptyChat();
    if (!chat)
        chat = createChat();
    setCurrentChat(chat);
    loadMessages(chat);
}

void AgentChatController::prepareEmptyChat()
{
    if (const auto chat = latestEmptyChat()) {
        chat->setUpdatedAt(now());
        saveChat(chat);
    } else {
        createChat();
    }
}

void AgentChatController::loadMessages(const std::shared_ptr<AgentChat> &chat)
{
    QList<std::shared_ptr<AgentMessage>> messages;
    if (m_scope.modelContainer)
        ignoringStoreFailure([&] { messages = AgentChatStore(*m_scope.modelContainer).messages(chat->id()); });
    setMessages(messages);
    resetCompactionState();
    for (const auto &message : std::as_const(m_messages))
        addCharacters(graphemeCount(agent_markup::plainText(message->role(), message->content())));
}

void AgentChatController::deleteChat(const std::shared_ptr<AgentChat> &chat)
{
    const QUuid id = chat->id();
    m_writer.forgetChat(id);
    if (m_scope.modelContainer)
        ignoringStoreFailure([&] { AgentChatStore(*m_scope.modelContainer).removeChat(id); });
    QList<std::shared_ptr<AgentChat>> remaining = m_chats;
    remaining.removeIf([&](const std::shared_ptr<AgentChat> &candidate) { return candidate->id() == id; });
    setChats(std::move(remaining));
    if (!m_currentChat || m_currentChat->id() != id)
        return;
    if (m_chats.isEmpty()) {
        startNewChat();
    } else {
        setCurrentChat(m_chats.first());
        loadMessages(m_chats.first());
    }
}

// Streaming parts and history ------------------------------------------------------------

void AgentChatController::appendStreamingText(const QString &piece)
{
    if (!m_streamingParts.isEmpty()) {
        if (const auto *last = m_streamingParts.last().asText()) {
            m_streamingParts.last() = StreamingPart::text(last->text + piece);
            emit streamingPartsChanged();
            return;
        }
    }
    m_streamingParts.append(StreamingPart::text(piece));
    emit streamingPartsChanged();
}

void AgentChatController::appendStreamingThinking(const QString &piece)
{
    if (!m_streamingParts.isEmpty()) {
        if (const auto *last = m_streamingParts.last().asThinking()) {
            m_streamingParts.last() = StreamingPart::thinking(last->text + piece);
            emit streamingPartsChanged();
            return;
        }
    }
    setReasoningStartTime(now());
    m_streamingParts.append(StreamingPart::thinking(piece));
    emit streamingPartsChanged();
}

void AgentChatController::completeToolCallPart(const QString &id, const QString &displayText)
{
    for (qsizetype i = m_streamingParts.size() - 1; i >= 0; --i) {
        const auto *call = m_streamingParts[i].asToolCall();
        if (!call || call->id != id)
            continue;
        StreamingPart::ToolCall completed = *call;
        completed.displayText = displayText;
        completed.isComplete = true;
        m_streamingParts[i] = StreamingPart::toolCall(std::move(completed));
        emit streamingPartsChanged();
        return;
    }
}

QString AgentChatController::thinkingMarkup(const QList<ResponseContentBlock> &responseContent)
{
    QString markup;
    for (const auto &block : responseContent) {
        const auto *thinking = std::get_if<ResponseContentBlock::Thinking>(&block.value);
        if (!thinking)
            continue;
        markup += agent_markup::thinkingElement(thinking->thinking,
                                                agent_markup::reasoningDuration(m_reasoningStartTime, now()));
        setReasoningStartTime(std::nullopt);
    }
    return markup;
}

QString AgentChatController::streamedTextSoFar() const
{
    return agent_markup::serializeStreamingParts(m_streamingParts, m_reasoningStartTime, now());
}

QList<BedrockGLMChatMessage> AgentChatController::buildModelHistory() const
{
    qsizetype start = 0;
    if (m_conversationSummary && m_summarizedMessageCount >= 1)
        start = std::min(m_summarizedMessageCount, m_messages.size());
    QList<BedrockGLMChatMessage> history;
    for (qsizetype i = start; i < m_messages.size(); ++i) {
        const auto &message = m_messages[i];
        BedrockGLMChatMessage entry;
        if (message->role() == AgentMessageRole::user) {
            entry.role = BedrockGLMChatMessage::Role::user;
            entry.content = message->content();
        } else {
            const QString content = agent_markup::stripStoredMarkup(message->content());
            if (content.isEmpty())
                continue;
            entry.role = BedrockGLMChatMessage::Role::assistant;
            entry.content = content;
        }
        history.append(std::move(entry));
    }
    return history;
}

bool AgentChatController::needsCompaction() const
{
    return m_messages.size() > summaryTriggerMessageCount || m_cachedTotalCharacters > summaryCharacterThreshold;
}

QString AgentChatController::compactionTranscript(const QList<std::shared_ptr<AgentMessage>> &messages)
{
    QStringList lines;
    for (const auto &message : messages) {
        const QString text = agent_markup::plainText(message->role(), message->content());
        if (text.isEmpty())
            continue;
        lines.append((message->role() == AgentMessageRole::user ? QStringLiteral("User: ") : QStringLiteral("Assistant: "))
                     + text);
    }
    return lines.join(u'\n');
}

QString AgentChatController::compactionPrompt()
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

QCoro::Task<bool> AgentChatController::summarizeConversation(QPointer<AgentChatController> controller)
{
    if (!controller->needsCompaction())
        co_return true;
    // After the summary the history must begin with a user message: move the cutoff back to the
    // nearest one at or before the newest-window boundary.
    qsizetype cutoff = std::max<qsizetype>(0, controller->m_messages.size() - recentMessageWindow);
    while (cutoff > 0 && controller->m_messages[cutoff]->role() != AgentMessageRole::user)
        --cutoff;
    if (controller->m_summarizedMessageCount >= cutoff)
        co_return true;
    const QString transcript = compactionTranscript(
        controller->m_messages.mid(controller->m_summarizedMessageCount, cutoff - controller->m_summarizedMessageCount));
    if (transcript.isEmpty()) {
        controller->setSummarizedMessageCount(cutoff);
        co_return true;
    }
    const QString request = summaryRequestText(controller->m_conversationSummary, transcript);
    BedrockGLMChatMessage message;
    message.role = BedrockGLMChatMessage::Role::user;
    message.content = request;
    SystemContentBlock system;
    system.text = compactionPrompt();
    BedrockService &bedrock = controller->m_scope.ai->bedrock();
    // Lists are built apart: the compiler mishandles braced lists inside a suspending call.
    QList<AnthropicMessage> messages;
    messages.append(BedrockService::makeAnthropicMessage(message));
    QList<SystemContentBlock> systemBlocks;
    systemBlocks.append(system);
    auto invoking = bedrock.invoke(std::move(messages), std::move(systemBlocks), QList<AnthropicToolDefinition>(),
                                   summaryMaxTokens, modelId);
    const BedrockAnthropicResponse response = co_await std::move(invoking);
    if (!controller)
        co_return false;
    const std::optional<QString> content = BedrockService::makeChatResult(response).assistantMessage.content;
    if (!content)
        co_return true;
    const QString summary = content->trimmed();
    if (summary.isEmpty())
        co_return true;
    controller->setConversationSummary(summary);
    controller->setSummarizedMessageCount(cutoff);
    co_return true;
}

// The turn ---------------------------------------------------------------------------------

QCoro::Task<void> AgentChatController::runTurn(QPointer<AgentChatController> controller, QUuid stamp,
                                               std::shared_ptr<AgentChat> chat, std::shared_ptr<AgentStop> stop)
{
    // The engine outlives a controller that goes while its work is in flight.
    const std::shared_ptr<AgentEngine> engine = controller->m_engine;
    const auto isCurrentTurn = [&] { return controller && controller->m_streamingTaskID == stamp; };

    controller->setStreamingParts({});
    controller->setError(std::nullopt);
    engine->clearPendingChanges();

    QString turnText;
    std::exception_ptr failure;
    const QString notConfigured = controller->m_scope.ai ? controller->m_scope.ai->notConfiguredMessage()
                                                         : aiUnavailableMessage();
    if (!notConfigured.isEmpty()) {
        controller->setError(notConfigured);
    } else {
        auto prefetching = engine->prefetchConvexDeployments(controller->m_selectedConnections);
        co_await std::move(prefetching);
        if (!controller)
            co_return;
        try {
            auto summarizing = summarizeConversation(controller);
            if (!co_await std::move(summarizing))
                co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }

    if (!failure && notConfigured.isEmpty() && controller) {
        QList<BedrockGLMChatMessage> conversation = controller->buildModelHistory();
        QPointer<AgentChatController> weak = controller;
        // Pieces of a superseded turn never reach the newer turn's parts.
        const auto onText = [weak, stamp](const QString &piece) {
            if (weak && weak->m_streamingTaskID == stamp)
                weak->appendStreamingText(piece);
        };
        const auto onThinking = [weak, stamp](const QString &piece) {
            if (weak && weak->m_streamingTaskID == stamp)
                weak->appendStreamingThinking(piece);
        };
        for (int round = 0; round < maximumRounds; ++round) {
            if (stop->isStopped() || !controller)
                break;
            const AgentBlocks blocks = controller->m_scope.notebookData ? controller->m_scope.notebookData->blocks()
                                                                        : AgentBlocks{};
            const AgentConnections connections = controller->m_selectedConnections;
            const AgentSurface surface = controller->m_scope.tableContextProvider
                                             ? AgentSurface::table(controller->m_scope.tableContextProvider())
                                             : AgentSurface::notebook(blocks);
            AgentRoundResult result;
            try {
                auto running = engine->runAgentRound(conversation, connections, surface,
                                                     controller->m_conversationSummary, onText, onThinking, stop);
                result = co_await std::move(running);
            } catch (...) {
                failure = std::current_exception();
                break;
            }
            if (!controller)
                co_return;
            if (isCurrentTurn())
                turnText += controller->thinkingMarkup(result.responseContent);
            turnText += result.text;
            conversation.append(result.assistantMessage);
            if (result.toolCalls.isEmpty())
                break;

            QList<AnnouncedCall> calls;
            for (const auto &call : std::as_const(result.toolCalls)) {
                const QString inputJSON = inputJSONText(call.input);
                const ToolCallDisplayInfo display = toolCallDisplayInfo(call.name, inputJSON);
                if (isCurrentTurn()) {
                    controller->m_streamingParts.append(StreamingPart::toolCall(
                        {call.id, call.name, display.label, display.symbolName, false, qint64(round) + 1}));
                    emit controller->streamingPartsChanged();
                }
                calls.append({call, inputJSON});
            }
            // One tool at a time, each to its end, in the model's order: they share one session.
            QList<QString> results;
            for (const auto &call : std::as_const(calls)) {
                if (stop->isStopped())
                    break;
                auto executing = engine->executeAgentTool(call.call.name, call.call.input, connections, blocks, stop);
                results.append(co_await std::move(executing));
            }
            // A stopped round's queued notebook changes are dropped, not applied.
            if (stop->isStopped()) {
                engine->clearPendingChanges();
                break;
            }
            if (!controller)
                co_return;
            for (const auto &request : engine->pendingBlockCreations()) {
                if (controller->m_scope.notebookChanges)
                    controller->m_scope.notebookChanges->applyBlockCreation(request);
            }
            if (const auto info = engine->pendingNotebookInfoUpdate(); info && controller->m_scope.notebookData) {
                controller->m_scope.notebookData->setNotebookTitle(info->title);
                if (!info->description.isEmpty())
                    controller->m_scope.notebookData->setNotebookDescription(info->description);
            }
            if (const auto arrangement = engine->pendingDashboardArrangement();
                arrangement && controller->m_scope.notebookChanges)
                controller->m_scope.notebookChanges->applyDashboardArrangement(arrangement->layouts,
                                                                              arrangement->switchToDashboard);
            engine->clearPendingChanges();

            for (qsizetype i = 0; i < calls.size(); ++i) {
                const AnnouncedCall &call = calls[i];
                const QString label = toolCallDisplayInfo(call.call.name, call.inputJSON).label;
                if (isCurrentTurn())
                    controller->completeToolCallPart(call.call.id, label);
                if (!turnText.isEmpty() && !turnText.endsWith(u'\n'))
                    turnText += u'\n';
                turnText += agent_markup::toolCallElement(call.call.name, label);
                BedrockGLMChatMessage toolMessage;
                toolMessage.role = BedrockGLMChatMessage::Role::tool;
                toolMessage.content = results[i];
                toolMessage.toolCallId = call.call.id;
                toolMessage.name = call.call.name;
                conversation.append(std::move(toolMessage));
            }
        }
    }

    // A superseded or stopped turn changes nothing of the newer state: stop stored what it saw.
    if (!isCurrentTurn() || stop->isStopped())
        co_return;
    if (failure)
        controller->setError(aiErrorDescription(failure));
    if (!turnText.isEmpty())
        controller->storeMessage(chat, AgentMessageRole::assistant, turnText);
    controller->setStreamingParts({});
    controller->setStreaming(false);
}
