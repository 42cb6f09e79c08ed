#pragma once

#include <QWidget>

#include <functional>

class AgentHeaderDropdownIconButton;
class AgentHeaderIconButton;
class AgentHeaderTextButton;
class QHBoxLayout;
class QMenu;

// The strip over an agent chat: the chat's title (a click opens the history) on the left;
// compose, the mode dropdown and close on the right. It keeps no chat state: its owner sets the
// title, which buttons show and the sizes.
class AgentHeaderView : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultHeight = 48;
    static constexpr int defaultTrailingInset = 10;

    explicit AgentHeaderView(QWidget *parent = nullptr);

    std::function<void()> onNewChat = [] {};
    std::function<void()> onCompose = [] {};
    std::function<void()> onClose = [] {};
    // Fills the mode menu afresh at each click; without it the mode button does nothing.
    std::function<void(QMenu &)> modeMenuProvider;
    // Runs a menu at a global position; QMenu::exec unless replaced.
    std::function<void(QMenu &, const QPoint &)> runMenu;

    AgentHeaderTextButton *newChatButton() const { return m_newChatButton; }
    AgentHeaderDropdownIconButton *modeButton() const { return m_modeButton; }
    AgentHeaderIconButton *composeButton() const { return m_composeButton; }
    AgentHeaderIconButton *closeButton() const { return m_closeButton; }

    void setTitle(const QString &title);
    // Close and compose become size × size, the mode button size high; corners a third of it.
    void setButtonSize(int size);
    void setModeIcon(const QString &symbolName);
    void setHeaderHeight(int height);
    void setRightStackTrailingInset(int inset);

private:
    void showModeMenu();

    AgentHeaderTextButton *m_newChatButton;
    AgentHeaderDropdownIconButton *m_modeButton;
    AgentHeaderIconButton *m_composeButton;
    AgentHeaderIconButton *m_closeButton;
    QHBoxLayout *m_layout;
};
