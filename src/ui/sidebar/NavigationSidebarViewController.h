#pragma once

#include "model/SidebarItem.h"
#include "platform/CoalescedCall.h"
#include "ui/kit/PaintedButton.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class NotificationCenter;
class ConnectionInstance;
class IconButton;
class QFrame;
class QVBoxLayout;
class SidebarItemRegistry;
class SidebarPopover;
class SidebarViewModel;
class UserDefaults;

// One tile of the rail: a connection's initial on its colour, a notebook's symbol, or the inert
// gray "?" of a connection that is gone. Acts on press; a right press opens its menu.
class SidebarItemButton : public PaintedButton {
    Q_OBJECT
public:
    SidebarItemButton(const QColor &fillColor, const std::optional<QString> &label, const std::optional<QString> &icon,
                      QWidget *parent = nullptr);

    std::optional<SidebarItem> sidebarItem;
    std::function<QMenu *()> menuProvider;

    QColor fillColor() const { return m_fillColor; }
    std::optional<QString> label() const { return m_label; }
    std::optional<QString> icon() const { return m_icon; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QColor m_fillColor;
    std::optional<QString> m_label;
    std::optional<QString> m_icon;
    bool m_selected = false;
};

// The rail at the left of every window's sidebar: home, a separator, one tile per open
// connection and notebook (the shared item list, in order), and feedback at the bottom. Tiles are
// rebuilt on every change of the list; the selection marks this window's own item.
class NavigationSidebarViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int railWidth = 50;

    explicit NavigationSidebarViewController(NotificationCenter &notifications, QWidget *parent = nullptr);

    // Set before the rail is shown.
    SidebarViewModel *sidebarViewModel = nullptr;
    UserDefaults *userDefaults = nullptr;
    // The items the tiles show; none shows no tiles.
    const SidebarItemRegistry *sidebarItems = nullptr;

    IconButton *homeButton() const { return m_homeButton; }
    IconButton *feedbackButton() const { return m_feedbackButton; }
    QFrame *separator() const { return m_separator; }
    QList<SidebarItemButton *> itemButtons() const;
    SidebarPopover *feedbackPopover() const;

    void reloadItemButtons();
    void updateSelection();
    void toggleFeedbackPopover();
    QMenu *makeConnectionMenu(const QUuid &id);
    QMenu *makeNotebookMenu(const QUuid &id);

private:
    NotificationCenter &m_notifications;
    SidebarItemButton *makeItemButton(const SidebarItem &item);
    void itemButtonTapped(SidebarItemButton *button);

    IconButton *m_homeButton;
    IconButton *m_feedbackButton;
    QFrame *m_separator;
    QWidget *m_itemButtonsContainer;
    QVBoxLayout *m_itemButtonsLayout;
    QPointer<SidebarPopover> m_feedbackPopover;
    // After the change that was posted, once per main-loop turn.
    CoalescedCall m_itemButtonsReload{[this] { reloadItemButtons(); }};
    CoalescedCall m_selectionUpdate{[this] { updateSelection(); }};
};
