/*
 * Builds a popup list of chats under date headings, with a row for each chat. The constructor
 * sorts the chats into groups, creates the headings and rows inside a scroll area, and then fixes
 * the popup's size from the finished content. A row reports a click or a chosen Delete through its
 * own callbacks, which the popup forwards to onSelectChat and onDeleteChat together with the chat.
 * The popup itself neither changes the chats nor removes rows; that is left to whoever sets those
 * two callbacks. showBelow then places the finished popup under an anchor widget.
 */
#include "ui/agent/AgentChatHistoryPopoverController.h"

#include "model/chat/AgentChat.h"
#include "ui/kit/HoverBackground.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

namespace {
constexpr int contentInset = 6;
constexpr int rowWidth = AgentChatHistoryPopoverController::popoverWidth - 2 * contentInset;
constexpr int rowHeight = 30;
constexpr int checkSize = 10;

// PlainText keeps QLabel from detecting markup in the text and rendering it as rich text.
QLabel *plainLabel(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

ChatHistoryRowView::ChatHistoryRowView(const QString &title, bool selected, int width, QWidget *parent)
    : AgentPanelButton(parent), m_title(title), m_selected(selected)
{
    setFiresOnPress(false);
    setFixedSize(width, rowHeight);
    setAccessibleName(title);
    if (selected)
        setAccessibleDescription(tr("Current chat"));
    // The default opens the menu modally and returns the chosen action, or null when it is
    // dismissed. Being a member, it can be replaced with another way to pick an action.
    runMenu = [](QMenu &menu, const QPoint &at) { return menu.exec(at); };
    connect(this, &QAbstractButton::clicked, this, [this] { onSelect(); });
}

void ChatHistoryRowView::paintButton(QPainter &painter, bool dark)
{
    QFont font = this->font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(SystemColors::color(SystemColor::label, dark));
    // The label keeps 8 from the edge, or 6 before the check mark.
    const qreal right = m_selected ? width() - 8 - checkSize - 6 : width() - 8;
    const QFontMetricsF metrics(font);
    // In a row 300 wide, an unselected title gets 300 - 8 - 8 = 284. A selected one ends at 300 -
    // 8 - 10 - 6 = 276 and so gets 268; longer titles are elided.
    painter.drawText(QRectF(8, 0, right - 8, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(m_title, Qt::ElideRight, right - 8));
    if (m_selected) {
        const QPixmap check = SymbolImage::pixmap(QStringLiteral("checkmark"), checkSize,
                                                  SystemColors::color(SystemColor::secondaryLabel, dark),
                                                  devicePixelRatioF());
        painter.drawPixmap(QRectF(width() - 8 - checkSize, (height() - checkSize) / 2.0, checkSize, checkSize), check,
                           QRectF(check.rect()));
    }
}

void ChatHistoryRowView::setHovering(bool hovering)
{
    AgentPanelButton::setHovering(hovering);
    applyHoverBackground(*this, isHovering(), 6);
}

void ChatHistoryRowView::mousePressEvent(QMouseEvent *event)
{
    // The base handles the press first, so that a background it may set is cleared by the call
    // that follows.
    AgentPanelButton::mousePressEvent(event);
    // No pressed colour.
    applyHoverBackground(*this, false, 6);
}

void ChatHistoryRowView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *remove = menu.addAction(SymbolImage::icon(QStringLiteral("trash"), 14,
                                                       SystemColors::current(SystemColor::label, this)),
                                     tr("Delete"));
    QPointer<ChatHistoryRowView> self(this);
    // A dismissed menu yields null, which never equals the Delete action, so onDelete runs only
    // for an actual choice.
    if (runMenu(menu, event->globalPos()) == remove && self)
        onDelete();
}

AgentChatHistoryPopoverController::AgentChatHistoryPopoverController(QList<std::shared_ptr<AgentChat>> chats,
                                                                     std::optional<QUuid> currentChatId, QDateTime now,
                                                                     QWidget *parent)
    : QWidget(parent, Qt::Popup)
{
    // Closing the popup merely hides it; deleting it stays with its parent or owner.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAccessibleName(tr("Chat History"));
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(contentInset, contentInset, contentInset, contentInset);
    stack->setSpacing(0);
    // Ties the content's minimum size to its layout, so the resizable scroll area scrolls a long
    // list instead of squeezing it.
    stack->setSizeConstraint(QLayout::SetMinAndMaxSize);

    const QList<AgentChatDateGroup> groups = groupChatsByDate(chats, now);
    // Empty groups have already been dropped, so no groups means no chats at all, and the loop
    // below adds nothing.
    if (groups.isEmpty()) {
        auto *empty = plainLabel(tr("No chats yet"), 13, QFont::Normal, content);
        empty->setAlignment(Qt::AlignCenter);
        ViewStyle::followTextColor(empty, SystemColor::secondaryLabel);
        empty->setFixedWidth(rowWidth);
        empty->setContentsMargins(0, 20, 0, 20);
        stack->addWidget(empty);
    }
    QPointer<AgentChatHistoryPopoverController> self(this);
    for (const AgentChatDateGroup &group : groups) {
        auto *heading = plainLabel(group.title, 11, QFont::Medium, content);
        heading->setContentsMargins(8, 8, 8, 4);
        heading->setFixedWidth(rowWidth);
        QPalette tertiary = heading->palette();
        // The colour is read once while the popup is built, unlike the empty label's, which is
        // handed to followTextColor.
        tertiary.setColor(QPalette::WindowText, SystemColors::current(SystemColor::tertiaryLabel, this));
        heading->setPalette(tertiary);
        stack->addWidget(heading);
        m_headings.append(group.title);
        for (const std::shared_ptr<AgentChat> &chat : group.chats) {
            // Without a current chat id no row is marked as selected.
            const bool selected = currentChatId && chat->id() == *currentChatId;
            auto *row = new ChatHistoryRowView(historyDisplayTitle(chat->title()), selected, rowWidth, content);
            // Each callback shares ownership of its chat, so the chat stays valid for the row's
            // lifetime even if the caller's list lets go of it.
            row->onSelect = [self, chat] {
                if (self)
                    self->onSelectChat(chat);
            };
            row->onDelete = [self, chat] {
                if (self)
                    self->onDeleteChat(chat);
            };
            stack->addWidget(row);
            m_rows.append(row);
        }
    }
    // The scroll area takes ownership of the content here, which was created without a parent.
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Measured only after all rows are in the layout. Three chats in one group need 3 * 30 for the
    // rows, 2 * 6 for the insets and the heading's height; a total above maximumHeight is reached
    // by scrolling.
    const int height = std::clamp(content->sizeHint().height(), minimumHeight, maximumHeight);
    setFixedSize(popoverWidth, height);
}

void AgentChatHistoryPopoverController::showBelow(QWidget *anchor)
{
    // A popup is a top-level window, so move() needs global coordinates; the extra 4 leaves a gap
    // under the anchor.
    const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    move(below);
    show();
}

// Puts each chat into the first group whose start it reaches, keeping the input order within a
// group. With now at 15 May 10:00 the groups start on 15 May, 14 May, 8 May and 15 April, so a
// chat of 10 May lands in "Previous 7 Days" and one of 1 April in "Older".
QList<AgentChatDateGroup> AgentChatHistoryPopoverController::groupChatsByDate(
    const QList<std::shared_ptr<AgentChat>> &chats, const QDateTime &now)
{
    // Day limits are taken in the time zone of now, so the caller's choice of zone decides where
    // one day ends and the next begins.
    const QTimeZone zone = now.timeZone();
    const QDate today = now.date();
    // Calendar days, so a daylight-saving change moves a bound by a day, never by 24 hours.
    const struct {
        QString title;
        QDateTime from;
    } bounds[] = {
        {QStringLiteral("Today"), today.startOfDay(zone)},
        {QStringLiteral("Yesterday"), today.addDays(-1).startOfDay(zone)},
        {QStringLiteral("Previous 7 Days"), today.addDays(-7).startOfDay(zone)},
        {QStringLiteral("Previous 30 Days"), today.addDays(-30).startOfDay(zone)},
    };
    QList<AgentChatDateGroup> groups;
    // Groups are created in the order of bounds, with "Older" appended last, so an index into
    // bounds is also an index into groups.
    for (const auto &bound : bounds)
        groups.append({bound.title, {}});
    groups.append({QStringLiteral("Older"), {}});
    for (const std::shared_ptr<AgentChat> &chat : chats) {
        // Starts at 4, the position of "Older", which stands when no bound matches. The bounds run
        // from newest to oldest, so the search must stop at the first match; a time later than now
        // falls under "Today".
        qsizetype index = std::size(bounds);
        for (qsizetype i = 0; i < qsizetype(std::size(bounds)); ++i) {
            if (chat->updatedAt() >= bounds[i].from) {
                index = i;
                break;
            }
        }
        groups[index].chats.append(chat);
    }
    // Has to wait until all chats are placed, because removing a group shifts the indexes used
    // above.
    groups.removeIf([](const AgentChatDateGroup &group) { return group.chats.isEmpty(); });
    return groups;
}

// Turns a title into one line: each run of whitespace, line breaks included, becomes a single
// space and the ends are trimmed. "  Sales \n report " becomes "Sales report", and a title that is
// blank or empty falls back to the default title.
QString AgentChatHistoryPopoverController::historyDisplayTitle(const QString &title)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QString joined = title.split(whitespace, Qt::SkipEmptyParts).join(QLatin1Char(' '));
    return joined.isEmpty() ? AgentChat::defaultTitle : joined;
}
