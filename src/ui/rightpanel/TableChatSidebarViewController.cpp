/*
 * Runs a chat panel bound to one connection and puts each write statement that needs consent
 * before the user as a card. The engine's write handler leads to confirmWriteExecution, which
 * shows the card and awaits a future. The card's buttons, the stop button, an ended turn, a newer
 * request or the panel's destruction completes it, with m_approvalCard and m_approvalContinuation
 * holding the one pending decision. Signals of the conversation go through scheduled calls to
 * refreshState and reportTitle.
 */
#include "ui/rightpanel/TableChatSidebarViewController.h"

#include "model/Connection.h"
#include "model/DatabaseTab.h"
#include "model/SchemaTypes.h"
#include "model/chat/AgentChat.h"
#include "platform/RawValueEnum.h"
#include "platform/UserDefaults.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/agent/AgentEngineFactory.h"
#include "services/tabledata/TableDataController.h"
#include "ui/agent/AgentApprovalModeButton.h"
#include "ui/agent/AgentChatInputView.h"
#include "ui/agent/AgentEmptyStateView.h"
#include "ui/agent/AgentInputTextView.h"
#include "ui/agent/AgentMessageListController.h"
#include "ui/agent/PlainPasteTextView.h"
#include "ui/rightpanel/WriteApprovalCardView.h"

#include <QEvent>
#include <QTimer>

#include <qcoro/qcorofuture.h>

namespace {

AgentChatScope tableChatScope(ConnectionInstance *instance, ObjectStore *modelContainer)
{
    AgentChatScope scope;
    // A keychainId that is no UUID still gives the same scope every time.
    scope.scopeId = AgentChat::tableChatScopeId(instance && instance->connection() ? instance->connection()->keychainId()
                                                                                   : QString());
    scope.modelContainer = modelContainer;
    scope.ai = instance ? instance->environment().aiClients : nullptr;
    return scope;
}

// One connection or an empty list. The composer and the chat controller are both filled from here,
// so they start with the same choice.
AgentConnections instanceConnections(ConnectionInstance *instance)
{
    if (!instance || !instance->sharedConnection())
        return {};
    return {instance->sharedConnection()};
}

// Absent and empty count alike, so that neither leaves a bare dot or a bare "schema " in a text
// built from it.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

TableChatSidebarViewController::TableChatSidebarViewController(ConnectionInstance *instance,
                                                               ObjectStore *modelContainer,
                                                               AgentChatController::EngineFactory engineFactory,
                                                               QWidget *parent)
    : QWidget(parent), m_instance(instance)
{
    setObjectName(QStringLiteral("TableChatSidebarViewController"));
    // The controller makes its engine at once; the panel keeps the engine's table-only callbacks.
    const ApplicationEnvironment *environment = instance ? &instance->environment() : nullptr;
    // A given factory that returns null falls back to the standard engine. Without an environment
    // either, the result is null and the panel runs without an engine.
    AgentChatController::EngineFactory makeEngine = [this, environment, engineFactory]() -> std::shared_ptr<AgentEngine> {
        std::shared_ptr<AgentEngine> engine = engineFactory ? engineFactory() : nullptr;
        if (!engine && environment)
            engine = makeAgentEngine(*environment);
        // A plain pointer that owns nothing: the returned shared_ptr keeps the engine alive. It
        // may be null, so its users test it first.
        m_engine = engine.get();
        return engine;
    };
    AgentChatScope scope = tableChatScope(instance, modelContainer);
    QPointer<TableChatSidebarViewController> self(this);
    // Runs when a context is asked for, not now, so it describes the tab selected at that moment.
    // The QPointer covers a call that comes after the panel is gone.
    scope.tableContextProvider = [self]() -> std::optional<TableAgentContext> {
        if (!self || !self->m_instance)
            return std::nullopt;
        return makeTableContext(*self->m_instance);
    };
    m_chatController = std::make_unique<AgentChatController>(std::move(scope), makeEngine);

    // The message list needs the chat controller made above, and layoutSubviews touches all three
    // views, so this order must stay.
    setupMessageList();
    setupEmptyState();
    setupInputView();
    layoutSubviews();

    // Nothing is connected to the controller's signals until observeConversation at the end, so
    // whatever loading changes is picked up by the direct calls to refreshState and reportTitle.
    m_chatController->loadChats();
    m_chatController->setSelectedConnections(instanceConnections(m_instance));
    configureEngine();
    refreshState();
    reportTitle();
    observeConversation();
}

TableChatSidebarViewController::~TableChatSidebarViewController()
{
    // The card goes with the view; the statement must not wait for a panel that is gone.
    m_approvalStopRegistration = {};
    // A QPromise destroyed unfinished cancels its future, and the code awaiting it would get no
    // answer. So false is delivered first, from a local that has already emptied the field.
    if (m_approvalContinuation) {
        const std::unique_ptr<QPromise<bool>> continuation = std::move(m_approvalContinuation);
        continuation->addResult(false);
        continuation->finish();
        emit approvalResolved(false);
    }
    // The conversation ends here, its turn stopped, while the views it tells are still whole.
    delete m_messageListController;
    // Cut before the reset, so that signals sent while the controller shuts down do not schedule
    // refreshes of a panel being destroyed.
    m_chatController->disconnect(this);
    m_chatController.reset();
}

void TableChatSidebarViewController::setupMessageList()
{
    // The panel is its parent, yet the destructor deletes it by hand: Qt deletes children only
    // after the panel's members are gone, and the chat controller this object refers to is one of
    // them.
    m_messageListController = new AgentMessageListController(*m_chatController, this);
    m_messageListView = m_messageListController->view();
    m_messageListView->setParent(this);
}

void TableChatSidebarViewController::setupEmptyState()
{
    m_emptyStateView = new AgentEmptyStateView(AgentEmptyStateView::tableChatSuggestions(), this);
    QPointer<TableChatSidebarViewController> self(this);
    // A suggestion only fills the composer; the user can still edit it before sending.
    m_emptyStateView->onSuggestionSelected = [self](const QString &text) {
        if (self)
            self->m_chatInputView->setText(text);
    };
}

void TableChatSidebarViewController::setupInputView()
{
    m_chatInputView = new AgentChatInputView({}, this);
    m_chatInputView->setAvailableConnections(instanceConnections(m_instance));
    QPointer<TableChatSidebarViewController> self(this);
    // Set after the connections were handed in, so that first list is not reported back; the
    // constructor gives it to the chat controller itself.
    m_chatInputView->onConnectionsChanged = [self](const AgentConnections &connections) {
        if (self)
            self->m_chatController->setSelectedConnections(connections);
    };
    // The chat speaks about this connection only.
    m_chatInputView->setConnectionButtonCollapsed(true);
    // The stored mode is put into the composer and its button before onApprovalModeChanged is set,
    // so loading it does not save it again.
    const AgentWriteApprovalMode mode = loadWriteApprovalMode();
    m_chatInputView->setCurrentApprovalMode(mode);
    m_chatInputView->approvalModeButton()->show();
    m_chatInputView->approvalModeButton()->setMode(mode);
    m_chatInputView->onApprovalModeChanged = [self](AgentWriteApprovalMode chosen) {
        if (self)
            self->saveWriteApprovalMode(chosen);
    };
    m_chatInputView->onSend = [self](const QString &text) {
        if (!self)
            return;
        // The result of sendMessage switches the composer at once, without waiting for the
        // scheduled refresh that follows the streaming signal.
        self->m_chatInputView->setStreaming(self->m_chatController->sendMessage(text));
        self->m_chatInputView->updateSendButtonState();
    };
    m_chatInputView->onStop = [self] {
        if (!self)
            return;
        // The first stop declines the waiting statement and lets the turn go on.
        if (self->m_approvalCard)
            self->resolveApproval(false);
        else
            self->m_chatController->stopStreaming();
    };
}

void TableChatSidebarViewController::layoutSubviews()
{
    // The composer sets its own height as its text grows.
    const int composerHeight = m_chatInputView->height();
    // The composer reaches 3 past the trailing and bottom edges, as the panel's frame hides them.
    const QRect composer(0, height() + 3 - composerHeight, width() + 3, composerHeight);
    // In a panel of 400 by 600 with a composer 100 tall, the composer starts at 503 and is 403
    // wide, the list fills the 503 above it, and an empty state 200 tall sits at 303, right over
    // the composer. A composer taller than the panel leaves the other two a height of 0, not a
    // negative one.
    m_chatInputView->setGeometry(composer);
    m_messageListView->setGeometry(0, 0, width(), std::max(0, composer.top()));
    const int emptyHeight = std::min(m_emptyStateView->sizeHint().height(), std::max(0, composer.top()));
    m_emptyStateView->setGeometry(0, composer.top() - emptyHeight, width(), emptyHeight);
    // The area offered leaves 4 pixels free at the left and one each at the right and bottom.
    // Raising the card keeps it above its siblings, which cover the same space.
    if (m_approvalCard) {
        // Over the composer, inside the panel however tall its statement.
        m_approvalCard->placeIn(QRect(4, approvalCardTopInset, width() - 5, height() - 1 - approvalCardTopInset));
        m_approvalCard->raise();
    }
}

void TableChatSidebarViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

bool TableChatSidebarViewController::event(QEvent *event)
{
    // A child changed its height (the composer grows with its text).
    if (event->type() == QEvent::LayoutRequest)
        layoutSubviews();
    return QWidget::event(event);
}

void TableChatSidebarViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutSubviews();
    // A spontaneous show comes from the window system, as when a minimised window returns, and
    // must not move the focus. Nor may the composer take it from a waiting card.
    if (!event->spontaneous() && !m_approvalCard)
        focusComposer();
}

void TableChatSidebarViewController::focusComposer()
{
    m_chatInputView->focusText();
}

void TableChatSidebarViewController::configureEngine()
{
    if (!m_engine)
        return;
    const AgentWriteApprovalMode mode = loadWriteApprovalMode();
    if (m_engine->writeApprovalMode() != mode)
        m_engine->setWriteApprovalMode(mode);
    QPointer<TableChatSidebarViewController> self(this);
    // The handler is given a QPointer and not the panel itself, since the engine may call it, or
    // its coroutine may resume, after the panel is gone.
    m_engine->setWriteApprovalHandler([self](WriteApprovalRequest request, std::shared_ptr<AgentStop> stop) {
        return confirmWriteExecution(self, std::move(request), std::move(stop));
    });
    m_engine->setOnWriteExecuted([self] {
        if (self)
            self->reloadTableAfterWrite();
    });
    // Captures the instance alone: opening a tab needs nothing from the panel, and openQueryTab
    // checks that the instance still exists.
    m_engine->setOnOpenQueryTab([instance = m_instance](const QString &query, const std::optional<QString> &databaseName,
                                                        const std::optional<QString> &schemaName) {
        return openQueryTab(instance, query, databaseName, schemaName);
    });
}

void TableChatSidebarViewController::observeConversation()
{
    AgentChatController *chat = m_chatController.get();
    // Scheduled rather than run inside the signal, since a streaming answer can change the
    // messages many times in a row.
    const auto conversation = [this] { m_stateRefresh.schedule(); };
    connect(chat, &AgentChatController::messagesChanged, this, conversation);
    connect(chat, &AgentChatController::isStreamingChanged, this, conversation);
    // A new current chat needs both steps: its title is watched from now on, and the title it
    // already has is reported.
    connect(chat, &AgentChatController::currentChatChanged, this, [this] {
        watchCurrentChat();
        m_titleReport.schedule();
    });
    watchCurrentChat();
}

void TableChatSidebarViewController::watchCurrentChat()
{
    // Without this, a chat no longer shown would still trigger title reports, and one selected
    // again would be connected twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_currentChatWatch))
        disconnect(connection);
    m_currentChatWatch.clear();
    if (const std::shared_ptr<AgentChat> current = m_chatController->currentChat())
        m_currentChatWatch.append(connect(current.get(), &AgentChat::titleChanged, this,
                                          [this] { m_titleReport.schedule(); }));
}

void TableChatSidebarViewController::refreshState()
{
    const bool streaming = m_chatController->isStreaming();
    // A running turn counts as content even before its first message, so the suggestions give way
    // as soon as streaming starts.
    const bool hasContent = !m_chatController->messages().isEmpty() || streaming;
    m_emptyStateView->setVisible(!hasContent);
    m_messageListView->setVisible(hasContent);
    m_chatInputView->setStreaming(streaming);
    m_chatInputView->updateSendButtonState();
    // No card outlives the turn that asked for it.
    if (!streaming)
        resolveApproval(false);
}

void TableChatSidebarViewController::reportTitle()
{
    if (onTitleChange)
        onTitleChange(currentChatTitle());
}

QString TableChatSidebarViewController::currentChatTitle() const
{
    const std::shared_ptr<AgentChat> current = m_chatController->currentChat();
    return current ? current->title() : AgentChat::defaultTitle;
}

std::optional<QUuid> TableChatSidebarViewController::currentChatId() const
{
    const std::shared_ptr<AgentChat> current = m_chatController->currentChat();
    return current ? std::optional(current->id()) : std::nullopt;
}

AgentWriteApprovalMode TableChatSidebarViewController::loadWriteApprovalMode() const
{
    UserDefaults *defaults = m_instance ? m_instance->environment().userDefaults : nullptr;
    const QString stored = defaults ? defaults->stringValue(approvalModeKey) : QString();
    // A stored text that names no mode gives askApproval, so a damaged setting leads to a question
    // and not to an unasked write.
    return fromRawValue<AgentWriteApprovalMode>(stored).value_or(AgentWriteApprovalMode::askApproval);
}

void TableChatSidebarViewController::saveWriteApprovalMode(AgentWriteApprovalMode mode)
{
    // Stored and applied separately: without an engine the choice is still kept for later, and
    // without defaults it still holds for the running engine.
    if (UserDefaults *defaults = m_instance ? m_instance->environment().userDefaults : nullptr)
        defaults->set(approvalModeKey, rawValue(mode));
    if (m_engine && m_engine->writeApprovalMode() != mode)
        m_engine->setWriteApprovalMode(mode);
}

// A static coroutine that takes its arguments by value: they live in its frame while it waits,
// when the caller's own may be gone and the panel too.
QCoro::Task<bool> TableChatSidebarViewController::confirmWriteExecution(QPointer<TableChatSidebarViewController> panel,
                                                                        WriteApprovalRequest request,
                                                                        std::shared_ptr<AgentStop> stop)
{
    // A turn already stopped is declined without showing a card.
    if (!panel || (stop && stop->isStopped()))
        co_return false;
    const std::optional<QFuture<bool>> decision = panel->showApprovalCard(request, stop);
    if (!decision)
        co_return false;
    // The panel may be gone when this resumes; its destruction delivered false.
    co_return co_await *decision;
}

std::optional<QFuture<bool>> TableChatSidebarViewController::showApprovalCard(const WriteApprovalRequest &request,
                                                                              const std::shared_ptr<AgentStop> &stop)
{
    // One statement waits at a time: an older one is declined.
    resolveApproval(false);
    // The card cannot be built without a notification centre. The empty result makes
    // confirmWriteExecution answer false, so the statement is declined rather than run unasked.
    NotificationCenter *notifications = m_instance ? m_instance->environment().notifications : nullptr;
    if (!notifications)
        return std::nullopt;
    auto *card = new WriteApprovalCardView(request.query, approvalTargetText(request), *notifications, this);
    card->setObjectName(QStringLiteral("WriteApprovalCardView"));
    QPointer<TableChatSidebarViewController> self(this);
    card->onDecision = [self](bool run) {
        if (self)
            self->resolveApproval(run);
    };
    m_approvalCard = card;
    m_approvalContinuation = std::make_unique<QPromise<bool>>();
    m_approvalContinuation->start();
    // Taken while the promise is still in its field. resolveApproval later moves the promise out
    // and destroys it, but the future keeps the answer.
    QFuture<bool> future = m_approvalContinuation->future();
    if (stop)
        m_approvalStopRegistration = stop->onStop([self] {
            if (self)
                self->resolveApproval(false);
        });
    card->show();
    // Places the new card too, as m_approvalCard is already set; without this call it would wait
    // for the next resize to get its geometry.
    layoutSubviews();
    // The card lies over the composer: Tab from its text reaches the card, and its Return waits.
    card->placeInTabOrderAfter(m_chatInputView->inputTextView()->textView());
    // Released in resolveApproval, which every decision on a living panel passes through.
    m_chatInputView->setReturnHeld(true);
    if (window() && isVisible() && cardMayTakeTheKeyboard())
        card->setFocus(Qt::OtherFocusReason);
    return future;
}

bool TableChatSidebarViewController::cardMayTakeTheKeyboard() const
{
    // A Return typed for a text field, a grid cell or an editor must not decide the card; one for
    // the panel's own buttons is held off by the card itself for its first half second.
    const QWidget *focus = window()->focusWidget();
    // With no focus, or only the window itself focused, no typing can be meant for another widget.
    // Otherwise the focus must be inside this panel on a widget that takes no text: a focused
    // button yields to the card, while the composer, or anything outside the panel, keeps the
    // keyboard.
    if (!focus || focus == window())
        return true;
    return isAncestorOf(focus) && !focus->testAttribute(Qt::WA_InputMethodEnabled);
}

void TableChatSidebarViewController::resolveApproval(bool decision)
{
    // Callers use this freely, also when nothing waits: refreshState calls it on each refresh
    // without a running turn. Leaving early keeps those calls from pulling the focus to the
    // composer at the end.
    if (!m_approvalContinuation && !m_approvalCard)
        return;
    // The field is emptied before the card is hidden, so a call that comes back here meanwhile
    // does not handle the same card twice.
    if (WriteApprovalCardView *card = std::exchange(m_approvalCard, nullptr)) {
        card->onDecision = nullptr;
        card->hide();
        // The card may be deciding inside its own key or mouse event.
        card->deleteLater();
    }
    m_approvalStopRegistration = {};
    m_chatInputView->setReturnHeld(false);
    // Moved to a local before it finishes, so that code reached through finish or the signal finds
    // no pending decision in the field. The first decision counts; a later call finds no promise
    // to answer.
    if (const std::unique_ptr<QPromise<bool>> continuation = std::move(m_approvalContinuation)) {
        continuation->addResult(decision);
        continuation->finish();
        emit approvalResolved(decision);
    }
    focusComposer();
}

void TableChatSidebarViewController::reloadTableAfterWrite()
{
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    if (!tab)
        return;
    // A tab whose controller is of another kind is left alone. The reload waits for the next turn
    // of the event loop, after the engine's callback has returned, and is dropped if the
    // controller is destroyed before then.
    if (auto *controller = qobject_cast<TableDataController *>(m_instance->tableDataController(tab->id())))
        QTimer::singleShot(0, controller, &TableDataController::applyFilterTextAndReload);
}

// The database the service is connected to wins over the connection's default, which may differ
// once the user has switched.
std::optional<QString> TableChatSidebarViewController::currentDatabaseName(const ConnectionInstance &instance)
{
    if (DatabaseService *service = instance.databaseService())
        if (const std::optional<DatabaseWrapper> connected = service->connectedDatabase())
            return connected->name;
    return instance.connection() ? instance.connection()->defaultDatabase() : std::nullopt;
}

// A required integer column id that refers to users.id gives "- id: integer, not null, FK ->
// users.id". Enum values follow, joined by bars and cut at enumValuesLimit so that a large enum
// does not swell the context.
QString TableChatSidebarViewController::makeColumnLine(const DatabaseSchemaInfo &column)
{
    QString line = QStringLiteral("- ") + column.columnName + QStringLiteral(": ") + column.formatType;
    if (column.isNullable.toUpper() == QLatin1String("NO"))
        line += QStringLiteral(", not null");
    if (!column.foreignKey.isEmpty())
        line += QStringLiteral(", FK -> ") + column.foreignKey;
    if (column.enumValues && !column.enumValues->isEmpty())
        line += QStringLiteral(", values: ") + column.enumValues->mid(0, enumValuesLimit).join(QLatin1Char('|'));
    return line;
}

std::optional<TableAgentContext> TableChatSidebarViewController::makeTableContext(const ConnectionInstance &instance)
{
    DatabaseTab *tab = instance.selectedTab();
    // Only a browse tab stands for a table; for any other the chat gets no table context.
    if (!tab || tab->type() != DatabaseTab::TabType::browse)
        return std::nullopt;
    TableAgentContext context;
    context.tableName = tab->name();
    context.schemaName = tab->databaseSchema();
    context.databaseName = currentDatabaseName(instance);

    auto *controller = qobject_cast<TableDataController *>(instance.tableDataController(tab->id()));
    // What the controller is filtering by now comes first. If that is absent or blank, the tab's
    // own column and value are used, giving a text such as "status = open".
    const std::optional<QString> activeFilter = controller ? controller->currentActiveFilter() : std::nullopt;
    if (activeFilter && !activeFilter->trimmed().isEmpty())
        context.filterDescription = *activeFilter;
    else if (tab->filterColumn() && tab->filterValue())
        context.filterDescription = *tab->filterColumn() + QStringLiteral(" = ") + *tab->filterValue();

    if (controller) {
        const TableListViewState state = controller->viewState();
        // The cached schema stands in while the table is loading or has failed, so the columns can
        // still be described then.
        const std::optional<DatabaseSchemaResult> schema =
            state.kind == TableListViewState::Kind::loaded && state.schema ? state.schema : controller->cachedSchema();
        if (schema)
            for (const DatabaseSchemaInfo &column : schema->columns)
                context.columnLines.append(makeColumnLine(column));
    }

    const QMap<QString, QList<CollectionWrapper>> collections = instance.collections();
    QList<CollectionWrapper> tables;
    // Tables are looked up under the current database. If that finds nothing, a sole collection is
    // taken as the one meant; with several, none is listed, as the tables could belong to another
    // database.
    if (context.databaseName && collections.contains(*context.databaseName))
        tables = collections.value(*context.databaseName);
    else if (collections.size() == 1)
        tables = collections.first();
    for (const CollectionWrapper &table : tables.mid(0, knownTablesLimit))
        context.knownTables.append(hasText(table.schema) ? *table.schema + QLatin1Char('.') + table.name : table.name);
    for (const DatabaseWrapper &database : instance.databases().mid(0, knownDatabasesLimit))
        context.knownDatabases.append(database.name);
    return context;
}

// Gives a line such as "Main · shop · schema public"; an empty database or schema is left out
// along with its separator.
QString TableChatSidebarViewController::approvalTargetText(const WriteApprovalRequest &request)
{
    static const QString separator = QStringLiteral(" \u00B7 ");
    QString target = request.connection ? request.connection->name() : QString();
    if (!request.databaseName.isEmpty())
        target += separator + request.databaseName;
    if (hasText(request.schemaName))
        target += separator + QStringLiteral("schema ") + *request.schemaName;
    return target;
}

// An empty result means the tab was opened; a text is the error to hand back to the caller.
std::optional<QString> TableChatSidebarViewController::openQueryTab(QPointer<ConnectionInstance> instance,
                                                                   const QString &query,
                                                                   const std::optional<QString> &databaseName,
                                                                   const std::optional<QString> &schemaName)
{
    if (!instance)
        return QStringLiteral("Error: The table view is no longer available.");
    const std::optional<QString> current = currentDatabaseName(*instance);
    // Refused only when both names are known and differ: asking for shop while on crm fails, while
    // a request without a database name, or one made when the current database is unknown, goes
    // through. The comparison is case-sensitive.
    if (hasText(databaseName) && current && *databaseName != *current)
        return QStringLiteral("Error: The query tab runs against the current database (") + *current +
               QStringLiteral("), not ") + *databaseName +
               QStringLiteral(". Qualify table names explicitly (e.g. database.table) if the dialect supports it, "
                              "or ask the user to switch databases first.");
    instance->openQueryEditorTab(query, true, schemaName);
    return std::nullopt;
}
