/*
 * Shows the document's dashboard blocks as cards in a scrolling grid and turns gestures on them
 * into changes of the document. Document and mode changes pass through m_dataLoop to reloadData,
 * which matches cards to blocks by id, and then to relayout, which computes and applies frames.
 * Entries, layout frames and drag indices share one order, so a list change during a drag waits
 * until the drag is over. A drag runs from beginCardDrag through dragMoved to commitDrop or a
 * cancel, and both endings go through endDragCleanup.
 */
#include "ui/notebook/dashboards/DashboardGridController.h"

#include "model/AppNotification.h"
#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "ui/notebook/NotebookBlockKinds.h"
#include "ui/notebook/dashboards/DashboardBaseItem.h"
#include "ui/notebook/NotebookTabModels.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/notebook/DashboardDragHandle.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/WindowReader.h"
#include "ui/notebook/blocks/NotebookDragOverlay.h"

#include <QEvent>
#include <QHash>
#include <QLoggingCategory>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcDashboardGrid, "tavo.dashboards.grid")

DashboardGridController::DashboardGridController(NotebookTabModels *models, QWidget *headerView,
                                                 NotificationCenter &notifications, QWidget *parent)
    : QScrollArea(parent), m_models(models), m_notifications(notifications),
      m_topSpacer(new QWidget), m_gridView(new QWidget), m_dragController(new BlockDragController(this)),
      m_dataLoop([this] { dataDidChange(); }), m_scrollReport([this] {
          // The offset is read when the report runs, so it is the position of that moment; a
          // negative overscroll value is reported as 0.
          if (onScrollOffsetChanged)
              onScrollOffsetChanged(std::max(0, verticalScrollBar()->value()));
      })
{
    setObjectName(QStringLiteral("DashboardGridController"));
    setFrameShape(QFrame::NoFrame);
    // The document widget follows the viewport's width, which is what makes the grid view resize
    // with the window.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto *document = new QWidget;
    document->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(document);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topSpacer->setFixedHeight(0);
    column->addWidget(m_topSpacer);
    if (headerView)
        column->addWidget(headerView);
    m_gridView->setObjectName(QStringLiteral("dashboardGrid"));
    column->addWidget(m_gridView);
    // The stretch takes up spare height, so a short grid stays directly under the header.
    column->addStretch(1);
    setWidget(document);
    m_overlay = new NotebookDragOverlay(m_dragController, m_gridView);
    // Resizes of the grid view arrive through eventFilter, which starts the layout pass for a new
    // width.
    m_gridView->installEventFilter(this);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Cards move under a resting pointer as the grid scrolls.
        for (const Entry &entry : std::as_const(m_entries))
            entry.card->syncHoverWithMouse();
        m_scrollReport.schedule();
    });
    connect(&models->document(), &NotebookDocument::cachedDashboardBlocksChanged, this, [this] { m_dataLoop.schedule(); });
    // All three flags can change whether the cards are read-only or which mode is shown, so they
    // take the same path as a change of blocks.
    for (auto signal : {&NotebookTabState::viewModeChanged, &NotebookTabState::isViewingPublishedChanged,
                        &NotebookTabState::isPublishPreviewingChanged})
        connect(&models->tabState(), signal, this, [this] { m_dataLoop.schedule(); });
    notifications.observe(this, AppNotification::notebookChartFreeze,
                          [this](const QVariantMap &info) { setFrozen(true, info); });
    notifications.observe(this, AppNotification::notebookChartUnfreeze,
                          [this](const QVariantMap &info) { setFrozen(false, info); });
    // The first pass waits for the grid to be on screen with a width.
    m_needsReloadOnVisible = true;
    // With no entries yet, this only gives the empty grid and its overlay their height.
    relayout(false);
}

DashboardGridController::~DashboardGridController()
{
    // The cards call back into the grid; they go while all of it is still there.
    for (const Entry &entry : std::as_const(m_entries))
        delete entry.card;
}

void DashboardGridController::setTopInset(int height) { m_topSpacer->setFixedHeight(height); }

int DashboardGridController::topInset() const { return m_topSpacer->height(); }

QList<DashboardBaseItem *> DashboardGridController::cards() const
{
    QList<DashboardBaseItem *> cards;
    for (const Entry &entry : m_entries)
        cards.append(entry.card);
    return cards;
}

DashboardBaseItem *DashboardGridController::cardAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].card : nullptr;
}

bool DashboardGridController::isReadOnly() const
{
    return m_models->tabState().isViewingPublished() || m_models->tabState().isPublishPreviewing();
}

double DashboardGridController::gridWidth() const { return viewport()->width(); }

bool DashboardGridController::canShowNow() const { return isVisible() && gridWidth() > 0; }

// Reloads now, or notes the change for later: during a drag endDragCleanup picks it up, and while
// the grid is hidden or has no width viewDidLayout does.
void DashboardGridController::dataDidChange()
{
    // Cards and frames stay as the drag found them; the change is shown when the drag ends.
    if (m_dragController->isDragging()) {
        m_reloadAfterDrag = true;
        return;
    }
    if (canShowNow())
        reloadData();
    else
        m_needsReloadOnVisible = true;
}

// Reconciles cards with blocks by id. If A, B, C are shown and the document now lists C, A, D, the
// cards of C and A are kept, D gets a new one, and B is left over and deleted.
void DashboardGridController::reloadData()
{
    const QList<std::shared_ptr<NotebookBlock>> blocks = m_models->document().cachedDashboardBlocks();
    const bool published = isReadOnly();
    // A block keeps its card for as long as it is shown; a card never shows another block.
    QHash<QUuid, Entry> previous;
    for (const Entry &entry : std::as_const(m_entries))
        previous.insert(entry.block->id(), entry);
    QList<Entry> entries;
    entries.reserve(blocks.size());
    for (const std::shared_ptr<NotebookBlock> &block : blocks) {
        // take removes the match, so what remains in the hash afterwards is exactly the cards
        // whose blocks are gone. An unknown id yields an entry without a card.
        Entry entry = previous.take(block->id());
        if (!entry.card)
            entry = makeEntry(block);
        // The block object may be a new one with the same id, so the entry takes the current
        // pointer, and kept cards are configured again as well.
        entry.block = block;
        configure(entry, published);
        entries.append(entry);
    }
    for (const Entry &gone : std::as_const(previous))
        delete gone.card;
    m_entries = std::move(entries);
    // New cards are stacked above their older siblings and would cover the drop feedback.
    m_overlay->raise();
    relayout(false);
}

DashboardGridController::Entry DashboardGridController::makeEntry(const std::shared_ptr<NotebookBlock> &block)
{
    DashboardBaseItem *card = notebookBlockKindRow(block->blockType()).makeCard(m_notifications, m_gridView);
    wire(card, block);
    // A child added to a parent that is already visible stays hidden until it is shown.
    card->show();
    // The animation is a child of its card, so deleting the card also ends any glide on it.
    return {block, card, new QPropertyAnimation(card, "geometry", card)};
}

void DashboardGridController::configure(const Entry &entry, bool published)
{
    notebookBlockKindRow(entry.block->blockType()).configureCard(entry.card, entry.block, m_models->blockModels(), published);
}

// Runs once for each card, when it is made. The handlers therefore hold the card or block and no
// index, which would go stale after a reorder.
void DashboardGridController::wire(DashboardBaseItem *card, const std::shared_ptr<NotebookBlock> &block)
{
    // Cards are the grid's children, so they never call a grid that is gone.
    card->onResize = [this](NotebookBlock &resized, double height) { handleHeightResize(resized, height); };
    card->onWidthResize = [this](NotebookBlock &resized, double dx) { handleWidthResize(resized, dx); };
    card->onResizeEnded = [this] { saveLayoutEdits(); };
    DashboardDragHandle *grip = card->dragHandle();
    grip->onDragBegan = [this, card](QPointF point) {
        const NotebookBlock *current = card->currentBlock();
        if (!current)
            return;
        // The index is looked up when the drag begins, because reloads and drops change the order
        // of the entries.
        for (int index = 0; index < m_entries.size(); ++index)
            if (m_entries[index].block->id() == current->id()) {
                beginCardDrag(index, point);
                return;
            }
    };
    grip->onDragMoved = [this](QPointF point) { dragMoved(point); };
    grip->onDragEnded = [this](QPointF point) { commitDrop(point); };
    grip->onDragCancelled = [this] { endDragCleanup(); };
    // A weak pointer keeps the card's callback from prolonging the block's life; if the block is
    // gone, the toggle does nothing.
    const std::weak_ptr<NotebookBlock> weakBlock = block;
    card->onToggleDashboardVisibility = [this, weakBlock] {
        if (const std::shared_ptr<NotebookBlock> toggled = weakBlock.lock())
            m_models->document().toggleDashboardVisibility(toggled);
    };
}

void DashboardGridController::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    viewDidLayout();
}

bool DashboardGridController::eventFilter(QObject *watched, QEvent *event)
{
    // The grid's own height changes land here too. That settles by itself: the next pass finds the
    // same width and sets the same height, which causes no further resize.
    if (watched == m_gridView && event->type() == QEvent::Resize) {
        m_overlay->setGeometry(m_gridView->rect());
        viewDidLayout();
    }
    return QScrollArea::eventFilter(watched, event);
}

void DashboardGridController::viewDidLayout()
{
    // A pending reload goes ahead even while the layout is frozen; only the width check and height
    // update below are held back.
    if (m_needsReloadOnVisible && canShowNow()) {
        // The flag is cleared first, since the reload sets the grid's height and the resulting
        // resize can lead back here; a flag still set would start a second reload inside the
        // first.
        m_needsReloadOnVisible = false;
        reloadData();
    }
    if (m_layoutFrozen)
        return;
    const double width = gridWidth();
    if (width > 0 && width != m_lastKnownWidth) {
        m_lastKnownWidth = width;
        relayout(false);
    }
    updateCollectionHeight();
}

// Rebuilds the layout from the blocks' present values, so callers change a block or the row gap
// first and then call this. The gap is kept in m_layout and survives from one call to the next
// until it is reset.
void DashboardGridController::relayout(bool animated)
{
    QList<DashboardGridLayout::Card> cards;
    cards.reserve(m_entries.size());
    for (const Entry &entry : std::as_const(m_entries))
        cards.append(DashboardGridLayout::cardOf(*entry.block));
    m_layout.prepare(gridWidth(), cards, isReadOnly());
    applyFrames(animated);
    updateCollectionHeight();
}

void DashboardGridController::applyFrames(bool animated)
{
    const int duration = animated && isVisible() ? InterfaceEnvironment::motionDuration(this, gapAnimationMs, 0) : 0;
    const QList<QRectF> &frames = m_layout.frames();
    // Frames and entries correspond by index; the double bound guards against lists of different
    // lengths.
    for (qsizetype index = 0; index < m_entries.size() && index < frames.size(); ++index) {
        const Entry &entry = m_entries[index];
        // Rounding goes outwards: a frame from 10.4 to 210.2 becomes 10 to 211, so no part of the
        // card is cut off.
        const QRect target = frames[index].toAlignedRect();
        // A glide already on its way there is left to finish.
        if (entry.move->state() == QAbstractAnimation::Running && entry.move->endValue().toRect() == target)
            continue;
        entry.move->stop();
        // A card already in place needs no animation, and a duration of 0 places it directly.
        if (duration == 0 || entry.card->geometry() == target) {
            entry.card->setGeometry(target);
            continue;
        }
        entry.move->setDuration(duration);
        entry.move->setEasingCurve(QEasingCurve::InOutQuad);
        // The glide starts where the card is now, so a change of target midway causes no jump.
        entry.move->setStartValue(entry.card->geometry());
        entry.move->setEndValue(target);
        entry.move->start();
    }
}

void DashboardGridController::updateCollectionHeight()
{
    // Rounded up so that the last row is not clipped: a content height of 512.3 gives 513.
    const int height = int(std::ceil(m_layout.contentSize().height()));
    m_gridView->setFixedHeight(height);
    // The grid's own resize may wait for its next show; the overlay covers the content now.
    m_overlay->setGeometry(0, 0, m_gridView->width(), height);
}

// Freezing leaves the cards at their present frames while the window changes size. Notifications
// for other windows are ignored, as each grid observes them all.
void DashboardGridController::setFrozen(bool frozen, const QVariantMap &info)
{
    // Only a window counts; any other object is no window at all.
    const QWidget *window = qobject_cast<QWidget *>(info.value(AppNotification::Key::object).value<QObject *>());
    if (window != WindowReader::windowOf(this))
        return;
    m_layoutFrozen = frozen;
    if (frozen)
        return;
    // Width changes during the freeze were skipped, so they are caught up here in a single layout.
    const double width = gridWidth();
    if (width > 0 && width != m_lastKnownWidth) {
        m_lastKnownWidth = width;
        relayout(false);
    }
}

// The card has already raised the height to its minimum. Each step of the strip is laid out
// without animation so the card follows the pointer, and the save waits for onResizeEnded.
void DashboardGridController::handleHeightResize(NotebookBlock &block, double newHeight)
{
    block.setBlockHeight(newHeight);
    relayout(false);
}

void DashboardGridController::handleWidthResize(NotebookBlock &block, double dx)
{
    // Only the space between the side insets is shared out among cards: a grid 1000 wide with
    // insets of 20 on both sides would give 960.
    const double rowWidth = gridWidth() - DashboardGridLayout::sectionInsets.left() - DashboardGridLayout::sectionInsets.right();
    dashboard_arrangement::resizeWidth(block, dx, rowWidth, m_models->document().cachedDashboardBlocks());
    relayout(false);
}

void DashboardGridController::saveLayoutEdits()
{
    // The document logs and reports a failed save and writes the changes again later.
    m_models->document().save();
}

// The ids on screen, which can lag behind dashboardIds while a reload is still pending.
QList<QUuid> DashboardGridController::shownIds() const
{
    QList<QUuid> ids;
    for (const Entry &entry : m_entries)
        ids.append(entry.block->id());
    return ids;
}

QList<QUuid> DashboardGridController::dashboardIds() const
{
    QList<QUuid> ids;
    for (const std::shared_ptr<NotebookBlock> &block : m_models->document().cachedDashboardBlocks())
        ids.append(block->id());
    return ids;
}

void DashboardGridController::beginCardDrag(int index, QPointF globalPoint)
{
    if (isReadOnly() || index < 0 || index >= m_entries.size() || m_dragController->isDragging())
        return;
    const Entry &entry = m_entries[index];
    std::optional<QRectF> sourceFrame;
    if (entry.block->blockType() == NotebookBlockKind::singleValue)
        sourceFrame = cardRect(index);
    // Drag indices refer to the cards on screen, so their ids are recorded rather than the
    // document's. A list change that was still waiting when the drag began is then noticed at the
    // drop as well.
    m_idsAtDragStart = shownIds();
    m_dragController->beginDrag(index, *entry.block, m_gridView->mapFromGlobal(globalPoint), sourceFrame);
    m_draggedCard = entry.card;
    entry.card->setDragFaded(true);
    m_overlay->setFeedback({});
    m_overlay->raise();
}

void DashboardGridController::dragMoved(QPointF globalPoint)
{
    if (!m_dragController->isDragging())
        return;
    // The point is converted anew on each move, because auto-scrolling shifts the grid under the
    // pointer.
    const QPointF point = m_gridView->mapFromGlobal(globalPoint);
    m_dragController->updateDrag(point);
    m_dragController->updateAutoScroll(this, viewport()->mapFromGlobal(globalPoint), {});
    const std::optional<int> source = m_dragController->dragSourceIndex();
    if (!source)
        return;
    const std::optional<DashboardDropIntent> intent = dashboard_arrangement::dropIntent(point, *source, m_layout);
    // An unchanged intent leaves the gap and the feedback as they are, which spares a relayout on
    // each small movement.
    if (intent == m_currentDropIntent)
        return;
    m_currentDropIntent = intent;
    updateDropVisuals(intent);
}

// Opens or closes the row gap first and builds the outlines afterwards, since the relayout moves
// the frames that the outlines are read from.
void DashboardGridController::updateDropVisuals(const std::optional<DashboardDropIntent> &intent)
{
    using Kind = DashboardDropIntent::Kind;
    // Only a drop between rows opens a gap; moving on to a card, or to no target, closes it again.
    const std::optional<int> gap = intent && intent->kind == Kind::insertRow ? std::optional(intent->row) : std::nullopt;
    if (gap != m_layout.insertRowGapBeforeIndex) {
        m_layout.insertRowGapBeforeIndex = gap;
        relayout(true);
    }
    NotebookDropFeedback feedback;
    const std::optional<int> source = m_dragController->dragSourceIndex();
    const QList<DashboardRowInfo> &rows = m_layout.rows();
    if (intent && intent->kind == Kind::insertRow) {
        if (const std::optional<QRectF> gapFrame = m_layout.insertGapFrame())
            feedback.outlines.push_back({gapFrame->adjusted(0.75, 0.75, -0.75, -0.75), NotebookDropFeedback::Style::gap});
    } else if (intent && source && intent->row >= 0 && intent->row < rows.size()) {
        const DashboardRowInfo &row = rows[intent->row];
        const QRectF dim = rowDimFrame(intent->row);
        feedback.dimRect = dim;
        const auto grown = [](const QRectF &rect) { return rect.adjusted(-0.5, -0.5, 0.5, 0.5); };
        // The dragged card is already in this row, so the drop only rearranges it: its neighbours
        // are outlined, and the hovered card's target outline is added after them.
        if (dashboard_arrangement::rowIndexContaining(*source, rows) == intent->row) {
            for (int index = row.startIndex; index <= row.endIndex; ++index)
                if (index != *source)
                    if (const std::optional<QRectF> rect = cardRect(index))
                        feedback.outlines.push_back({grown(*rect), NotebookDropFeedback::Style::neighbour});
            if (const std::optional<QRectF> rect = cardRect(intent->hoveredItem))
                feedback.outlines.push_back({grown(*rect), NotebookDropFeedback::Style::target});
        } else if (const std::optional<QRectF> hovered = m_layout.frameOf(intent->hoveredItem)) {
            // The row's division with the newcomer at the side of the hovered card the pointer is on.
            std::vector<BlockDragController::DivisionColumn> columns;
            double sum = 0;
            for (int index = row.startIndex; index <= row.endIndex && index < m_entries.size(); ++index) {
                const double fraction = m_entries[index].block->blockWidthFraction();
                columns.push_back({fraction, false});
                sum += fraction;
            }
            // For a row starting at index 3 with the pointer on card 4, the left half gives slot 1
            // and the right half gives slot 2, which is behind the hovered card.
            const int slot = intent->hoveredItem - row.startIndex
                + (m_dragController->lastDragPoint().x() >= hovered->center().x() ? 1 : 0);
            // The newcomer is shown with the share the row has left, but at least 0.2: fractions
            // of 0.5 and 0.2 leave it 0.3, while a full row still shows it at 0.2. The clamp keeps
            // the insertion point within the collected columns.
            columns.insert(columns.begin() + std::clamp<int>(slot, 0, int(columns.size())),
                           {std::max(1.0 - sum, 0.2), true});
            const QRectF rowRect(DashboardGridLayout::sectionInsets.left(), dim.top(),
                                 gridWidth() - DashboardGridLayout::sectionInsets.left()
                                     - DashboardGridLayout::sectionInsets.right(),
                                 dim.height());
            feedback.divisions = BlockDragController::divisionPreviews(columns, rowRect, 4, 0.75);
        }
    }
    m_overlay->setFeedback(std::move(feedback));
}

// An editable card with a frame of 400 by 300 at the origin gives a rectangle at (0, 30) of 388 by
// 258, after the 30 high title row and the 12 wide strips. An index without a frame gives no
// rectangle.
std::optional<QRectF> DashboardGridController::cardRect(int index) const
{
    const std::optional<QRectF> frame = m_layout.frameOf(index);
    if (!frame)
        return std::nullopt;
    // The card's content container: below its title row and inside its strips.
    const double strip = isReadOnly() ? 0 : DashboardBaseItem::stripThickness;
    return QRectF(frame->left(), frame->top() + DashboardBaseItem::titleRowHeight, frame->width() - strip,
                  frame->height() - DashboardBaseItem::titleRowHeight - strip);
}

// Unites the content rectangles of the row's cards, and falls back to the row's own frame when
// none is found. The row must be a valid index, which updateDropVisuals checks before calling.
QRectF DashboardGridController::rowDimFrame(int row) const
{
    const DashboardRowInfo &info = m_layout.rows()[row];
    QRectF united;
    for (int index = info.startIndex; index <= info.endIndex; ++index)
        if (const std::optional<QRectF> rect = cardRect(index))
            united = united.isNull() ? *rect : united.united(*rect);
    if (!united.isNull())
        return united;
    const QRectF &frame = info.frame;
    return {frame.left(), frame.top() + DashboardBaseItem::titleRowHeight, frame.width() - DashboardBaseItem::stripThickness,
            frame.height() - DashboardBaseItem::titleRowHeight - DashboardBaseItem::stripThickness};
}

void DashboardGridController::commitDrop(QPointF globalPoint)
{
    const std::optional<int> source = m_dragController->dragSourceIndex();
    // The source and intent are positions in the list as it was when the drag began. If ids were
    // added, removed or reordered since, they could point at another block, so the drop is
    // skipped.
    const bool listKept = dashboardIds() == m_idsAtDragStart;
    if (!listKept && m_dragController->isDragging())
        qCInfo(lcDashboardGrid) << "The dashboard's blocks changed during a drag; the drop moves nothing";
    if (listKept && source && *source < m_models->document().cachedDashboardBlocks().size() && m_currentDropIntent) {
        NotebookDocument *document = &m_models->document();
        // The list is fetched through a function because moveDashboardBlock changes it, and a copy
        // taken earlier would show the old order.
        const DashboardOrder order{[document] { return document->cachedDashboardBlocks(); },
                                   [document](int from, int to) { document->moveDashboardBlock(from, to); }};
        // The layout still holds the frames the intent was computed from, so the drop is applied
        // before endDragCleanup closes the gap and lays out again.
        dashboard_arrangement::commitDrop(*m_currentDropIntent, *source, m_layout,
                                          m_gridView->mapFromGlobal(globalPoint).x(), order);
        // The move saved the order; the row flags written after it are saved here.
        saveLayoutEdits();
        // The cards glide to their new places at once; the reload that follows keeps them.
        QHash<QUuid, Entry> byId;
        for (const Entry &entry : std::as_const(m_entries))
            byId.insert(entry.block->id(), entry);
        QList<Entry> reordered;
        // The ids matched before the move, so a move that only reorders finds an entry for each
        // block. An empty entry would have no block, and relayout dereferences it.
        for (const std::shared_ptr<NotebookBlock> &block : m_models->document().cachedDashboardBlocks())
            reordered.append(byId.value(block->id()));
        m_entries = std::move(reordered);
    }
    endDragCleanup();
}

// Shared by drop and cancel. The gap is reset ahead of the relayout so that the rows close up.
void DashboardGridController::endDragCleanup()
{
    m_layout.insertRowGapBeforeIndex.reset();
    if (m_draggedCard)
        m_draggedCard->setDragFaded(false);
    m_draggedCard = nullptr;
    // The drag has to be over before the scheduled reload runs, or dataDidChange would put it off
    // again.
    m_dragController->endDrag();
    m_overlay->setFeedback({});
    m_currentDropIntent.reset();
    m_idsAtDragStart.clear();
    // Animated, so that cards glide from their places during the drag to the final ones, whether
    // the order changed or not.
    relayout(true);
    if (m_reloadAfterDrag) {
        m_reloadAfterDrag = false;
        // Scheduling sends the reload back through dataDidChange, which checks again that the grid
        // can be shown.
        m_dataLoop.schedule();
    }
}
