#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractItemView;

// Follows the row under the pointer of an item view: on pointer moves, on leaving, and while the
// view scrolls under a pointer at rest (the row is found again from the pointer's position).
// Repaints only the row that lost and the row that gained the hover.
class HoverRowTracker : public QObject {
    Q_OBJECT
public:
    explicit HoverRowTracker(QAbstractItemView *view);

    QModelIndex hoveredIndex() const { return m_hovered; }
    bool isHovered(const QModelIndex &index) const;
    // Where the pointer is, in global coordinates; tests put a still pointer anywhere.
    std::function<QPoint()> globalPointer;

    // Finds the row under the pointer again (after a scroll or a relayout).
    void resync();
    void clear();

signals:
    void hoveredIndexChanged(const QModelIndex &previous, const QModelIndex &current);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovered(const QModelIndex &index);
    void repaintRow(const QModelIndex &index);

    // The view, or null once it is gone or being destroyed (then it is no longer an item view).
    QAbstractItemView *view() const;

    QPointer<QObject> m_view;
    QPersistentModelIndex m_hovered;
};
