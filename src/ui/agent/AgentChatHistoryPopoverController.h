#pragma once

#include "ui/agent/AgentPanelButton.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AgentChat;
class QMenu;

// One date heading of the chat history and its chats, in the order given.
struct AgentChatDateGroup {
    QString title;
    QList<std::shared_ptr<AgentChat>> chats;
};

// A chat of the history list: its title on one line, a check mark when current. A click released
// inside, Space or Return selects it; its context menu deletes it.
class ChatHistoryRowView : public AgentPanelButton {
    Q_OBJECT
public:
    ChatHistoryRowView(const QString &title, bool selected, int width, QWidget *parent = nullptr);

    std::function<void()> onSelect = [] {};
    std::function<void()> onDelete = [] {};
    // Runs the context menu at a global position; QMenu::exec unless replaced.
    std::function<QAction *(QMenu &, const QPoint &)> runMenu;

    QString title() const { return m_title; }
    bool isSelected() const { return m_selected; }

protected:
    void setHovering(bool hovering) override;
    void paintButton(QPainter &painter, bool dark) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QString m_title;
    bool m_selected;
};

// The popover of a scope's past chats under date headings; a click switches to a chat, the
// context menu deletes one. It never changes the chats itself: its owner acts on the callbacks,
// closes it, and builds a new one for the next opening.
class AgentChatHistoryPopoverController : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 260;
    static constexpr int minimumHeight = 60;
    static constexpr int maximumHeight = 380;

    // The list is a snapshot taken now, grouped by the clock's day (the clock's time zone).
    AgentChatHistoryPopoverController(QList<std::shared_ptr<AgentChat>> chats, std::optional<QUuid> currentChatId,
                                      QDateTime now = QDateTime::currentDateTime(), QWidget *parent = nullptr);

    std::function<void(const std::shared_ptr<AgentChat> &)> onSelectChat = [](const std::shared_ptr<AgentChat> &) {};
    std::function<void(const std::shared_ptr<AgentChat> &)> onDeleteChat = [](const std::shared_ptr<AgentChat> &) {};

    QList<ChatHistoryRowView *> rows() const { return m_rows; }
    // The headings shown, in order.
    QStringList headings() const { return m_headings; }

    // Opens as a popup hanging below the anchor (the header's title button).
    void showBelow(QWidget *anchor);

    // Today, Yesterday, Previous 7 Days, Previous 30 Days, Older: calendar days before now's day,
    // each bound inclusive; empty groups left out.
    static QList<AgentChatDateGroup> groupChatsByDate(const QList<std::shared_ptr<AgentChat>> &chats,
                                                      const QDateTime &now);
    // Every run of white space becomes one space, the ends trimmed; "New Chat" when nothing is left.
    static QString historyDisplayTitle(const QString &title);

private:
    QList<ChatHistoryRowView *> m_rows;
    QStringList m_headings;
};
