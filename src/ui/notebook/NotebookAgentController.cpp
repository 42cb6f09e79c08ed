/*
 * Builds the agent pane on first use and ties its views to one chat controller. User actions
 * travel through the views' callbacks to the chat controller or the tab state. Changes travel back
 * through signals that schedule coalesced refreshes, which read the current state again rather
 * than carry values. Chats and connections are watched one by one, so those watches are renewed
 * when the current chat or the connection list changes. A prompt left in the tab state is taken
 * once, when the view is built or when the prompt changes later.
 */
#include "ui/notebook/NotebookAgentController.h"

#include "model/Connection.h"
#include "model/chat/AgentChat.h"
#include "ui/notebook/NotebookTabModels.h"
#include "services/agent/AgentEngineFactory.h"
#include "services/agent/AgentNotebookEditor.h"
#include "ui/agent/AgentChatHistoryPopoverController.h"
#include "ui/agent/AgentChatInputView.h"
#include "ui/agent/AgentEmptyStateView.h"
#include "ui/agent/AgentHeaderButtons.h"
#include "ui/agent/AgentHeaderView.h"
#include "ui/agent/AgentInputTextView.h"
#include "ui/agent/AgentMessageListController.h"
#include "ui/agent/PlainPasteTextView.h"

#include <QVBoxLayout>

namespace {

// Gathers what the chat needs from the notebook. The data adapter is passed as a plain address and
// stays owned by the models, while the editor is made here and held by a shared pointer.
AgentChatScope notebookScope(NotebookTabModels &models)
{
    AgentChatScope scope;
    scope.scopeId = models.document().notebookId();
    scope.modelContainer = models.document().modelContainer();
    scope.ai = models.document().environment().aiClients;
    scope.notebookData = &models.agentData();
    scope.notebookChanges = std::make_shared<AgentNotebookEditor>(models.agentBlocks());
    return scope;
}

AgentChatController::EngineFactory notebookEngineFactory(const NotebookTabModels &models)
{
    // The lambda keeps the environment's address and not the models, because an engine may be made
    // long after this function returns. The environment must outlive the factory.
    const ApplicationEnvironment *environment = &models.document().environment();
    return [environment] { return makeAgentEngine(*environment); };
}

} // namespace

// An empty engine factory counts as not given and is replaced by the notebook's default. No widget
// is made here; that waits for view().
NotebookAgentController::NotebookAgentController(NotebookTabModels &models,
                                                 AgentChatController::EngineFactory engineFactory, QObject *parent)
    : QObject(parent), m_models(&models),
      m_chatController(std::make_unique<AgentChatController>(
          notebookScope(models), engineFactory ? engineFactory : notebookEngineFactory(models)))
{
}

NotebookAgentController::~NotebookAgentController()
{
    closeChatHistory();
    // The view goes with the tab that holds it; one never placed goes here.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget *NotebookAgentController::view()
{
    if (!m_view)
        loadView();
    return m_view;
}

void NotebookAgentController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("NotebookAgentView"));
    m_view = root;
    m_header = new AgentHeaderView(root);
    // The list's controller is given this object, not the pane, as its last argument; its view
    // joins the pane when the layout takes it in.
    m_messageList = new AgentMessageListController(*m_chatController, this);
    m_emptyState = new AgentEmptyStateView(AgentEmptyStateView::notebookSuggestions(), root);
    m_chatInput = new AgentChatInputView(m_models ? m_models->document().connections() : AgentConnections{}, root);

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    // The list fills the height between header and composer; while it is hidden the suggestions
    // sit on the composer and the spare height stays above them.
    layout->addWidget(m_messageList->view(), 1);
    layout->addStretch(0);
    layout->addWidget(m_emptyState);
    layout->addWidget(m_chatInput);
    wireCallbacks();

    // This object is not yet connected to the chat controller's signals, so the direct updates
    // below show the loaded state instead of scheduled refreshes.
    m_chatController->loadChats();
    updateContentVisibility();
    updateHeaderTitle();
    updateComposeButtonState();
    if (m_models)
        m_chatInput->setAvailableConnections(m_models->document().connections());
    observe();
    // Comes after the callbacks and observers are in place, so that the changes the sent prompt
    // causes also reach the views.
    consumePendingAgentMessage();
    root->installEventFilter(this);
}

bool NotebookAgentController::eventFilter(QObject *watched, QEvent *event)
{
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // They are left out so that the composer does not take the keyboard then.
    if (watched == m_view && event->type() == QEvent::Show && !event->spontaneous())
        m_chatInput->focusText();
    return QObject::eventFilter(watched, event);
}

void NotebookAgentController::wireCallbacks()
{
    // The views hold these callbacks and may live on in the tab after this object is gone, so each
    // one checks the guarded pointer before using it.
    QPointer<NotebookAgentController> self(this);
    // A suggestion only fills the composer; the user still sends it.
    m_emptyState->onSuggestionSelected = [self](const QString &text) {
        if (self && self->m_chatInput)
            self->m_chatInput->setText(text);
    };
    m_chatInput->onConnectionsChanged = [self](const AgentConnections &connections) {
        if (self)
            self->m_chatController->setSelectedConnections(connections);
    };
    m_header->onClose = [self] {
        if (self && self->m_models)
            self->m_models->tabState().setRightSidebarVisible(false);
    };
    // Without messages the chat is already a new one, so nothing is started. The button's enabled
    // state follows the same condition.
    m_header->onCompose = [self] {
        if (self && !self->m_chatController->messages().isEmpty())
            self->m_chatController->startNewChat();
    };
    // This callback opens or closes the history popover, which is placed below the same button;
    // starting a chat belongs to onCompose.
    m_header->onNewChat = [self] {
        if (self)
            self->toggleChatHistory();
    };
    m_chatInput->onSend = [self](const QString &text) {
        if (!self)
            return;
        // The result of sendMessage sets the composer's state at once, without waiting for the
        // scheduled refresh.
        self->m_chatInput->setStreaming(self->m_chatController->sendMessage(text));
        self->m_chatInput->updateSendButtonState();
    };
    m_chatInput->onStop = [self] {
        if (self)
            self->m_chatController->stopStreaming();
    };
}

void NotebookAgentController::observe()
{
    AgentChatController *chat = m_chatController.get();
    // Messages and streaming share one refresh: if a send changes both in the same main-loop turn,
    // the views are updated once.
    const auto conversation = [this] { m_conversationRefresh.schedule(); };
    connect(chat, &AgentChatController::messagesChanged, this, conversation);
    connect(chat, &AgentChatController::isStreamingChanged, this, conversation);
    connect(chat, &AgentChatController::currentChatChanged, this, [this] {
        // The watch moves at once and only the redraw waits, so a title change of the new chat is
        // caught even before the refresh runs.
        watchCurrentChat();
        m_currentChatRefresh.schedule();
    });
    // The signal above reports later changes only; the chat that is current now needs its watch
    // set here.
    watchCurrentChat();
    if (!m_models)
        return;
    connect(&m_models->tabState(), &NotebookTabState::pendingAgentMessageChanged, this,
            [this] { m_pendingPromptRefresh.schedule(); });
    connect(&m_models->document(), &NotebookDocument::connectionsChanged, this, [this] {
        watchConnections();
        m_connectionsRefresh.schedule();
    });
    watchConnections();
}

void NotebookAgentController::watchCurrentChat()
{
    // Drops the watch on the former chat first. Otherwise its title changes would still schedule
    // refreshes, and coming back to it would connect it twice.
    for (const auto &connection : std::as_const(m_currentChatWatch))
        disconnect(connection);
    m_currentChatWatch.clear();
    const std::shared_ptr<AgentChat> current = m_chatController->currentChat();
    if (!current)
        return;
    const auto changed = [this] { m_currentChatRefresh.schedule(); };
    m_currentChatWatch.append(connect(current.get(), &AgentChat::titleChanged, this, changed));
}

void NotebookAgentController::watchConnections()
{
    // The whole set is rebuilt, so connections that left the list are no longer watched and those
    // that stayed are not watched twice.
    for (const auto &connection : std::as_const(m_connectionWatch))
        disconnect(connection);
    m_connectionWatch.clear();
    if (!m_models)
        return;
    // Only what the composer shows of a connection, and what tells connections apart.
    const auto changed = [this] { m_connectionsRefresh.schedule(); };
    for (const std::shared_ptr<Connection> &connection : m_models->document().connections()) {
        if (!connection)
            continue;
        m_connectionWatch.append(connect(connection.get(), &Connection::nameChanged, this, changed));
        m_connectionWatch.append(connect(connection.get(), &Connection::keychainIdChanged, this, changed));
    }
}

void NotebookAgentController::refreshConversation()
{
    updateContentVisibility();
}

void NotebookAgentController::refreshCurrentChat()
{
    updateHeaderTitle();
    updateComposeButtonState();
}

void NotebookAgentController::refreshPendingPrompt()
{
    consumePendingAgentMessage();
}

void NotebookAgentController::refreshConnections()
{
    if (m_models)
        m_chatInput->setAvailableConnections(m_models->document().connections());
}

void NotebookAgentController::updateContentVisibility()
{
    // Streaming counts as content even before a message exists. With 0 messages and a running
    // stream the list shows and the suggestions hide, yet the compose button stays disabled
    // because it looks at messages alone.
    const bool hasContent = !m_chatController->messages().isEmpty() || m_chatController->isStreaming();
    m_emptyState->setVisible(!hasContent);
    m_messageList->view()->setVisible(hasContent);
    m_chatInput->setStreaming(m_chatController->isStreaming());
    m_chatInput->updateSendButtonState();
    updateComposeButtonState();
}

void NotebookAgentController::updateHeaderTitle()
{
    const std::shared_ptr<AgentChat> current = m_chatController->currentChat();
    // With no current chat the header shows the default title.
    m_header->setTitle(current ? current->title() : AgentChat::defaultTitle);
}

void NotebookAgentController::updateComposeButtonState()
{
    AgentHeaderIconButton *compose = m_header->composeButton();
    compose->setButtonEnabled(!m_chatController->messages().isEmpty());
    compose->refreshHoverState();
}

void NotebookAgentController::consumePendingAgentMessage()
{
    if (!m_models)
        return;
    const std::optional<QString> pending = m_models->tabState().pendingAgentMessage();
    // Only a missing value means there is no prompt; an empty string would still be sent.
    if (!pending)
        return;
    // Cleared before sending, so that a refresh that follows finds nothing and the prompt goes out
    // once.
    m_models->tabState().setPendingAgentMessage(std::nullopt);
    // Pending connections are taken only along with a prompt; without one they stay in the tab
    // state. They are set on both the controller and the composer before the send, so the message
    // goes out with them and the composer shows the same choice.
    if (const std::optional<AgentConnections> connections = m_models->tabState().pendingAgentConnections()) {
        m_models->tabState().setPendingAgentConnections(std::nullopt);
        m_chatController->setSelectedConnections(*connections);
        m_chatInput->setSelectedConnections(*connections);
    }
    m_chatController->sendMessage(*pending);
}

void NotebookAgentController::closeChatHistory()
{
    // Deletion is deferred because the popover's own callbacks call this method; deleting it
    // directly would destroy the callback while it is still running.
    if (m_chatHistoryPopover) {
        m_chatHistoryPopover->close();
        m_chatHistoryPopover->deleteLater();
    }
    // Forgotten at once, so that the next toggle builds a new popover instead of finding the one
    // awaiting deletion.
    m_chatHistoryPopover = nullptr;
}

void NotebookAgentController::toggleChatHistory()
{
    if (m_chatHistoryPopover && m_chatHistoryPopover->isVisible()) {
        closeChatHistory();
        return;
    }
    // A popover that is no longer visible may still be held. It is dropped and a new one is built,
    // so the chats, the current chat and the time are those of this moment.
    closeChatHistory();
    const std::shared_ptr<AgentChat> current = m_chatController->currentChat();
    auto *popover = new AgentChatHistoryPopoverController(
        m_chatController->chats(), current ? std::optional(current->id()) : std::nullopt,
        QDateTime::currentDateTime(), m_view);
    QPointer<NotebookAgentController> self(this);
    popover->onSelectChat = [self](const std::shared_ptr<AgentChat> &chat) {
        if (!self)
            return;
        self->closeChatHistory();
        self->m_chatController->setCurrentChat(chat);
        self->m_chatController->loadMessages(chat);
        self->updateHeaderTitle();
        self->updateComposeButtonState();
    };
    popover->onDeleteChat = [self](const std::shared_ptr<AgentChat> &chat) {
        if (!self)
            return;
        // The open popover is not updated in place; it closes, and the next one reads the
        // remaining chats.
        self->m_chatController->deleteChat(chat);
        self->closeChatHistory();
        self->updateHeaderTitle();
        self->updateComposeButtonState();
    };
    m_chatHistoryPopover = popover;
    popover->showBelow(m_header->newChatButton());
}
