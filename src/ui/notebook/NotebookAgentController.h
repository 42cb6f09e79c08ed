#pragma once

#include "services/agent/AgentChatController.h"

#include "platform/CoalescedCall.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AgentChatHistoryPopoverController;
class AgentChatInputView;
class AgentEmptyStateView;
class AgentHeaderView;
class AgentMessageListController;
class NotebookTabModels;
class QWidget;

// The agent pane of one notebook: its own conversation (controller and engine) shown through the
// chat header, the message list, the suggestions of an empty chat, the composer and the history
// popover. It keeps
// them in step with the conversation and the notebook, and sends the prompt the notebook left for
// the agent. The notebook tab places view(). The notebook's agent reads data and changes only the
// notebook: no write approval and no query tabs are offered to it.
class NotebookAgentController : public QObject {
    Q_OBJECT
public:
    // The engine factory defaults to the application's notebook engine.
    explicit NotebookAgentController(NotebookTabModels &models,
                                     AgentChatController::EngineFactory engineFactory = {}, QObject *parent = nullptr);
    ~NotebookAgentController() override;

    // Built on first use; its first build loads the chats, fills the views and sends a pending prompt.
    QWidget *view();

    AgentChatController &chatController() const { return *m_chatController; }
    AgentHeaderView *headerView() const { return m_header; }
    AgentMessageListController *messageListController() const { return m_messageList; }
    AgentEmptyStateView *emptyStateView() const { return m_emptyState; }
    AgentChatInputView *chatInputView() const { return m_chatInput; }
    AgentChatHistoryPopoverController *chatHistoryPopover() const { return m_chatHistoryPopover; }

    void toggleChatHistory();

protected:
    // The pane appearing gives its composer the keyboard.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadView();
    void wireCallbacks();
    void observe();
    void refreshConversation();
    void refreshCurrentChat();
    void refreshPendingPrompt();
    void refreshConnections();
    void watchCurrentChat();
    void watchConnections();
    void updateContentVisibility();
    void updateHeaderTitle();
    void updateComposeButtonState();
    void consumePendingAgentMessage();
    void closeChatHistory();

    QPointer<NotebookTabModels> m_models;
    std::unique_ptr<AgentChatController> m_chatController;
    QPointer<QWidget> m_view;
    AgentHeaderView *m_header = nullptr;
    AgentMessageListController *m_messageList = nullptr;
    AgentEmptyStateView *m_emptyState = nullptr;
    AgentChatInputView *m_chatInput = nullptr;
    QPointer<AgentChatHistoryPopoverController> m_chatHistoryPopover;
    QList<QMetaObject::Connection> m_currentChatWatch;
    QList<QMetaObject::Connection> m_connectionWatch;
    // The changes of one main-loop turn give one refresh of each.
    CoalescedCall m_conversationRefresh{[this] { refreshConversation(); }};
    CoalescedCall m_currentChatRefresh{[this] { refreshCurrentChat(); }};
    CoalescedCall m_pendingPromptRefresh{[this] { refreshPendingPrompt(); }};
    CoalescedCall m_connectionsRefresh{[this] { refreshConnections(); }};
};
