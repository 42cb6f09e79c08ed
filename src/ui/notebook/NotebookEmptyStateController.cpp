/*
 * Shows the prompt of an empty notebook and hands what the user writes to the agent through the
 * tab state. Text changes update the placeholder and send button and look for a typed "@", which
 * is removed and opens the connection menu. Sending stores the chosen connections and the message,
 * then opens the right sidebar. Return passes through several flags first, so that a key press
 * meant for the menu does not send. The selection is checked against the document's connections
 * when they change and when the widget is shown.
 */
#include "ui/notebook/NotebookEmptyStateController.h"

#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/NotebookColors.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/notebook/EmptyStateInputControls.h"
#include "ui/notebook/blocks/NotebookActionBarView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// The prompt's rounded box: a soft shadow under a fill with a hairline border.
class InputContainer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = AppearanceService::isDarkFor(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Leaves a margin for the shadow, which reaches 4 to the sides, 2 above and 6 below, being
        // moved down by 2.
        const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -8);
        painter.setPen(Qt::NoPen);
        // Four stacked layers, largest first, each with a quarter of the shadow's alpha. They
        // overlap most near the box, so the edge fades outwards without a blur.
        for (int spread = 4; spread >= 1; --spread) {
            QColor shadow = NotebookColors::inputContainerShadow();
            shadow.setAlphaF(shadow.alphaF() / 4);
            painter.setBrush(shadow);
            painter.drawRoundedRect(box.translated(0, 2).adjusted(-spread, -spread, spread, spread), 18 + spread, 18 + spread);
        }
        painter.setBrush(NotebookColors::inputContainerFill(dark));
        painter.setPen(QPen(NotebookColors::inputContainerBorder(dark), 1));
        // The half-pixel inset centres the 1 wide pen inside the box, which keeps the hairline
        // crisp.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

} // namespace

// Keeps the models pointer for its lifetime, so they have to outlive it. The first sync runs
// directly, so a connection is preselected before any change is signalled.
NotebookEmptyStateController::NotebookEmptyStateController(NotebookTabModels *models,
                                                           NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_models(models), m_connectionsLoop([this] { syncSelectedConnections(); })
{
    setObjectName(QStringLiteral("NotebookEmptyStateController"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 80);
    m_stack = new QWidget(this);
    m_stack->setMaximumWidth(maximumWidth);
    m_stackLayout = new QVBoxLayout(m_stack);
    m_stackLayout->setContentsMargins(0, 0, 0, 0);
    m_stackLayout->setSpacing(32);
    // Equal stretches above and below centre the stack in what the margins leave; the bottom
    // margin of 80 puts it 40 above the true middle.
    outer->addStretch(1);
    outer->addWidget(m_stack, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_heading = new QLabel(tr("What would you like to build?"), m_stack);
    m_heading->setFont(ViewStyle::font(22, QFont::DemiBold));
    m_betaTag = new QLabel(tr("BETA"), m_stack);
    m_betaTag->setFont(ViewStyle::font(9, QFont::Bold));
    m_betaTag->setAlignment(Qt::AlignCenter);
    titleRow->addStretch(1);
    titleRow->addWidget(m_heading, 0, Qt::AlignBaseline);
    titleRow->addWidget(m_betaTag, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    m_stackLayout->addLayout(titleRow);
    m_stackLayout->addWidget(buildInputRow());
    // Guarded because the action bar's callback may run after the document is gone; a press then
    // adds nothing.
    QPointer<NotebookDocument> document(&models->document());
    m_actionBar = new NotebookActionBarView([document](NotebookBlockKind kind, std::optional<int>) {
        if (document)
            document->addBlock(kind, NotebookDocument::manualSource);
    }, std::nullopt, {}, m_stack);
    m_stackLayout->addWidget(m_actionBar, 0, Qt::AlignHCenter);

    // Has to follow buildInputRow, which creates the input widgets coloured here.
    applyColors();
    // The tag keeps the colours of the appearance it was built in; its text follows.
    const bool dark = AppearanceService::isDarkFor(this);
    m_betaTag->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 4px; padding: 3px; }")
                                 .arg(SystemColors::styleSheetValue(NotebookColors::betaTagFill(dark)),
                                      SystemColors::styleSheetValue(NotebookColors::betaTagBorder(dark))));
    notifications.observe(this, QStringLiteral("appAppearanceDidChange"), [this](const QVariantMap &) { applyColors(); });
    connect(&models->document(), &NotebookDocument::connectionsChanged, this, [this] { m_connectionsLoop.schedule(); });
    syncSelectedConnections();
}

// Builds the box with its text input, placeholder and buttons, and wires them up. The placeholder
// is in no layout; showEvent places it over the input.
QWidget *NotebookEmptyStateController::buildInputRow()
{
    m_inputContainer = new InputContainer(m_stack);
    // The extra 8 and 10 are the shadow margins that InputContainer leaves around its box, 4 + 4
    // across and 2 + 8 down, so the visible box is at least 360 by 56.
    m_inputContainer->setMinimumSize(360 + 8, 56 + 10);
    m_inputTextView = new EmptyStateInputTextView(m_inputContainer);
    m_inputPlaceholderLabel = new QLabel(tr("Ask a data question..."), m_inputContainer);
    m_inputPlaceholderLabel->setFont(ViewStyle::font(15));
    m_inputPlaceholderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_connectionButton = new EmptyStateConnectionButton(m_inputContainer);
    m_sendButton = new EmptyStateSendButton(m_inputContainer);

    QPointer<NotebookEmptyStateController> self(this);
    m_inputTextView->onTextChanged = [self] {
        if (self)
            self->handleTextChanged();
    };
    m_inputTextView->onReturn = [self] {
        if (self)
            self->handleReturn();
    };
    // Notes whether the latest edit inserted a lone "@", for detectAtTrigger to consume. An "@"
    // put in at position 5 is reported as position 5, removed 0, added 1. Pasting "a@" adds two
    // characters and typing over a selection removes some, so neither counts.
    connect(m_inputTextView->textView()->document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                const QString text = m_inputTextView->text();
                m_lastEditTypedAt = removed == 0 && added == 1 && position < text.size() && text.at(position) == QLatin1Char('@');
            });
    // openConnectionMenu does not check for an empty list itself, so the check is made here and in
    // detectAtTrigger.
    connect(m_connectionButton, &QAbstractButton::clicked, this, [this] {
        if (!m_models->document().connections().isEmpty())
            openConnectionMenu();
    });
    connect(m_sendButton, &QAbstractButton::clicked, this, &NotebookEmptyStateController::handleSend);

    // Input at the top left; connection and send buttons at the bottom right (inside the shadow margins).
    auto *row = new QGridLayout(m_inputContainer);
    row->setContentsMargins(4 + 20, 2 + 18, 4 + 12, 8 + 12);
    row->setHorizontalSpacing(0);
    row->setVerticalSpacing(0);
    // The input spans both rows while the buttons sit in the lower one; the stretch on the upper
    // row keeps them at the bottom as the text grows.
    row->addWidget(m_inputTextView, 0, 0, 2, 1, Qt::AlignTop);
    row->setColumnMinimumWidth(1, 8);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(m_connectionButton, 0, Qt::AlignVCenter);
    buttons->addWidget(m_sendButton, 0, Qt::AlignVCenter);
    row->addLayout(buttons, 1, 2, Qt::AlignBottom | Qt::AlignRight);
    row->setColumnStretch(0, 1);
    row->setRowStretch(0, 1);
    m_inputTextView->setMinimumWidth(120);
    setTabOrder(m_inputTextView->textView(), m_connectionButton);
    setTabOrder(m_connectionButton, m_sendButton);
    return m_inputContainer;
}

// Focuses the input and brings the selection up to date. After a send has emptied the selection,
// showing the widget again preselects the first connection offered.
void NotebookEmptyStateController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_inputTextView->isVisible())
        m_inputTextView->textView()->setFocus(Qt::OtherFocusReason);
    syncSelectedConnections();
    // The placeholder sits on the first line of the input.
    m_inputPlaceholderLabel->adjustSize();
    // Centres the placeholder in a single line of input: a line of 20 and a label of 18 move it
    // down by 1.
    m_inputPlaceholderLabel->move(m_inputTextView->geometry().topLeft() +
                                  QPoint(0, (m_inputTextView->singleLineHeight() - m_inputPlaceholderLabel->height()) / 2));
}

// Label and text colours have to be set again for a new appearance, while the box picks its
// colours as it paints and only needs a repaint.
void NotebookEmptyStateController::applyColors()
{
    ViewStyle::setTextColor(m_heading, SystemColors::current(SystemColor::label, this));
    ViewStyle::setTextColor(m_betaTag, SystemColors::current(NamedTint::appAccent, this));
    ViewStyle::setTextColor(m_inputPlaceholderLabel, SystemColors::current(SystemColor::tertiaryLabel, this));
    ViewStyle::setTextColor(m_inputTextView->textView(), SystemColors::current(SystemColor::label, this));
    m_inputContainer->update();
    m_sendButton->update();
    m_connectionButton->update();
}

// The "@" check comes last because it can open the menu, which blocks until closed; the
// placeholder and button are up to date by then.
void NotebookEmptyStateController::handleTextChanged()
{
    m_inputPlaceholderLabel->setVisible(m_inputTextView->text().isEmpty());
    updateSendButtonState();
    detectAtTrigger();
}

void NotebookEmptyStateController::updateSendButtonState()
{
    m_sendButton->setActive(!m_inputTextView->text().trimmed().isEmpty() || !m_selectedConnections.isEmpty());
}

// Return is dropped while the menu is open or an "@" is being handled. After that,
// m_suppressNextReturnSend swallows one more, and clearing it here lets the following Return send.
void NotebookEmptyStateController::handleReturn()
{
    if (m_connectionMenuOpen || m_pendingAtDetection)
        return;
    if (m_suppressNextReturnSend) {
        m_suppressNextReturnSend = false;
        return;
    }
    handleSend();
}

// Hands the prompt to the tab state and resets the input. Blank text returns before anything
// changes.
void NotebookEmptyStateController::handleSend()
{
    const QString message = m_inputTextView->text().trimmed();
    if (message.isEmpty())
        return;
    // The connections are stored before the message and the sidebar is shown last, so whatever
    // reacts to either finds the rest in place.
    if (!m_selectedConnections.isEmpty())
        m_models->tabState().setPendingAgentConnections(m_selectedConnections);
    m_models->tabState().setPendingAgentMessage(message);
    m_models->tabState().setRightSidebarVisible(true);
    m_inputContainer->hide();
    m_inputTextView->textView()->clear();
    m_inputTextView->updateHeight();
    m_inputPlaceholderLabel->show();
    m_selectedConnections.clear();
    m_connectionButton->updateConnections({});
    m_sendButton->setActive(false);
}

// Drops chosen connections that are no longer offered, compared by keychain id, then falls back to
// the first offered. With A and B offered and B chosen, removing B selects A; with nothing offered
// the selection stays empty.
void NotebookEmptyStateController::syncSelectedConnections()
{
    const NotebookDocument::Connections offered = m_models->document().connections();
    QSet<QString> keychainIds;
    for (const std::shared_ptr<Connection> &connection : offered)
        keychainIds.insert(connection->keychainId());
    m_selectedConnections.removeIf([&](const std::shared_ptr<Connection> &connection) {
        return !keychainIds.contains(connection->keychainId());
    });
    if (m_selectedConnections.isEmpty() && !offered.isEmpty())
        m_selectedConnections.append(offered.first());
    m_connectionButton->updateConnections(m_selectedConnections);
}

void NotebookEmptyStateController::detectAtTrigger()
{
    // Only an "@" typed just now counts: deleting text or moving the caret never opens the menu.
    const bool typedAt = m_lastEditTypedAt;
    // Cleared before any return below, so one typed "@" is considered once at most.
    m_lastEditTypedAt = false;
    if (!typedAt || m_models->document().connections().isEmpty())
        return;
    const QTextCursor cursor = m_inputTextView->textView()->textCursor();
    if (cursor.hasSelection() || cursor.position() < 1)
        return;
    // The caret has to stand right after the "@": in "ab@" it is at 3, index 2 is checked, and 2
    // is passed on.
    if (m_inputTextView->text().at(cursor.position() - 1) != QLatin1Char('@'))
        return;
    if (m_pendingAtDetection)
        return;
    // Set before the "@" is removed, because that edit changes the text and can lead back here; it
    // also holds off Return.
    m_pendingAtDetection = true;
    handleAtTrigger(cursor.position() - 1);
}

// Removes the "@" at the position, if it is still there, and opens the menu either way. Returns
// only after the menu has closed.
void NotebookEmptyStateController::handleAtTrigger(int position)
{
    const QString text = m_inputTextView->text();
    if (position >= 0 && position < text.size() && text.at(position) == QLatin1Char('@')) {
        QTextCursor cursor(m_inputTextView->textView()->document());
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        // Removing the "@" is not itself a typed "@".
        cursor.removeSelectedText();
        m_lastEditTypedAt = false;
        // The removal used a cursor of its own, so the visible caret is placed explicitly: "ab@c"
        // becomes "abc" with the caret between b and c.
        QTextCursor caret = m_inputTextView->textView()->textCursor();
        caret.setPosition(position);
        m_inputTextView->textView()->setTextCursor(caret);
        m_inputTextView->updateHeight();
        m_inputPlaceholderLabel->setVisible(m_inputTextView->text().isEmpty());
    }
    // From here m_connectionMenuOpen takes over holding off Return; it is set before the menu
    // starts its event loop.
    m_pendingAtDetection = false;
    openConnectionMenu();
}

// Runs the menu modally and applies the choice after it closes. The menu lives on the stack, so
// m_connectionMenu is set only while exec runs.
void NotebookEmptyStateController::openConnectionMenu()
{
    QMenu menu(this);
    menu.setFont(ViewStyle::font(13));
    menu.setAccessibleName(tr("Connections"));
    const QStringList selectedIds = [this] {
        QStringList ids;
        for (const std::shared_ptr<Connection> &connection : m_selectedConnections)
            ids.append(connection->keychainId());
        return ids;
    }();
    for (const std::shared_ptr<Connection> &connection : m_models->document().connections()) {
        QAction *item = menu.addAction(connection->name());
        item->setCheckable(true);
        item->setChecked(selectedIds.contains(connection->keychainId()));
        // The id is stored rather than the connection, so the pick is looked up in the list as it
        // stands after the menu closes.
        item->setData(connection->keychainId());
        const QString asset = rawValue(connection->databaseType());
        // A database type without a matching symbol keeps a plain text entry.
        if (SymbolImage::exists(asset))
            item->setIcon(SymbolImage::icon(asset, 16, SystemColors::databaseTypeColor(connection->databaseType())));
    }
    // Applies pending layout changes first, so that the button's geometry read below is current.
    m_inputContainer->layout()->activate();
    const QSize size = menu.sizeHint();
    const QRect anchor = m_connectionButton->geometry();
    // The menu's bottom edge 6 points above the button, their leading edges aligned.
    const QPoint at = m_inputContainer->mapToGlobal(QPoint(anchor.left(), anchor.top() - 6 - size.height()));
    // Both flags have to be set before exec, whose event loop can deliver a Return to the input
    // while this call is still waiting.
    m_connectionMenuOpen = true;
    m_suppressNextReturnSend = true;
    m_connectionMenu = &menu;
    // Stays null when the menu is dismissed, leaving the selection alone. The action belongs to
    // the menu, so its data is read before this method returns.
    QAction *chosen = nullptr;
    connect(&menu, &QMenu::triggered, this, [&chosen](QAction *item) { chosen = item; });
    menu.exec(at);
    m_connectionMenu = nullptr;
    m_pendingAtDetection = false;
    m_connectionMenuOpen = false;
    if (chosen)
        connectionPicked(chosen->data().toString());
    // The Return that closed the menu may still be queued; the next turn lets Return send again.
    m_returnSendRelease.schedule();
    if (window())
        m_inputTextView->textView()->setFocus(Qt::PopupFocusReason);
}

// Makes the picked connection the only one chosen, or clears the choice if it was chosen already:
// with A chosen, picking B gives B, and picking B again gives none. An id that is no longer
// offered changes nothing.
void NotebookEmptyStateController::connectionPicked(const QString &keychainId)
{
    std::shared_ptr<Connection> picked;
    for (const std::shared_ptr<Connection> &connection : m_models->document().connections())
        if (connection->keychainId() == keychainId) {
            picked = connection;
            break;
        }
    if (!picked)
        return;
    // Copied before the clear, since the comparison below needs the earlier choice.
    const QList<std::shared_ptr<Connection>> chosen = m_selectedConnections;
    m_selectedConnections.clear();
    // Picking the chosen connection again leaves none chosen.
    if (chosen.isEmpty() || chosen.first()->keychainId() != keychainId)
        m_selectedConnections.append(picked);
    m_connectionButton->updateConnections(m_selectedConnections);
    updateSendButtonState();
}
