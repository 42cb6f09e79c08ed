#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AgentChat;
class AgentChatHistoryPopoverController;
class AgentHeaderIconButton;
class AgentHeaderView;
class AppViewModel;
class ConnectionInstance;
class ObjectStore;
class QMenu;
class RightSidebarResizeHandleView;
class RowDetailSidebarViewController;
class TableChatSidebarViewController;

// The right sidebar of a connection window's document area: the selected row's details or the
// AI chat about the table, under a header whose mode menu switches between them, and a drag handle
// on its leading edge that resizes it between 240 and 500. During a drag the width follows every
// move and is stored once, when the drag ends. Each panel is made on first use and kept.
class RightSidebarContainerViewController : public QWidget {
    Q_OBJECT
public:
    enum class Mode { rowDetail, chat };
    static constexpr double minimumWidth = 240;
    static constexpr double maximumWidth = 500;
    static constexpr int headerHeight = 36;
    static constexpr int historyPopoverWidth = 260;

    RightSidebarContainerViewController(ConnectionInstance *instance, AppViewModel *appViewModel,
                                        ObjectStore *modelContainer, std::function<void(double)> onWidthChange,
                                        std::function<void()> onClose, QWidget *parent = nullptr);
    ~RightSidebarContainerViewController() override;

    // Called once by the owner right after making the container: Row Detail when the selected tab
    // has a selected row, else Chat.
    void selectInitialMode();
    void switchMode(Mode mode);
    Mode mode() const { return m_mode; }
    // The owner calls it before it discards the container: a waiting statement is declined and the
    // chat's answer stopped.
    void prepareForRemoval();

    // A drag of the handle by distance (positive to the right): the sidebar is anchored to the
    // trailing edge, so moving left widens it.
    void handleResizeDrag(double distance);
    void finishResizeDrag();
    // The width shown: the dragged width while a drag runs, else the stored one.
    double currentWidth() const;

    // Fills the header's mode menu: "Chat" and "Row Detail", the current one checked.
    void buildModeMenu(QMenu &menu);
    // The header title's action: opens or closes the chat history (Chat mode only).
    void toggleChatHistory();

    RightSidebarResizeHandleView *dividerView() const { return m_dividerView; }
    AgentHeaderView *headerView() const { return m_headerView; }
    RowDetailSidebarViewController *rowDetailController() const { return m_rowDetailController; }
    TableChatSidebarViewController *chatController() const { return m_chatController; }
    QWidget *activeChild() const { return m_activeChild; }
    AgentChatHistoryPopoverController *chatHistoryPopover() const;
    QString headerTitle() const;
    AgentHeaderIconButton *closeButton() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateHeader();
    void closeChatHistory();
    void selectChat(const std::shared_ptr<AgentChat> &chat);
    void deleteChat(const std::shared_ptr<AgentChat> &chat);

    QPointer<ConnectionInstance> m_instance;
    AppViewModel *m_appViewModel;
    ObjectStore *m_modelContainer;
    std::function<void(double)> m_onWidthChange;
    std::function<void()> m_onClose;
    Mode m_mode = Mode::rowDetail;
    RightSidebarResizeHandleView *m_dividerView = nullptr;
    QWidget *m_contentRegion = nullptr;
    AgentHeaderView *m_headerView = nullptr;
    QWidget *m_childHost = nullptr;
    RowDetailSidebarViewController *m_rowDetailController = nullptr;
    TableChatSidebarViewController *m_chatController = nullptr;
    QWidget *m_activeChild = nullptr;
    QPointer<AgentChatHistoryPopoverController> m_chatHistoryPopover;
    std::optional<double> m_draggedWidth;
};
