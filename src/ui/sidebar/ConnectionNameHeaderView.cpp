/*
 * Shows the connection's name, kind and state at the top of the sidebar and starts the actions
 * that belong to it. The two labels are widgets, while the highlight, the kind's icon and the
 * status symbol are painted around them, so the layout margins and the paint code share the same
 * numbers. Instance signals schedule updates that set the labels and repaint. A click opens the
 * details popover, from which the user can disconnect, reconnect or edit. Work that can outlast
 * the header holds guarded pointers or copies and not the header itself.
 */
#include "ui/sidebar/ConnectionNameHeaderView.h"

#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "services/AnalyticsService.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/ConnectionService.h"
#include "ui/connectionsetup/CreateConnectionForm.h"
#include "ui/sidebar/header/ConnectionDetailsPopover.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/IconButton.h"
#include "ui/sidebar/SidebarColors.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sidebar/SidebarPopover.h"
#include "ui/sidebar/SidebarViewModel.h"
#include "ui/tableactions/CreateTableForm.h"

#include <QCursor>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

Q_LOGGING_CATEGORY(lcNameHeader, "tavo.sidebar.header", QtInfoMsg)

namespace {

// The layout and the painting both use this side: the icon starts at 8, so the text column starts
// at 8 + 28 + 8 = 44.
constexpr int iconSide = 28;

// The area that lights up, without the 8-point strip at the bottom: a header 56 high gives a
// highlight 48 high. The layout's bottom margin has to stay equal to that 8, or the text and the
// painted icon drift apart.
QRect highlightRect(const QWidget *header)
{
    return header->rect().adjusted(0, 0, 0, -8);
}

// Callers drop the returned task, so nobody would receive an exception; it is caught here. The
// guarded pointer is a parameter and so lives in the coroutine's frame, independent of the header.
QCoro::Task<void> reconnect(QPointer<ConnectionInstance> instance)
{
    if (!instance)
        co_return;
    try {
        auto attempt = instance->reconnect();
        co_await std::move(attempt);
    } catch (const std::exception &error) {
        // The status row shows whatever state the instance reports.
        qCDebug(lcNameHeader) << "Reconnect failed:" << error.what();
    }
}

// Opens the saved record in a new window tab. It runs from the edit sheet, which outlives the
// page that showed the header, so it holds nothing of the page.
void openSavedConnection(QPointer<ConnectionService> service, SidebarWindowActions actions,
                         std::shared_ptr<Connection> connection)
{
    if (!service || !connection)
        return;
    // Creating gives back only an id, so the instance is looked up by it; if the lookup finds
    // none, no tab is opened and no opening is counted.
    const QUuid id = service->createInstance(connection);
    ConnectionInstance *instance = service->findInstanceById(id);
    if (!instance)
        return;
    if (actions.openWindowTab)
        actions.openWindowTab(TabType::connection(id), instance);
    instance->environment().analytics->trackConnectionOpened(connection->databaseType(), false);
}

} // namespace

// Both pointers may be null: without an instance the name is empty and the status reads as
// disconnected, and without a view model the search action does nothing.
ConnectionNameHeaderView::ConnectionNameHeaderView(ConnectionInstance *instance, SidebarViewModel *viewModel,
                                                   NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_instance(instance), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("ConnectionNameHeaderView"));
    setMinimumHeight(56);
    setMouseTracking(true);

    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("ConnectionNameLabel"));
    m_nameLabel->setFont(ViewStyle::font(TextStyle::body));
    // A name is user text, so plain text format shows something like "<b>" literally and not as
    // markup.
    m_nameLabel->setTextFormat(Qt::PlainText);
    // The label's own width is ignored, so a long name is cut at the buttons and doesn't widen the
    // sidebar. The status label does the same for long errors.
    m_nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("ConnectionStatusLabel"));
    m_statusLabel->setFont(ViewStyle::font(TextStyle::caption));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_searchButton = new IconButton(ButtonStyle::SidebarChromeButtonStyle, QStringLiteral("magnifyingglass"), this);
    m_searchButton->setObjectName(QStringLiteral("SidebarSearchButton"));
    m_plusButton = new IconButton(ButtonStyle::SidebarChromeButtonStyle, QStringLiteral("plus.circle"), this);
    m_plusButton->setObjectName(QStringLiteral("SidebarCreateTableButton"));
    m_plusButton->setAccessibleName(tr("Create Table"));
    // The key combination is spelled out in this text and set again in the shortcut below, so the
    // two have to change together.
    setCustomTooltip(m_searchButton, tr("Find Tables (Ctrl+Shift+F)"), std::nullopt, TooltipPosition::bottom, 1.0, 8);

    auto *row = new QHBoxLayout(this);
    // Content is centred on the highlight, which leaves an 8-point strip at the bottom.
    row->setContentsMargins(8 + iconSide + 8, 0, 6, 8);
    row->setSpacing(0);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addStretch(1);
    text->addWidget(m_nameLabel);
    auto *status = new QHBoxLayout;
    status->setContentsMargins(11, 0, 0, 0); // room for the painted status symbol
    status->addWidget(m_statusLabel);
    text->addLayout(status);
    text->addStretch(1);
    row->addLayout(text, 1);
    row->addSpacing(8);
    row->addWidget(m_searchButton, 0, Qt::AlignVCenter);
    row->addWidget(m_plusButton, 0, Qt::AlignVCenter);

    connect(m_searchButton, &QAbstractButton::clicked, this, &ConnectionNameHeaderView::searchButtonTapped);
    connect(m_plusButton, &QAbstractButton::clicked, this, &ConnectionNameHeaderView::toggleCreateTablePopover);
    // Both shortcuts work wherever the focus is in the window, not just inside the header, and
    // call the same slots as the buttons, so key and click behave alike.
    auto *find = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &ConnectionNameHeaderView::searchButtonTapped);
    auto *create = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this);
    create->setContext(Qt::WindowShortcut);
    connect(create, &QShortcut::activated, this, &ConnectionNameHeaderView::toggleCreateTablePopover);

    // Loops without end until updateStatus stops it, at one turn per second: after 250 ms the
    // symbol stands at 90 degrees.
    m_rotation = new QVariantAnimation(this);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(1000);
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, this, [this](const QVariant &angle) {
        m_rotationAngle = angle.toReal();
        // Repaints only the strip of the status symbol on each step. The label begins at 44 + 11 =
        // 55 and the symbol is centred 6.5 to its left, at 48.5, inside the strip from 44 to 56.
        // Changing the margins means changing this rectangle too.
        update(QRect(8 + iconSide + 8, 0, 12, height()));
    });

    // The first values are set directly, so the header is filled when the constructor returns;
    // later signals only schedule a refresh.
    updateIcon();
    updateName();
    updateStatus();
    if (instance) {
        connect(instance, &ConnectionInstance::connectionStatusChanged, this, [this] { m_statusUpdate.schedule(); });
        connect(instance->connection(), &Connection::nameChanged, this, [this] { m_nameUpdate.schedule(); });
        connect(instance->connection(), &Connection::databaseTypeChanged, this, [this] { m_iconUpdate.schedule(); });
    }
    // Label colours are resolved when they are set, so a change of appearance has to set them
    // again. The painted symbol follows, since it takes its colour from the status label and
    // updateStatus ends with a repaint.
    m_notifications.observe(this, QStringLiteral("appAppearanceDidChange"), [this](const QVariantMap &) {
        updateName();
        updateStatus();
    });
}

// Done in the destructor's body, while the members still exist, because closing a popover can call
// back into syncHoverState.
ConnectionNameHeaderView::~ConnectionNameHeaderView()
{
    closePopovers();
}

// The icon isn't a widget: paintEvent reads the database type each time, so a repaint is enough.
void ConnectionNameHeaderView::updateIcon()
{
    update();
}

void ConnectionNameHeaderView::updateName()
{
    m_nameLabel->setText(m_instance ? m_instance->connection()->name() : QString());
    ViewStyle::setTextColor(m_nameLabel, SystemColors::current(SystemColor::label, this));
}

// Sets text, symbol, colour and rotation together, so they can't disagree about the state. A
// missing instance counts as disconnected.
void ConnectionNameHeaderView::updateStatus()
{
    const ConnectionStatus status = m_instance ? m_instance->connectionStatus() : ConnectionStatus::disconnected;
    QColor colour = SystemColors::current(SystemColor::secondaryLabel, this);
    switch (status) {
    case ConnectionStatus::connected:
        m_statusSymbol = QStringLiteral("server.rack");
        colour = SystemColors::current(NamedTint::successText, this);
        break;
    case ConnectionStatus::connecting:
        m_statusSymbol = QStringLiteral("arrow.2.circlepath");
        colour = SystemColors::current(NamedTint::cautionText, this);
        break;
    case ConnectionStatus::disconnected:
    // An error looks like a disconnection, with the same symbol and the secondary colour; only the
    // text tells them apart.
    case ConnectionStatus::error:
        m_statusSymbol = QStringLiteral("network.slash");
        break;
    }
    // The status's own name is the default and stays in place when the error message is absent or
    // empty, so the label isn't left blank.
    QString text = rawValue(status);
    // A failed connection says why, not just "Error".
    if (status == ConnectionStatus::error && m_instance)
        if (const auto message = m_instance->lastErrorMessage(); message && !message->isEmpty())
            text = *message;
    m_statusLabel->setText(text);
    m_statusLabel->setToolTip(text);
    // A long error is cut on screen; a screen reader reads it whole.
    m_statusLabel->setAccessibleDescription(text);
    ViewStyle::setTextColor(m_statusLabel, colour);
    // Every status change first stops the rotation.
    m_rotation->stop();
    // Without the reset, a symbol stopped in mid-turn, say at 135 degrees, would leave the next
    // state's symbol tilted.
    m_rotationAngle = 0;
    if (status == ConnectionStatus::connecting)
        m_rotation->start();
    update();
}

bool ConnectionNameHeaderView::isStatusRotating() const
{
    return m_rotation->state() == QAbstractAnimation::Running;
}

// An open popover keeps the highlight on even after the pointer has left the header, to show what
// the popover belongs to.
qreal ConnectionNameHeaderView::hoverOpacity() const
{
    const bool popoverOpen = (m_connectionDetailsPopover && m_connectionDetailsPopover->isVisible())
                             || (m_createTablePopover && m_createTablePopover->isVisible());
    return m_isHovering || popoverOpen ? 0.3 : 0;
}

void ConnectionNameHeaderView::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect highlight = highlightRect(this);
    if (const qreal opacity = hoverOpacity(); opacity > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(SystemColors::color(SystemColor::separator, dark), opacity));
        painter.drawRoundedRect(QRectF(highlight), 12, 12);
    }
    if (!m_instance)
        return;
    const DatabaseType type = m_instance->connection()->databaseType();
    // QRect's centre is rounded down: for a highlight 48 high it is 23, so 1 is added to reach 24.
    // Taking off half the side gives a top of 10, and the square runs from 10 to 38 with equal
    // space above and below.
    const QRectF container(8, highlight.center().y() + 1 - iconSide / 2.0, iconSide, iconSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SidebarColors::databaseType(type));
    painter.drawRoundedRect(container, 8, 8);
    // The kind's mark on its colour: dark on the light SQLite square, white elsewhere.
    const QColor mark = SystemColors::color(type == DatabaseType::sqlite ? NamedTint::black : NamedTint::white, dark);
    const QPixmap icon = SymbolImage::pixmap(QStringLiteral("cylinder"), 18, mark, devicePixelRatioF());
    // The offset uses the size in logical units; on a display with a ratio of 2 the raw pixel size
    // would be twice as large and push the icon off centre.
    painter.drawPixmap(container.center() - QPointF(icon.deviceIndependentSize().width(), icon.deviceIndependentSize().height()) / 2,
                       icon);
    // The colour is read from the label's palette, so symbol and text match without storing the
    // colour a second time.
    const QPixmap status = SymbolImage::pixmap(m_statusSymbol, 9, m_statusLabel->palette().color(QPalette::WindowText),
                                               devicePixelRatioF());
    const QPoint labelCentre = m_statusLabel->geometry().center();
    const QPointF centre(m_statusLabel->geometry().left() - 6.5, labelCentre.y() + 0.5);
    painter.save();
    // The origin is moved to the symbol's centre before rotating and the pixmap is drawn from
    // minus half its size, so it spins in place. Rotating without the move would swing it around
    // the header's corner.
    painter.translate(centre);
    painter.rotate(m_rotationAngle);
    const QSizeF size = status.deviceIndependentSize();
    painter.drawPixmap(QPointF(-size.width() / 2, -size.height() / 2), status);
    painter.restore();
}

// Clicks on the name and status land here too, because plain labels pass mouse presses on to their
// parent; the two buttons take their own.
void ConnectionNameHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        toggleConnectionDetailsPopover();
}

void ConnectionNameHeaderView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_isHovering) {
        m_isHovering = true;
        update();
    }
}

void ConnectionNameHeaderView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_isHovering) {
        m_isHovering = false;
        update();
    }
}

// A popover hangs on this header, so it doesn't stay open once the page is hidden, for instance by
// a change of tab.
void ConnectionNameHeaderView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    closePopovers();
}

void ConnectionNameHeaderView::closePopovers()
{
    if (m_connectionDetailsPopover)
        m_connectionDetailsPopover->close();
    if (m_createTablePopover)
        m_createTablePopover->close();
}

// Asks for the real cursor position when a popover closes, since enter and leave events may not
// have matched the pointer while it was open. The repaint is unconditional because the highlight
// also depends on the popovers: with the pointer outside before and after, the flag stays false
// while the opacity drops from 0.3 to 0.
void ConnectionNameHeaderView::syncHoverState()
{
    const bool inside = isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
    if (inside != m_isHovering)
        m_isHovering = inside;
    update();
}

void ConnectionNameHeaderView::searchButtonTapped()
{
    if (!m_viewModel)
        return;
    // Turning search off also empties the text; otherwise the view model would keep a search text
    // with no field on screen to show or clear it.
    const bool visible = !m_viewModel->isSearchVisible();
    m_viewModel->setSearchVisible(visible);
    if (!visible)
        m_viewModel->setSearchText(QString());
}

// - Popovers

void ConnectionNameHeaderView::toggleConnectionDetailsPopover()
{
    if (m_connectionDetailsPopover && m_connectionDetailsPopover->isVisible()) {
        m_connectionDetailsPopover->close();
        return;
    }
    if (!m_instance)
        return;
    const std::shared_ptr<Connection> connection = m_instance->sharedConnection();
    // Stays empty when the connection has no database selected.
    std::optional<QString> connectedDatabase;
    if (const auto database = m_instance->databaseService()->connectedDatabase())
        connectedDatabase = database->name;
    auto *content = new ConnectionDetailsPopover(connection, connection->databaseType(), connection->environment(),
                                                 m_instance->connectionVersion(), connectedDatabase, m_instance,
                                                 *m_instance->environment().keychain);
    auto *popover = new SidebarPopover(content, this, this);
    popover->setObjectName(QStringLiteral("ConnectionDetailsPopoverWindow"));
    QPointer<ConnectionNameHeaderView> self(this);
    QPointer<SidebarPopover> weakPopover(popover);
    // The content's callbacks share this and hold the popover weakly, so a call after it has been
    // destroyed does nothing.
    const auto closePopover = [weakPopover] {
        if (weakPopover)
            weakPopover->close();
    };
    // The popover is closed first and the header tested afterwards, so anything that closing sets
    // off is taken into account. Each link to the service is checked, as any of them may be
    // missing.
    content->onDisconnect = [self, closePopover] {
        closePopover();
        if (!self || !self->m_viewModel || !self->m_viewModel->connectionService() || !self->m_instance)
            return;
        self->m_viewModel->connectionService()->closeInstance(self->m_instance->id(), true);
    };
    content->onReconnect = [self, closePopover] {
        closePopover();
        // The task isn't awaited; the coroutine goes on by itself and deals with its own errors.
        if (self)
            reconnect(self->m_instance);
    };
    // Closing comes first here as well, so the popover is gone before a question or sheet opens
    // over the window.
    content->onEdit = [self, closePopover] {
        closePopover();
        if (self)
            self->handleEditRequest();
    };
    popover->onWillClose = [self] {
        if (self)
            self->syncHoverState();
    };
    // The pointer is stored before showing, so the repaint that follows finds the popover visible
    // and draws the highlight.
    m_connectionDetailsPopover = popover;
    popover->showRelativeTo(SidebarPopover::Edge::right);
    update();
}

// Works like the details popover, but is anchored to the plus button and opens below it. The
// shortcut comes here too, so pressing it again closes the form.
void ConnectionNameHeaderView::toggleCreateTablePopover()
{
    if (m_createTablePopover && m_createTablePopover->isVisible()) {
        m_createTablePopover->close();
        return;
    }
    if (!m_instance)
        return;
    auto *form = new CreateTableForm(m_instance);
    auto *popover = new SidebarPopover(form, m_plusButton, this);
    popover->setObjectName(QStringLiteral("CreateTablePopoverWindow"));
    QPointer<ConnectionNameHeaderView> self(this);
    form->onCreated = [self](const QString &name) {
        if (self)
            self->handleTableCreated(name);
    };
    popover->onWillClose = [self] {
        if (self)
            self->syncHoverState();
    };
    m_createTablePopover = popover;
    popover->showRelativeTo(SidebarPopover::Edge::below);
    update();
}

// Opens the new table's tab without waiting for the list, which is reloaded in the background.
void ConnectionNameHeaderView::handleTableCreated(const QString &name)
{
    if (m_createTablePopover)
        m_createTablePopover->close();
    if (!m_instance)
        return;
    // Read once and used for both the tab and the reload, so they refer to the same schema even if
    // the service's current one changes meanwhile.
    const std::optional<QString> schema = m_instance->databaseService()->currentSchema();
    m_instance->openTableTab(name, std::nullopt, std::nullopt, schema);
    // The lambda captures nothing and takes its values as parameters on purpose. Parameters are
    // copied into the coroutine's frame, whereas captures live in the lambda object, a temporary
    // that is gone after this statement while the load may still be suspended. The instance is
    // used before the first suspension, so the null check above covers it.
    [](QPointer<ConnectionInstance> instance, std::optional<QString> schema) -> QCoro::Task<> {
        try {
            auto load = instance->loadCollections(schema);
            co_await std::move(load);
        } catch (const std::exception &error) {
            // The new table's tab stays open; the list catches up on its next load.
            qCDebug(lcNameHeader) << "Table list refresh failed:" << error.what();
        }
    }(m_instance, schema);
}

// - Editing the connection

void ConnectionNameHeaderView::handleEditRequest()
{
    if (!m_instance)
        return;
    // A connection that isn't up has nothing to interrupt, so the form opens without a question.
    if (m_instance->connectionStatus() != ConnectionStatus::connected) {
        presentEditConnectionSheet();
        return;
    }
    if (window() == this || !isVisible())
        return;
    auto *box = new QMessageBox(window());
    box->setText(tr("Edit Connection"));
    box->setInformativeText(tr("Are you sure you want to edit this active connection?"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *continueButton = box->addButton(tr("Continue"), QMessageBox::AcceptRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    QPointer<ConnectionNameHeaderView> self(this);
    // Anything but Continue, including Escape, leaves the connection as it is. The header is
    // guarded because the box belongs to the window and can outlive it.
    connect(box, &QMessageBox::finished, box, [self, box, continueButton] {
        if (self && box->clickedButton() == continueButton)
            self->presentEditConnectionSheet();
    });
    box->open();
}

void ConnectionNameHeaderView::presentEditConnectionSheet()
{
    if (window() == this || !isVisible() || !m_instance || !m_viewModel)
        return;
    // The sheet belongs to the frame, not to this page: saving closes the page's connection,
    // and the saved record opens again in a new window tab.
    const ApplicationEnvironment &env = m_instance->environment();
    CreateConnectionForm *form = CreateConnectionForm::presentSheet(
        window(), env, {m_instance->sharedConnection(), std::nullopt, QUrl()});
    auto *sheet = qobject_cast<QDialog *>(form->window());
    sheet->setObjectName(QStringLiteral("EditConnectionSheet"));
    // Everything the callbacks need is copied out here: the service weakly, the window actions and
    // the instance's id by value. None of them captures the header, which goes away with its page
    // during a save.
    QPointer<ConnectionService> service = m_viewModel->connectionService();
    const SidebarWindowActions actions = m_viewModel->windowActions();
    const QUuid instanceId = m_instance->id();
    QPointer<QDialog> weakSheet(sheet);
    // The page stays until the saved record has opened in its new tab, so the sheet and its
    // frame outlive the save.
    form->onDisconnect = [service, instanceId]() -> QCoro::Task<void> {
        // The form expects a task in either case, so when the service is gone it gets one that
        // finishes at once.
        if (service)
            return service->closeInstance(instanceId, false);
        return []() -> QCoro::Task<void> { co_return; }();
    };
    form->onSavedConnection = [service, actions, instanceId](std::shared_ptr<Connection> connection, bool) {
        // The new tab has to be opened before the old page is closed: closing first could take
        // away the frame that holds the sheet while this is still running.
        openSavedConnection(service, actions, std::move(connection));
        if (service && service->onCloseWindow)
            service->onCloseWindow(instanceId);
    };
    // The sheet is held weakly, so a close request that arrives after it has been destroyed is
    // ignored.
    form->onClose = [weakSheet] {
        if (weakSheet)
            weakSheet->close();
    };
    m_editSheet = sheet;
    sheet->open();
}
