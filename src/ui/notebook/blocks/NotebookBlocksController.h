#pragma once

#include "platform/CoalescedCall.h"
#include "ui/notebook/NotebookBlockController.h"
#include "ui/notebook/NotebookScrollPane.h"
#include "ui/notebook/blocks/NotebookBaseItem.h"
#include "ui/notebook/blocks/NotebookBlockListDiff.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"
#include "ui/notebook/blocks/NotebookTabOrder.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class BlockInsertionIndicatorView;
class NotebookActionBarView;
class NotebookBlock;
class NotebookBlockDrags;
class NotebookBlockPopups;
class NotebookInsertBars;
class NotebookTabModels;
class QParallelAnimationGroup;

// The document body of a notebook: its blocks in rows of cards, the "Add new" bands between rows
// and the insert bar under the last one, in a scroll area under the notebook's header. It follows
// the document's block list and changes it only through the document. Each block
// has one controller, made when its card first comes within the lazy-load margin and kept until
// the block leaves the notebook; cards are never recycled. Blocks are moved by dragging their
// grip (NotebookBlockDrags); a card's bar opens the block menu and the configure popover
// (NotebookBlockPopups); NotebookTabOrder keeps the stops in reading order.
class NotebookBlocksController : public NotebookScrollPane {
    Q_OBJECT
public:
    // Cards and first loads reach this far beyond the visible area.
    static constexpr int lazyLoadMargin = 300;
    static constexpr int listAnimationMs = 200;

    NotebookBlocksController(NotebookTabModels *models, QWidget *headerView,
                             NotificationCenter &notifications, QWidget *parent = nullptr);
    ~NotebookBlocksController() override;

    NotebookTabModels *models() const { return m_models; }
    const NotebookGridLayout &gridLayout() const { return m_layout; }
    QWidget *canvas() const;
    NotebookActionBarView *actionBarView() const { return m_actionBar; }
    NotebookBlockDrags *drags() const { return m_drags; }
    NotebookBlockPopups *popups() const { return m_popups; }

    // The card of the block at the index, once made.
    NotebookBaseItem *item(int index) const;
    NotebookBaseItem *itemForBlock(const QUuid &blockId) const;
    // The block's controller, made on first use.
    NotebookBlockController *blockController(const std::shared_ptr<NotebookBlock> &block);
    NotebookBlockController *existingBlockController(const QUuid &blockId) const { return m_blockControllers.value(blockId); }
    qsizetype blockControllerCount() const { return m_blockControllers.size(); }
    std::optional<int> blockIndex(const NotebookBaseItem *item) const;

    // What the canvas shows and how it got there.
    const std::vector<QUuid> &shownBlockIds() const { return m_previousBlockIds; }
    NotebookBlockListUpdate lastListUpdate() const { return m_lastListUpdate; }
    const QSet<QUuid> &loadedBlockIds() const { return m_loadedBlockIds; }
    bool needsReloadOnVisible() const { return m_needsReloadOnVisible; }
    bool isInitialLoadComplete() const { return m_initialLoadComplete; }
    double lastKnownWidth() const { return m_lastKnownWidth; }
    int layoutPassCount() const { return m_layoutPasses; }

    // Runs the card's block; the card's bar stays up with a spinning run button until it ends.
    void runBlock(NotebookBaseItem *item);
    // The new content height, as the grip reports it; saved when the grip lets go.
    void resizeBlock(NotebookBlock *block, double height);
    void scrollToBottom();

    // The card commands that write the block.
    void renameBlock(const std::shared_ptr<NotebookBlock> &block, const QString &title);
    void toggleDashboardVisibility(const std::shared_ptr<NotebookBlock> &block, NotebookBaseItem *item);

    // The "Add new" bands and the inline insert bar one of them opens.
    const QList<BlockInsertionIndicatorView *> &insertionIndicators() const;
    NotebookActionBarView *inlineActionBar() const;
    std::optional<int> expandedGapIndex() const;
    void showInlineActionBar(int gapIndex);
    void hideInlineActionBar(bool animated);

    // Brings the cards in step with the block list now rather than on the next turn.
    void blocksDidChange();
    void loadVisibleBlocks();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Canvas;

    std::vector<NotebookLayoutBlock> layoutInput() const;
    std::vector<QUuid> currentIds() const;
    // Lays the cards out at the canvas's width; cards that move glide there when animated.
    void relayout(bool animated);
    void canvasWidthChanged();
    void makeItemsInView();
    NotebookBaseItem *makeItem(const std::shared_ptr<NotebookBlock> &block);
    void wireItem(NotebookBaseItem *item, const std::shared_ptr<NotebookBlock> &block);
    void configureItem(NotebookBaseItem *item, const std::shared_ptr<NotebookBlock> &block);
    QRectF visibleCanvasRect() const;
    void settleScrollRange();
    void reloadBlocks();
    void pruneBlockControllers();
    // A block a person added takes the keyboard once its card is on screen.
    void focusPendingBlock();
    void updateInsertionIndicators();
    // What a band says it does: where its block goes.
    QString insertionIndicatorName(int gapIndex) const;
    void followBlockTitles();
    // The canvas's parts in reading order: each row's band, the insert bar where it opens and the
    // row's cards, then the bar below.
    QList<QWidget *> tabOrderSections() const;
    // A drop moved blocks: the canvas glides them to their places.
    void showDroppedMoves();
    void insertFromBar(NotebookBlockKind kind, std::optional<int> index);
    std::shared_ptr<NotebookBlock> blockWithId(const QUuid &id) const;

    NotebookTabModels *m_models;
    NotebookGridLayout m_layout;
    std::vector<NotebookLayoutBlock> m_laidOutInput;
    Canvas *m_canvas;
    NotebookActionBarView *m_actionBar;
    QParallelAnimationGroup *m_listAnimation;
    CoalescedCall m_blocksLoop;
    CoalescedCall m_unfreezeCheck;
    NotebookTabOrder m_tabOrder;

    QHash<QUuid, QPointer<NotebookBlockController>> m_blockControllers;
    QHash<QUuid, QPointer<NotebookBaseItem>> m_items;
    std::vector<QUuid> m_previousBlockIds;
    NotebookBlockListUpdate m_lastListUpdate;
    QSet<QUuid> m_loadedBlockIds;
    std::optional<QUuid> m_pendingFocusBlockId;
    bool m_initialLoadComplete = false;
    bool m_needsReloadOnVisible = false;
    double m_lastKnownWidth = 0;
    int m_layoutPasses = 0;

    NotebookInsertBars *m_insertBars = nullptr;
    NotebookBlockDrags *m_drags = nullptr;
    NotebookBlockPopups *m_popups = nullptr;
};
