#pragma once

#include "services/agent/AgentRoundTypes.h"

#include <QWidget>

#include <functional>
#include <optional>

class AgentApprovalModeButton;
class AgentChatConnectionButton;
class AgentInputTextView;
class AgentSendButton;
class QLabel;
class QMenu;

// The composer of both agent chats: a growing input, the send or stop button, and the connection
// and approval-mode chips with their menus. It keeps no conversation: it reports what the user
// does through its callbacks and is told whether an answer streams.
class AgentChatInputView : public QWidget {
    Q_OBJECT
public:
    // Around the input: 14 above, 10 + the 30-point button + 8 below, 4 under the container.
    static constexpr int heightAroundInput = 66;
    static inline const QString placeholderText = QStringLiteral("Ask data question...");
    static inline const QString approvalMenuHeading = QStringLiteral("How should Tavo AI changes be approved?");

    explicit AgentChatInputView(AgentConnections availableConnections, QWidget *parent = nullptr);

    std::function<void(const QString &)> onSend;
    std::function<void()> onStop = [] {};
    std::function<void(const AgentConnections &)> onConnectionsChanged;
    std::function<void(AgentWriteApprovalMode)> onApprovalModeChanged;
    // Runs a menu at a global position and answers the chosen item; QMenu::exec unless replaced.
    std::function<QAction *(QMenu &, const QPoint &)> runMenu;

    void setText(const QString &text);
    QString text() const;
    // Gives the text the keyboard, while the composer is on screen.
    void focusText();
    void setAvailableConnections(const AgentConnections &connections);
    void setSelectedConnections(const AgentConnections &connections);
    const AgentConnections &availableConnections() const { return m_availableConnections; }
    const AgentConnections &selectedConnections() const { return m_selectedConnections; }

    bool isStreaming() const { return m_isStreaming; }
    void setStreaming(bool streaming) { m_isStreaming = streaming; }
    void updateSendButtonState();

    AgentWriteApprovalMode currentApprovalMode() const { return m_currentApprovalMode; }
    void setCurrentApprovalMode(AgentWriteApprovalMode mode) { m_currentApprovalMode = mode; }

    // An owner that offers no connection choice hides the chip and collapses it to no width.
    void setConnectionButtonCollapsed(bool collapsed);
    // While held (something the owner lays over the composer waits for a decision of its own),
    // Return in the text neither sends nor stops.
    void setReturnHeld(bool held) { m_returnHeld = held; }
    bool isReturnHeld() const { return m_returnHeld; }

    AgentInputTextView *inputTextView() const { return m_input; }
    AgentSendButton *sendButton() const { return m_sendButton; }
    AgentChatConnectionButton *connectionButton() const { return m_connectionButton; }
    AgentApprovalModeButton *approvalModeButton() const { return m_approvalModeButton; }
    QLabel *placeholderLabel() const { return m_placeholder; }
    bool isConnectionMenuOpen() const { return m_isConnectionMenuOpen; }
    bool suppressesNextReturn() const { return m_suppressNextReturnSend; }

    // The menus, built anew at every opening; also reached by the at-sign and the chips.
    void showConnectionMenu(QWidget *anchor);
    void showApprovalModeMenu();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void handleTextChanged();
    void handleReturnKey();
    void sendOrStop();
    void checkForConnectionMention();
    void toggleConnection(const QString &keychainId);
    void selectApprovalMode(const QString &rawMode);
    void afterMenuClosed();
    void updatePlaceholder();
    void layoutSubviews();
    QAction *execMenu(QMenu &menu, QWidget *anchor);

    QWidget *m_container;
    AgentInputTextView *m_input;
    AgentSendButton *m_sendButton;
    AgentChatConnectionButton *m_connectionButton;
    AgentApprovalModeButton *m_approvalModeButton;
    QLabel *m_placeholder;
    AgentWriteApprovalMode m_currentApprovalMode = AgentWriteApprovalMode::askApproval;
    AgentConnections m_availableConnections;
    AgentConnections m_selectedConnections;
    // The at sign that opened the connection menu, while that menu is open (UTF-16 offset).
    std::optional<int> m_pendingAtPosition;
    bool m_suppressNextReturnSend = false;
    bool m_isConnectionMenuOpen = false;
    bool m_isStreaming = false;
    bool m_returnHeld = false;
};
