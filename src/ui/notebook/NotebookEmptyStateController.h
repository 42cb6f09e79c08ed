/*
 * Declares the widget that takes the place of the blocks while a notebook has none: a text input
 * with its placeholder, a send button, a connection button with a menu, and the list of
 * connections chosen so far. Typing, Return, an "@" and a menu pick each have a handler of their
 * own, and the flags and the list kept here carry state from one event to the next. The getters
 * hand out the child widgets and that state as they stand and change nothing.
 */
#pragma once

#include "platform/CoalescedCall.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class Connection;
class EmptyStateConnectionButton;
class EmptyStateInputTextView;
class EmptyStateSendButton;
class NotebookActionBarView;
class NotebookTabModels;
class NotificationCenter;
class QLabel;
class QMenu;
class QVBoxLayout;

// Fills an empty notebook: asks for a first question and a connection, and hands both to the
// notebook's agent panel through the tab state, which then shows the panel.
class NotebookEmptyStateController : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 600;

    NotebookEmptyStateController(NotebookTabModels *models, NotificationCenter &notifications,
                                 QWidget *parent = nullptr);

    EmptyStateInputTextView *inputTextView() const { return m_inputTextView; }
    QLabel *inputPlaceholderLabel() const { return m_inputPlaceholderLabel; }
    EmptyStateSendButton *sendButton() const { return m_sendButton; }
    EmptyStateConnectionButton *connectionButton() const { return m_connectionButton; }
    QWidget *inputRowView() const { return m_inputContainer; }
    QWidget *contentStack() const { return m_stack; }
    // Returns the member list itself, not a copy, so a caller sees later changes through it and
    // must not hold it longer than this widget lives.
    const QList<std::shared_ptr<Connection>> &selectedConnections() const { return m_selectedConnections; }
    bool isConnectionMenuOpen() const { return m_connectionMenuOpen; }
    bool suppressesNextReturn() const { return m_suppressNextReturnSend; }
    // The connection menu while it is open.
    QMenu *connectionMenu() const { return m_connectionMenu; }
    NotebookActionBarView *actionBarView() const { return m_actionBar; }

    void handleSend();
    void syncSelectedConnections();
    void openConnectionMenu();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildInputRow();
    void applyColors();
    void handleTextChanged();
    void updateSendButtonState();
    void handleReturn();
    void detectAtTrigger();
    void handleAtTrigger(int position);
    void connectionPicked(const QString &keychainId);

    NotebookTabModels *m_models;
    QWidget *m_stack = nullptr;
    QVBoxLayout *m_stackLayout = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_betaTag = nullptr;
    QWidget *m_inputContainer = nullptr;
    EmptyStateInputTextView *m_inputTextView = nullptr;
    QLabel *m_inputPlaceholderLabel = nullptr;
    EmptyStateSendButton *m_sendButton = nullptr;
    EmptyStateConnectionButton *m_connectionButton = nullptr;
    NotebookActionBarView *m_actionBar = nullptr;
    // Starts null, so a caller of connectionMenu() must check the result.
    QMenu *m_connectionMenu = nullptr;
    QList<std::shared_ptr<Connection>> m_selectedConnections;
    bool m_pendingAtDetection = false;
    bool m_suppressNextReturnSend = false;
    // Lifts the hold on Return again. The hold ends when this scheduled call runs, even if no
    // Return has come in the meantime.
    CoalescedCall m_returnSendRelease{[this] { m_suppressNextReturnSend = false; }};
    bool m_connectionMenuOpen = false;
    // Set by the document when the last edit typed one "@" at the caret.
    bool m_lastEditTypedAt = false;
    CoalescedCall m_connectionsLoop;
};
