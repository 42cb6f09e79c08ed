/*
 * Takes typing, key presses and chip clicks from its child views and turns them into the owner's
 * callbacks. An edit runs through handleTextChanged, which refreshes the placeholder and the
 * button and may turn a typed at sign into the connection menu. Both menus block in execMenu until
 * they close, so the flags that keep Return from sending are set before that call and released
 * after it. Children are placed by hand: after a change to the input's height or a chip's content,
 * layoutSubviews must run.
 */
#include "ui/agent/AgentChatInputView.h"

#include "model/Connection.h"
#include "ui/agent/AgentApprovalModeButton.h"
#include "ui/agent/AgentChatConnectionButton.h"
#include "ui/agent/AgentInputTextView.h"
#include "ui/agent/AgentSendButton.h"
#include "ui/agent/PlainPasteTextView.h"
#include "ui/connectionsetup/DatabaseSelectionView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

constexpr qreal containerRadius = 14;

// The rounded card behind the composer's parts, with a faint outline for its shadow.
class ComposerContainer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = AppearanceService::isDarkFor(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A one-wide pen is centred on its path, so the card is pulled in by half: at a width of
        // 100 the outline covers 0 to 100, uncut.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(SystemColors::color(NamedTint::agentComposerBorder, dark), 1));
        painter.setBrush(SystemColors::color(NamedTint::agentComposerFill, dark));
        painter.drawRoundedRect(card, containerRadius, containerRadius);
    }
};

// A two-line item of the approval menu: the mode's title over its description, checked when
// current. A click chooses it as a plain item would.
class ApprovalModeItem : public QWidget {
public:
    ApprovalModeItem(QWidgetAction *action, AgentWriteApprovalMode mode, bool current)
        : m_action(action), m_current(current)
    {
        setMouseTracking(true);
        // Makes the item repaint when the mouse enters or leaves, which paintEvent needs because
        // it draws the highlight from underMouse().
        setAttribute(Qt::WA_Hover, true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(28, 4, 12, 4);
        layout->setSpacing(1);
        auto *title = new QLabel(AgentApprovalModeButton::title(mode), this);
        title->setTextFormat(Qt::PlainText);
        QFont titleFont = title->font();
        titleFont.setPixelSize(13);
        title->setFont(titleFont);
        auto *description = new QLabel(AgentApprovalModeButton::menuDescription(mode), this);
        description->setTextFormat(Qt::PlainText);
        QFont descriptionFont = description->font();
        descriptionFont.setPixelSize(11);
        description->setFont(descriptionFont);
        ViewStyle::followTextColor(description, SystemColor::secondaryLabel);
        layout->addWidget(title);
        layout->addWidget(description);
        setAccessibleName(AgentApprovalModeButton::title(mode));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool dark = AppearanceService::isDarkFor(this);
        if (underMouse()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(SystemColors::withOpacity(SystemColors::color(SystemColor::controlAccent, dark), 0.18));
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 5, 5);
        }
        if (m_current) {
            const QPixmap check = SymbolImage::pixmap(QStringLiteral("checkmark"), 12,
                                                      SystemColors::color(SystemColor::label, dark), devicePixelRatioF());
            painter.drawPixmap(QRectF(10, 8, 12, 12), check, QRectF(check.rect()));
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()))
            m_action->trigger();
    }

private:
    QWidgetAction *m_action;
    bool m_current;
};

// Connections are matched by id, not by pointer, so two objects for the same connection count as
// equal. A null pointer matches nothing, not even an empty id.
bool sameConnection(const std::shared_ptr<Connection> &a, const QString &keychainId)
{
    return a && a->keychainId() == keychainId;
}

} // namespace

// The connections given here are only offered: none is selected until a setter or the menu picks
// one.
AgentChatInputView::AgentChatInputView(AgentConnections availableConnections, QWidget *parent)
    : QWidget(parent), m_container(new ComposerContainer(this)), m_input(new AgentInputTextView(m_container)),
      m_sendButton(new AgentSendButton(m_container)), m_connectionButton(new AgentChatConnectionButton(m_container)),
      m_approvalModeButton(new AgentApprovalModeButton(m_container)),
      m_placeholder(new QLabel(placeholderText, m_container)),
      m_availableConnections(std::move(availableConnections))
{
    QFont placeholderFont = m_placeholder->font();
    placeholderFont.setPixelSize(AgentInputTextView::fontSize);
    m_placeholder->setFont(placeholderFont);
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setForegroundRole(QPalette::PlaceholderText);
    // Under the input, which draws no background: it shows through and clicks reach the input.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->lower();
    m_input->textView()->setAccessibleName(tr("Message"));
    m_approvalModeButton->hide();
    m_sendButton->setButtonEnabled(false);
    m_sendButton->refreshAppearance();

    runMenu = [](QMenu &menu, const QPoint &at) { return menu.exec(at); };

    QPointer<AgentChatInputView> self(this);
    m_input->onTextChanged = [self] {
        if (self)
            self->handleTextChanged();
    };
    m_input->onReturn = [self] {
        if (self)
            self->handleReturnKey();
    };
    m_input->onHeightChanged = [self] {
        if (self)
            self->layoutSubviews();
    };
    m_sendButton->action = [self] {
        if (self)
            self->sendOrStop();
    };
    m_connectionButton->onPress = [self] {
        if (self && !self->m_availableConnections.isEmpty())
            self->showConnectionMenu(self->m_connectionButton);
    };
    m_approvalModeButton->onPress = [self] {
        if (self)
            self->showApprovalModeMenu();
    };
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layoutSubviews();
}

void AgentChatInputView::focusText()
{
    if (window() && isVisible())
        m_input->textView()->setFocus(Qt::OtherFocusReason);
}

QString AgentChatInputView::text() const
{
    return m_input->textView()->toPlainText();
}

void AgentChatInputView::setText(const QString &text)
{
    // After the quiet edit the height, placeholder and button are brought up to date by hand. The
    // mention check is not among these steps: it belongs to typing.
    m_input->textView()->editQuietly([&] { m_input->textView()->setPlainText(text); });
    m_input->updateHeight();
    updatePlaceholder();
    updateSendButtonState();
}

void AgentChatInputView::updatePlaceholder()
{
    m_placeholder->setVisible(text().isEmpty());
}

void AgentChatInputView::handleTextChanged()
{
    updatePlaceholder();
    updateSendButtonState();
    checkForConnectionMention();
}

// setStreaming only stores its flag, so a caller must follow it with this for the button to
// change. While an answer streams the button stays enabled over an empty input.
void AgentChatInputView::updateSendButtonState()
{
    m_sendButton->setMode(m_isStreaming ? AgentSendButton::Mode::stop : AgentSendButton::Mode::send);
    m_sendButton->setButtonEnabled(m_isStreaming || !text().trimmed().isEmpty());
    m_sendButton->refreshAppearance();
}

void AgentChatInputView::sendOrStop()
{
    // Stopping leaves the typed text alone, so a draft written during an answer survives.
    if (m_isStreaming) {
        onStop();
        return;
    }
    const QString whole = text();
    if (whole.trimmed().isEmpty() || !onSend)
        return;
    // The text goes out untrimmed. The input is cleared after the callback returns, so text the
    // callback puts into the composer is cleared as well.
    onSend(whole);
    setText(QString());
}

void AgentChatInputView::handleReturnKey()
{
    // The pending position is an optional, so this asks whether one is set at all: an at sign at
    // offset 0 holds Return back too.
    if (m_returnHeld || m_isConnectionMenuOpen || m_pendingAtPosition)
        return;
    // The flag eats one Return and is spent: the key press that picks a menu item must not also
    // send the message, and the next one sends as usual.
    if (m_suppressNextReturnSend) {
        m_suppressNextReturnSend = false;
        return;
    }
    sendOrStop();
}

void AgentChatInputView::checkForConnectionMention()
{
    if (m_availableConnections.isEmpty())
        return;
    // Only an at sign the user just typed opens the menu; deleting up to one or pasting one never does.
    if (!m_input->textView()->typedText().endsWith(QLatin1Char('@')))
        return;
    PlainPasteTextView *view = m_input->textView();
    QTextCursor cursor = view->textCursor();
    const int caret = cursor.position();
    if (cursor.hasSelection() || caret < 1)
        return;
    const QString whole = text();
    // The character just before the caret must be the at sign. For "sales @" the caret is at 7 and
    // the sign at 6, so 6 becomes the pending position.
    if (whole.size() < caret || whole.at(caret - 1) != QLatin1Char('@'))
        return;
    if (m_pendingAtPosition == caret - 1)
        return;
    m_pendingAtPosition = caret - 1;
    // The sign is only a trigger and is taken out before the menu opens; dismissing the menu does
    // not bring it back.
    view->editQuietly([&] {
        cursor.setPosition(caret - 1);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        view->setTextCursor(cursor);
    });
    m_input->updateHeight();
    updatePlaceholder();
    updateSendButtonState();
    showConnectionMenu(m_connectionButton);
}

// Drops selected connections that are no longer offered. If none remains, the first offered one
// takes over: with B selected, a new list of A and C selects A. Connections that stay keep their
// old objects, and the owner is told even when nothing changed.
void AgentChatInputView::setAvailableConnections(const AgentConnections &connections)
{
    m_availableConnections = connections;
    QSet<QString> ids;
    for (const auto &connection : connections)
        if (connection)
            ids.insert(connection->keychainId());
    AgentConnections kept;
    for (const auto &connection : std::as_const(m_selectedConnections))
        if (connection && ids.contains(connection->keychainId()))
            kept.append(connection);
    if (kept.isEmpty() && !connections.isEmpty())
        kept = {connections.first()};
    m_selectedConnections = kept;
    m_connectionButton->setConnections(m_selectedConnections);
    layoutSubviews();
    if (onConnectionsChanged)
        onConnectionsChanged(m_selectedConnections);
}

// Takes the list without checking it against the available ones. It reports back through
// onConnectionsChanged, so calling it from that callback would recurse without end.
void AgentChatInputView::setSelectedConnections(const AgentConnections &connections)
{
    m_selectedConnections = connections;
    m_connectionButton->setConnections(m_selectedConnections);
    layoutSubviews();
    if (onConnectionsChanged)
        onConnectionsChanged(m_selectedConnections);
}

void AgentChatInputView::setConnectionButtonCollapsed(bool collapsed)
{
    m_connectionButton->setVisible(!collapsed);
    m_connectionButton->setCollapsed(collapsed);
    layoutSubviews();
}

QAction *AgentChatInputView::execMenu(QMenu &menu, QWidget *anchor)
{
    layoutSubviews();
    // Polishing applies style and font before the size is measured. A menu 120 high then starts at
    // -126 in the anchor's coordinates and ends at -6.
    menu.ensurePolished();
    const QSize size = menu.sizeHint();
    // Above the anchor, left-aligned with it, its lower edge 6 points over the anchor's top.
    const QPoint at = anchor->mapToGlobal(QPoint(0, -6 - size.height()));
    return runMenu(menu, at);
}

void AgentChatInputView::showConnectionMenu(QWidget *anchor)
{
    QMenu menu(this);
    QFont font = menu.font();
    font.setPixelSize(13);
    menu.setFont(font);
    for (const auto &connection : std::as_const(m_availableConnections)) {
        if (!connection)
            continue;
        QAction *item = menu.addAction(connection->name());
        // The item carries the id, not the object, because toggleConnection looks it up again in
        // the list as it stands after the menu has closed.
        item->setData(connection->keychainId());
        item->setCheckable(true);
        item->setChecked(std::any_of(m_selectedConnections.cbegin(), m_selectedConnections.cend(),
                                     [&](const auto &selected) { return sameConnection(selected, connection->keychainId()); }));
        const QString icon = DatabaseSelectionView::iconAsset(connection->databaseType());
        if (SymbolImage::exists(icon))
            item->setIcon(SymbolImage::icon(icon, 16, SystemColors::current(SystemColor::label, this)));
    }
    // Both flags go up before the menu blocks, since Return can arrive while it is open. The
    // second outlives the first, to cover a Return delivered just after closing.
    m_isConnectionMenuOpen = true;
    m_suppressNextReturnSend = true;
    QPointer<AgentChatInputView> self(this);
    QAction *chosen = execMenu(menu, anchor);
    if (!self)
        return;
    // Dismissing the menu yields no item, and the invalid variant then fails the type test below,
    // so the selection stays.
    const QVariant chosenId = chosen ? chosen->data() : QVariant();
    // Cleared before the toggle, so the owner's callback already sees the menu as closed.
    m_pendingAtPosition.reset();
    m_isConnectionMenuOpen = false;
    if (chosenId.typeId() == QMetaType::QString)
        toggleConnection(chosenId.toString());
    afterMenuClosed();
}

// Picking the selected connection deselects it; picking another replaces the selection. With A
// selected, A gives none and B gives B alone. Only the first selected entry is compared: with A
// and B both set by the owner, picking B drops A. An id no longer offered changes nothing.
void AgentChatInputView::toggleConnection(const QString &keychainId)
{
    const auto found = std::find_if(m_availableConnections.cbegin(), m_availableConnections.cend(),
                                    [&](const auto &connection) { return sameConnection(connection, keychainId); });
    if (found == m_availableConnections.cend())
        return;
    if (!m_selectedConnections.isEmpty() && sameConnection(m_selectedConnections.first(), keychainId))
        m_selectedConnections.clear();
    else
        m_selectedConnections = {*found};
    m_connectionButton->setConnections(m_selectedConnections);
    layoutSubviews();
    if (onConnectionsChanged)
        onConnectionsChanged(m_selectedConnections);
}

void AgentChatInputView::showApprovalModeMenu()
{
    QMenu menu(this);
    QAction *heading = menu.addAction(approvalMenuHeading);
    heading->setEnabled(false);
    for (const AgentWriteApprovalMode mode : {AgentWriteApprovalMode::askApproval, AgentWriteApprovalMode::autoApprove}) {
        auto *item = new QWidgetAction(&menu);
        item->setText(AgentApprovalModeButton::title(mode));
        item->setData(rawValue(mode));
        item->setCheckable(true);
        item->setChecked(mode == m_currentApprovalMode);
        item->setDefaultWidget(new ApprovalModeItem(item, mode, mode == m_currentApprovalMode));
        menu.addAction(item);
    }
    m_suppressNextReturnSend = true;
    QPointer<AgentChatInputView> self(this);
    QAction *chosen = execMenu(menu, m_approvalModeButton);
    if (!self)
        return;
    if (chosen && chosen->data().typeId() == QMetaType::QString)
        selectApprovalMode(chosen->data().toString());
    afterMenuClosed();
}

// An unreadable value or the mode already in force ends here, so the owner hears of real changes
// only. setCurrentApprovalMode, by contrast, just stores the mode and does not touch the chip.
void AgentChatInputView::selectApprovalMode(const QString &rawMode)
{
    const std::optional<AgentWriteApprovalMode> mode = fromRawValue<AgentWriteApprovalMode>(rawMode);
    if (!mode || *mode == m_currentApprovalMode)
        return;
    m_currentApprovalMode = *mode;
    m_approvalModeButton->setMode(*mode);
    layoutSubviews();
    if (onApprovalModeChanged)
        onApprovalModeChanged(*mode);
}

void AgentChatInputView::afterMenuClosed()
{
    // A Return that reached the input while the menu closed is swallowed until the loop turns.
    QTimer::singleShot(0, this, [this] { m_suppressNextReturnSend = false; });
    if (window()->isVisible())
        m_input->textView()->setFocus(Qt::PopupFocusReason);
}

// Derives the vertical layout from the input's height. At 20 the composer is 20 + 66 = 86 high and
// the card 82; the 30-point button starts at 14 + 20 + 10 = 44 and ends at 74, leaving 8 below it.
void AgentChatInputView::layoutSubviews()
{
    const int inputHeight = m_input->height();
    const int total = inputHeight + heightAroundInput;
    // Changing the height can send a resize event, which calls this method again; that pass finds
    // the height right and skips this, so the recursion ends.
    if (height() != total || minimumHeight() != total)
        setFixedHeight(total);
    const QRect container(4, 0, std::max(0, width() - 8), total - 4);
    m_container->setGeometry(container);
    const int inner = container.width();
    m_input->setGeometry(14, 14, std::max(0, inner - 28), inputHeight);
    m_placeholder->setGeometry(14, 14, std::max(0, inner - 28), m_placeholder->sizeHint().height());
    const int sendTop = 14 + inputHeight + 10;
    m_sendButton->move(inner - 8 - AgentSendButton::side, sendTop);
    const int rowCentre = sendTop + AgentSendButton::side / 2;
    // Placed from right to left, so the chip's width must be final by now: with an inner width of
    // 300 the button is at 262 and a 90-wide chip at 168.
    m_connectionButton->move(m_sendButton->x() - 4 - m_connectionButton->width(),
                             rowCentre - AgentChatConnectionButton::buttonHeight / 2);
    m_approvalModeButton->move(8, rowCentre - AgentApprovalModeButton::buttonHeight / 2);
}

void AgentChatInputView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}
