/*
 * Builds the controls and frame shared by dashboard cards and keeps them in step with hover, strip
 * drags and the read-only state. Pointer events, moves and resizes feed m_hovered, the strips feed
 * m_resizing, and both lead to updateChrome, which repaints the frame and fades the controls.
 * Strip drags and button presses leave through the public callbacks. configureBase has to bind a
 * block first, since both resize paths do nothing without one.
 */
#include "ui/notebook/dashboards/DashboardBaseItem.h"

#include "model/AppNotification.h"
#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "ui/notebook/dashboards/DashboardGridLayout.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/notebook/BlockResizeHandle.h"
#include "ui/notebook/DashboardDragHandle.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

// The rounded holder of a card's content; it draws only its frame, in the card's colour of the moment.
class CardContainer : public QWidget {
public:
    CardContainer(DashboardBaseItem *item, QWidget *parent) : QWidget(parent), m_item(item)
    {
        auto *layout = new QVBoxLayout(this);
        // One pixel on each side stays free of content: children paint over their parent and would
        // otherwise cover the frame.
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_item->isBorderShown())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_item->borderColor(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset centres the 1-wide pen on pixel centres. In a 200 by 100 container
        // the line runs from 0.5 to 199.5 across and from 0.5 to 99.5 down, so it stays crisp and
        // inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    DashboardBaseItem *m_item;
};

} // namespace

// What a dragged card shows in its place: its picture, faint.
class DashboardBaseItem::DragVeil : public QWidget {
public:
    DragVeil(QPixmap picture, QWidget *parent) : QWidget(parent), m_picture(std::move(picture))
    {
        // The veil covers the whole card, grip included, so mouse events have to pass through to
        // the widgets beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(DashboardBaseItem::draggedOpacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

DashboardBaseItem::DashboardBaseItem(NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_dragHandle(new DashboardDragHandle(this)), m_titleLabel(new QLabel(this)),
      m_actionBar(new BlockActionBar({[this] {
                                          // The callbacks are assigned after construction, so each
                                          // is tested at the moment of the press; an unset one
                                          // makes the button do nothing.
                                          if (onRun)
                                              onRun();
                                      },
                                      [this] {
                                          if (onToggleDashboardVisibility)
                                              onToggleDashboardVisibility();
                                      },
                                      {}, {}},
                                     this)),
      m_blockContainer(new CardContainer(this, this)),
      m_resizeHandle(new BlockResizeHandle([this](double dy) { resizeHeightBy(dy); }, BlockResizeHandle::Axis::height,
                                           this)),
      m_widthResizeHandle(new BlockResizeHandle(
          [this](double dx) {
              // The raw delta goes out unclamped, unlike the height, which resizeHeightBy limits
              // first.
              if (m_currentBlock && onWidthResize)
                  onWidthResize(*m_currentBlock, dx);
          },
          BlockResizeHandle::Axis::width, this))
{
    m_resizeHandle->onDragStateChanged = [this](bool dragging) { setResizing(dragging); };
    m_widthResizeHandle->onDragStateChanged = [this](bool dragging) { setResizing(dragging); };

    m_titleLabel->setFont(ViewStyle::font(11, QFont::Medium));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_actionBar->configButton()->hide();
    // Effects and fades are appended in the order of chromeViews, so one index means the same
    // control in both lists. updateChrome pairs them by index, and setDragFaded takes the first
    // effect to be the grip's.
    for (QWidget *chrome : chromeViews()) {
        auto *effect = new QGraphicsOpacityEffect(chrome);
        effect->setOpacity(0);
        chrome->setGraphicsEffect(effect);
        m_chromeEffects.append(effect);
        m_chromeFades.append(new QPropertyAnimation(effect, "opacity", this));
    }
    notifications.observe(this, AppNotification::appAppearanceDidChange, [this](const QVariantMap &) { refreshColours(); });
    ViewStyle::setTextColor(m_titleLabel, SystemColors::current(SystemColor::secondaryLabel, this));
    setMouseTracking(true);
    layoutChrome();
}

DashboardBaseItem::~DashboardBaseItem() = default;

QList<QWidget *> DashboardBaseItem::chromeViews() const
{
    return {m_dragHandle, m_actionBar, m_resizeHandle, m_widthResizeHandle};
}

NotebookBlock *DashboardBaseItem::currentBlock() const { return m_currentBlock; }

double DashboardBaseItem::minimumHeight() const
{
    // A card with no block, or whose block has been destroyed, falls back to the minimum of the
    // text kind.
    return DashboardGridLayout::minimumContentHeight(m_currentBlock ? m_currentBlock->blockType()
                                                                    : NotebookBlockKind::text);
}

// Runs again on a card that is already bound whenever the grid reloads. m_resizing is left alone,
// so a reload in the middle of a strip drag keeps the controls shown.
void DashboardBaseItem::configureBase(NotebookBlock &block, bool isPublished)
{
    m_currentBlock = &block;
    m_published = isPublished;
    m_hovered = false;
    const NotebookBlockKind kind = block.blockType();
    m_titleLabel->setText(block.title().isEmpty() ? BlockDragController::untitledTitle(kind) : block.title());
    m_titleLabel->show();
    for (QWidget *chrome : chromeViews())
        chrome->setVisible(!isPublished);
    m_actionBar->runButton()->setVisible(kind != NotebookBlockKind::text);
    m_actionBar->updateDashboardButton(block.isHiddenInDashboard());
    // The visible buttons decide the bar's width, so they are settled before layoutChrome reads
    // its size hint.
    m_actionBar->adjustSize();
    layoutChrome();
    updateChrome(false);
}

void DashboardBaseItem::refreshColours()
{
    ViewStyle::setTextColor(m_titleLabel, SystemColors::current(SystemColor::secondaryLabel, this));
    // A repaint is enough for the frame, because paintEvent asks borderColor for the colour each
    // time.
    m_blockContainer->update();
}

void DashboardBaseItem::setContent(QWidget *content)
{
    // Adding content does not remove what was there before; a kind that swaps its content deletes
    // the old widget first, as the chart card does.
    m_blockContainer->layout()->addWidget(content);
}

bool DashboardBaseItem::isBorderShown() const
{
    // Single value and query cards are framed at all times. Other kinds show a frame only under
    // the pointer, published or not, or while an editable card is being resized.
    const bool bordered = m_currentBlock
        && (m_currentBlock->blockType() == NotebookBlockKind::singleValue
            || m_currentBlock->blockType() == NotebookBlockKind::query);
    return bordered || m_hovered || (!m_published && m_resizing);
}

QColor DashboardBaseItem::borderColor() const
{
    const bool dark = AppearanceService::isDarkFor(this);
    return dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.1)
                : SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.08);
}

// Works from the right and bottom edges inwards. An editable card 400 wide has a 388 wide
// container with the width strip at x 388; published, the strip is 0 and the container takes all
// 400. The max calls keep sizes from going negative on a very small card.
void DashboardBaseItem::layoutChrome()
{
    const int strip = m_published ? 0 : stripThickness;
    const int w = width();
    const int h = height();
    const int barWidth = m_actionBar->sizeHint().width();
    m_actionBar->setGeometry(w - strip - barWidth, 0, barWidth, BlockActionBar::barHeight);
    const int titleHeight = m_titleLabel->sizeHint().height();
    const int titleTop = BlockActionBar::barHeight - titleHeight;
    // The grip is centred on the title's line: a title 18 high puts the 14 high grip 2 below the
    // title's top.
    m_dragHandle->setGeometry(2, titleTop + (titleHeight - 14) / 2, 14, 14);
    const int titleLeft = 2 + 14 + 2;
    m_titleLabel->setGeometry(titleLeft, titleTop, std::max(0, m_actionBar->x() - 8 - titleLeft), titleHeight);
    const int top = BlockActionBar::barHeight + 4;
    const int containerHeight = std::max(0, h - top - strip);
    m_blockContainer->setGeometry(0, top, std::max(0, w - strip), containerHeight);
    m_widthResizeHandle->setGeometry(w - strip, top, strip, containerHeight);
    m_resizeHandle->setGeometry(0, top + containerHeight, std::max(0, w - strip), strip);
}

void DashboardBaseItem::updateChrome(bool animated)
{
    // The repaint comes before the published check, because hovering frames a published card too.
    m_blockContainer->update();
    if (m_published)
        return;
    m_chromeOpacity = m_hovered || m_resizing ? 1 : 0;
    const int duration = animated && isVisible() ? InterfaceEnvironment::motionDuration(this, fadeMs, 0) : 0;
    for (qsizetype index = 0; index < m_chromeEffects.size(); ++index) {
        QPropertyAnimation *fade = m_chromeFades[index];
        // A running fade would overwrite the opacity set below on its next tick, so it is stopped
        // even when nothing is animated.
        fade->stop();
        if (duration == 0) {
            m_chromeEffects[index]->setOpacity(m_chromeOpacity);
            continue;
        }
        fade->setDuration(duration);
        // Starting from the present opacity avoids a jump when the hover turns midway: a fade-in
        // left at 0.4 goes from 0.4 back to 0.
        fade->setStartValue(m_chromeEffects[index]->opacity());
        fade->setEndValue(m_chromeOpacity);
        fade->start();
    }
}

void DashboardBaseItem::setDragFaded(bool faded)
{
    if (faded == bool(m_dragVeil))
        return;
    // The grip stays shown, only see-through, so it keeps the drag; the rest steps aside for a
    // faint picture of the card (graphics effects do not nest over the content's scroll views).
    QPixmap picture = faded ? grab() : QPixmap();
    m_titleLabel->setVisible(!faded);
    m_blockContainer->setVisible(!faded);
    for (QWidget *chrome : chromeViews())
        if (chrome != m_dragHandle)
            chrome->setVisible(!faded && !m_published);
    if (m_dragVeil) {
        // A drag may end while the window tears its children down: the list is left as it is.
        m_dragVeil->hide();
        m_dragVeil->deleteLater();
        m_dragVeil = nullptr;
    }
    if (faded) {
        // Opacity 0 hides the grip without hiding the widget; the updateChrome call at the end of
        // the drag restores it.
        m_chromeEffects.front()->setOpacity(0);
        m_dragVeil = new DragVeil(std::move(picture), this);
        m_dragVeil->setGeometry(rect());
        m_dragVeil->show();
    } else {
        updateChrome(false);
    }
}

bool DashboardBaseItem::isDragFaded() const { return bool(m_dragVeil); }

void DashboardBaseItem::setHovered(bool hovered)
{
    // Several paths report the same state, and a repeat must not restart the fade.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    updateChrome(true);
}

void DashboardBaseItem::syncHoverWithMouse()
{
    if (!isVisible())
        return;
    setHovered(rect().contains(mapFromGlobal(QCursor::pos())));
}

void DashboardBaseItem::resizeHeightBy(double dy)
{
    // dy is added to the block's current height, so it has to be the movement since the height was
    // last stored. With a minimum of 120, a height of 150 and dy of -50, the callback gets 120
    // rather than 100.
    if (m_currentBlock && onResize)
        onResize(*m_currentBlock, std::max(minimumHeight(), m_currentBlock->blockHeight() + dy));
}

void DashboardBaseItem::setResizing(bool resizing)
{
    if (resizing == m_resizing)
        return;
    m_resizing = resizing;
    // The flag and the controls are up to date before onResizeEnded runs, so the callback sees a
    // card that is no longer resizing.
    updateChrome(true);
    if (!resizing && onResizeEnded)
        onResizeEnded();
}

void DashboardBaseItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChrome();
    if (m_dragVeil)
        m_dragVeil->setGeometry(rect());
    // An edge can pass a resting pointer as the card changes size, so the hover is read from the
    // pointer's position.
    syncHoverWithMouse();
}

void DashboardBaseItem::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    syncHoverWithMouse();
}

void DashboardBaseItem::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void DashboardBaseItem::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}
