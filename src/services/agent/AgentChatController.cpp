/*
 * Drives the agent's turns in a chat: it stores the user's message, runs the turn as a coroutine
 * and stores the answer, or whatever had streamed when the user stopped. Stored messages,
 * streaming parts and the conversation summary live in three helpers whose signals are passed on.
 * A turn is current only while its stamp equals m_streamingTaskID, so replacing that id makes an
 * older coroutine stale. A stopped turn is kept in m_stoppedTurn, because a write query may still
 * answer after the stop; its result is then put into the stored message, and the next turn waits
 * for it.
 */
#include "services/agent/AgentChatController.h"

#include "model/chat/AgentChat.h"
#include "model/chat/AgentMessage.h"
#include "platform/Graphemes.h"
#include "services/agent/AgentNotebookChanges.h"
#include "services/agent/AgentStoredMarkup.h"
#include "services/agent/AgentToolCallDisplay.h"
#include "services/agent/AgentToolDefinitions.h"
#include "services/ai/AIClients.h"

#include <QFuture>
#include <QPromise>
#include <QScopeGuard>

#include <qcoro/qcorofuture.h>

#include <algorithm>

// m_records reads from m_scope because the parameter has already been moved from, which requires
// m_scope to be declared before it. The lambdas ask now() on every call instead of holding a time
// or a clock of their own.
AgentChatController::AgentChatController(AgentChatScope scope, const EngineFactory &makeEngine, QObject *parent)
    : QObject(parent),
      m_scope(std::move(scope)),
      m_engine(makeEngine()),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }),
      m_records(m_scope.modelContainer, m_scope.scopeId, [this] { return now(); }),
      m_parts([this] { return now(); }),
      m_streamingTaskID(QUuid::createUuid())
{
    forwardSignals();
}

// Ends the work of a running turn. Its coroutine may outlive the controller, but holds a QPointer
// and returns once that reads null.
AgentChatController::~AgentChatController()
{
    if (m_streamingStop)
        m_streamingStop->stop();
}

void AgentChatController::forwardSignals()
{
    connect(&m_records, &AgentChatRecords::messagesChanged, this, &AgentChatController::messagesChanged);
    connect(&m_records, &AgentChatRecords::messageContentChanged, this, &AgentChatController::messageContentChanged);
    connect(&m_records, &AgentChatRecords::chatsChanged, this, &AgentChatController::chatsChanged);
    connect(&m_records, &AgentChatRecords::currentChatChanged, this, &AgentChatController::currentChatChanged);
    connect(&m_records, &AgentChatRecords::saveFailureChanged, this, &AgentChatController::saveFailureChanged);
    connect(&m_parts, &AgentStreamingParts::partsChanged, this, &AgentChatController::streamingPartsChanged);
    connect(&m_parts, &AgentStreamingParts::reasoningStartTimeChanged, this,
            &AgentChatController::reasoningStartTimeChanged);
    connect(&m_compaction, &AgentConversationCompaction::summaryChanged, this,
            &AgentChatController::conversationSummaryChanged);
    connect(&m_compaction, &AgentConversationCompaction::summarizedMessageCountChanged, this,
            &AgentChatController::summarizedMessageCountChanged);
    connect(&m_compaction, &AgentConversationCompaction::cachedTotalCharactersChanged, this,
            &AgentChatController::cachedTotalCharactersChanged);
}

void AgentChatController::setSelectedConnections(const AgentConnections &connections)
{
    if (m_selectedConnections == connections)
        return;
    m_selectedConnections = connections;
    emit selectedConnectionsChanged();
}

// Turn entry points ------------------------------------------------------------------------

bool AgentChatController::sendMessage(const QString &text)
{
    // Trimming serves the emptiness test and the title only; the message is stored as typed.
    const QString trimmed = text.trimmed();
    const std::shared_ptr<AgentChat> chat = currentChat();
    if (trimmed.isEmpty() || !chat || m_isStreaming)
        return false;
    // Tested before the message is stored, since afterwards the list is no longer empty and the
    // chat would keep its old title.
    if (messages().isEmpty()) {
        chat->setTitle(graphemePrefix(trimmed, titleLength));
        chat->setUpdatedAt(now());
        m_records.saveChat(chat);
    }
    // The message has to be stored before the turn starts, because buildModelHistory reads it from
    // messages(). The streaming flag is also set first, as a QCoro task begins running as soon as
    // it is called.
    storeMessage(chat, AgentMessageRole::user, text);
    setStreaming(true);
    startStreamingTask(chat);
    return true;
}

void AgentChatController::stopStreaming()
{
    // Chat, stop and write results are taken before releaseStreamingTask, which clears the first
    // two and may call back into this controller.
    const std::shared_ptr<AgentChat> turnChat = m_streamingChat;
    const std::shared_ptr<AgentStop> stop = m_streamingStop;
    QHash<QString, QString> writeResults = std::exchange(m_writeResults, {});
    releaseStreamingTask();
    StoppedTurn stopped{stop, nullptr, m_parts.parts(), m_parts.reasoningStartTime(), now(), std::move(writeResults), nullptr};
    const QString streamed =
        agent_markup::serializeStreamingParts(stopped.parts, stopped.reasoningStart, stopped.stoppedAt, stopped.results);
    // The partial answer belongs to the chat the turn ran in, which need not be the one shown now.
    const std::shared_ptr<AgentChat> chat = turnChat ? turnChat : currentChat();
    if (!streamed.isEmpty() && chat)
        stopped.message = storeMessage(chat, AgentMessageRole::assistant, streamed);
    // A stop that stored nothing leaves the turn stopped before it to take its writes' answers.
    if (stop && stopped.message) {
        // The promise exists only when a write has yet to answer. Without it
        // stoppedWritesInHistory returns nothing and the next turn starts without waiting.
        if (hasWriteInFlight(stopped.parts)) {
            stopped.writesHeard = std::make_shared<QPromise<void>>();
            stopped.writesHeard->start();
        }
        m_stoppedTurn = std::move(stopped);
    }
    m_parts.setParts({});
    setStreaming(false);
}

// True only for a write query call that has not completed. A finished write beside an unfinished
// call of another tool gives false.
bool AgentChatController::hasWriteInFlight(const QList<StreamingPart> &parts)
{
    return std::any_of(parts.begin(), parts.end(), [](const StreamingPart &part) {
        const StreamingPart::ToolCall *call = part.asToolCall();
        return call && !call->isComplete && call->name == agent_tools::runWriteQueryTool().name;
    });
}

// Releases a turn waiting in runStreamingTask. It may be called twice for the same stop, by
// recordStoppedWrites and at the end of the turn: the promise is taken out before it is finished,
// so the second call returns early. A stop other than the remembered one is ignored.
void AgentChatController::settleStoppedWrites(const std::shared_ptr<AgentStop> &stop)
{
    if (!m_stoppedTurn || m_stoppedTurn->stop != stop || !m_stoppedTurn->writesHeard)
        return;
    std::exchange(m_stoppedTurn->writesHeard, nullptr)->finish();
}

// The future to wait for, given only while the stopped message is among those shown. If a retry
// removed it or another chat is open, the model will not read it, and waiting would serve nothing.
std::optional<QFuture<void>> AgentChatController::stoppedWritesInHistory() const
{
    if (!m_stoppedTurn || !m_stoppedTurn->writesHeard || !messages().contains(m_stoppedTurn->message))
        return std::nullopt;
    return m_stoppedTurn->writesHeard->future();
}

void AgentChatController::recordStoppedWrites(const std::shared_ptr<AgentStop> &stop,
                                              const QList<AgentToolResult> &writes)
{
    // Whatever is kept of them, the writes have answered: a turn waiting for them goes on.
    const auto settle = qScopeGuard([this, &stop] { settleStoppedWrites(stop); });
    // The stored turn is changed only while it is shown: not after a retry removed it, nor in
    // another chat.
    if (!m_stoppedTurn || m_stoppedTurn->stop != stop || !messages().contains(m_stoppedTurn->message))
        return;
    StoppedTurn &turn = *m_stoppedTurn;
    for (const AgentToolResult &write : writes) {
        turn.results.insert(write.callId, write.result);
        for (StreamingPart &part : turn.parts)
            if (const StreamingPart::ToolCall *call = part.asToolCall(); call && call->id == write.callId) {
                // call points into part, so the new label is worked out on a copy before the part
                // is overwritten.
                StreamingPart::ToolCall ended = *call;
                ended.displayText = stoppedToolCallLabel(call->displayText, write.result);
                part = StreamingPart::toolCall(std::move(ended));
            }
    }
    const auto counted = [&turn] {
        return graphemeCount(agent_markup::plainText(AgentMessageRole::assistant, turn.message->content()));
    };
    // Must be counted before the content is replaced. Only the difference goes to the compaction
    // total: a message growing from 120 to 150 characters adds 30, and a shrinking one adds a
    // negative number.
    const qsizetype before = counted();
    // The whole turn is serialized again from its kept parts, with the times recorded at the stop,
    // so a late answer does not shift them.
    m_records.replaceContent(turn.message, agent_markup::serializeStreamingParts(turn.parts, turn.reasoningStart,
                                                                                 turn.stoppedAt, turn.results));
    m_compaction.addCharacters(counted() - before);
}

void AgentChatController::releaseStreamingTask()
{
    // The new id makes the running coroutine's stamp stale, even when there is no stop object to
    // trigger.
    m_streamingTaskID = QUuid::createUuid();
    if (m_streamingStop) {
        // Stop first: the work it ends may call back into this controller.
        const std::shared_ptr<AgentStop> stop = std::exchange(m_streamingStop, nullptr);
        m_streamingChat.reset();
        // Both members are empty by now, so a callback that gets here again finds no turn to stop
        // a second time.
        stop->stop();
    }
    emit streamingTaskChanged();
}

// Replaces whatever turn was running. Stamp, stop and chat are all set before runStreamingTask is
// called, since that coroutine starts at once and compares its stamp with m_streamingTaskID. The
// returned task is not kept; the coroutine carries on by itself.
void AgentChatController::startStreamingTask(const std::shared_ptr<AgentChat> &chat)
{
    releaseStreamingTask();
    m_writeResults.clear();
    const QUuid stamp = QUuid::createUuid();
    m_streamingTaskID = stamp;
    m_streamingStop = std::make_shared<AgentStop>();
    m_streamingChat = chat;
    emit streamingTaskChanged();
    runStreamingTask(QPointer(this), stamp, chat, m_streamingStop);
}

// Static, with its arguments by value, because it may outlive both the caller and the controller.
// The QPointer has to be tested again after each co_await before it is used.
QCoro::Task<void> AgentChatController::runStreamingTask(QPointer<AgentChatController> controller, QUuid stamp,
                                                        std::shared_ptr<AgentChat> chat, std::shared_ptr<AgentStop> stop)
{
    if (!controller)
        co_return;
    // The model reads what the writes of the last Stop did before it answers again, so it never
    // writes again what already ran.
    if (std::optional<QFuture<void>> heard = controller->stoppedWritesInHistory()) {
        co_await std::move(*heard);
        // A stop or a new turn during the wait has changed the id; this turn then ends without
        // reaching the engine.
        if (!controller || controller->m_streamingTaskID != stamp)
            co_return;
    }
    auto turn = agent_turn::run(controller.data(), controller->m_engine, stamp, chat, stop);
    co_await std::move(turn);
    if (!controller)
        co_return;
    // A stopped turn that ended without telling its writes' answers holds no newer turn back.
    controller->settleStoppedWrites(stop);
    // Only the turn that is still current clears these members. After a stop or a restart they may
    // belong to a newer turn, which would otherwise lose its stop handle.
    if (controller->m_streamingTaskID == stamp && controller->m_streamingStop) {
        controller->m_streamingStop.reset();
        controller->m_streamingChat.reset();
        emit controller->streamingTaskChanged();
    }
}

// Answers again from the given message: it and those after it are removed, and a new turn runs on
// what remains. With a question at index 0 and its answer at index 1, retrying the answer cuts at
// 1 and leaves the question last. Does nothing during a turn or for an unknown id.
void AgentChatController::retry(const QUuid &messageId)
{
    if (m_isStreaming || !currentChat())
        return;
    const QList<std::shared_ptr<AgentMessage>> &current = messages();
    const auto found = std::find_if(current.begin(), current.end(),
                                    [&](const std::shared_ptr<AgentMessage> &message) { return message->id() == messageId; });
    if (found == current.end())
        return;
    // The iterator becomes an index before the removal, which changes the list it points into.
    m_records.removeMessagesFrom(found - current.begin());
    resetCompactionState();
    setStreaming(true);
    startStreamingTask(currentChat());
}

// Field upkeep ------------------------------------------------------------------------------

void AgentChatController::setStreaming(bool streaming)
{
    if (m_isStreaming != streaming) {
        m_isStreaming = streaming;
        emit isStreamingChanged();
    }
    // The notebook is told on every call, even when the flag did not change and no signal was
    // sent.
    if (m_scope.notebookData)
        m_scope.notebookData->setAgentStreaming(streaming);
}

void AgentChatController::setError(const std::optional<QString> &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

std::shared_ptr<AgentMessage> AgentChatController::storeMessage(const std::shared_ptr<AgentChat> &chat,
                                                               AgentMessageRole role, const QString &content)
{
    std::shared_ptr<AgentMessage> message = m_records.storeMessage(chat, role, content);
    // A message that could not be stored is not counted. The count is in graphemes of the plain
    // text, so markup does not inflate it.
    if (message)
        m_compaction.addCharacters(graphemeCount(agent_markup::plainText(role, content)));
    return message;
}

// The chat store -------------------------------------------------------------------------

void AgentChatController::loadChats()
{
    m_records.fetchChats();
    // Loading opens an empty chat rather than the latest conversation, reusing one if it exists.
    if (const auto chat = m_records.latestEmptyChat()) {
        setCurrentChat(chat);
        loadMessages(chat);
    } else {
        startNewChat();
    }
}

// Ends a running turn and discards what had streamed, unlike stopStreaming, which stores it. An
// existing empty chat is reused, so repeated calls do not pile up empty ones.
void AgentChatController::startNewChat()
{
    releaseStreamingTask();
    m_parts.setParts({});
    setStreaming(false);
    resetCompactionState();
    auto chat = m_records.latestEmptyChat();
    if (!chat)
        chat = m_records.createChat();
    setCurrentChat(chat);
    loadMessages(chat);
}

// Makes sure an empty chat exists, dated now if it was already there, without switching to it
// through setCurrentChat.
void AgentChatController::prepareEmptyChat()
{
    if (const auto chat = m_records.latestEmptyChat()) {
        chat->setUpdatedAt(now());
        m_records.saveChat(chat);
    } else {
        m_records.createChat();
    }
}

void AgentChatController::loadMessages(const std::shared_ptr<AgentChat> &chat)
{
    m_records.loadMessages(chat);
    resetCompactionState();
    // Counted just as storeMessage counts, so a message weighs the same whether it was loaded or
    // newly stored.
    for (const auto &message : messages())
        m_compaction.addCharacters(graphemeCount(agent_markup::plainText(message->role(), message->content())));
}

void AgentChatController::deleteChat(const std::shared_ptr<AgentChat> &chat)
{
    if (!m_records.removeChat(chat->id()))
        return;
    // With no chat left, startNewChat creates one, so there is still a current chat afterwards.
    if (chats().isEmpty()) {
        startNewChat();
    } else {
        setCurrentChat(chats().first());
        loadMessages(chats().first());
    }
}

// History --------------------------------------------------------------------------------

QList<BedrockGLMChatMessage> AgentChatController::buildModelHistory() const
{
    const QList<std::shared_ptr<AgentMessage>> &all = messages();
    qsizetype start = 0;
    // Messages covered by the summary are left out: with 12 messages and 8 summarized, the history
    // starts at index 8 and holds at most 4 entries. min keeps the start within the list. The
    // summary text itself is not added here.
    if (m_compaction.summary() && m_compaction.summarizedMessageCount() >= 1)
        start = std::min(m_compaction.summarizedMessageCount(), all.size());
    QList<BedrockGLMChatMessage> history;
    for (qsizetype i = start; i < all.size(); ++i) {
        const auto &message = all[i];
        BedrockGLMChatMessage entry;
        if (message->role() == AgentMessageRole::user) {
            entry.role = BedrockGLMChatMessage::Role::user;
            entry.content = message->content();
        } else {
            const QString content = agent_markup::modelText(message->content());
            // A stored answer may leave no text for the model; it is skipped rather than sent as a
            // blank entry.
            if (content.isEmpty())
                continue;
            entry.role = BedrockGLMChatMessage::Role::assistant;
            entry.content = content;
        }
        history.append(std::move(entry));
    }
    return history;
}

// What the turn uses -----------------------------------------------------------------------

QString AgentChatController::aiNotConfiguredMessage() const
{
    return m_scope.ai ? m_scope.ai->notConfiguredMessage() : QStringLiteral("AI is not available.");
}

AgentBlocks AgentChatController::turnBlocks() const
{
    return m_scope.notebookData ? m_scope.notebookData->blocks() : AgentBlocks{};
}

AgentSurface AgentChatController::turnSurface(const AgentBlocks &blocks) const
{
    // A table context takes precedence over the notebook blocks, and the provider is asked anew on
    // each call.
    return m_scope.tableContextProvider ? AgentSurface::table(m_scope.tableContextProvider())
                                        : AgentSurface::notebook(blocks);
}

QCoro::Task<bool> AgentChatController::summarizeBeforeTurn()
{
    // A turn summarizes only once the AI clients answered that they are configured.
    return AgentConversationCompaction::summarize(&m_compaction, m_scope.ai->bedrock(), messages());
}

void AgentChatController::applyQueuedNotebookChanges(const AgentEngine &engine)
{
    // Creations come before the arrangement, so the turn's new blocks have been handed over by the
    // time the layouts are applied.
    for (const auto &request : engine.pendingBlockCreations()) {
        if (m_scope.notebookChanges)
            m_scope.notebookChanges->applyBlockCreation(request);
    }
    if (const auto info = engine.pendingNotebookInfoUpdate(); info && m_scope.notebookData) {
        m_scope.notebookData->setNotebookTitle(info->title);
        // An empty description leaves the notebook's present one in place, while the title is
        // always written.
        if (!info->description.isEmpty())
            m_scope.notebookData->setNotebookDescription(info->description);
    }
    if (const auto arrangement = engine.pendingDashboardArrangement(); arrangement && m_scope.notebookChanges)
        m_scope.notebookChanges->applyDashboardArrangement(arrangement->layouts, arrangement->switchToDashboard);
}

void AgentChatController::finishTurn(const std::shared_ptr<AgentChat> &chat, const QString &answer)
{
    // The answer is stored before the streaming parts are cleared; the other way round it would
    // for a moment be in neither place. The stop handle is left to runStreamingTask, which drops
    // it once the turn returns.
    if (!answer.isEmpty())
        storeMessage(chat, AgentMessageRole::assistant, answer);
    m_parts.setParts({});
    setStreaming(false);
}
