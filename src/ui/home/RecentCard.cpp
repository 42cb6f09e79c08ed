/*
 * Paints one recent item as a card and turns keyboard, double click and menu input into the
 * owner's callbacks. A single hover progress between 0 and 1 drives the lift, the colours and the
 * focus ring's position, and an animation moves it and repaints. The time text depends on a stored
 * "now" that the owner refreshes, so painting never reads the clock. Every way of opening ends in
 * one method, which holds the rule about stopped containers.
 */
#include "ui/home/RecentCard.h"

#include "model/Connection.h"
#include "ui/home/RelativeTimeText.h"
#include "ui/home/WorkspaceBadges.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/kit/WorkspaceColors.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QVariantAnimation>

namespace {

// The inset of the contents on all four sides of the card.
constexpr qreal padding = 14;
constexpr qreal radius = 12;
constexpr qreal lift = 2;

} // namespace

// A stopped container counts as container-backed even if the caller did not say so, which means
// the two flags can never contradict each other. The clicked signal serves the keyboard here, as
// hitButton() refuses the pointer.
RecentCard::RecentCard(WorkspaceItem item, bool containerBacked, bool containerStopped, QWidget *parent)
    : PaintedButton(parent), m_item(std::move(item)), m_containerBacked(containerBacked || containerStopped),
      m_containerStopped(containerStopped), m_now(QDateTime::currentDateTimeUtc())
{
    setObjectName(QStringLiteral("RecentCard"));
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_item.title());
    describe();
    connect(this, &QAbstractButton::clicked, this, &RecentCard::open);
}

void RecentCard::describe()
{
    // The pattern matches any string with a character in it, so absent parts fall out before the
    // join. A running item without a subtitle reads as its kind and its time, with no empty place
    // between commas.
    setAccessibleDescription(QStringList{m_item.kindText(), m_containerStopped ? tr("stopped") : QString(),
                                         m_item.subtitle().value_or(QString()), timeText()}
                                 .filter(QRegularExpression(QStringLiteral("."))).join(QStringLiteral(", ")));
}

void RecentCard::setNow(const QDateTime &now)
{
    if (now == m_now)
        return;
    // The text is compared before and after the change, because most steps in time do not alter
    // it. Going from 10 to 40 seconds after opening still gives "Just now", so neither the
    // description nor the picture is redone.
    const QString before = timeText();
    m_now = now;
    if (timeText() == before)
        return;
    describe();
    update();
}

QString RecentCard::timeText() const
{
    return RelativeTimeText::cardLastOpened(m_item.lastOpenedAt(), m_now);
}

QRectF RecentCard::cardRect() const
{
    // Two points of room above the card let it lift without leaving its widget.
    return QRectF(0.5, lift + 0.5 - lift * m_hover, cardWidth - 1, cardHeight - 1);
}

// Built from cardRect(), so the ring rises with the card. Its radius is one less than the card's
// because it lies one point inside, which keeps the corners concentric.
QPainterPath RecentCard::focusRingPath() const
{
    QPainterPath ring;
    ring.addRoundedRect(cardRect().adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    return ring;
}

void RecentCard::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // The position glides with the progress, but the colours have just two states and switch once
    // it passes the halfway point.
    const bool hovered = m_hover > 0.5;
    const QRectF card = cardRect();

    painter.setPen(Qt::NoPen);
    painter.setBrush(WorkspaceColors::cardShadow(hovered));
    painter.drawRoundedRect(card.translated(0, hovered ? 1 : 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    if (dark) // the translucent dark fill would let the shadow show through
        painter.setBrush(SystemColors::color(SystemColor::windowBackground, dark));
    else
        painter.setBrush(Qt::NoBrush);
    // In light mode there is neither pen nor brush at this point, so this call draws nothing.
    painter.drawRoundedRect(card, radius, radius);
    painter.setBrush(WorkspaceColors::cardFill(dark, hovered));
    painter.drawRoundedRect(card, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(WorkspaceColors::cardStroke(dark, hovered), 0.5));
    painter.drawRoundedRect(card, radius, radius);

    const QRectF content = card.adjusted(padding, padding, -padding, -padding);
    if (m_item.isConnection())
        WorkspaceIcons::paintDatabaseType(painter, content.topLeft(), m_item.connectionRecord()->databaseType(),
                                          m_containerStopped);
    else
        WorkspaceIcons::paintNotebook(painter, content.topLeft());
    if (const std::optional<WorkspaceTag> tag = WorkspaceTag::forItem(m_item, m_containerBacked, m_containerStopped, dark)) {
        const QSizeF size = tag->size();
        // Right-aligned with the contents and centred on the icon's height.
        tag->paint(painter, QPointF(content.right() - size.width(), content.top() + (WorkspaceIcons::side - size.height()) / 2));
    }

    const QFont titleFont = ViewStyle::font(TextStyle::body);
    const QFont smallFont = ViewStyle::font(11);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF smallMetrics(smallFont);
    const std::optional<QString> subtitle = m_item.subtitle();
    // The texts are stacked from the bottom up, so without a subtitle the title moves down into
    // its place. With lines of 14 and a title of 16, the title starts 52 above the bottom, or 34
    // without a subtitle.
    qreal y = content.bottom() - smallMetrics.height();
    painter.setFont(smallFont);
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    painter.drawText(QRectF(content.left(), y, content.width(), smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     timeText());
    if (subtitle) {
        y -= 4 + smallMetrics.height();
        painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
        painter.drawText(QRectF(content.left(), y, content.width(), smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         smallMetrics.elidedText(*subtitle, Qt::ElideRight, content.width()));
    }
    y -= 4 + titleMetrics.height();
    painter.setFont(titleFont);
    painter.setPen(SystemColors::color(SystemColor::label, dark));
    painter.drawText(QRectF(content.left(), y, content.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_item.title(), Qt::ElideRight, content.width()));
}

void RecentCard::animateHover(qreal target)
{
    // Created on the first hover and then reused, so a card never pointed at has no animation
    // object.
    if (!m_hoverAnimation) {
        m_hoverAnimation = new QVariantAnimation(this);
        m_hoverAnimation->setDuration(hoverDurationMs);
        m_hoverAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_hover = value.toReal();
            update();
        });
    }
    m_hoverAnimation->stop();
    // Starts from the present progress rather than from an end, so a pointer that leaves halfway
    // through the lift turns the card back without a jump.
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
}

void RecentCard::setHovering(bool hovering)
{
    PaintedButton::setHovering(hovering);
    animateHover(hovering ? 1 : 0);
}

// Reached from both the clicked signal and the double click, so the check for a stopped container
// cannot be bypassed by either.
void RecentCard::open()
{
    if (!m_containerStopped && onOpen)
        onOpen();
}

void RecentCard::mouseDoubleClickEvent(QMouseEvent *)
{
    open();
}

void RecentCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Menu && onContextMenu) {
        // A key press has no pointer position, so the menu is placed at the card's centre.
        onContextMenu(mapToGlobal(rect().center()), true);
        return;
    }
    PaintedButton::keyPressEvent(event);
}

void RecentCard::contextMenuEvent(QContextMenuEvent *event)
{
    if (onContextMenu)
        onContextMenu(event->globalPos(), event->reason() == QContextMenuEvent::Keyboard);
}

