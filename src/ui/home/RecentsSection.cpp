/*
 * Builds the recents heading and a horizontally scrolling row of cards, and updates that row with
 * as little work as it can. Each new list of items is matched against the cards already there;
 * matching cards are kept, the rest are deleted, and the row is put in order only if something
 * changed. Cards report to the section, which forwards to its own callbacks along with the item.
 * The strip keeps sideways wheel movement for itself and hands the rest to the owner.
 */
#include "ui/home/RecentsSection.h"

#include "model/Connection.h"
#include "ui/home/RecentCard.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int fadeWidth = 12;

// Fades the cards under the strip's edges into the page background; takes no input.
class EdgeFade : public QWidget {
public:
    // Lies over the cards, so it must let the mouse through or those at the edges could not be
    // clicked.
    explicit EdgeFade(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor background = SystemColors::current(SystemColor::windowBackground, this);
        QColor clear = background;
        clear.setAlpha(0);
        // Both gradients are opaque at the outer edge and clear towards the middle, which is left
        // unpainted.
        QLinearGradient left(0, 0, fadeWidth, 0);
        left.setColorAt(0, background);
        left.setColorAt(1, clear);
        painter.fillRect(QRectF(0, 0, fadeWidth, height()), left);
        QLinearGradient right(width() - fadeWidth, 0, width(), 0);
        right.setColorAt(0, clear);
        right.setColorAt(1, background);
        painter.fillRect(QRectF(width() - fadeWidth, 0, fadeWidth, height()), right);
    }
};

// A horizontal strip: the vertical wheel is left to the page around it.
class HorizontalStrip : public QScrollArea {
public:
    explicit HorizontalStrip(RecentsSection *section) : QScrollArea(section), m_section(section) { }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // The larger axis decides, and a tie counts as vertical. A movement of 30 across and 120
        // down goes to the page, so scrolling does not get stuck when the pointer crosses the
        // strip.
        if (qAbs(event->angleDelta().x()) > qAbs(event->angleDelta().y())) {
            QScrollArea::wheelEvent(event);
            return;
        }
        if (m_section->onVerticalWheel)
            m_section->onVerticalWheel(event);
        else
            event->ignore();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // The fade is found by the object name given to it in the RecentsSection constructor, so
        // the two strings must stay the same. It does not exist yet during early resizes, hence
        // the test.
        if (QWidget *fade = findChild<QWidget *>(QStringLiteral("RecentsEdgeFade"), Qt::FindDirectChildrenOnly))
            fade->setGeometry(rect().adjusted(sideInsetFade, 0, -sideInsetFade, 0));
    }

public:
    // The fade spans 6 points either side of the column's edges.
    int sideInsetFade = RecentsSection::sideInset - 6;

private:
    RecentsSection *m_section;
};

} // namespace

RecentsSection::RecentsSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecentsSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *heading = new QLabel(tr("Recents"), this);
    heading->setFont(ViewStyle::font(14, QFont::DemiBold));
    layout->addWidget(heading);

    auto *strip = new HorizontalStrip(this);
    m_strip = strip;
    m_strip->setObjectName(QStringLiteral("RecentsStrip"));
    // A region, not a stop: Tab goes to its cards.
    m_strip->setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(m_strip, QAccessible::Grouping);
    m_strip->setAccessibleName(tr("Recents"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row is sized by its own layout instead of being fitted to the viewport, as only a row
    // wider than the viewport can scroll.
    m_strip->setWidgetResizable(false);
    m_strip->viewport()->setAutoFillBackground(false);
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(sideInset, 6, sideInset, 6);
    row->setSpacing(12);
    // Ties the row's size to its layout's size hint, so the scroll range follows the number of
    // cards.
    row->setSizeConstraint(QLayout::SetFixedSize);
    // The scroll area takes ownership of the row and needs its layout in place before this call.
    m_strip->setWidget(m_row);
    // A card's widget is 120 + 4 high and the row's margins add 6 above and 6 below, 136 in all.
    m_strip->setFixedHeight(RecentCard::cardHeight + 4 + 12);
    m_fade = new EdgeFade(m_strip);
    m_fade->setObjectName(QStringLiteral("RecentsEdgeFade"));
    m_fade->raise();
    layout->addWidget(m_strip);
    // The section spans the page's full width, so the strip reaches the window's edges; the heading
    // and the first card keep the page's side padding.
    heading->setContentsMargins(sideInset, 0, sideInset, 0);
}

void RecentsSection::setItems(const QList<WorkspaceItem> &items, const QSet<QString> &containerBackedIds,
                              const QSet<QString> &stoppedIds)
{
    // A card whose item and state are unchanged is kept, moved if its place changed, so a change
    // elsewhere lays out nothing here.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<RecentCard *> unused = m_cards;
    QList<RecentCard *> cards;
    for (const WorkspaceItem &item : items) {
        const QString keychainId = item.isConnection() ? item.connectionRecord()->keychainId() : QString();
        const bool stopped = item.isConnection() && stoppedIds.contains(keychainId);
        // Stopped implies backed, the same rule the card applies to itself. Without it a stopped
        // card could compare as different on each call and be rebuilt every time.
        const bool backed = (item.isConnection() && containerBackedIds.contains(keychainId)) || stopped;
        // A kept card still holds its old item, in its texts and in its callbacks, so the records
        // have to match as well as the id.
        const auto kept = std::find_if(unused.begin(), unused.end(), [&](const RecentCard *card) {
            return card->item().id() == item.id() && card->item().connectionRecord() == item.connectionRecord()
                && card->item().notebookRecord() == item.notebookRecord() && card->isContainerBacked() == backed
                && card->isContainerStopped() == stopped;
        });
        if (kept != unused.end()) {
            (*kept)->setNow(now);
            cards.append(*kept);
            // Taking the card out of the pool ensures it is used for one item only. This also
            // invalidates the iterator, so it comes after the last use.
            unused.erase(kept);
            continue;
        }
        auto *card = new RecentCard(item, backed, stopped, m_row);
        // The item is captured by value and so outlives the caller's list. The section's callback
        // is looked up when the card is opened, so it may be set or replaced later.
        card->onOpen = [this, item] {
            if (onOpen)
                onOpen(item);
        };
        card->onContextMenu = [this, item](const QPoint &at, bool fromKeyboard) {
            if (onContextMenu)
                onContextMenu(item, at, fromKeyboard);
        };
        cards.append(card);
    }
    // The same cards in the same order mean that none was left over, so there is nothing to delete
    // or lay out. Their times were already refreshed in the loop.
    if (cards == m_cards)
        return;
    // Leftover cards go first, and the layout drops them as they die, so the indexes below count
    // only cards that stay.
    qDeleteAll(unused);
    auto *row = static_cast<QHBoxLayout *>(m_row->layout());
    for (int i = 0; i < cards.size(); ++i) {
        // After step i the first i + 1 places are final. Going from A, B, C to C, A, the deletion
        // of B leaves A, C, and the first step moves C to the front. For a new card the removal
        // does nothing.
        row->removeWidget(cards.at(i));
        row->insertWidget(i, cards.at(i));
    }
    m_cards = std::move(cards);
    // Resizes the row now instead of at the next layout pass, so the scroll range is right on
    // return.
    m_row->adjustSize();
    m_fade->raise();
}
