/*
 * Lays out a drag handle beside a column made of the header and a host widget, and shows one of
 * two panels in that host. A choice from the header's menu or a call from the owner goes through
 * switchMode, which makes the panel if needed, refreshes the header and then exchanges the visible
 * child. m_mode decides what the header shows and whether the chat history may open. A drag passes
 * from the handle's callbacks through currentWidth and m_draggedWidth to the owner's callback, and
 * reaches AppViewModel when it ends.
 */
#include "ui/rightpanel/RightSidebarContainerViewController.h"

#include "model/AppViewModel.h"
#include "model/DatabaseTab.h"
#include "model/chat/AgentChat.h"
#include "services/ConnectionInstance.h"
#include "services/agent/AgentChatController.h"
#include "ui/agent/AgentChatHistoryPopoverController.h"
#include "ui/agent/AgentHeaderButtons.h"
#include "ui/agent/AgentHeaderView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"
#include "ui/rightpanel/RightSidebarResizeHandleView.h"
#include "ui/rightpanel/RowDetailSidebarViewController.h"
#include "ui/rightpanel/TableChatSidebarViewController.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// Builds the frame without a panel: m_activeChild stays null until the first switchMode, which the
// owner triggers through selectInitialMode.
RightSidebarContainerViewController::RightSidebarContainerViewController(
    ConnectionInstance *instance, AppViewModel *appViewModel, ObjectStore *modelContainer,
    std::function<void(double)> onWidthChange, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_instance(instance), m_appViewModel(appViewModel), m_modelContainer(modelContainer),
      m_onWidthChange(std::move(onWidthChange)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("RightSidebarContainerViewController"));
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_dividerView = new RightSidebarResizeHandleView(this);
    // The callbacks stored in the child widgets hold this guarded pointer, which turns null with
    // the container, so a late call does nothing.
    QPointer<RightSidebarContainerViewController> self(this);
    m_dividerView->onDrag = [self](double distance) {
        if (self)
            self->handleResizeDrag(distance);
    };
    m_dividerView->onDragEnd = [self] {
        if (self)
            self->finishResizeDrag();
    };
    root->addWidget(m_dividerView);

    m_contentRegion = new QWidget(this);
    root->addWidget(m_contentRegion, 1);
    auto *content = new QVBoxLayout(m_contentRegion);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    m_headerView = new AgentHeaderView(m_contentRegion);
    m_headerView->modeButton()->show();
    m_headerView->composeButton()->hide();
    m_headerView->setHeaderHeight(headerHeight);
    m_headerView->setRightStackTrailingInset(4);
    m_headerView->setButtonSize(30);
    m_headerView->modeMenuProvider = [self](QMenu &menu) {
        if (self)
            self->buildModeMenu(menu);
    };
    m_headerView->onClose = [self] {
        if (self && self->m_onClose)
            self->m_onClose();
    };
    // The header's new-chat button doubles as the title: its click opens the history here, and
    // headerTitle reads its text.
    m_headerView->onNewChat = [self] {
        if (self)
            self->toggleChatHistory();
    };
    content->addWidget(m_headerView);

    m_childHost = new QWidget(m_contentRegion);
    auto *host = new QVBoxLayout(m_childHost);
    host->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_childHost, 1);
    // m_mode still has its initial value, rowDetail, so the header has a title and an icon before
    // any panel exists.
    updateHeader();
}

RightSidebarContainerViewController::~RightSidebarContainerViewController()
{
    // Done here, while the container's members still exist.
    closeChatHistory();
}

void RightSidebarContainerViewController::selectInitialMode()
{
    DatabaseTab *tab = m_instance ? m_instance->selectedTab() : nullptr;
    // No tab, no row data and a row without columns all count as no row and lead to the chat.
    const bool hasRow = tab && tab->selectedRowData() && !tab->selectedRowData()->isEmpty();
    switchMode(hasRow ? Mode::rowDetail : Mode::chat);
}

void RightSidebarContainerViewController::switchMode(Mode mode)
{
    // Set before the rest, because updateHeader and the title callback below both read it.
    m_mode = mode;
    QWidget *target = nullptr;
    if (mode == Mode::chat) {
        if (!m_chatController) {
            // The host widget owns the panel. It is made hidden and joins the layout only below,
            // after the previous panel has left.
            m_chatController = new TableChatSidebarViewController(m_instance, m_modelContainer, {}, m_childHost);
            m_chatController->hide();
            QPointer<RightSidebarContainerViewController> self(this);
            m_chatController->onTitleChange = [self](const QString &title) {
                // A chat can get its title while Row Detail is shown. That change is dropped here,
                // and updateHeader reads currentChatTitle on the way back.
                if (self && self->m_mode == Mode::chat)
                    self->m_headerView->setTitle(title);
            };
        }
        target = m_chatController;
    } else {
        if (!m_rowDetailController) {
            m_rowDetailController = new RowDetailSidebarViewController(m_instance, m_childHost);
            m_rowDetailController->hide();
        }
        target = m_rowDetailController;
    }
    updateHeader();
    // Choosing the mode already shown ends here, with the header refreshed: the panel is not
    // hidden and shown again, and a waiting statement is not declined.
    if (target == m_activeChild)
        return;
    if (m_activeChild) {
        // Leaving the chat declines a waiting statement; a streaming answer goes on.
        if (m_activeChild == m_chatController)
            m_chatController->resolveApproval(false);
        m_activeChild->hide();
        // Leaving the layout neither deletes nor reparents the panel, so it keeps its state until
        // it is added again.
        m_childHost->layout()->removeWidget(m_activeChild);
    }
    m_childHost->layout()->addWidget(target);
    target->show();
    m_activeChild = target;
    // The first load happens once in the panel's life. If the container is not on screen yet,
    // isVisible() is false even after show(), so the load is left to the panel's showEvent through
    // needsReloadOnAttach.
    if (target == m_rowDetailController && !m_rowDetailController->hasLoadedInitialContent) {
        m_rowDetailController->hasLoadedInitialContent = true;
        if (m_rowDetailController->isVisible())
            m_rowDetailController->reload(false);
        else
            m_rowDetailController->needsReloadOnAttach = true;
    }
}

void RightSidebarContainerViewController::prepareForRemoval()
{
    // Needed whether or not a chat panel was ever made, so it comes before the check.
    closeChatHistory();
    if (!m_chatController)
        return;
    m_chatController->resolveApproval(false);
    // Unlike a change of mode, which lets a streaming answer go on, removal ends it.
    m_chatController->chatController().stopStreaming();
}

void RightSidebarContainerViewController::updateHeader()
{
    if (m_mode == Mode::rowDetail) {
        m_headerView->setTitle(tr("Row Detail"));
        m_headerView->setModeIcon(QStringLiteral("list.bullet.rectangle"));
    } else {
        // The default title stands in while there is no chat panel to ask.
        m_headerView->setTitle(m_chatController ? m_chatController->currentChatTitle() : AgentChat::defaultTitle);
        m_headerView->setModeIcon(QStringLiteral("message"));
    }
}

QString RightSidebarContainerViewController::headerTitle() const
{
    return m_headerView->newChatButton()->title();
}

AgentChatHistoryPopoverController *RightSidebarContainerViewController::chatHistoryPopover() const
{
    return m_chatHistoryPopover;
}

AgentHeaderIconButton *RightSidebarContainerViewController::closeButton() const
{
    return m_headerView->closeButton();
}

void RightSidebarContainerViewController::buildModeMenu(QMenu &menu)
{
    const struct {
        QString title;
        Mode mode;
    } items[] = {{tr("Chat"), Mode::chat}, {tr("Row Detail"), Mode::rowDetail}};
    QPointer<RightSidebarContainerViewController> self(this);
    for (const auto &item : items) {
        QAction *action = menu.addAction(item.title);
        action->setCheckable(true);
        action->setChecked(item.mode == m_mode);
        // The mode is captured by value, since items ends with this function while the action
        // lives on in the menu.
        connect(action, &QAction::triggered, this, [self, mode = item.mode] {
            if (self)
                self->switchMode(mode);
        });
    }
}

// Does nothing without a popover, so callers need not check first.
void RightSidebarContainerViewController::closeChatHistory()
{
    if (m_chatHistoryPopover) {
        m_chatHistoryPopover->close();
        // Deleted later, not at once: selectChat and deleteChat get here from the popover's own
        // callbacks, which must return before it goes.
        m_chatHistoryPopover->deleteLater();
    }
    m_chatHistoryPopover = nullptr;
}

void RightSidebarContainerViewController::toggleChatHistory()
{
    if (m_mode != Mode::chat || !m_chatController)
        return;
    // The visible popover is closed by a second click. One that was hidden some other way falls
    // through to the next call, which discards it before a new one is made.
    if (m_chatHistoryPopover && m_chatHistoryPopover->isVisible()) {
        closeChatHistory();
        return;
    }
    closeChatHistory();
    AgentChatController &conversation = m_chatController->chatController();
    // The list offers a fresh chat at its top.
    conversation.prepareEmptyChat();
    // The chats are read after prepareEmptyChat, so the list already holds the fresh one.
    auto *popover = new AgentChatHistoryPopoverController(conversation.chats(), m_chatController->currentChatId(),
                                                          QDateTime::currentDateTime(), this);
    QPointer<RightSidebarContainerViewController> self(this);
    popover->onSelectChat = [self](const std::shared_ptr<AgentChat> &chat) {
        if (self)
            self->selectChat(chat);
    };
    popover->onDeleteChat = [self](const std::shared_ptr<AgentChat> &chat) {
        if (self)
            self->deleteChat(chat);
    };
    m_chatHistoryPopover = popover;
    popover->showBelow(m_headerView->newChatButton());
}

void RightSidebarContainerViewController::selectChat(const std::shared_ptr<AgentChat> &chat)
{
    closeChatHistory();
    if (!m_chatController)
        return;
    // The header follows when the panel reports the new title.
    m_chatController->chatController().setCurrentChat(chat);
    // Follows setCurrentChat, so the chat is already the current one when its messages are loaded.
    m_chatController->chatController().loadMessages(chat);
}

void RightSidebarContainerViewController::deleteChat(const std::shared_ptr<AgentChat> &chat)
{
    closeChatHistory();
    if (m_chatController)
        m_chatController->chatController().deleteChat(chat);
}

// Without a view model and outside a drag, the answer is the minimum, 240.
double RightSidebarContainerViewController::currentWidth() const
{
    return m_draggedWidth.value_or(m_appViewModel ? m_appViewModel->rightSidebarWidth() : minimumWidth);
}

void RightSidebarContainerViewController::handleResizeDrag(double distance)
{
    if (!m_appViewModel)
        return;
    const double current = currentWidth();
    // Distance counts from the previous event, so it applies to the current width, not to the
    // width at the press. From 300, a move of -20 gives 320; a move of +100 after it gives 220,
    // raised to 240. At 500 a further -10 is cut back to 500, and the check below then reports
    // nothing.
    const double width = std::clamp(current - distance, minimumWidth, maximumWidth);
    if (width == current)
        return;
    // Stored once the drag ends: a write per move would rewrite the settings file at every step.
    m_draggedWidth = width;
    if (m_onWidthChange)
        m_onWidthChange(width);
}

void RightSidebarContainerViewController::finishResizeDrag()
{
    // A press and release without a change of width leaves m_draggedWidth empty, so nothing is
    // stored.
    if (!m_draggedWidth || !m_appViewModel)
        return;
    const double width = *m_draggedWidth;
    // Cleared before the store, so currentWidth already answers from the view model when the
    // setter runs.
    m_draggedWidth.reset();
    m_appViewModel->setRightSidebarWidth(width);
}

void RightSidebarContainerViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The panel starts to the right of the handle: in a sidebar 300 wide it covers 6 to 300, and
    // the strip under the handle stays unpainted.
    panel.addRoundedRect(QRectF(rect().adjusted(RightSidebarResizeHandleView::handleWidth, 0, 0, 0)), 10, 10);
    painter.fillPath(panel, SystemColors::color(SystemColor::controlBackground, AppearanceService::isDarkFor(this)));
}
