/*
 * Builds a notebook card's chrome, lays it out, fades it in and out, and passes its gestures on
 * through callbacks. Configuring it with a block sets the title, button visibility and grip, then
 * lays everything out. Pointer, focus and forced-state changes meet in one visibility update,
 * which records target opacities and hands them to one fade routine. Height changes are computed
 * from the bound block but only reported, so the receiver has to store them. The focus and title
 * connections are cut first in the destructor, because teardown itself sets them off.
 */
#include "ui/notebook/blocks/NotebookBaseItem.h"

#include "model/notebook/NotebookBlock.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/notebook/BlockResizeHandle.h"
#include "ui/notebook/DashboardDragHandle.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SystemColors.h"
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"
#include "ui/notebook/blocks/NotebookCardFrame.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

// The rounded, bordered holder of a block's content; the content sits one point inside the border.
class BlockContainer : public QWidget {
public:
    // The one-pixel margins leave room for the frame that paintEvent draws, since a child widget
    // paints over its parent.
    explicit BlockContainer(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_frame.paint(painter, size(), AppearanceService::isDarkFor(this));
    }

private:
    NotebookCardFrame m_frame;
};

// Opacity starts at 0 to match the initial target values in the header, so the chrome is invisible
// until the first visibility update raises it. The widget owns the effect once it is set.
QGraphicsOpacityEffect *transparentEffect(QWidget *widget)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    return effect;
}

} // namespace

// Members initialise in header order, which puts the three effects before the animations that
// target them. Keep that order when adding chrome.
NotebookBaseItem::NotebookBaseItem(QWidget *parent)
    : QWidget(parent), m_dragHandle(new DashboardDragHandle(this)), m_titleField(new QLineEdit(this)),
      m_actionBar(new BlockActionBar(
          {[this] {
               if (onRun)
                   onRun();
           },
           [this] {
               if (onToggleDashboardVisibility)
                   onToggleDashboardVisibility();
           },
           [this](QWidget *anchor) {
               if (onMenuTapped)
                   onMenuTapped(anchor);
           },
           [this](QWidget *anchor) {
               if (onConfigTapped)
                   onConfigTapped(anchor);
           }},
          this)),
      m_blockContainer(new BlockContainer(this)),
      m_resizeHandle(new BlockResizeHandle([this](double delta) { resizeBy(delta); }, BlockResizeHandle::Axis::height,
                                           this)),
      m_handleEffect(transparentEffect(m_dragHandle)), m_barEffect(transparentEffect(m_actionBar)),
      m_gripEffect(transparentEffect(m_resizeHandle)),
      m_handleFade(new QPropertyAnimation(m_handleEffect, "opacity", this)),
      m_barFade(new QPropertyAnimation(m_barEffect, "opacity", this)),
      m_gripFade(new QPropertyAnimation(m_gripEffect, "opacity", this))
{
    // Each forwarding lambda tests its callback when the gesture happens, so callbacks may be
    // assigned after construction, replaced or left empty.
    m_dragHandle->onDragBegan = [this](QPointF point) {
        if (onDragBegan)
            onDragBegan(point);
    };
    m_dragHandle->onDragMoved = [this](QPointF point) {
        if (onDragMoved)
            onDragMoved(point);
    };
    m_dragHandle->onDragEnded = [this](QPointF point) {
        if (onDragEnded)
            onDragEnded(point);
    };
    m_dragHandle->onDragCancelled = [this] {
        if (onDragCancelled)
            onDragCancelled();
    };
    // Only the end of a grip drag is reported here. The steps in between arrive through resizeBy.
    m_resizeHandle->onDragStateChanged = [this](bool dragging) {
        if (!dragging && m_currentBlock && onResizeEnded)
            onResizeEnded(m_currentBlock);
    };

    m_titleField->setPlaceholderText(tr("Untitled"));
    m_titleField->setAccessibleName(tr("Block title"));
    m_titleField->setFrame(false);
    QFont titleFont = m_titleField->font();
    titleFont.setPixelSize(11);
    titleFont.setWeight(QFont::Medium);
    m_titleField->setFont(titleFont);
    m_titleField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_titleField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    connect(m_titleField, &QLineEdit::editingFinished, this, [this] {
        // An untitled block shows its kind's stand-in title; leaving it unchanged keeps it untitled.
        if (m_currentBlock && m_currentBlock->title().isEmpty()
            && m_titleField->text() == BlockDragController::untitledTitle(m_currentBlock->blockType()))
            return;
        if (onTitleChanged)
            onTitleChanged(m_titleField->text());
    });

    // Focus moving in or out of the card shows or hides its chrome, as the pointer does.
    m_focusConnection =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *) { updateActionBarVisibility(); });
    // The filter lets the card see Escape before the line edit handles it.
    m_titleField->installEventFilter(this);
    setMouseTracking(true);
    layoutChrome();
}

NotebookBaseItem::~NotebookBaseItem()
{
    // The widget's own teardown moves the focus and ends the title's editing, and by then this is no
    // card any more.
    disconnect(m_focusConnection);
    disconnect(m_titleField, nullptr, this, nullptr);
}

NotebookBlock *NotebookBaseItem::currentBlock() const { return m_currentBlock; }

// Passing null only unbinds the block: the title text, buttons and layout stay as they were. The
// same block may be passed again to restore its stored title, as the Escape handling does.
void NotebookBaseItem::configure(NotebookBlock *block)
{
    m_currentBlock = block;
    if (!block)
        return;
    const NotebookBlockKind kind = block->blockType();
    m_titleField->setText(block->title().isEmpty() ? BlockDragController::untitledTitle(kind) : block->title());
    // Setting text leaves the cursor at the end, which would scroll a long title to its tail.
    // Moving it to 0 shows the beginning.
    m_titleField->setCursorPosition(0);
    m_actionBar->runButton()->setVisible(kind != NotebookBlockKind::text);
    m_actionBar->configButton()->setVisible(kind == NotebookBlockKind::singleValue);
    m_actionBar->updateDashboardButton(block->isHiddenInDashboard());
    m_actionBar->adjustSize();
    m_resizeHandle->setVisible(kind != NotebookBlockKind::singleValue);
    // Button visibility and the block's kind both feed the geometry, so the layout runs after they
    // are set.
    layoutChrome();
    m_blockContainer->update();
}

// With no block bound, the text kind's minimum applies.
double NotebookBaseItem::minimumBlockHeight() const
{
    return m_currentBlock ? NotebookGridLayout::minimumBlockHeight(m_currentBlock->blockType())
                          : NotebookGridLayout::minimumBlockHeight(NotebookBlockKind::text);
}

// Earlier content is detached but not deleted, so whoever supplied it still has to manage its
// lifetime. Null leaves the container empty.
void NotebookBaseItem::setBlockContent(QWidget *content)
{
    QLayout *layout = m_blockContainer->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        // Content that is already shown keeps its parent and is simply added again, which spares
        // it being hidden and reparented.
        if (QWidget *old = item->widget(); old && old != content)
            old->setParent(nullptr);
        // takeAt hands over the layout item, so it is deleted here. Deleting the item does not
        // delete its widget.
        delete item;
    }
    if (content)
        layout->addWidget(content);
}

bool NotebookBaseItem::isSingleValue() const
{
    return m_currentBlock && m_currentBlock->blockType() == NotebookBlockKind::singleValue;
}

// The delta is added to the height the block holds now, so successive deltas add up only if the
// onResize receiver stores each height. With a height of 100, a minimum of 80 and a delta of -30,
// the result is max(80, 70) = 80.
void NotebookBaseItem::resizeBy(double delta)
{
    if (!m_currentBlock)
        return;
    const double height = std::max(minimumBlockHeight(), m_currentBlock->blockHeight() + delta);
    if (onResize)
        onResize(m_currentBlock, height);
}

// Places all chrome by hand from the current size. At width 400 with a bar 100 wide, the bar
// starts at 298 and the title runs from 18 for 298 - 8 - 18 = 272 pixels. At height 200 the
// container gets 200 - 29 - 12 = 159 pixels, or 171 for a single-value tile, which has no grip.
void NotebookBaseItem::layoutChrome()
{
    const int w = width();
    const int h = height();
    const int grip = isSingleValue() ? 0 : gripHeight;
    const QSize bar = m_actionBar->sizeHint();
    m_actionBar->setGeometry(w - 2 - bar.width(), 0, bar.width(), BlockActionBar::barHeight);
    const int titleHeight = 16;
    const int titleTop = BlockActionBar::barHeight - titleHeight;
    m_dragHandle->setGeometry(2, titleTop + (titleHeight - 14) / 2, 14, 14);
    const int titleLeft = 2 + 14 + 2;
    // On a card narrower than its bar the difference turns negative, so the width is held at 0.
    // The container height below is held the same way.
    m_titleField->setGeometry(titleLeft, titleTop, std::max(0, m_actionBar->x() - 8 - titleLeft), titleHeight);
    m_blockContainer->setGeometry(0, chromeAbove, w, std::max(0, h - chromeAbove - grip));
    m_resizeHandle->setGeometry(0, h - grip, w, grip);
    applyTitleColour();
}

void NotebookBaseItem::applyTitleColour()
{
    QPalette palette = m_titleField->palette();
    // An untitled block is read by its placeholder name, so both are readable text.
    const QColor title = SystemColors::current(SystemColor::secondaryLabel, this);
    palette.setColor(QPalette::Text, title);
    palette.setColor(QPalette::PlaceholderText, title);
    m_titleField->setPalette(palette);
}

// The new palette is set on the title field and not on the card, so this handler does not set
// itself off again.
void NotebookBaseItem::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTitleColour();
}

// A resize can move the card's edge past a still pointer without an enter or leave event, so the
// hover state is read again after the layout.
void NotebookBaseItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChrome();
    updateHoverState();
}

void NotebookBaseItem::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_hovered) {
        m_hovered = true;
        updateActionBarVisibility();
    }
}

void NotebookBaseItem::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hovered) {
        m_hovered = false;
        updateActionBarVisibility();
    }
}

bool NotebookBaseItem::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the title gives up the edit: the stored title comes back and nothing is reported.
    if (watched == m_titleField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Losing focus makes a line edit emit editingFinished, which would report a title. The
        // blocker silences the field until return, while the application's own focusChanged still
        // updates the chrome.
        const QSignalBlocker blocker(m_titleField);
        configure(m_currentBlock);
        m_titleField->clearFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Compares the real pointer position with the card's rectangle. A hidden card keeps its last hover
// state.
void NotebookBaseItem::updateHoverState()
{
    if (!window() || !isVisible())
        return;
    const bool inside = rect().contains(mapFromGlobal(QCursor::pos()));
    if (inside != m_hovered) {
        m_hovered = inside;
        updateActionBarVisibility();
    }
}

bool NotebookBaseItem::hasFocusInside() const
{
    const QWidget *focus = QApplication::focusWidget();
    // The block's own content (an editor, a grid) keeps the chrome as the pointer leaves it alone.
    return focus && (focus == m_titleField || m_actionBar->isAncestorOf(focus) || focus == m_resizeHandle);
}

// Moves one effect towards a target opacity. A running animation already heading there is left
// alone, so repeated updates do not restart it.
void NotebookBaseItem::fade(QGraphicsOpacityEffect *effect, QPropertyAnimation *animation, double opacity,
                            int durationMs)
{
    // qFuzzyCompare is relative and unreliable near zero, so adding 1 compares the targets 0 and 1
    // as 1 and 2.
    if (qFuzzyCompare(animation->endValue().toDouble() + 1, opacity + 1) && animation->state() == QAbstractAnimation::Running)
        return;
    // A running animation would overwrite an opacity set directly, so it stops before either path
    // below.
    animation->stop();
    if (durationMs <= 0) {
        effect->setOpacity(opacity);
        return;
    }
    animation->setDuration(durationMs);
    // Starting from the present opacity lets a fade reversed halfway, say at 0.4, turn back
    // without a jump.
    animation->setStartValue(effect->opacity());
    animation->setEndValue(opacity);
    animation->start();
}

// Hover or focus shows all the chrome, while forceActionBarVisible raises the bar alone. The
// recorded opacities are targets, so their accessors give the final value even in the middle of a
// fade.
void NotebookBaseItem::updateActionBarVisibility()
{
    const bool shown = m_hovered || hasFocusInside();
    const bool barVisible = shown || forceActionBarVisible;
    // A card that is not visible takes duration 0 and jumps straight to its target.
    const int duration = isVisible() ? InterfaceEnvironment::motionDuration(this, 150, 0) : 0;
    m_handleOpacity = shown ? 1 : 0;
    m_barOpacity = barVisible ? 1 : 0;
    fade(m_handleEffect, m_handleFade, m_handleOpacity, duration);
    fade(m_barEffect, m_barFade, m_barOpacity, duration);
    if (!isSingleValue()) {
        m_gripOpacity = shown ? 1 : 0;
        fade(m_gripEffect, m_gripFade, m_gripOpacity, duration);
    }
}

// Set the three public force flags first and then call this. Changing a flag has no effect by
// itself.
void NotebookBaseItem::applyForcedHoverState()
{
    updateActionBarVisibility();
    if (BlockActionButton *menu = m_actionBar->menuButton())
        menu->setForceHover(isMenuForceHovered);
    m_actionBar->configButton()->setForceHover(isConfigForceHovered);
}
