/*
 * Builds the rail and keeps it in step with the open connections and notebooks and with the
 * window's current tab. A change of the list or of the tab schedules reloadItemButtons or
 * updateSelection, which then run through a coalesced call. A reload throws the tiles away, makes
 * one for each shared item and marks the current one. Clicks go from a tile to the window actions
 * of sidebarViewModel, and menus are built when asked for. Tiles and menu actions carry ids and
 * look the connection up again, so they hold no pointer to an instance that may close.
 */
#include "ui/sidebar/NavigationSidebarViewController.h"

#include "model/AppNotification.h"
#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectStore.h"
#include "services/ConnectionInstance.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionService.h"
#include "services/SidebarItemRegistry.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/SecretClipboard.h"
#include "ui/sidebar/SidebarColors.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sidebar/FeedbackForm.h"
#include "ui/sidebar/SidebarPopover.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// QRect::center rounds down to whole pixels, hence the added half. For a 50 by 40 button and a
// side of 32 the centre is (24, 19) and the square starts at (8.5, 3.5).
QRectF centred(const QRect &bounds, qreal side)
{
    return QRectF(bounds.center().x() + 0.5 - side / 2, bounds.center().y() + 0.5 - side / 2, side, side);
}

// A live instance whose saved record still exists; none for a closed or deleted connection.
ConnectionInstance *liveInstance(const SidebarViewModel *viewModel, const QUuid &id)
{
    ConnectionService *service = viewModel ? viewModel->connectionService() : nullptr;
    ConnectionInstance *instance = service ? service->findInstanceById(id) : nullptr;
    if (!instance)
        return nullptr;
    // Without an object store no record can be looked up, and the instance counts as live.
    if (ObjectStore *store = instance->environment().objectStore;
        store && !store->fetch(Connection::storeModelName, instance->connection()->id()))
        return nullptr;
    return instance;
}

} // namespace

// - SidebarItemButton

SidebarItemButton::SidebarItemButton(const QColor &fillColor, const std::optional<QString> &label,
                                     const std::optional<QString> &icon, QWidget *parent)
    : PaintedButton(parent), m_fillColor(fillColor), m_label(label), m_icon(icon)
{
    setFixedSize(50, 40);
    // Tab reaches the tile, while a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    if (label)
        setAccessibleName(*label);
}

void SidebarItemButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SidebarItemButton::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        painter.setPen(QPen(m_fillColor, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The ring's square is 32 and the tile's 26, so their edges lie 3 apart; the 1.5 pen takes
        // 0.75 of that, leaving a gap of 2.25.
        painter.drawRoundedRect(centred(rect(), 32), 10, 10);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fillColor);
    painter.drawRoundedRect(centred(rect(), 26), 8, 8);
    const QColor white = SystemColors::color(NamedTint::white, dark);
    if (m_label) {
        painter.setFont(ViewStyle::font(12, QFont::DemiBold));
        painter.setPen(white);
        painter.drawText(rect(), Qt::AlignCenter, *m_label);
    }
    if (m_icon && SymbolImage::exists(*m_icon)) {
        const QPixmap symbol = SymbolImage::pixmap(*m_icon, 12, white, devicePixelRatioF());
        // Size in layout units: a pixmap 24 pixels wide at a ratio of 2 counts as 12 and starts at
        // (50 - 12) / 2 = 19.
        const QSizeF size = symbol.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
    }
}

QPainterPath SidebarItemButton::focusRingPath() const
{
    // Where the selection ring goes.
    QPainterPath path;
    path.addRoundedRect(centred(rect(), 32), 10, 10);
    return path;
}

void SidebarItemButton::mousePressEvent(QMouseEvent *event)
{
    // The window switch starts on press, before the button is released.
    if (event->button() == Qt::LeftButton) {
        // Emitted by hand, since the base class gets no left press here. The handler goes on
        // afterwards, so a slot must not delete the tile; the reload of the list is scheduled and
        // not run from within the click.
        emit clicked();
        event->accept();
        return;
    }
    PaintedButton::mousePressEvent(event);
}

void SidebarItemButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The press has already acted, so the release ends here and is passed neither to the base
    // class nor to the parent.
    event->accept();
}

void SidebarItemButton::contextMenuEvent(QContextMenuEvent *event)
{
    // Asked anew on each opening. With no provider, as on the tile of a connection that is gone,
    // or with no menu, the event takes the base class's path.
    QMenu *menu = menuProvider ? menuProvider() : nullptr;
    if (!menu) {
        PaintedButton::contextMenuEvent(event);
        return;
    }
    // The rail's menus are its children and would pile up until it is destroyed if closing did not
    // delete them.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// - The rail

NavigationSidebarViewController::NavigationSidebarViewController(NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_notifications(notifications)
{
    setObjectName(QStringLiteral("NavigationSidebarViewController"));
    setFixedWidth(railWidth);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 50, 0, 16);
    root->setSpacing(0);
    m_homeButton = new IconButton(ButtonStyle::RailSelectableButtonStyle, QStringLiteral("house.fill"), this);
    m_homeButton->setObjectName(QStringLiteral("RailHomeButton"));
    m_homeButton->setAccessibleName(tr("Home"));
    m_homeButton->setActive(true);
    m_separator = new QFrame(this);
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFixedSize(26, 1);
    // Holds the tiles and nothing else, so a reload can empty its layout without touching the
    // fixed buttons.
    m_itemButtonsContainer = new QWidget(this);
    m_itemButtonsLayout = new QVBoxLayout(m_itemButtonsContainer);
    m_itemButtonsLayout->setContentsMargins(0, 0, 0, 0);
    m_itemButtonsLayout->setSpacing(0);
    m_feedbackButton = new IconButton(ButtonStyle::RailButtonStyle, QStringLiteral("exclamationmark.bubble.fill"), this);
    m_feedbackButton->setObjectName(QStringLiteral("RailFeedbackButton"));
    m_feedbackButton->setAccessibleName(tr("Feedback"));
    root->addWidget(m_homeButton, 0, Qt::AlignHCenter);
    root->addSpacing(4);
    root->addWidget(m_separator, 0, Qt::AlignHCenter);
    root->addSpacing(4);
    root->addWidget(m_itemButtonsContainer, 0, Qt::AlignHCenter);
    root->addStretch(1);
    root->addWidget(m_feedbackButton, 0, Qt::AlignHCenter);

    connect(m_homeButton, &QAbstractButton::clicked, this, [this] {
        if (sidebarViewModel && sidebarViewModel->windowActions().showOrOpenWindow)
            sidebarViewModel->windowActions().showOrOpenWindow(TabType::home());
    });
    connect(m_feedbackButton, &QAbstractButton::clicked, this, &NavigationSidebarViewController::toggleFeedbackPopover);

    m_notifications.observe(this, AppNotification::sidebarItemsDidChange,
                            [this](const QVariantMap &) { m_itemButtonsReload.schedule(); });
    // A tab change leaves the list as it is, so it moves the selection and keeps the tiles.
    m_notifications.observe(this, AppNotification::tabDidChange,
                            [this](const QVariantMap &) { m_selectionUpdate.schedule(); });
    m_notifications.observe(this, AppNotification::appAppearanceDidChange, [this](const QVariantMap &) { update(); });
    // The first fill has to wait: the owner sets sidebarItems and sidebarViewModel after this
    // constructor returns, and a direct call would find both null.
    m_itemButtonsReload.schedule();
}

QList<SidebarItemButton *> NavigationSidebarViewController::itemButtons() const
{
    QList<SidebarItemButton *> buttons;
    for (int i = 0; i < m_itemButtonsLayout->count(); ++i)
        if (auto *button = qobject_cast<SidebarItemButton *>(m_itemButtonsLayout->itemAt(i)->widget()))
            buttons.append(button);
    return buttons;
}

SidebarPopover *NavigationSidebarViewController::feedbackPopover() const
{
    return m_feedbackPopover;
}

void NavigationSidebarViewController::reloadItemButtons()
{
    // Tiles are never reused: the list is rebuilt from the shared items.
    for (SidebarItemButton *button : itemButtons()) {
        // itemButtons() returned a list of its own, so taking tiles out of the layout does not
        // upset the loop.
        m_itemButtonsLayout->removeWidget(button);
        delete button;
    }
    const QList<SidebarItem> items = sidebarItems ? sidebarItems->items() : QList<SidebarItem>();
    m_separator->setVisible(!items.isEmpty());
    for (const SidebarItem &item : items)
        m_itemButtonsLayout->addWidget(makeItemButton(item), 0, Qt::AlignHCenter);
    // New tiles start unselected, so the mark is set again after each rebuild.
    updateSelection();
}

SidebarItemButton *NavigationSidebarViewController::makeItemButton(const SidebarItem &item)
{
    // The menu callbacks capture this id and a QPointer to the rail, not the item or the instance,
    // either of which may be gone when the menu is opened.
    const QUuid id = item.uuid();
    SidebarItemButton *button = nullptr;
    QPointer<NavigationSidebarViewController> self(this);
    if (item.isNotebook()) {
        button = new SidebarItemButton(SidebarColors::notebookTile(), std::nullopt, QStringLiteral("doc.text"),
                                       m_itemButtonsContainer);
        button->setAccessibleName(item.title());
        button->menuProvider = [self, id]() -> QMenu * { return self ? self->makeNotebookMenu(id) : nullptr; };
    } else if (ConnectionInstance *instance = liveInstance(sidebarViewModel, id)) {
        const QString name = instance->connection()->name();
        button = new SidebarItemButton(SystemColors::connectionColor(instance->connection()->color()),
                                       name.isEmpty() ? QString() : name.left(1).toUpper(), std::nullopt, m_itemButtonsContainer);
        button->setAccessibleName(name);
        button->menuProvider = [self, id]() -> QMenu * { return self ? self->makeConnectionMenu(id) : nullptr; };
    } else {
        // A connection that is gone: an inert tile with no item, action or menu.
        return new SidebarItemButton(SidebarColors::tint(SidebarTint::gray, AppearanceService::isDarkFor(this)),
                                     QStringLiteral("?"), std::nullopt, m_itemButtonsContainer);
    }
    // Set for notebooks and live connections; itemButtonTapped and updateSelection skip a tile
    // without it.
    button->sidebarItem = item;
    connect(button, &QAbstractButton::clicked, this, [this, button] { itemButtonTapped(button); });
    return button;
}

void NavigationSidebarViewController::itemButtonTapped(SidebarItemButton *button)
{
    if (!button->sidebarItem || !sidebarViewModel || !sidebarViewModel->windowActions().showOrOpenWindow)
        return;
    const SidebarItem &item = *button->sidebarItem;
    sidebarViewModel->windowActions().showOrOpenWindow(item.isNotebook() ? TabType::notebook(item.uuid())
                                                                         : TabType::connection(item.uuid()));
}

void NavigationSidebarViewController::updateSelection()
{
    std::optional<TabType> current;
    // Passing this rail asks for the tab of the window it sits in, so with two windows open each
    // rail marks its own item.
    if (sidebarViewModel && sidebarViewModel->windowActions().tabTypeOfWindow)
        current = sidebarViewModel->windowActions().tabTypeOfWindow(this);
    // Home also counts as current while the tab is unknown. With connection A as the tab, home
    // goes off and the tile whose own TabType equals it goes on.
    m_homeButton->setActive(!current || current->kind == TabType::Kind::home);
    for (SidebarItemButton *button : itemButtons()) {
        if (!button->sidebarItem)
            continue;
        const SidebarItem &item = *button->sidebarItem;
        const TabType own = item.isNotebook() ? TabType::notebook(item.uuid()) : TabType::connection(item.uuid());
        button->setSelected(current && *current == own);
    }
}

QMenu *NavigationSidebarViewController::makeConnectionMenu(const QUuid &id)
{
    auto *menu = new QMenu(this);
    QAction *disconnect = menu->addAction(tr("Disconnect"));
    // The action carries the id and its handler reads it when chosen, so no pointer to the
    // instance is kept while the menu is open.
    disconnect->setData(id);
    menu->addSeparator();
    QAction *copy = menu->addAction(tr("Copy Connection String"));
    copy->setData(id);
    QPointer<NavigationSidebarViewController> self(this);
    connect(disconnect, &QAction::triggered, this, [self, disconnect] {
        const QUuid instanceId = disconnect->data().toUuid();
        if (!self || instanceId.isNull() || !self->sidebarViewModel || !self->sidebarViewModel->connectionService())
            return;
        self->sidebarViewModel->connectionService()->closeInstance(instanceId, true);
    });
    connect(copy, &QAction::triggered, this, [self, copy] {
        // Read when chosen, so an edited connection copies its current string, and never kept.
        ConnectionInstance *instance = self ? liveInstance(self->sidebarViewModel, copy->data().toUuid()) : nullptr;
        // The connection may have closed while the menu was open; the clipboard is then left as it
        // was.
        if (!instance)
            return;
        SecretClipboard::copy(instance->connection()->connectionString(*instance->environment().keychain));
    });
    return menu;
}

QMenu *NavigationSidebarViewController::makeNotebookMenu(const QUuid &id)
{
    auto *menu = new QMenu(this);
    QAction *close = menu->addAction(tr("Close Notebook"));
    close->setData(id);
    QPointer<NavigationSidebarViewController> self(this);
    // Notebooks are closed through the window actions, not through the connection service, and
    // without that callback the entry does nothing.
    connect(close, &QAction::triggered, this, [self, close] {
        const QUuid notebookId = close->data().toUuid();
        if (self && !notebookId.isNull() && self->sidebarViewModel && self->sidebarViewModel->windowActions().closeNotebookWindow)
            self->sidebarViewModel->windowActions().closeNotebookWindow(notebookId);
    });
    return menu;
}

void NavigationSidebarViewController::toggleFeedbackPopover()
{
    if (!sidebarViewModel)
        return;
    // m_feedbackPopover is a QPointer and turns null once the popover is deleted, so the check
    // also holds for one that is gone. A visible popover closes; otherwise a new one is built, and
    // each opening starts with a new form.
    if (m_feedbackPopover && m_feedbackPopover->isVisible()) {
        m_feedbackPopover->close();
        return;
    }
    auto *form = new FeedbackForm(sidebarViewModel, userDefaults);
    auto *popover = new SidebarPopover(form, m_feedbackButton, this);
    popover->setObjectName(QStringLiteral("FeedbackPopover"));
    m_feedbackPopover = popover;
    popover->showRelativeTo(SidebarPopover::Edge::right);
}
