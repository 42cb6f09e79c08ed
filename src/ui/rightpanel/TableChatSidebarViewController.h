#pragma once

#include "platform/CoalescedCall.h"
#include "services/agent/AgentChatController.h"
#include "services/agent/AgentRoundTypes.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AgentChatInputView;
class AgentEmptyStateView;
class AgentMessageListController;
class ConnectionInstance;
class ObjectStore;
class WriteApprovalCardView;
struct DatabaseSchemaInfo;

// The AI chat of a connection window's right sidebar: a conversation about the connection's data
// whose chats belong to the connection record, described to the agent by the table tab selected
// at each request. A data-changing statement the agent proposes waits on an approval card laid
// over the composer until the user runs or declines it; every way of abandoning the wait
// declines it, once. The card takes the keyboard only from nowhere or from the panel's own
// buttons; elsewhere it is announced and next after the composer's text in the Tab order.
class TableChatSidebarViewController : public QWidget {
    Q_OBJECT
public:
    static inline const QString approvalModeKey = QStringLiteral("tableChatWriteApprovalMode");
    static constexpr int knownTablesLimit = 200;
    static constexpr int knownDatabasesLimit = 50;
    static constexpr int enumValuesLimit = 20;
    // The room the approval card keeps from the panel's top.
    static constexpr int approvalCardTopInset = 4;

    // The engine factory defaults to the application's engine over the instance's environment.
    TableChatSidebarViewController(ConnectionInstance *instance, ObjectStore *modelContainer,
                                   AgentChatController::EngineFactory engineFactory = {}, QWidget *parent = nullptr);
    // A statement still waiting is declined.
    ~TableChatSidebarViewController() override;

    // Told the current chat's title whenever it may have changed.
    std::function<void(const QString &)> onTitleChange;

    AgentChatController &chatController() const { return *m_chatController; }
    QString currentChatTitle() const;
    std::optional<QUuid> currentChatId() const;

    // Ends a waiting approval with the decision; nothing when none waits.
    void resolveApproval(bool decision);
    // The engine's approval handler: shows the card and waits for the decision. A stop of the
    // turn declines it.
    static QCoro::Task<bool> confirmWriteExecution(QPointer<TableChatSidebarViewController> panel,
                                                   WriteApprovalRequest request, std::shared_ptr<AgentStop> stop);

    AgentMessageListController *messageListController() const { return m_messageListController; }
    AgentEmptyStateView *emptyStateView() const { return m_emptyStateView; }
    AgentChatInputView *chatInputView() const { return m_chatInputView; }
    WriteApprovalCardView *approvalCard() const { return m_approvalCard; }
    bool isApprovalPending() const { return bool(m_approvalContinuation); }

    // The description of the instance's selected table tab for the agent; none unless a browse tab
    // is selected.
    static std::optional<TableAgentContext> makeTableContext(const ConnectionInstance &instance);
    static QString makeColumnLine(const DatabaseSchemaInfo &column);
    // Where an approved statement would run, as the card names it.
    static QString approvalTargetText(const WriteApprovalRequest &request);
    // Opens a query tab running the statement; the refusal the model gets, or none.
    static std::optional<QString> openQueryTab(QPointer<ConnectionInstance> instance, const QString &query,
                                               const std::optional<QString> &databaseName,
                                               const std::optional<QString> &schemaName);
    // The connection's current database: the service's connected one, else the record's default.
    static std::optional<QString> currentDatabaseName(const ConnectionInstance &instance);

signals:
    // Each time a waiting statement's decision is delivered to the agent.
    void approvalResolved(bool decision);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setupMessageList();
    void setupEmptyState();
    void setupInputView();
    void layoutSubviews();
    void configureEngine();
    void refreshState();
    void reportTitle();
    void observeConversation();
    void watchCurrentChat();
    void reloadTableAfterWrite();
    AgentWriteApprovalMode loadWriteApprovalMode() const;
    void saveWriteApprovalMode(AgentWriteApprovalMode mode);
    // Puts up the card for the request; the future delivers the decision.
    std::optional<QFuture<bool>> showApprovalCard(const WriteApprovalRequest &request,
                                                  const std::shared_ptr<AgentStop> &stop);
    void focusComposer();
    // Whether the card may take the keyboard from where it is now: from nowhere, or from the
    // panel's own controls that type no text.
    bool cardMayTakeTheKeyboard() const;

    QPointer<ConnectionInstance> m_instance;
    AgentEngine *m_engine = nullptr; // owned by the conversation controller; none without an environment
    std::unique_ptr<AgentChatController> m_chatController;
    AgentMessageListController *m_messageListController = nullptr;
    QWidget *m_messageListView = nullptr;
    AgentEmptyStateView *m_emptyStateView = nullptr;
    AgentChatInputView *m_chatInputView = nullptr;
    std::unique_ptr<QPromise<bool>> m_approvalContinuation;
    AgentStop::Registration m_approvalStopRegistration;
    WriteApprovalCardView *m_approvalCard = nullptr;
    QList<QMetaObject::Connection> m_currentChatWatch;
    // The changes of one main-loop turn give one refresh of each.
    CoalescedCall m_stateRefresh{[this] { refreshState(); }};
    CoalescedCall m_titleReport{[this] { reportTitle(); }};
};
