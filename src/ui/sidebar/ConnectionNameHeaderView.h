#pragma once

#include "platform/CoalescedCall.h"
#include "ui/sidebar/SidebarPopover.h"

#include <QPointer>
#include <QWidget>

class NotificationCenter;
class ConnectionInstance;
#include <QDialog>
class QLabel;
class QShortcut;
class QVariantAnimation;
class IconButton;
class SidebarViewModel;

// The top of a connection sidebar: the database kind's icon on its brand colour, the connection's
// name and live status, and the search and create-table buttons. A click on it toggles the
// connection details popover (disconnect, reconnect, edit); the plus button toggles the
// create-table popover. A rounded highlight shows while hovered or while a popover is open.
class ConnectionNameHeaderView : public QWidget {
    Q_OBJECT
public:
    ConnectionNameHeaderView(ConnectionInstance *instance, SidebarViewModel *viewModel,
                             NotificationCenter &notifications, QWidget *parent = nullptr);
    ~ConnectionNameHeaderView() override;

    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QString statusSymbolName() const { return m_statusSymbol; }
    bool isStatusRotating() const;
    IconButton *searchButton() const { return m_searchButton; }
    IconButton *plusButton() const { return m_plusButton; }
    SidebarPopover *connectionDetailsPopover() const { return m_connectionDetailsPopover; }
    SidebarPopover *createTablePopover() const { return m_createTablePopover; }
    QDialog *editSheet() const { return m_editSheet; }
    bool isHovering() const { return m_isHovering; }
    // The highlight's opacity now: 0.3 while hovered or a popover is open, else 0.
    qreal hoverOpacity() const;

    void toggleConnectionDetailsPopover();
    void toggleCreateTablePopover();
    void searchButtonTapped();
    // The details popover's edit: asks first while connected.
    void handleEditRequest();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    NotificationCenter &m_notifications;
    void updateIcon();
    void updateName();
    void updateStatus();
    void syncHoverState();
    void presentEditConnectionSheet();
    void handleTableCreated(const QString &name);
    void closePopovers();

    QPointer<ConnectionInstance> m_instance;
    QPointer<SidebarViewModel> m_viewModel;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    IconButton *m_searchButton = nullptr;
    IconButton *m_plusButton = nullptr;
    QString m_statusSymbol;
    QVariantAnimation *m_rotation = nullptr;
    qreal m_rotationAngle = 0;
    bool m_isHovering = false;
    QPointer<SidebarPopover> m_connectionDetailsPopover;
    QPointer<SidebarPopover> m_createTablePopover;
    QPointer<QDialog> m_editSheet;
    // Re-rendered after a change has happened, never inside it; once per main-loop turn.
    CoalescedCall m_iconUpdate{[this] { updateIcon(); }};
    CoalescedCall m_nameUpdate{[this] { updateName(); }};
    CoalescedCall m_statusUpdate{[this] { updateStatus(); }};
};
