#pragma once

#include "model/notebook/NotebookKinds.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class BlockInsertionIndicatorView;
class NotebookActionBarView;
class NotebookGridLayout;
class QWidget;

// The "Add new" bands between a notebook's rows and the inline insert bar one of them opens, on
// the canvas: a band per gap of the layout, named for where it adds; the open bar stands in the
// room the layout makes for it, and a press elsewhere or Escape in it closes it.
class NotebookInsertBars : public QObject {
    Q_OBJECT
public:
    struct Surroundings {
        QWidget *canvas;
        NotebookGridLayout *layout;
        // Lays the canvas out again (gliding when animated), which places the bars again.
        std::function<void(bool animated)> relayout;
        std::function<void(NotebookBlockKind kind, std::optional<int> index)> insert;
        // What a band says it adds ("Add block below Query 1").
        std::function<QString(int gapIndex)> nameOfGap;
    };

    NotebookInsertBars(Surroundings surroundings, QObject *parent = nullptr);

    const QList<BlockInsertionIndicatorView *> &indicators() const { return m_indicators; }
    NotebookActionBarView *inlineBar() const { return m_inlineBar; }
    std::optional<int> expandedGapIndex() const { return m_expandedGapIndex; }

    // A band per gap of the layout at its place, hidden while dragging, and the open bar in its room.
    void place(bool dragging);
    void rename();
    // Opens the bar at the gap (any open one closes first); its first button takes the keyboard.
    void open(int gapIndex);
    void close(bool animated);
    // Drops the bar and the room kept for it without a layout pass: a drag lays the canvas out itself.
    void dropBar();
    void hideIndicators();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Surroundings m_surroundings;
    QList<BlockInsertionIndicatorView *> m_indicators;
    NotebookActionBarView *m_inlineBar = nullptr;
    std::optional<int> m_expandedGapIndex;
};
