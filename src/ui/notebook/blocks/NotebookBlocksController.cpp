/*
 * Keeps the cards on a notebook's canvas in step with the document's block list. A change to the
 * list schedules a pass that drops the cards and controllers of departed blocks, compares the ids
 * with those last shown, lays the rows out again, then makes and loads what lies near the visible
 * area. Cards and controllers are keyed by block id, so a card stays with its block when the block
 * moves. While the view is hidden or has no width the reload is put off, and showing or sizing the
 * view catches it up. Edits from cards and bars are written to the block or document, while drags,
 * insert bands and pop-ups are left to helpers that call back here.
 */
#include "ui/notebook/blocks/NotebookBlocksController.h"

#include "model/AppNotification.h"
#include "model/notebook/NotebookBlock.h"
#include "platform/Guard.h"
#include "platform/NotificationCenter.h"
#include "ui/notebook/NotebookBlockKindFacts.h"
#include "ui/notebook/NotebookBlockKinds.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/WindowReader.h"
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"
#include "ui/notebook/blocks/BlockInsertionIndicatorView.h"
#include "ui/notebook/blocks/NotebookActionBarView.h"
#include "ui/notebook/blocks/NotebookBlockDrags.h"
#include "ui/notebook/blocks/NotebookBlockPopups.h"
#include "ui/notebook/blocks/NotebookInsertBars.h"

#include <QApplication>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

Q_LOGGING_CATEGORY(lcNotebookBlocks, "tavo.notebook.blocks")

// The widget the cards sit on, as tall as the layout's content; it reports width changes.
class NotebookBlocksController::Canvas : public QWidget {
public:
    explicit Canvas(NotebookBlocksController *owner) : m_owner(owner) { setAutoFillBackground(false); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_owner->canvasWidthChanged();
    }

private:
    NotebookBlocksController *m_owner;
};

namespace {

// The controller's run, held by value so it outlives the click that started it.
QCoro::Task<void> awaitRun(QPointer<NotebookBaseItem> item, QCoro::Task<void> run)
{
    co_await std::move(run);
    // The card can be deleted while the run is suspended; the pointer then reads null and there is
    // no bar left to reset.
    if (!item)
        co_return;
    // Mirrors the steps in runBlock(), in the same order: spinner, flag, then hover state.
    item->actionBar()->runButton()->setLoading(false);
    item->forceActionBarVisible = false;
    item->applyForcedHoverState();
}

} // namespace

NotebookBlocksController::NotebookBlocksController(NotebookTabModels *models, QWidget *headerView,
                                                   NotificationCenter &notifications, QWidget *parent)
    : NotebookScrollPane(headerView, notifications, parent), m_models(models),
      m_canvas(new Canvas(this)), m_listAnimation(new QParallelAnimationGroup(this)),
      m_blocksLoop([this] { blocksDidChange(); }), m_unfreezeCheck([this] { canvasWidthChanged(); }),
      m_tabOrder(headerView, [this] { return tabOrderSections(); })
{
    setObjectName(QStringLiteral("NotebookBlocksController"));
    setAccessibleName(tr("Notebook blocks"));
    // The layout's own insets place the cards; the body adds none.
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    bodyLayout()->setSpacing(0);
    bodyLayout()->addWidget(m_canvas);

    QPointer<NotebookBlocksController> self(this);
    m_actionBar = new NotebookActionBarView(
        [self](NotebookBlockKind kind, std::optional<int> index) {
            if (self)
                self->insertFromBar(kind, index);
        },
        std::nullopt, {});
    // The body has no margins of its own, so the holder repeats the layout's left and right
    // section insets to line the bar up with the cards.
    auto *barHolder = new QWidget;
    auto *barLayout = new QHBoxLayout(barHolder);
    barLayout->setContentsMargins(static_cast<int>(m_layout.sectionInsets.left()), 0,
                                  static_cast<int>(m_layout.sectionInsets.right()), 0);
    barLayout->addWidget(m_actionBar);
    m_actionBar->setFixedHeight(NotebookActionBarView::appendModeHeight);
    bodyLayout()->addWidget(barHolder);
    // The bars and the drags get the address of m_layout, so they read the rows the latest
    // relayout() prepared. The bars are made first because the drags take their pointer.
    m_insertBars = new NotebookInsertBars(
        {m_canvas, &m_layout, [this](bool animated) { relayout(animated); },
         [this](NotebookBlockKind kind, std::optional<int> index) { insertFromBar(kind, index); },
         [this](int gapIndex) { return insertionIndicatorName(gapIndex); }},
        this);
    m_drags = new NotebookBlockDrags({this, m_canvas, &m_layout, &models->document(), m_insertBars, barHolder,
                                      [this](bool animated) { relayout(animated); },
                                      [this] { updateInsertionIndicators(); }, [this] { m_blocksLoop.schedule(); },
                                      [this] { showDroppedMoves(); }},
                                     this);
    m_popups = new NotebookBlockPopups(
        {models, this, [this](const QUuid &id) { return itemForBlock(id); },
         [this](const std::shared_ptr<NotebookBlock> &block) { return blockController(block); }},
        this);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Cards come before loads: making a card also makes its block's controller, and
        // loadVisibleBlocks() skips blocks that have none.
        makeItemsInView();
        loadVisibleBlocks();
    });
    connect(&models->document(), &NotebookDocument::blocksChanged, this, [this] { m_blocksLoop.schedule(); });
    // Blocks the agent adds leave the keyboard where the person is.
    connect(&models->document(), &NotebookDocument::blockAdded, this, [this](const QUuid &id, const QString &source) {
        // The id waits until focusPendingBlock() takes it. A second manual add before that
        // replaces it, so the latest block gets the keyboard.
        if (source == NotebookDocument::manualSource)
            m_pendingFocusBlockId = id;
    });
    connect(&models->tabState(), &NotebookTabState::viewModeChanged, this, [this] {
        // Only a mark is set here; showEvent() does the reload, or resizeEvent() if the view is
        // already visible.
        if (m_models->tabState().viewMode() == NotebookViewMode::notebook)
            m_needsReloadOnVisible = true;
    });
    // The base stops width-driven relayout while frozen; the width owed is caught up after.
    notifications.observe(this, AppNotification::notebookChartUnfreeze, [this](const QVariantMap &info) {
        // The notice counts only when it names this view's own window. canvasWidthChanged() leaves
        // m_lastKnownWidth alone while frozen, so the check scheduled here still sees the
        // difference.
        if (info.value(AppNotification::Key::object).value<QObject *>() == WindowReader::windowOf(this))
            m_unfreezeCheck.schedule();
    });

    followBlockTitles();
    // Blocks already in the document count as shown, so the first reload reports only what changed
    // after this point.
    m_previousBlockIds = currentIds();
    // Blocks that arrive after the notebook was read are new; those of a later read are not.
    m_initialLoadComplete = models->document().isLoaded();
    // Runs last because relayout() reaches m_insertBars and m_drags and may make cards; both
    // helpers are null until the lines above have run.
    relayout(false);
}

QWidget *NotebookBlocksController::canvas() const { return m_canvas; }

NotebookBlocksController::~NotebookBlocksController()
{
    m_listAnimation->stop();
    // Controllers whose view is in no card are ours to end; the others go with their cards.
    for (const QPointer<NotebookBlockController> &controller : std::as_const(m_blockControllers))
        if (controller && !controller->parent())
            delete controller.data();
}

std::vector<QUuid> NotebookBlocksController::currentIds() const
{
    std::vector<QUuid> ids;
    const auto blocks = m_models->document().blocks();
    ids.reserve(static_cast<size_t>(blocks.size()));
    for (const auto &block : blocks)
        ids.push_back(block->id());
    return ids;
}

// Returns null once the block has left the notebook. Card callbacks that need the shared block
// capture its id and look it up here at each call, so a card does not keep a departed block alive.
std::shared_ptr<NotebookBlock> NotebookBlocksController::blockWithId(const QUuid &id) const
{
    for (const auto &block : m_models->document().blocks())
        if (block->id() == id)
            return block;
    return nullptr;
}

// These three values, in document order, are all the layout is told about a block. reloadBlocks()
// compares them with m_laidOutInput, so a new property that affects placement must be added here
// or a change to it alone will not move the cards.
std::vector<NotebookLayoutBlock> NotebookBlocksController::layoutInput() const
{
    std::vector<NotebookLayoutBlock> input;
    for (const auto &block : m_models->document().blocks())
        input.push_back({block->blockType(), block->blockHeight(), block->notebookInline()});
    return input;
}

NotebookBaseItem *NotebookBlocksController::item(int index) const
{
    const auto blocks = m_models->document().blocks();
    if (index < 0 || index >= blocks.size())
        return nullptr;
    return itemForBlock(blocks[index]->id());
}

NotebookBaseItem *NotebookBlocksController::itemForBlock(const QUuid &blockId) const
{
    // Null for an unknown id, for a block whose card is not made yet and for a card that has been
    // deleted, since the hash holds guarded pointers.
    return m_items.value(blockId);
}

// Finds the position by the id of the block the card shows now. There is no index for a null card,
// a card without a block, or a block that is no longer in the document.
std::optional<int> NotebookBlocksController::blockIndex(const NotebookBaseItem *item) const
{
    const NotebookBlock *block = item ? item->currentBlock() : nullptr;
    if (!block)
        return std::nullopt;
    const auto blocks = m_models->document().blocks();
    for (int index = 0; index < blocks.size(); ++index)
        if (blocks[index]->id() == block->id())
            return index;
    return std::nullopt;
}

NotebookBlockController *NotebookBlocksController::blockController(const std::shared_ptr<NotebookBlock> &block)
{
    // A controller deleted elsewhere reads as null here, so a new one is made and insert()
    // replaces the stale entry.
    if (NotebookBlockController *existing = m_blockControllers.value(block->id()))
        return existing;
    NotebookBlockController *controller = notebookBlockKindRow(block->blockType()).makeController(block, *m_models, m_canvas);
    m_blockControllers.insert(block->id(), controller);
    return controller;
}

// Registers the card, gives it its frame, fills and wires it, and only then shows it, so it first
// appears in place with its content. If the layout has no frame for the block yet, the next
// relayout() places the card.
NotebookBaseItem *NotebookBlocksController::makeItem(const std::shared_ptr<NotebookBlock> &block)
{
    NotebookBaseItem *item = notebookBlockKindRow(block->blockType()).makeItem(m_canvas);
    m_items.insert(block->id(), item);
    if (const auto frame = m_layout.itemFrame(static_cast<int>(m_models->document().blocks().indexOf(block))))
        item->setGeometry(frame->toAlignedRect());
    configureItem(item, block);
    wireItem(item, block);
    item->show();
    // A new child widget is stacked above its siblings, so the drag overlay has to be raised
    // again.
    m_drags->raiseOverlay();
    m_tabOrder.schedule();
    return item;
}

void NotebookBlocksController::configureItem(NotebookBaseItem *item, const std::shared_ptr<NotebookBlock> &block)
{
    // blockController() makes the controller on first use, which is how a block gets its
    // controller together with its card.
    notebookBlockKindRow(block->blockType()).configureItem(item, block.get(), blockController(block));
}

void NotebookBlocksController::wireItem(NotebookBaseItem *item, const std::shared_ptr<NotebookBlock> &block)
{
    // The callbacks are stored on the card, so they hold this object and the card weakly and check
    // them at each call.
    QPointer<NotebookBlocksController> self(this);
    QPointer<NotebookBaseItem> card(item);
    const QUuid id = block->id();
    item->onResize = [self](NotebookBlock *block, double height) {
        if (self)
            self->resizeBlock(block, height);
    };
    item->onResizeEnded = [self, id](NotebookBlock *) {
        if (!self)
            return;
        if (auto held = self->blockWithId(id))
            self->m_models->document().saveBlock(held);
    };
    item->onDragBegan = [self, card](QPointF point) {
        if (!self || !card)
            return;
        // Looked up when the drag starts, because blocks added, removed or moved since the wiring
        // shift the index.
        if (const std::optional<int> index = self->blockIndex(card))
            self->m_drags->begin(*index, point);
    };
    item->onDragMoved = [self](QPointF point) {
        if (self)
            self->m_drags->move(point);
    };
    item->onDragEnded = [self](QPointF point) {
        if (self)
            self->m_drags->drop(point);
    };
    item->onDragCancelled = [self] {
        if (self)
            self->m_drags->cancel();
    };
    item->onMenuTapped = [self, id](QWidget *anchor) {
        if (!self)
            return;
        if (auto held = self->blockWithId(id))
            self->m_popups->showBlockMenu(held, anchor);
    };
    item->onTitleChanged = [self, id](const QString &title) {
        if (!self)
            return;
        // An edit that ends on the same title writes nothing to the document.
        if (auto held = self->blockWithId(id); held && held->title() != title)
            self->renameBlock(held, title);
    };
    item->onToggleDashboardVisibility = [self, id, card] {
        if (!self)
            return;
        if (auto held = self->blockWithId(id))
            self->toggleDashboardVisibility(held, card);
    };
    // Kinds that do not run leave onRun unset; runBlock() guards on the same fact.
    if (notebookBlockKindFacts(block->blockType()).runs)
        item->onRun = [self, card] {
            if (self && card)
                self->runBlock(card);
        };
    // Left unset for kinds whose row has no popover factory.
    if (notebookBlockKindRow(block->blockType()).makeConfigPopover)
        item->onConfigTapped = [self, card, id](QWidget *anchor) {
            if (!self || !card)
                return;
            if (auto held = self->blockWithId(id))
                self->m_popups->showConfigPopover(anchor, card, held);
        };
}

// A card without a block, or a kind that does not run, breaks a precondition and goes through the
// guard. A block removed in the meantime is an ordinary case and returns quietly.
void NotebookBlocksController::runBlock(NotebookBaseItem *item)
{
    // Only a card that shows a block has a run button.
    NotebookBlock *current = item ? item->currentBlock() : nullptr;
    TAVO_GUARD(current, return);
    // The block may have left the notebook since.
    const auto block = blockWithId(current->id());
    if (!block)
        return;
    TAVO_GUARD(notebookBlockKindFacts(block->blockType()).runs, return);
    // The bar is set up before the run starts. A QCoro task runs at once up to its first
    // suspension, so a run that finishes immediately resets the bar within the call below; set
    // afterwards, the spinner would stay on.
    item->actionBar()->runButton()->setLoading(true);
    item->forceActionBarVisible = true;
    item->applyForcedHoverState();
    // The returned task is dropped on purpose: the coroutine carries on by itself and keeps its
    // arguments in its own frame.
    awaitRun(QPointer<NotebookBaseItem>(item), blockController(block)->run());
}

void NotebookBlocksController::resizeBlock(NotebookBlock *block, double height)
{
    // Repeated reports of the same height cost no layout pass.
    if (!block || block->blockHeight() == height)
        return;
    block->setBlockHeight(height);
    // Not animated, so the rows follow the grip directly; each relayout() stops the running glide,
    // and one per report would keep starting over.
    relayout(false);
}

void NotebookBlocksController::settleScrollRange()
{
    // The content's layouts take the canvas's new height. The scroll area sizes the content and
    // its range when a layout request reaches it; the content's own requests reach it only on a
    // later turn, so it is told now.
    if (QLayout *column = widget()->layout())
        column->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(this, &request);
}

void NotebookBlocksController::scrollToBottom()
{
    // Without this, maximum() could still describe the content before the last relayout, and the
    // scroll would stop short of a block just added.
    settleScrollRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// The visible area in canvas coordinates. With the canvas 40 below the top of the scrolled content
// and the bar at 500, the area starts at 460; with the bar at 0 it starts at -40, above the
// canvas.
QRectF NotebookBlocksController::visibleCanvasRect() const
{
    const QPoint origin = m_canvas->mapTo(widget(), QPoint(0, 0));
    return QRectF(0, verticalScrollBar()->value() - origin.y(), m_canvas->width(), viewport()->height());
}

void NotebookBlocksController::relayout(bool animated)
{
    ++m_layoutPasses;
    // Before the canvas has a width the viewport's stands in for it.
    const double width = m_canvas->width() > 0 ? m_canvas->width() : viewport()->width();
    m_laidOutInput = layoutInput();
    m_layout.prepare(m_laidOutInput, width);
    // Rounded up so the last row is not cut: a content height of 812.3 gives 813.
    const int height = static_cast<int>(std::ceil(m_layout.contentSize().height()));
    // setFixedHeight() sets the minimum too, so minimumHeight() tells the height set last and an
    // unchanged one triggers no new layout of the body.
    if (m_canvas->minimumHeight() != height)
        m_canvas->setFixedHeight(height);

    // Stopping leaves cards wherever an unfinished glide had brought them, and the new moves start
    // from there. clear() deletes the old animations.
    m_listAnimation->stop();
    m_listAnimation->clear();
    const int duration = animated ? InterfaceEnvironment::motionDuration(this, listAnimationMs, 0) : 0;
    const auto blocks = m_models->document().blocks();
    for (int index = 0; index < blocks.size(); ++index) {
        NotebookBaseItem *card = m_items.value(blocks[index]->id());
        const auto frame = m_layout.itemFrame(index);
        // A block whose card is not made yet is passed over; makeItem() will put the card straight
        // at its frame.
        if (!card || !frame)
            continue;
        // Rounds outwards to whole pixels: a left edge of 10.4 and a right edge of 110.6 become 10
        // and 111. makeItem() rounds the same way, so a card just made compares equal and does not
        // move.
        const QRect target = frame->toAlignedRect();
        if (card->geometry() == target)
            continue;
        // A zero from motionDuration() takes the same path as a call that is not animated.
        if (duration == 0) {
            card->setGeometry(target);
            continue;
        }
        auto *move = new QPropertyAnimation(card, "geometry");
        move->setDuration(duration);
        move->setEasingCurve(QEasingCurve::InOutQuad);
        move->setStartValue(card->geometry());
        move->setEndValue(target);
        m_listAnimation->addAnimation(move);
    }
    if (m_listAnimation->animationCount() > 0)
        m_listAnimation->start();
    // Comes after prepare(), whose rows it reads, and after the moves, so cards made now appear at
    // their place without gliding.
    makeItemsInView();
    updateInsertionIndicators();
    m_drags->canvasLaidOut();
}

void NotebookBlocksController::canvasWidthChanged()
{
    if (isLayoutFrozen())
        return;
    const double width = m_canvas->width();
    if (width <= 0 || width == m_lastKnownWidth)
        return;
    // Recorded before the layout, because relayout() changes the canvas's height and the resize
    // that follows can lead back here; the width then matches and the call ends.
    m_lastKnownWidth = width;
    relayout(false);
}

void NotebookBlocksController::makeItemsInView()
{
    if (m_canvas->width() <= 0)
        return;
    // With 1000 to 1600 visible, cards are made for blocks between 700 and 1900, so a short scroll
    // finds them ready.
    const QRectF area = visibleCanvasRect().adjusted(0, -lazyLoadMargin, 0, lazyLoadMargin);
    const auto blocks = m_models->document().blocks();
    for (int index : m_layout.itemsInRect(area)) {
        // The layout can be older than the document: after a removal it still has rows for more
        // blocks than there are, until the next relayout().
        if (index >= blocks.size())
            continue;
        if (!m_items.contains(blocks[index]->id()))
            makeItem(blocks[index]);
    }
}

void NotebookBlocksController::loadVisibleBlocks()
{
    // Loaded ids are a subset of the ids with controllers as long as departed blocks are taken out
    // of both, so equal sizes mean nothing is left to load.
    if (m_loadedBlockIds.size() >= m_blockControllers.size())
        return;
    const QRectF area = visibleCanvasRect().adjusted(0, -lazyLoadMargin, 0, lazyLoadMargin);
    const auto blocks = m_models->document().blocks();
    for (int index : m_layout.itemsInRect(area)) {
        if (index >= blocks.size())
            continue;
        const auto &block = blocks[index];
        if (m_loadedBlockIds.contains(block->id()) || !m_blockControllers.contains(block->id()))
            continue;
        blockController(block)->loadIfNeeded();
        m_loadedBlockIds.insert(block->id());
    }
}

void NotebookBlocksController::blocksDidChange()
{
    // The drop brings the canvas up to date itself.
    if (m_drags->isDragging())
        return;
    // Done even when the view is hidden, so the sessions of departed blocks are released without
    // waiting for the next show.
    pruneBlockControllers();
    QSet<QUuid> present;
    for (const QUuid &id : currentIds())
        present.insert(id);
    // Keeps the size check in loadVisibleBlocks() true. With four blocks loaded, one removed and
    // one added there are four controllers again; a stale fourth id would make the sizes equal and
    // the new block would not load.
    m_loadedBlockIds.intersect(present);
    // The pending focus is kept too, as the caught-up reload queues focusPendingBlock() itself.
    if (!isVisible() || m_canvas->width() <= 0) {
        m_needsReloadOnVisible = true;
        return;
    }
    reloadBlocks();
    loadVisibleBlocks();
    m_initialLoadComplete = true;
    // Last, since the card needs its final place before it can be scrolled to.
    focusPendingBlock();
}

// When only a height changed the ids match and the diff is Kind::none, yet the layout input
// differs, so the cards are placed without a glide. Afterwards every card already made is
// configured again, which refreshes what the layout does not depend on.
void NotebookBlocksController::reloadBlocks()
{
    const std::vector<QUuid> ids = currentIds();
    m_lastListUpdate = NotebookBlockListDiff::diff(m_previousBlockIds, ids);
    m_previousBlockIds = ids;
    using Kind = NotebookBlockListUpdate::Kind;
    // Cards are keyed by block, so every kind of change is a relayout; only the small ones glide.
    // A change that leaves the rows as they are (a title, a height already laid out) costs none.
    if (m_lastListUpdate.kind != Kind::none || layoutInput() != m_laidOutInput)
        relayout(m_lastListUpdate.kind != Kind::reload && m_lastListUpdate.kind != Kind::none);
    for (const auto &block : m_models->document().blocks())
        if (NotebookBaseItem *card = m_items.value(block->id()))
            card->configure(block.get());
    followBlockTitles();
}

// Runs at each reload, so blocks already followed come by again; Qt::UniqueConnection refuses the
// second connection. It works only with member function pointers, so the slot cannot become a
// lambda.
void NotebookBlocksController::followBlockTitles()
{
    // A renamed block renames the band below it.
    for (const auto &block : m_models->document().blocks())
        connect(block.get(), &NotebookBlock::titleChanged, m_insertBars, &NotebookInsertBars::rename,
                Qt::UniqueConnection);
}

void NotebookBlocksController::pruneBlockControllers()
{
    QSet<QUuid> present;
    for (const QUuid &id : currentIds())
        present.insert(id);
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        // deleteLater() keeps the card alive until control is back in the event loop, so a handler
        // of the card that is still on the stack can finish.
        if (it.value())
            it.value()->deleteLater();
        it = m_items.erase(it);
    }
    for (auto it = m_blockControllers.begin(); it != m_blockControllers.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        if (NotebookBlockController *controller = it.value()) {
            // The view may sit inside the card just marked for deletion. It is taken out so that
            // the controller goes by its own deleteLater() and not as the card's child, and hidden
            // first because a widget without a parent is a window.
            controller->releaseSession();
            controller->hide();
            controller->setParent(nullptr);
            // A text controller's pending save runs as it goes.
            controller->deleteLater();
        }
        it = m_blockControllers.erase(it);
    }
}

void NotebookBlocksController::focusPendingBlock()
{
    // Taken and cleared in one step, so the focus is tried once; a later pass does not pull the
    // keyboard back to the same block.
    const std::optional<QUuid> id = std::exchange(m_pendingFocusBlockId, std::nullopt);
    if (!id)
        return;
    const auto blocks = m_models->document().blocks();
    for (int index = 0; index < blocks.size(); ++index) {
        if (blocks[index]->id() != *id)
            continue;
        // The card is made now if it lies beyond the margin: it is scrolled to at once.
        NotebookBaseItem *card = m_items.value(*id);
        if (!card)
            card = makeItem(blocks[index]);
        // The card may have been laid out just now, and scrolling to it needs a range that already
        // covers it.
        settleScrollRange();
        ensureWidgetVisible(card, 0, 0);
        if (!card->window())
            return;
        // The block's own first control (a text block's editor, a chart's source), else its title.
        QWidget *target = card->titleField();
        // The bar's buttons and the title are passed over. isVisibleTo(card) asks whether the
        // control would show along with the card, so a hidden ancestor of the card does not
        // matter.
        for (QWidget *stop : NotebookTabOrder::stops(card))
            if (stop != card->titleField() && !card->actionBar()->isAncestorOf(stop) && stop->isVisibleTo(card)) {
                target = stop;
                break;
            }
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void NotebookBlocksController::showEvent(QShowEvent *event)
{
    NotebookScrollPane::showEvent(event);
    // Cleared before the work, so a resize during the reload does not start a second one.
    if (std::exchange(m_needsReloadOnVisible, false)) {
        pruneBlockControllers();
        reloadBlocks();
        loadVisibleBlocks();
        // Once the canvas has its size on screen.
        QMetaObject::invokeMethod(this, &NotebookBlocksController::focusPendingBlock, Qt::QueuedConnection);
    }
    // Outside the constructor only blocksDidChange() sets this flag, so a pass is scheduled even
    // if the reload above has just run.
    if (!m_initialLoadComplete)
        m_blocksLoop.schedule();
}

void NotebookBlocksController::resizeEvent(QResizeEvent *event)
{
    NotebookScrollPane::resizeEvent(event);
    // Catches a reload that was marked while the view was already visible, for which no show event
    // comes.
    if (m_needsReloadOnVisible && isVisible() && viewport()->width() > 0) {
        m_needsReloadOnVisible = false;
        pruneBlockControllers();
        reloadBlocks();
        QMetaObject::invokeMethod(this, &NotebookBlocksController::focusPendingBlock, Qt::QueuedConnection);
    }
    // A taller viewport reveals more blocks without changing the width, so no relayout() would
    // make their cards.
    makeItemsInView();
    loadVisibleBlocks();
}

void NotebookBlocksController::insertFromBar(NotebookBlockKind kind, std::optional<int> index)
{
    if (index) {
        // Closed before the document changes, while its gap index still matches the rows on
        // screen.
        hideInlineActionBar(false);
        m_models->document().insertBlock(kind, *index, NotebookDocument::manualSource);
        return;
    }
    m_models->document().addBlock(kind, NotebookDocument::manualSource);
    // The new block is laid out on the next turn; the scroll follows it there.
    QPointer<NotebookBlocksController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            // Called directly so the new block's height is in the content before the scroll,
            // whether or not the scheduled pass has run. The pass that comes second finds the same
            // ids and heights and skips the relayout.
            self->blocksDidChange();
            self->scrollToBottom();
        },
        Qt::QueuedConnection);
}

void NotebookBlocksController::renameBlock(const std::shared_ptr<NotebookBlock> &block, const QString &title)
{
    block->setTitle(title);
    m_models->document().saveBlock(block);
}

void NotebookBlocksController::toggleDashboardVisibility(const std::shared_ptr<NotebookBlock> &block,
                                                         NotebookBaseItem *item)
{
    m_models->document().toggleDashboardVisibility(block);
    // Shows the new state at once; the card may be gone by now, and then only the document
    // changes.
    if (item)
        item->configure(block.get());
}

void NotebookBlocksController::updateInsertionIndicators()
{
    // The bands are placed first, then the overlay is raised above them and the tab order rebuilt
    // from the result.
    m_insertBars->place(m_drags->isDragging());
    m_drags->raiseOverlay();
    m_tabOrder.schedule();
}

// With blocks 0 and 1 in row 0 and block 2 in row 1, gap 0 names block 0 as the one below it and
// gap 1 names block 1 as the one above it. Gap 2 has no row and gives an empty name.
QString NotebookBlocksController::insertionIndicatorName(int gapIndex) const
{
    const auto blocks = m_models->document().blocks();
    const std::vector<NotebookRowInfo> &rows = m_layout.rows();
    if (gapIndex < 0 || gapIndex >= static_cast<int>(rows.size()))
        return {};
    const auto titleOf = [&blocks](int index) {
        const auto &block = blocks[std::clamp(index, 0, static_cast<int>(blocks.size()) - 1)];
        return block->title().isEmpty() ? BlockDragController::untitledTitle(block->blockType()) : block->title();
    };
    // Gap i opens above row i: under the last block of the row before, or above the first row.
    if (gapIndex == 0)
        return tr("Add block above %1").arg(titleOf(rows.front().startIndex));
    return tr("Add block below %1").arg(titleOf(rows[static_cast<size_t>(gapIndex) - 1].endIndex));
}

// With the bar open at gap 1 the order is band 0, the cards of row 0, band 1, the inline bar, the
// cards of row 1 and so on, ending with the bar at the bottom.
QList<QWidget *> NotebookBlocksController::tabOrderSections() const
{
    QList<QWidget *> sections;
    const auto blocks = m_models->document().blocks();
    const std::vector<NotebookRowInfo> &rows = m_layout.rows();
    for (size_t row = 0; row < rows.size(); ++row) {
        if (row < static_cast<size_t>(m_insertBars->indicators().size()))
            sections.append(m_insertBars->indicators()[static_cast<qsizetype>(row)]);
        if (m_insertBars->inlineBar() && m_insertBars->expandedGapIndex() == static_cast<int>(row))
            sections.append(m_insertBars->inlineBar());
        // Blocks without a card are left out for now; makeItem() schedules the order again when it
        // makes one.
        for (int index = rows[row].startIndex; index <= rows[row].endIndex && index < blocks.size(); ++index)
            if (NotebookBaseItem *card = m_items.value(blocks[index]->id()))
                sections.append(card);
    }
    sections.append(m_actionBar);
    return sections;
}

const QList<BlockInsertionIndicatorView *> &NotebookBlocksController::insertionIndicators() const
{
    return m_insertBars->indicators();
}

NotebookActionBarView *NotebookBlocksController::inlineActionBar() const
{
    return m_insertBars->inlineBar();
}

std::optional<int> NotebookBlocksController::expandedGapIndex() const
{
    return m_insertBars->expandedGapIndex();
}

void NotebookBlocksController::showInlineActionBar(int gapIndex)
{
    // A request during a drag is dropped, not kept for later.
    if (!m_drags->isDragging())
        m_insertBars->open(gapIndex);
}

void NotebookBlocksController::hideInlineActionBar(bool animated)
{
    m_insertBars->close(animated);
}

// blocksDidChange() returns early during a drag, so the drop reports its moves here. The ids are
// recorded before the glide starts; a later pass then finds the list unchanged and does not cut
// the glide short with another relayout.
void NotebookBlocksController::showDroppedMoves()
{
    const std::vector<QUuid> ids = currentIds();
    m_lastListUpdate = {NotebookBlockListUpdate::Kind::moves, -1, NotebookBlockListDiff::blockMoves(m_previousBlockIds, ids)};
    m_previousBlockIds = ids;
    relayout(true);
    // The moves can bring blocks into view that have not loaded yet.
    loadVisibleBlocks();
}
