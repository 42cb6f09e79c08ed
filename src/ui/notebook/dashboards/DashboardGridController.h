#pragma once

#include "platform/CoalescedCall.h"
#include "ui/notebook/dashboards/DashboardArrangement.h"
#include "ui/notebook/dashboards/DashboardGridLayout.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class BlockDragController;
class DashboardBaseItem;
class NotebookBlock;
class NotebookTabModels;
class NotebookDragOverlay;
class NotificationCenter;
class QPropertyAnimation;

// The dashboard of one notebook: its header over a grid of cards, one per block the data
// controller shows on the dashboard, laid out by DashboardGridLayout. The grid follows the data
// controller one pass per main-loop turn; a change that arrives off screen waits for the grid to
// be shown, and one that arrives during a drag waits for the drag to end. Cards are rearranged by
// their grips and resized by their strips, and every layout edit is saved; a published (or
// previewed) notebook shows read-only cards. The layout keeps its columns while the charts of the
// grid's own window are frozen.
class DashboardGridController : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int gapAnimationMs = 200;

    DashboardGridController(NotebookTabModels *models, QWidget *headerView,
                            NotificationCenter &notifications, QWidget *parent = nullptr);
    ~DashboardGridController() override;

    // Told the vertical offset, never below 0, after each scroll.
    std::function<void(double)> onScrollOffsetChanged;

    // Room left above the header for a floating toolbar.
    void setTopInset(int height);
    int topInset() const;

    // The plain container the cards live in, as tall as the layout's content.
    QWidget *gridView() const { return m_gridView; }
    const DashboardGridLayout &gridLayout() const { return m_layout; }
    BlockDragController *dragController() const { return m_dragController; }
    NotebookDragOverlay *dragOverlay() const { return m_overlay; }
    // The cards in dashboard order.
    QList<DashboardBaseItem *> cards() const;
    DashboardBaseItem *cardAt(int index) const;
    std::optional<DashboardDropIntent> currentDropIntent() const { return m_currentDropIntent; }
    bool isLayoutFrozen() const { return m_layoutFrozen; }
    bool needsReloadOnVisible() const { return m_needsReloadOnVisible; }
    bool isReadOnly() const;

    // What the cards' gestures come to.
    void handleHeightResize(NotebookBlock &block, double newHeight);
    void handleWidthResize(NotebookBlock &block, double dx);
    void beginCardDrag(int index, QPointF globalPoint);
    void dragMoved(QPointF globalPoint);
    void commitDrop(QPointF globalPoint);
    void endDragCleanup();

    // The grid's height follows the layout's content.
    void updateCollectionHeight();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        std::shared_ptr<NotebookBlock> block;
        DashboardBaseItem *card = nullptr;
        QPropertyAnimation *move = nullptr;
    };

    void dataDidChange();
    bool canShowNow() const;
    void reloadData();
    Entry makeEntry(const std::shared_ptr<NotebookBlock> &block);
    void configure(const Entry &entry, bool published);
    void wire(DashboardBaseItem *card, const std::shared_ptr<NotebookBlock> &block);
    void viewDidLayout();
    double gridWidth() const;
    // A layout pass over the shown blocks; the cards move to their frames, gliding when animated.
    void relayout(bool animated);
    void applyFrames(bool animated);
    void setFrozen(bool frozen, const QVariantMap &info);
    void saveLayoutEdits();

    void updateDropVisuals(const std::optional<DashboardDropIntent> &intent);
    std::optional<QRectF> cardRect(int index) const;
    QRectF rowDimFrame(int row) const;
    QList<QUuid> shownIds() const;
    QList<QUuid> dashboardIds() const;

    NotebookTabModels *m_models;
    NotificationCenter &m_notifications;
    QWidget *m_topSpacer;
    QWidget *m_gridView;
    NotebookDragOverlay *m_overlay;
    BlockDragController *m_dragController;
    DashboardGridLayout m_layout;
    QList<Entry> m_entries;
    std::optional<DashboardDropIntent> m_currentDropIntent;
    QPointer<DashboardBaseItem> m_draggedCard;
    // The dashboard's blocks as the drag found them; a drop over another list moves nothing.
    QList<QUuid> m_idsAtDragStart;
    bool m_reloadAfterDrag = false;
    bool m_layoutFrozen = false;
    bool m_needsReloadOnVisible = false;
    double m_lastKnownWidth = 0;
    CoalescedCall m_dataLoop;
    CoalescedCall m_scrollReport;
};
