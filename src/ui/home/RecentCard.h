#pragma once

#include "ui/home/WorkspaceItem.h"

#include "ui/kit/PaintedButton.h"

#include <QDateTime>

#include <functional>

class QVariantAnimation;

// One card of the recents strip, 200 by 120: the item's icon and tag, its title, second line and
// how long ago it was opened, on a rounded tile that lifts under the pointer. A double click,
// Return or Space opens it (not a stopped container's); a single click only selects it; the
// context menu shows the owner's commands.
class RecentCard : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int cardWidth = 200;
    static constexpr int cardHeight = 120;
    static constexpr int hoverDurationMs = 150;

    RecentCard(WorkspaceItem item, bool containerBacked, bool containerStopped, QWidget *parent = nullptr);

    const WorkspaceItem &item() const { return m_item; }
    bool isContainerBacked() const { return m_containerBacked; }
    bool isContainerStopped() const { return m_containerStopped; }
    // "Just now" under a minute, else how long ago.
    QString timeText() const;
    // The time the card's texts are measured against; taken when the card is made.
    void setNow(const QDateTime &now);
    qreal hoverProgress() const { return m_hover; }

    std::function<void()> onOpen;
    // The card's commands at a global position; fromKeyboard when a key asked for them.
    std::function<void(const QPoint &, bool fromKeyboard)> onContextMenu;

    QSize sizeHint() const override { return {cardWidth, cardHeight + 4}; }

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;
    void setHovering(bool hovering) override;
    // The pointer opens it with a double click only.
    bool hitButton(const QPoint &) const override { return false; }
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QRectF cardRect() const;
    void open();
    void describe();
    void animateHover(qreal target);

    WorkspaceItem m_item;
    bool m_containerBacked;
    bool m_containerStopped;
    QDateTime m_now;
    qreal m_hover = 0;
    QVariantAnimation *m_hoverAnimation = nullptr;
};
