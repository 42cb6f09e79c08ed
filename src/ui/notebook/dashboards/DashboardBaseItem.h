#pragma once

#include "model/notebook/NotebookKinds.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class BlockActionBar;
class BlockResizeHandle;
class DashboardDragHandle;
class NotebookBlock;
class NotificationCenter;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// What every dashboard card shares: the grip and title above, the hover action bar at the top
// right, the rounded content container, and the width strip on its right and the height strip
// under it. Grip, bar and strips fade in while the pointer is over the card or a strip is dragged;
// a published card has none of them. The card never writes its block: every gesture is a callback,
// the grip's its own.
class DashboardBaseItem : public QWidget {
    Q_OBJECT
public:
    // The title row above the content container, and the strips' thickness while editable.
    static constexpr int titleRowHeight = 30;
    static constexpr int stripThickness = 12;
    static constexpr int fadeMs = 150;

    DashboardBaseItem(NotificationCenter &notifications, QWidget *parent = nullptr);
    ~DashboardBaseItem() override;

    std::function<void(NotebookBlock &, double newHeight)> onResize;
    std::function<void(NotebookBlock &, double dx)> onWidthResize;
    // A strip's drag ended: the gesture's values are final.
    std::function<void()> onResizeEnded;
    std::function<void()> onRun;
    std::function<void()> onToggleDashboardVisibility;

    // The smallest height a height drag may give the block, by the card's kind.
    double minimumHeight() const;

    NotebookBlock *currentBlock() const;
    bool isPublished() const { return m_published; }
    bool isHovered() const { return m_hovered; }
    bool isResizing() const { return m_resizing; }
    // Whether the container's frame is drawn now, and in which colour.
    bool isBorderShown() const;
    QColor borderColor() const;
    // The target opacity of grip, bar and strips.
    double chromeOpacity() const { return m_chromeOpacity; }

    DashboardDragHandle *dragHandle() const { return m_dragHandle; }
    QLabel *titleLabel() const { return m_titleLabel; }
    BlockActionBar *actionBar() const { return m_actionBar; }
    QWidget *blockContainer() const { return m_blockContainer; }
    BlockResizeHandle *resizeHandle() const { return m_resizeHandle; }
    BlockResizeHandle *widthResizeHandle() const { return m_widthResizeHandle; }

    // Re-reads the pointer, for when the card moved under a still pointer (a scroll, a relayout).
    void syncHoverWithMouse();

    // The card being dragged stays in place, nearly transparent.
    static constexpr double draggedOpacity = 0.15;
    void setDragFaded(bool faded);
    bool isDragFaded() const;

protected:
    // Binds the card: block, read-only state, title and which chrome shows. Kinds call it first
    // from their own configure.
    void configureBase(NotebookBlock &block, bool isPublished);
    // Places the kind's content to fill the container.
    void setContent(QWidget *content);
    // Colours are resolved again after an appearance change; kinds add their own.
    virtual void refreshColours();

    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    class DragVeil;

    // Grip, action bar and the two strips: what fades with the hover.
    QList<QWidget *> chromeViews() const;
    void layoutChrome();
    void updateChrome(bool animated);
    void setHovered(bool hovered);
    void resizeHeightBy(double dy);
    void setResizing(bool resizing);

    QPointer<NotebookBlock> m_currentBlock;
    DashboardDragHandle *m_dragHandle;
    QLabel *m_titleLabel;
    BlockActionBar *m_actionBar;
    QWidget *m_blockContainer;
    BlockResizeHandle *m_resizeHandle;
    BlockResizeHandle *m_widthResizeHandle;
    QPointer<QWidget> m_dragVeil;
    QList<QGraphicsOpacityEffect *> m_chromeEffects;
    QList<QPropertyAnimation *> m_chromeFades;
    bool m_published = false;
    bool m_hovered = false;
    bool m_resizing = false;
    double m_chromeOpacity = 0;
};
