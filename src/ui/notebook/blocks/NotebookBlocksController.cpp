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
#include "ui/kit/PopupPanel.h"
#include "ui/kit/WindowReader.h"
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"
#include "ui/notebook/blocks/BlockInsertionIndicatorView.h"
#include "ui/notebook/blocks/BlockMenuPopover.h"
#include "ui/notebook/blocks/NotebookActionBarView.h"
#include "ui/notebook/blocks/NotebookDragOverlay.h"
#include "ui/notebook/blocks/NotebookDropFeedback.h"
#include "ui/notebook/blocks/NotebookInsertBars.h"
#include "ui/notebook/blocks/PopoverPlacement.h"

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
    if (!item)
        co_return;
    item->actionBar()->runButton()->setLoading(false);
    item->forceActionBarVisible = false;
    item->applyForcedHoverState();
}

bool isTabStop(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

// A stop a child of its own stands in for (an editor's inner field): Qt moves it in the chain
// together with that child, wherever the child is, so it keeps its place.
bool isCompoundStop(const QWidget *widget)
{
    for (QObject *child : widget->children())
        if (auto *childWidget = qobject_cast<QWidget *>(child); childWidget && childWidget->focusProxy() == widget)
            return true;
    return false;
}

enum class Stops { all, movable };

// The widget's own stops and its descendants', in the order the widgets stand in the tree; a
// window of its own (a popup) is not part of it. The movable ones leave out compound stops.
void appendTabStops(QWidget *widget, QList<QWidget *> &stops, Stops which = Stops::movable)
{
    if (isTabStop(widget) && (which == Stops::all || !isCompoundStop(widget)))
        stops.append(widget);
    for (QObject *child : widget->children())
        if (auto *childWidget = qobject_cast<QWidget *>(child); childWidget && !childWidget->isWindow())
            appendTabStops(childWidget, stops, which);
}

} // namespace

NotebookBlocksController::NotebookBlocksController(NotebookTabModels *models, QWidget *headerView,
                                                   NotificationCenter &notifications, QWidget *parent)
    : NotebookScrollPane(headerView, notifications, parent), m_models(models), m_headerView(headerView),
      m_canvas(new Canvas(this)), m_dragController(new BlockDragController(this)),
      m_listAnimation(new QParallelAnimationGroup(this)), m_blocksLoop([this] { blocksDidChange(); }),
      m_unfreezeCheck([this] { canvasWidthChanged(); }), m_tabOrderPass([this] { orderTabStops(); })
{
    setObjectName(QStringLiteral("NotebookBlocksController"));
    setAccessibleName(tr("Notebook blocks"));
    // The layout's own insets place the cards; the body adds none.
    bodyLayout()->setContentsMargins(0, 0, 0, 0);
    bodyLayout()->setSpacing(0);
    bodyLayout()->addWidget(m_canvas);
    m_overlay = new NotebookDragOverlay(m_dragController, m_canvas);
    m_overlay->hide();

    QPointer<NotebookBlocksController> self(this);
    m_actionBar = new NotebookActionBarView(
        [self](NotebookBlockKind kind, std::optional<int> index) {
            if (self)
                self->insertFromBar(kind, index);
        },
        std::nullopt, {});
    auto *barHolder = new QWidget;
    auto *barLayout = new QHBoxLayout(barHolder);
    barLayout->setContentsMargins(static_cast<int>(m_layout.sectionInsets.left()), 0,
                                  static_cast<int>(m_layout.sectionInsets.right()), 0);
    barLayout->addWidget(m_actionBar);
    m_actionBar->setFixedHeight(NotebookActionBarView::appendModeHeight);
    bodyLayout()->addWidget(barHolder);
    m_insertBars = new NotebookInsertBars(
        {m_canvas, &m_layout, [this](bool animated) { relayout(animated); },
         [this](NotebookBlockKind kind, std::optional<int> index) { insertFromBar(kind, index); },
         [this](int gapIndex) { return insertionIndicatorName(gapIndex); }},
        this);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        makeItemsInView();
        loadVisibleBlocks();
    });
    connect(&models->document(), &NotebookDocument::blocksChanged, this, [this] { m_blocksLoop.schedule(); });
    // Blocks the agent adds leave the keyboard where the person is.
    connect(&models->document(), &NotebookDocument::blockAdded, this, [this](const QUuid &id, const QString &source) {
        if (source == NotebookDocument::manualSource)
            m_pendingFocusBlockId = id;
    });
    connect(&models->tabState(), &NotebookTabState::viewModeChanged, this, [this] {
        if (m_models->tabState().viewMode() == NotebookViewMode::notebook)
            m_needsReloadOnVisible = true;
    });
    // The base stops width-driven relayout while frozen; the width owed is caught up after.
    notifications.observe(this, AppNotification::notebookChartUnfreeze, [this](const QVariantMap &info) {
        if (info.value(AppNotification::Key::object).value<QObject *>() == WindowReader::windowOf(this))
            m_unfreezeCheck.schedule();
    });

    followBlockTitles();
    m_previousBlockIds = currentIds();
    // Blocks that arrive after the notebook was read are new; those of a later read are not.
    m_initialLoadComplete = models->document().isLoaded();
    relayout(false);
}

QWidget *NotebookBlocksController::canvas() const { return m_canvas; }

NotebookBlocksController::~NotebookBlocksController()
{
    m_listAnimation->stop();
    for (const HeldPopup *held : {&m_blockMenu, &m_configPopover})
        if (held->panel)
            held->panel->onClosed = nullptr;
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

std::shared_ptr<NotebookBlock> NotebookBlocksController::blockWithId(const QUuid &id) const
{
    for (const auto &block : m_models->document().blocks())
        if (block->id() == id)
            return block;
    return nullptr;
}

std::vector<NotebookLayoutBlock> NotebookBlocksController::layoutInput() const
{
    std::vector<NotebookLayoutBlock> input;
    for (const auto &block : m_models->document().blocks())
        input.push_back({block->blockType(), block->blockHeight(), block->notebookInline()});
    return input;
}

std::vector<NotebookDropBlock> NotebookBlocksController::dropBlocks() const
{
    std::vector<NotebookDropBlock> blocks;
    for (const auto &block : m_models->document().blocks())
        blocks.push_back({block->id(), block->blockType(), block->notebookInline()});
    return blocks;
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
    return m_items.value(blockId);
}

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
    if (NotebookBlockController *existing = m_blockControllers.value(block->id()))
        return existing;
    NotebookBlockController *controller = notebookBlockKindRow(block->blockType()).makeController(block, *m_models, m_canvas);
    m_blockControllers.insert(block->id(), controller);
    return controller;
}

NotebookBaseItem *NotebookBlocksController::makeItem(const std::shared_ptr<NotebookBlock> &block)
{
    NotebookBaseItem *item = notebookBlockKindRow(block->blockType()).makeItem(m_canvas);
    m_items.insert(block->id(), item);
    if (const auto frame = m_layout.itemFrame(static_cast<int>(m_models->document().blocks().indexOf(block))))
        item->setGeometry(frame->toAlignedRect());
    configureItem(item, block);
    wireItem(item, block);
    item->show();
    m_overlay->raise();
    m_tabOrderPass.schedule();
    return item;
}

void NotebookBlocksController::configureItem(NotebookBaseItem *item, const std::shared_ptr<NotebookBlock> &block)
{
    notebookBlockKindRow(block->blockType()).configureItem(item, block.get(), blockController(block));
}

void NotebookBlocksController::wireItem(NotebookBaseItem *item, const std::shared_ptr<NotebookBlock> &block)
{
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
        if (const std::optional<int> index = self->blockIndex(card))
            self->beginBlockDrag(*index, point);
    };
    item->onDragMoved = [self](QPointF point) {
        if (self)
            self->continueBlockDrag(point);
    };
    item->onDragEnded = [self](QPointF point) {
        if (self)
            self->endBlockDrag(point);
    };
    item->onDragCancelled = [self] {
        if (self)
            self->cleanUpBlockDrag();
    };
    item->onMenuTapped = [self, id](QWidget *anchor) {
        if (!self)
            return;
        if (auto held = self->blockWithId(id))
            self->showBlockMenu(held, anchor);
    };
    item->onTitleChanged = [self, id](const QString &title) {
        if (!self)
            return;
        if (auto held = self->blockWithId(id); held && held->title() != title)
            self->renameBlock(held, title);
    };
    item->onToggleDashboardVisibility = [self, id, card] {
        if (!self)
            return;
        if (auto held = self->blockWithId(id))
            self->toggleDashboardVisibility(held, card);
    };
    if (notebookBlockKindFacts(block->blockType()).runs)
        item->onRun = [self, card] {
            if (self && card)
                self->runBlock(card);
        };
    if (notebookBlockKindRow(block->blockType()).makeConfigPopover)
        item->onConfigTapped = [self, card, id](QWidget *anchor) {
            if (!self || !card)
                return;
            if (auto held = self->blockWithId(id))
                self->showConfigPopover(anchor, card, held);
        };
}

void NotebookBlocksController::showConfigPopover(QWidget *anchor, NotebookBaseItem *item,
                                                 const std::shared_ptr<NotebookBlock> &block)
{
    TAVO_GUARD(item && block, return);
    const NotebookBlockKindRow &row = notebookBlockKindRow(block->blockType());
    TAVO_GUARD(row.makeConfigPopover, return);
    // A popover replaced before it closed gives its card back first.
    if (m_configPopover.panel)
        m_configPopover.panel->close();
    auto *panel = row.makeConfigPopover(blockController(block), *m_models, this);
    TAVO_GUARD(panel, return);
    holdCardWhileOpen(&NotebookBlocksController::m_configPopover, panel, item, &NotebookBaseItem::isConfigForceHovered);
    PopoverPlacement::popUpBeside(panel, anchor, PopupPanel::shadowMargin);
}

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
    item->actionBar()->runButton()->setLoading(true);
    item->forceActionBarVisible = true;
    item->applyForcedHoverState();
    awaitRun(QPointer<NotebookBaseItem>(item), blockController(block)->run());
}

void NotebookBlocksController::resizeBlock(NotebookBlock *block, double height)
{
    if (!block || block->blockHeight() == height)
        return;
    block->setBlockHeight(height);
    relayout(false);
}

void NotebookBlocksController::settleScrollRange()
{
    // The content's new height reaches the scroll bar through two posted layout requests.
    if (QLayout *column = widget()->layout())
        column->activate();
    QCoreApplication::sendPostedEvents(widget(), QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
}

void NotebookBlocksController::scrollToBottom()
{
    settleScrollRange();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QRectF NotebookBlocksController::visibleCanvasRect() const
{
    const QPoint origin = m_canvas->mapTo(widget(), QPoint(0, 0));
    return QRectF(0, verticalScrollBar()->value() - origin.y(), m_canvas->width(), viewport()->height());
}

void NotebookBlocksController::relayout(bool animated)
{
    ++m_layoutPasses;
    const double width = m_canvas->width() > 0 ? m_canvas->width() : viewport()->width();
    m_laidOutInput = layoutInput();
    m_layout.prepare(m_laidOutInput, width);
    const int height = static_cast<int>(std::ceil(m_layout.contentSize().height()));
    if (m_canvas->minimumHeight() != height)
        m_canvas->setFixedHeight(height);
    m_overlay->setGeometry(m_canvas->rect());

    m_listAnimation->stop();
    m_listAnimation->clear();
    const int duration = animated ? InterfaceEnvironment::motionDuration(this, listAnimationMs, 0) : 0;
    const auto blocks = m_models->document().blocks();
    for (int index = 0; index < blocks.size(); ++index) {
        NotebookBaseItem *card = m_items.value(blocks[index]->id());
        const auto frame = m_layout.itemFrame(index);
        if (!card || !frame)
            continue;
        const QRect target = frame->toAlignedRect();
        if (card->geometry() == target)
            continue;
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
    makeItemsInView();
    updateInsertionIndicators();
    if (m_dragController->isDragging())
        setDraggedItemDimmed(true);
}

void NotebookBlocksController::canvasWidthChanged()
{
    if (isLayoutFrozen())
        return;
    const double width = m_canvas->width();
    if (width <= 0 || width == m_lastKnownWidth)
        return;
    m_lastKnownWidth = width;
    relayout(false);
}

void NotebookBlocksController::makeItemsInView()
{
    if (m_canvas->width() <= 0)
        return;
    const QRectF area = visibleCanvasRect().adjusted(0, -lazyLoadMargin, 0, lazyLoadMargin);
    const auto blocks = m_models->document().blocks();
    for (int index : m_layout.itemsInRect(area)) {
        if (index >= blocks.size())
            continue;
        if (!m_items.contains(blocks[index]->id()))
            makeItem(blocks[index]);
    }
}

void NotebookBlocksController::loadVisibleBlocks()
{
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
    if (m_dragController->isDragging())
        return;
    pruneBlockControllers();
    QSet<QUuid> present;
    for (const QUuid &id : currentIds())
        present.insert(id);
    m_loadedBlockIds.intersect(present);
    if (!isVisible() || m_canvas->width() <= 0) {
        m_needsReloadOnVisible = true;
        return;
    }
    reloadBlocks();
    loadVisibleBlocks();
    m_initialLoadComplete = true;
    focusPendingBlock();
}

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
        settleScrollRange();
        if (const auto frame = m_layout.itemFrame(index))
            ensureVisible(0, static_cast<int>(frame->center().y() + m_canvas->y()), 0,
                          static_cast<int>(frame->height() / 2));
        if (!card->window())
            return;
        // The block's own first control (a text block's editor, a chart's source), else its title.
        QList<QWidget *> stops;
        appendTabStops(card, stops, Stops::all);
        QWidget *target = card->titleField();
        for (QWidget *stop : std::as_const(stops))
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
    if (std::exchange(m_needsReloadOnVisible, false)) {
        pruneBlockControllers();
        reloadBlocks();
        loadVisibleBlocks();
        // Once the canvas has its size on screen.
        QMetaObject::invokeMethod(this, &NotebookBlocksController::focusPendingBlock, Qt::QueuedConnection);
    }
    if (!m_initialLoadComplete)
        m_blocksLoop.schedule();
}

void NotebookBlocksController::resizeEvent(QResizeEvent *event)
{
    NotebookScrollPane::resizeEvent(event);
    if (m_needsReloadOnVisible && isVisible() && viewport()->width() > 0) {
        m_needsReloadOnVisible = false;
        pruneBlockControllers();
        reloadBlocks();
        QMetaObject::invokeMethod(this, &NotebookBlocksController::focusPendingBlock, Qt::QueuedConnection);
    }
    makeItemsInView();
    loadVisibleBlocks();
}

void NotebookBlocksController::insertFromBar(NotebookBlockKind kind, std::optional<int> index)
{
    if (index) {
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
            self->blocksDidChange();
            self->scrollToBottom();
        },
        Qt::QueuedConnection);
}

void NotebookBlocksController::showBlockMenu(const std::shared_ptr<NotebookBlock> &block, QWidget *anchor)
{
    const auto blocks = m_models->document().blocks();
    const int found = static_cast<int>(blocks.indexOf(block));
    const int index = found < 0 ? 0 : found;
    const int count = static_cast<int>(blocks.size());
    QPointer<NotebookBlocksController> self(this);
    QPointer<NotebookDocument> document(&m_models->document());
    const NotebookBlockKind kind = block->blockType();
    // The list may shrink while the menu is open: a position past its end appends instead.
    const auto insertAt = [document](NotebookBlockKind kind, int position) {
        if (!document)
            return;
        if (position > document->blocks().size())
            document->addBlock(kind, NotebookDocument::manualSource);
        else
            document->insertBlock(kind, position, NotebookDocument::manualSource);
    };
    const auto dismissed = [self](auto action) {
        return [self, action] {
            if (self)
                self->dismissBlockMenu();
            action();
        };
    };
    BlockMenuPopover::Commands commands;
    commands.canMoveUp = index != 0;
    commands.canMoveDown = index != count - 1;
    // Found again by id when picked: blocks may have moved, come or gone meanwhile. A block gone by
    // then leaves the end of the list.
    const auto placeNow = [document, id = block->id()] {
        const NotebookDocument::Blocks blocks = document ? document->blocks() : NotebookDocument::Blocks{};
        const auto found = std::find_if(blocks.cbegin(), blocks.cend(), [&id](const auto &each) { return each->id() == id; });
        return static_cast<int>(found - blocks.cbegin());
    };
    commands.onAddAbove = dismissed([insertAt, placeNow] { insertAt(NotebookBlockKind::text, placeNow()); });
    commands.onAddBelow = dismissed([insertAt, placeNow, kind] { insertAt(kind, placeNow() + 1); });
    // The document's operations on this block, run once the menu has closed.
    const auto onBlock = [dismissed, document, block](void (NotebookDocument::*operation)(const std::shared_ptr<NotebookBlock> &)) {
        return dismissed([document, block, operation] {
            if (document)
                (document.data()->*operation)(block);
        });
    };
    commands.onMoveUp = onBlock(&NotebookDocument::moveBlockUp);
    commands.onMoveDown = onBlock(&NotebookDocument::moveBlockDown);
    commands.onDuplicate = onBlock(&NotebookDocument::duplicateBlock);
    commands.isHiddenInDashboard = block->isHiddenInDashboard();
    commands.onToggleDashboardVisibility = onBlock(&NotebookDocument::toggleDashboardVisibility);
    commands.onDelete = onBlock(&NotebookDocument::deleteBlock);

    // A menu replaced before it closed gives its card back first.
    dismissBlockMenu();
    auto *menu = new BlockMenuPopover(std::move(commands), this);
    holdCardWhileOpen(&NotebookBlocksController::m_blockMenu, menu, itemForBlock(block->id()),
                      &NotebookBaseItem::isMenuForceHovered);
    menu->popUp(anchor);
}

BlockMenuPopover *NotebookBlocksController::blockMenu() const
{
    return qobject_cast<BlockMenuPopover *>(m_blockMenu.panel.data());
}

void NotebookBlocksController::holdCardWhileOpen(HeldPopup NotebookBlocksController::*slot, PopupPanel *panel,
                                                 NotebookBaseItem *card, bool NotebookBaseItem::*forcedHover)
{
    const auto force = [forcedHover](NotebookBaseItem *item, bool on) {
        item->*forcedHover = on;
        item->forceActionBarVisible = on;
        item->applyForcedHoverState();
    };
    if (card)
        force(card, true);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    this->*slot = HeldPopup{panel, card};
    QPointer<NotebookBlocksController> self(this);
    QPointer<PopupPanel> opened(panel);
    panel->onClosed = [self, opened, slot, force] {
        if (!self || (self.data()->*slot).panel != opened)
            return;
        if (NotebookBaseItem *item = (self.data()->*slot).card)
            force(item, false);
        self.data()->*slot = HeldPopup{};
    };
}

void NotebookBlocksController::dismissBlockMenu()
{
    if (m_blockMenu.panel)
        m_blockMenu.panel->close();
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
    if (item)
        item->configure(block.get());
}

void NotebookBlocksController::updateInsertionIndicators()
{
    m_insertBars->place(m_dragController->isDragging());
    m_overlay->raise();
    m_tabOrderPass.schedule();
}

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

void NotebookBlocksController::orderTabStops()
{
    // Qt's chain puts a widget made later at the window's end: a card added now, a band made after
    // every card, a bar opened between rows.
    QList<QWidget *> stops;
    const auto blocks = m_models->document().blocks();
    const std::vector<NotebookRowInfo> &rows = m_layout.rows();
    for (size_t row = 0; row < rows.size(); ++row) {
        if (row < static_cast<size_t>(m_insertBars->indicators().size()))
            appendTabStops(m_insertBars->indicators()[static_cast<qsizetype>(row)], stops);
        if (m_insertBars->inlineBar() && m_insertBars->expandedGapIndex() == static_cast<int>(row))
            appendTabStops(m_insertBars->inlineBar(), stops);
        for (int index = rows[row].startIndex; index <= rows[row].endIndex && index < blocks.size(); ++index)
            if (NotebookBaseItem *card = m_items.value(blocks[index]->id()))
                appendTabStops(card, stops);
    }
    appendTabStops(m_actionBar, stops);
    QWidget *previous = nullptr;
    if (m_headerView)
        for (QWidget *next = m_headerView->nextInFocusChain(); next && next != m_headerView; next = next->nextInFocusChain())
            if (m_headerView->isAncestorOf(next) && isTabStop(next) && !isCompoundStop(next))
                previous = next;
    for (QWidget *stop : std::as_const(stops)) {
        if (previous)
            setTabOrder(previous, stop);
        previous = stop;
    }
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
    if (!m_dragController->isDragging())
        m_insertBars->open(gapIndex);
}

void NotebookBlocksController::hideInlineActionBar(bool animated)
{
    m_insertBars->close(animated);
}

void NotebookBlocksController::beginBlockDrag(int index, QPointF globalPoint)
{
    const auto blocks = m_models->document().blocks();
    if (index < 0 || index >= blocks.size())
        return;
    hideInlineActionBar(false);
    m_dragStartIds = currentIds();
    m_lastDragGlobal = globalPoint;
    m_overlay->setGeometry(m_canvas->rect());
    m_overlay->setFeedback({});
    m_overlay->show();
    m_overlay->raise();
    m_dragController->beginDrag(index, *blocks[index], m_canvas->mapFromGlobal(globalPoint));
    setDraggedItemDimmed(true);
    m_actionBar->parentWidget()->setVisible(false);
    m_insertBars->hideIndicators();
}

void NotebookBlocksController::continueBlockDrag(QPointF globalPoint)
{
    if (!m_dragController->isDragging())
        return;
    m_lastDragGlobal = globalPoint;
    m_dragController->updateDrag(m_canvas->mapFromGlobal(globalPoint));
    QPointer<NotebookBlocksController> self(this);
    // The snapshot stays under the still pointer as the canvas scrolls; the target waits for a move.
    m_dragController->updateAutoScroll(this, viewport()->mapFromGlobal(globalPoint), [self] {
        if (self)
            self->m_dragController->updateDrag(self->m_canvas->mapFromGlobal(self->m_lastDragGlobal));
    });
    const std::optional<int> source = m_dragController->dragSourceIndex();
    if (!source)
        return;
    const QPointF point = m_canvas->mapFromGlobal(globalPoint);
    const std::optional<NotebookDropIntent> intent = NotebookDropPlanner::dropIntent(m_layout, dropBlocks(), point, *source);
    if (intent == m_currentDropIntent) {
        if (intent && std::holds_alternative<NotebookInsertInRow>(*intent))
            updateDropIndicator(intent);
        return;
    }
    m_currentDropIntent = intent;
    updateDropIndicator(intent);
}

void NotebookBlocksController::updateDropIndicator(const std::optional<NotebookDropIntent> &intent)
{
    std::optional<int> gap;
    if (intent)
        if (const auto *row = std::get_if<NotebookInsertRow>(&*intent))
            gap = row->row;
    if (gap != m_layout.insertRowGapBeforeIndex) {
        m_layout.insertRowGapBeforeIndex = gap;
        relayout(true);
    }
    const std::optional<int> source = m_dragController->dragSourceIndex();
    if (!source)
        return;
    m_overlay->setFeedback(NotebookDropFeedback::make(m_layout, dropBlocks(), intent, *source,
                                                      m_dragController->lastDragPoint().x()));
}

void NotebookBlocksController::setDraggedItemDimmed(bool dimmed)
{
    // Painted by the overlay: an opacity effect over the card would nest the effects of its chrome.
    const std::optional<int> source = m_dragController->dragSourceIndex();
    const std::optional<QRectF> frame = source ? m_layout.itemFrame(*source) : std::nullopt;
    if (!dimmed || !frame) {
        m_overlay->setFadedSource(std::nullopt);
        return;
    }
    m_overlay->setFadedSource(NotebookDropFeedback::cardFrame(m_layout, dropBlocks(), *source));
}

void NotebookBlocksController::endBlockDrag(QPointF globalPoint)
{
    const std::optional<int> source = m_dragController->dragSourceIndex();
    const auto blocks = m_models->document().blocks();
    const std::optional<NotebookDropIntent> intent = m_currentDropIntent;
    // A list that changed under the drag has no place the pointer could have meant.
    if (!source || *source >= blocks.size() || !intent || currentIds() != m_dragStartIds) {
        cleanUpBlockDrag();
        m_blocksLoop.schedule();
        return;
    }
    const double pointerX = m_canvas->mapFromGlobal(globalPoint).x();
    const std::optional<NotebookDropPlan> plan = NotebookDropPlanner::planDrop(m_layout, dropBlocks(), *source, *intent,
                                                                                pointerX);
    cleanUpBlockDrag();
    if (!plan) {
        m_blocksLoop.schedule();
        return;
    }
    m_models->document().moveBlock(plan->sourceIndex, plan->targetPosition);
    // The rows' new memberships: only the flags that changed are written.
    for (const NotebookDropBlock &result : plan->result) {
        const auto block = blockWithId(result.id);
        if (block && block->notebookInline() != result.notebookInline) {
            block->setNotebookInline(result.notebookInline);
            m_models->document().saveBlock(block);
        }
    }
    const std::vector<QUuid> ids = currentIds();
    m_lastListUpdate = {NotebookBlockListUpdate::Kind::moves, -1, NotebookBlockListDiff::blockMoves(m_previousBlockIds, ids)};
    m_previousBlockIds = ids;
    relayout(true);
    loadVisibleBlocks();
}

void NotebookBlocksController::cleanUpBlockDrag()
{
    const bool relayoutDue = m_layout.insertRowGapBeforeIndex || m_layout.insertBarBeforeRowIndex;
    m_layout.insertRowGapBeforeIndex.reset();
    m_insertBars->dropBar();
    setDraggedItemDimmed(false);
    m_dragController->endDrag();
    m_currentDropIntent.reset();
    m_overlay->setFeedback({});
    m_overlay->hide();
    m_actionBar->parentWidget()->setVisible(true);
    if (relayoutDue)
        relayout(true);
    else
        updateInsertionIndicators();
}
