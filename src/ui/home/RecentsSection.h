#pragma once

#include "ui/home/WorkspaceItem.h"

#include <QSet>
#include <QWidget>

#include <functional>

class QScrollArea;
class QWheelEvent;
class RecentCard;

// "Recents" over a horizontal strip of at most eight cards, faded under both edges. It spans the
// page's full width, so the strip reaches the window's edges while its heading and first card line
// up with the page's padded column; a vertical wheel over it scrolls the page.
class RecentsSection : public QWidget {
    Q_OBJECT
public:
    // The page's side padding, which the strip reaches past.
    static constexpr int sideInset = 28;

    explicit RecentsSection(QWidget *parent = nullptr);

    void setItems(const QList<WorkspaceItem> &items, const QSet<QString> &containerBackedIds,
                  const QSet<QString> &stoppedIds);
    QList<RecentCard *> cards() const { return m_cards; }
    QScrollArea *strip() const { return m_strip; }

    std::function<void(const WorkspaceItem &)> onOpen;
    std::function<void(const WorkspaceItem &, const QPoint &, bool fromKeyboard)> onContextMenu;
    // A vertical wheel over the strip, for the page to scroll.
    std::function<void(QWheelEvent *)> onVerticalWheel;

private:
    QScrollArea *m_strip = nullptr;
    QWidget *m_row = nullptr;
    QWidget *m_fade = nullptr;
    QList<RecentCard *> m_cards;
};
