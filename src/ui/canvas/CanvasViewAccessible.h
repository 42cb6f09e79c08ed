#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QSet>
#include <QUuid>

class CanvasView;

// The canvas as screen readers see it: a canvas whose children are its table cards, each named
// by its table, with its place on screen and whether it is selected.
class CanvasViewAccessible : public QAccessibleWidget {
public:
    explicit CanvasViewAccessible(CanvasView *view);
    ~CanvasViewAccessible() override;

    // Makes Qt build this interface for every canvas view.
    static void install();
    // The cards changed: drops the interfaces of cards that went and tells the readers when the
    // set of cards differs.
    static void documentChanged(CanvasView *view);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

private:
    CanvasView *view() const;
    void prune();

    mutable QHash<QUuid, QAccessibleInterface *> m_cards;
    QSet<QUuid> m_announced;
};
