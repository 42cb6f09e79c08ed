/*
 * Runs the tab strip of a connection: arrows, a scrolling row of draggable tabs, a new-tab button
 * and a sidebar toggle. User actions go to the ConnectionInstance, whose signals schedule a
 * rebuild; rebuildTabs matches the tab views to the tabs by id and places them with layoutTabs.
 * Layout runs in a fixed order: layoutControls sizes the scroll area, layoutTabs sizes the row
 * from it, and updateScrollState compares the two. During a drag m_isDragActive holds rebuilds
 * back, and the dragged and insertion indexes shape the layout. An application-wide event filter
 * adds the keyboard shortcuts.
 */
#include "ui/tabs/TabBarView.h"

#include "model/AppNotification.h"
#include "model/AppViewModel.h"
#include "model/Connection.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/HoverDividerSplitView.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/KeyShortcuts.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/WindowReader.h"
#include "ui/tabs/TabButtonView.h"
#include "ui/tabs/TabIcon.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr qreal buttonBottomInset = 7;
constexpr qreal toggleWidth = 34;
constexpr qreal controlGap = 4;
constexpr qreal scrollLeadingNotScrolled = -4;
constexpr qreal scrollLeadingScrolled = 6;
constexpr qreal scrollTrailingScrollable = -48;
constexpr qreal newTabInlineGap = 6;
// The end margin and the scroll area's right edge both depend on whether the row scrolls, which
// leaves a band where the mode stays as it is. If the area is 500 wide while the tabs fit,
// scrolling starts once they end beyond 440 (440 + 60). The area then shrinks by 44 to 456, and
// fitting returns only when they end at 432 or less (432 + 24). Without that band the strip could
// flip between the modes.
constexpr qreal containerTrailingScrollable = 24;
constexpr qreal containerTrailingFitting = 60;
constexpr qreal revealUsableInset = 12;
constexpr int layoutAnimationMs = 250;
constexpr int revealAnimationMs = 200;

DatabaseType databaseTypeOf(const ConnectionInstance *instance)
{
    return instance && instance->connection() ? instance->connection()->databaseType() : DatabaseType::postgres;
}

// Compares ids, not addresses, and treats two nulls as the same tab; updateNavigationButtons
// relies on that to disable both arrows when there are no tabs.
bool sameTab(const DatabaseTab *a, const DatabaseTab *b)
{
    if (!a || !b)
        return !a && !b;
    return a->id() == b->id();
}

} // namespace

NonDraggingScrollView::NonDraggingScrollView(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("NonDraggingScrollView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

// Rebuilds the event with the vertical part zeroed, so a mostly vertical gesture such as (10, 30)
// still goes to the horizontal bar. A purely vertical one is accepted and dropped, which keeps it
// from reaching a parent. The accepted flag is copied back because the base class sees only the
// substitute event.
void NonDraggingScrollView::wheelEvent(QWheelEvent *event)
{
    // Only the horizontal deltas move the row.
    const QPoint pixel(event->pixelDelta().x(), 0);
    const QPoint angle(event->angleDelta().x(), 0);
    if (pixel.isNull() && angle.isNull()) {
        event->accept();
        return;
    }
    QWheelEvent horizontal(event->position(), event->globalPosition(), pixel, angle, event->buttons(),
                           event->modifiers(), event->phase(), event->inverted(), event->source());
    QScrollArea::wheelEvent(&horizontal);
    event->setAccepted(horizontal.isAccepted());
}

NonDraggingView::NonDraggingView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NonDraggingView"));
    setAccessibleRole(this, QAccessible::PageTabList);
    setAccessibleName(tr("Tabs"));
    setFocusPolicy(Qt::TabFocus);
}

void NonDraggingView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && event->modifiers() == Qt::NoModifier
        && onStep) {
        onStep(event->key() == Qt::Key_Right);
        return;
    }
    QWidget::keyPressEvent(event);
}

void NonDraggingView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void NonDraggingView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Paints the selected tab's shape beneath the child views, following the view's current geometry
// and skipping it while the tab is hidden or faded out for a drag. The button may be lower than
// its view, so the button's rectangle is taken and moved into this widget's coordinates.
void NonDraggingView::paintEvent(QPaintEvent *)
{
    DraggableTab *selected = selectedTabView;
    if (!selected || selected->alpha() < 0.01 || selected->isHidden())
        return;
    QWidget *button = selected->hostedView();
    const QRect tab = button ? QRect(selected->geometry().topLeft() + button->geometry().topLeft(), button->size())
                             : selected->geometry();
    QPainter painter(this);
    const bool dark = AppearanceService::isDarkFor(this);
    TabButtonView::paintSelectedShape(painter, QRectF(tab), dark);
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(QRectF(tab).adjusted(2, 2, -2, -2), 8, 8);
        PaintedButton::paintFocusRing(painter, ring, dark);
    }
}

// The views must exist before the observers and rebuildTabs touch them. The filter is put on the
// application so that the shortcuts work whichever widget of the window has the focus.
TabBarView::TabBarView(ConnectionInstance *instance, AppViewModel *appViewModel, NotificationCenter &notifications,
                       QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_instance(instance), m_appViewModel(appViewModel)
{
    setObjectName(QStringLiteral("TabBarView"));
    m_dragState.onFramesNeedUpdate = [this] { registerTabFrames(); };
    setupViews();
    setupObservers();
    qApp->installEventFilter(this);
    rebuildTabs();
}

// QObject would cut these connections only in its own destructor, after this class's members are
// gone; cutting them here stops a tab's signal from reaching a half-destroyed strip.
TabBarView::~TabBarView()
{
    qApp->removeEventFilter(this);
    for (const auto &connection : std::as_const(m_tabConnections))
        disconnect(connection);
}

void TabBarView::setupViews()
{
    auto makeButton = [this](const QString &symbol, int pointSize, const QString &tooltip,
                             const QList<KeyboardModifier> &modifiers, const QString &key) {
        auto *button = new IconButton(ButtonStyle::TabStripButtonStyle, symbol, this);
        button->setSymbolSize(pointSize + 2);
        button->setTint(SystemColor::secondaryLabel);
        button->setDisabledTint(SystemColor::tertiaryLabel);
        button->setAccessibleName(tooltip);
        // The shortcut given here goes to the tooltip; handleKeyPress matches the keys for
        // stepping and for a new tab, so the two have to be changed together.
        setCustomTooltip(button, tooltip, KeyboardShortcut{modifiers, key}, TooltipPosition::bottom, 1.5, 8);
        return button;
    };
    m_prevButton = makeButton(QStringLiteral("chevron.left"), 14, tr("Previous Tab"),
                              {KeyboardModifier::command(), KeyboardModifier::option()}, QStringLiteral("←"));
    m_prevButton->setObjectName(QStringLiteral("PreviousTabButton"));
    m_nextButton = makeButton(QStringLiteral("chevron.right"), 14, tr("Next Tab"),
                              {KeyboardModifier::command(), KeyboardModifier::option()}, QStringLiteral("→"));
    m_nextButton->setObjectName(QStringLiteral("NextTabButton"));

    m_scrollView = new NonDraggingScrollView(this);
    m_tabsContainer = new NonDraggingView;
    m_tabsContainer->onStep = [this](bool next) { selectRelativeTab(next); };
    m_tabsContainer->resize(0, 0);
    // setWidget takes ownership of the row and switches its autoFillBackground on, so it has to
    // come before the call that switches it off.
    m_scrollView->setWidget(m_tabsContainer);
    // The scroller fills what it holds with the palette of its first appearance; the row is drawn
    // over the strip instead, so a live switch recolours it.
    m_tabsContainer->setAutoFillBackground(false);
    connect(m_scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TabBarView::handleScrollChange);

    m_newTabButton = makeButton(QStringLiteral("plus"), 12, tr("New Tab"), {KeyboardModifier::command()}, QStringLiteral("T"));
    m_newTabButton->setObjectName(QStringLiteral("NewTabButton"));
    m_newTabButton->hide();
    m_sidebarToggleButton = makeButton(QStringLiteral("sidebar.right"), 14, tr("Toggle Row Details"),
                                       {KeyboardModifier::command()}, QStringLiteral("]"));
    m_sidebarToggleButton->setObjectName(QStringLiteral("SidebarToggleButton"));

    connect(m_prevButton, &QAbstractButton::clicked, this, [this] { selectRelativeTab(false); });
    connect(m_nextButton, &QAbstractButton::clicked, this, [this] { selectRelativeTab(true); });
    connect(m_newTabButton, &QAbstractButton::clicked, this, &TabBarView::newTabAction);
    connect(m_sidebarToggleButton, &QAbstractButton::clicked, this,
            [this] { m_notifications.post(AppNotification::toggleRightSidebar); });
    layoutControls();
}

void TabBarView::setupObservers()
{
    if (m_instance) {
        // The tabs are observed anew at once, because added ones have no connections yet, while
        // the rebuild is left to the scheduled pass.
        connect(m_instance, &ConnectionInstance::tabsChanged, this, [this] {
            observeTabs();
            scheduleRebuild();
        });
        connect(m_instance, &ConnectionInstance::selectedTabChanged, this, &TabBarView::scheduleRebuild);
        if (Connection *connection = m_instance->connection())
            connect(connection, &Connection::databaseTypeChanged, this, [this] { m_layoutPass.schedule(); });
        observeTabs();
    }
    if (m_appViewModel)
        connect(m_appViewModel, &AppViewModel::rightSidebarVisibleChanged, this,
                [this] { m_sidebarToggleRefresh.schedule(); });
    m_notifications.observe(this, AppNotification::appAppearanceDidChange,
                            [this](const QVariantMap &) { refreshAppearance(); });
    m_notifications.observe(this, AppNotification::sidebarAnimationWillStart, [this](const QVariantMap &info) {
        QWidget *page = WindowReader::windowOf(this);
        if (!page || info.value(AppNotification::Key::object).value<QObject *>() != page)
            return;
        const QVariant collapsing = info.value(AppNotification::Key::isCollapsing);
        const bool isCollapsing = collapsing.typeId() == QMetaType::Bool && collapsing.toBool();
        m_isSidebarVisible = !isCollapsing;
        setLeadingInset(isCollapsing ? sidebarCollapsedLeadingInset : sidebarShownLeadingInset);
    });
    // The notification above reports changes only, so the current sidebar state is read from the
    // split view when the strip gets a window.
    new WindowReader(this, [this](QWidget *window) {
        if (window) {
            syncSidebarStateFromSplitView();
            refreshButtonHoverStates();
        }
    });
}

// Drops the old connections before making new ones, or a tab that stays open would gain another
// pair with each change of the list and schedule several times per rename.
void TabBarView::observeTabs()
{
    for (const auto &connection : std::as_const(m_tabConnections))
        disconnect(connection);
    m_tabConnections.clear();
    if (!m_instance)
        return;
    for (DatabaseTab *tab : m_instance->tabs()) {
        m_tabConnections << connect(tab, &DatabaseTab::nameChanged, this, &TabBarView::scheduleRebuild);
        m_tabConnections << connect(tab, &DatabaseTab::hasSchemaDeviationChanged, this, &TabBarView::scheduleRebuild);
    }
}

void TabBarView::scheduleRebuild()
{
    m_rebuildPass.schedule();
}

QHash<QUuid, DraggableTab *> TabBarView::tabViews() const
{
    QHash<QUuid, DraggableTab *> views;
    for (auto it = m_tabViews.begin(); it != m_tabViews.end(); ++it)
        if (it.value())
            views.insert(it.key(), it.value());
    return views;
}

DraggableTab *TabBarView::tabView(const DatabaseTab *tab) const
{
    return tab ? m_tabViews.value(tab->id()).data() : nullptr;
}

// Does nothing during a drag, since removing or renumbering views would pull them from under it;
// reorder therefore clears m_isDragActive before calling. Views are matched by tab id, so a moved
// or renamed tab keeps its view and only its index, name, button state and frame are refreshed.
void TabBarView::rebuildTabs()
{
    if (m_isDragActive || !m_instance)
        return;
    m_draggedIndex.reset();
    m_dropInsertionIndex.reset();
    const QList<DatabaseTab *> tabs = m_instance->tabs();
    QSet<QUuid> ids;
    for (DatabaseTab *tab : tabs)
        ids.insert(tab->id());
    for (auto it = m_tabViews.begin(); it != m_tabViews.end();) {
        if (!ids.contains(it.key()) || !it.value()) {
            if (it.value()) {
                // A tab's own close button may be the caller.
                it.value()->hide();
                it.value()->deleteLater();
            }
            it = m_tabViews.erase(it);
        } else {
            ++it;
        }
    }
    // Frames of closed tabs must not feed a later drag.
    m_dragState.tabScreenFrames.clear();
    const DatabaseType type = databaseTypeOf(m_instance);
    DatabaseTab *selected = m_instance->selectedTab();
    for (int i = 0; i < tabs.size(); ++i) {
        DatabaseTab *tab = tabs[i];
        if (DraggableTab *view = m_tabViews.value(tab->id())) {
            view->tabIndex = i;
            view->setAccessibleName(tab->name());
            if (auto *button = qobject_cast<TabButtonView *>(view->hostedView()))
                button->update(tab, sameTab(selected, tab), type);
            view->registerScreenFrame();
        } else {
            m_tabViews.insert(tab->id(), makeTabView(tab, i));
        }
    }
    m_tabsContainer->selectedTabView = tabView(selected);
    layoutTabs(false);
    // Needs the row width that layoutTabs has just set; the reveal below in turn needs the scroll
    // mode and the tab geometry.
    updateScrollState();
    updateNavigationButtons();
    updateSidebarToggleAppearance();
    scrollSelectedTabIntoView(true);
    m_selectedTabScroll.schedule();
}

DraggableTab *TabBarView::makeTabView(DatabaseTab *tab, int index)
{
    auto *view = new DraggableTab(&m_dragState, m_tabsContainer);
    view->tabIndex = index;
    view->snapshotTitle = tab->name();
    const DatabaseType type = databaseTypeOf(m_instance);
    view->snapshotIcon = tabIconName(*tab, type);
    // A closed tab can be gone before the next rebuild removes its view, so the callbacks hold a
    // guarded pointer that turns null with it.
    QPointer<DatabaseTab> guardedTab(tab);
    view->onReorder = [this](int from, int to) { reorder(from, to); };
    view->onDragBegin = [this, guardedTab] { dragBegan(guardedTab); };
    view->onDragPulledOut = [this](int tabIndex, std::optional<int> insertion) { dragPulledOut(tabIndex, insertion); };
    view->onInsertionIndexChanged = [this](std::optional<int> insertion) { insertionIndexChanged(insertion); };
    view->onDragEnded = [this](bool willReorder) { dragEnded(willReorder); };
    view->onSelect = [this, guardedTab] {
        if (m_instance && guardedTab)
            m_instance->setSelectedTab(guardedTab);
    };
    auto *button = new TabButtonView(tab, sameTab(m_instance->selectedTab(), tab), type, [this, guardedTab] {
        if (guardedTab)
            closeTab(guardedTab);
    });
    view->setHostedView(button);
    view->resize(int(tabWidth), int(tabHeight));
    button->setGeometry(0, 0, int(tabWidth), int(tabHeight));
    view->setAccessibleName(tab->name());
    view->show();
    return view;
}

// Chosen so that the row keeps its length while a gap is open. With three tabs of 100 and a
// spacing of 4 the row takes 308: dragging the first to the end gives 104 + 100 + 104, and
// dragging the last to the front gives 100 + 104 + 104, as the last tab carries no spacing behind
// it.
qreal TabBarView::gapWidth() const
{
    const int count = m_instance ? int(m_instance->tabs().size()) : 0;
    return m_draggedIndex && *m_draggedIndex == count - 1 ? tabWidth : tabWidth + tabSpacing;
}

// An insertion index equal to the tab count means after the last tab, a place the loop in
// layoutTabs never reaches, so the gap is added behind the last tab here. With four tabs, dragged
// 1 and insertion 4, the row is 0, 2, 3, gap.
qreal TabBarView::trailingDropGap(int index) const
{
    const int count = m_instance ? int(m_instance->tabs().size()) : 0;
    if (!m_draggedIndex || !m_dropInsertionIndex)
        return 0;
    const int dragged = *m_draggedIndex;
    const int insertion = *m_dropInsertionIndex;
    if (index == count - 1 && index != dragged && insertion == count && insertion != dragged + 1)
        return gapWidth();
    return 0;
}

// Walks the tabs from left to right with x as the next free position, leaving out the dragged tab
// and widening x where it would drop. With four tabs, dragged 1 and insertion 3, the row is 0, 2,
// gap, 3. It ends by storing where the row stops, sizing the container and placing the controls,
// which depend on that position.
void TabBarView::layoutTabs(bool animated)
{
    if (!m_instance)
        return;
    const QList<DatabaseTab *> tabs = m_instance->tabs();
    const int count = int(tabs.size());
    const int h = m_scrollView->height();
    // A running animation is removed first, or it would keep writing its old targets over the new
    // geometry. The tabs stay where it left them.
    if (m_layoutAnimation) {
        m_layoutAnimation->stop();
        delete m_layoutAnimation.data();
    }
    if (count == 0) {
        if (m_tabsContainer->size() != QSize(0, h))
            m_tabsContainer->resize(0, h);
        return;
    }
    const bool dragLayout = m_draggedIndex && m_dropInsertionIndex;
    const int dragged = m_draggedIndex.value_or(-1);
    const int insertion = m_dropInsertionIndex.value_or(-1);
    DatabaseTab *selected = m_instance->selectedTab();
    auto *group = animated ? new QParallelAnimationGroup(this) : nullptr;
    qreal x = firstTabX;
    for (int i = 0; i < count; ++i) {
        DraggableTab *view = m_tabViews.value(tabs[i]->id());
        if (!view)
            continue;
        // Insertion just before or just after the dragged tab leaves the order unchanged, so for
        // dragged 1 neither 1 nor 2 opens a gap; the slot then stays as an invisible hole.
        const bool opensGap = dragLayout && insertion != dragged && insertion != dragged + 1;
        if (dragLayout && i == dragged && opensGap) {
            // The lifted tab's slot closes.
            view->setAlpha(0);
            continue;
        }
        if (opensGap && insertion == i)
            x += gapWidth();
        const qreal height = sameTab(selected, tabs[i]) ? selectedTabHeight : tabHeight;
        const QRect frame(int(x), int(h - tabBottomInset - height), int(tabWidth), int(height));
        const qreal alpha = i == dragged ? 0 : 1;
        if (animated && i != dragged) {
            // No start value is set, so the animation begins at the property's current value and
            // an interrupted move carries on from there.
            auto *move = new QPropertyAnimation(view, "geometry", group);
            move->setDuration(layoutAnimationMs);
            move->setEasingCurve(QEasingCurve::OutCubic);
            move->setEndValue(frame);
            auto *fade = new QPropertyAnimation(view, "alpha", group);
            fade->setDuration(layoutAnimationMs);
            fade->setEasingCurve(QEasingCurve::OutCubic);
            fade->setEndValue(alpha);
        } else {
            view->setGeometry(frame);
            view->setAlpha(alpha);
        }
        // The button sits on the tab's bottom edge; the selected tab's extra height is above it.
        if (view->hostedView())
            view->hostedView()->setGeometry(0, int(height - tabHeight), int(tabWidth), int(tabHeight));
        x += i == count - 1 ? tabWidth : tabWidth + tabSpacing;
        x += trailingDropGap(i);
    }
    if (group) {
        connect(group, &QAbstractAnimation::finished, m_tabsContainer, qOverload<>(&QWidget::update));
        m_layoutAnimation = group;
        group->start(QAbstractAnimation::DeleteWhenStopped);
    }
    m_newTabInlineConstant = x + newTabInlineGap;
    const qreal trailing = m_isScrollable ? containerTrailingScrollable : containerTrailingFitting;
    // Never narrower than the scroll area, so a container wider than the area means the tabs
    // overflow, which is the test updateScrollState makes.
    const QSize size(int(std::max<qreal>(m_scrollView->width(), x + trailing)), h);
    if (m_tabsContainer->size() != size)
        m_tabsContainer->resize(size);
    m_tabsContainer->update();
    layoutControls();
}

// Works inwards from both ends: the arrows from the leading inset, the toggle from the right edge,
// and the scroll area gets what lies between. In a strip 800 wide the toggle starts at 758, and
// the scroll area ends at 754 while the tabs fit or at 710 when they scroll, which makes room for
// the pinned new-tab button.
void TabBarView::layoutControls()
{
    const qreal h = height();
    const qreal w = width();
    const qreal buttonY = h - buttonBottomInset - buttonSize;
    m_prevButton->setGeometry(int(m_leadingInset), int(buttonY), int(buttonSize), int(buttonSize));
    m_nextButton->setGeometry(int(m_leadingInset + buttonSize), int(buttonY), int(buttonSize), int(buttonSize));
    const qreal toggleX = w - 8 - toggleWidth;
    m_sidebarToggleButton->setGeometry(int(toggleX), int(buttonY), int(toggleWidth), int(buttonSize));
    const qreal scrollX = m_leadingInset + 2 * buttonSize + m_scrollLeadingConstant;
    const qreal scrollRight = toggleX + m_scrollTrailingConstant;
    m_scrollView->setGeometry(int(scrollX), 0, int(std::max<qreal>(0, scrollRight - scrollX)), int(h));
    if (m_newTabInline)
        m_newTabButton->setGeometry(int(scrollX + m_newTabInlineConstant), int(buttonY), int(newTabButtonWidth),
                                    int(buttonSize));
    else
        m_newTabButton->setGeometry(int(toggleX - controlGap - newTabButtonWidth), int(buttonY), int(newTabButtonWidth),
                                    int(buttonSize));
    m_newTabButton->raise();
}

// Compares the container with the scroll area to choose between an inline new-tab button after the
// last tab and a pinned one beside the toggle. Call it after layoutTabs, whose container width it
// reads. While the area has no width yet, nothing is decided and the new-tab button is not shown.
void TabBarView::updateScrollState()
{
    const int visibleWidth = m_scrollView->width();
    if (visibleWidth <= 0)
        return;
    const bool wasScrollable = m_isScrollable;
    m_isScrollable = visibleWidth < m_tabsContainer->width();
    m_newTabButton->show();
    m_scrollLeadingConstant =
        m_isScrollable && m_scrollView->horizontalScrollBar()->value() > 0 ? scrollLeadingScrolled : scrollLeadingNotScrolled;
    m_scrollTrailingConstant = m_isScrollable ? scrollTrailingScrollable : -controlGap;
    const bool switchToFixed = m_isScrollable && m_newTabInline;
    const bool switchToInline = !m_isScrollable && !m_newTabInline;
    if (!switchToFixed && !switchToInline) {
        layoutControls();
        return;
    }
    m_newTabInline = switchToInline;
    layoutControls();
    // The container width depends on the mode and on the area's new width, so the tabs are laid
    // out again.
    if (wasScrollable != m_isScrollable)
        layoutTabs(false);
    updateFadeMask();
}

// Leaving position 0 moves the scroll area's left edge by 10, from -4 to 6, so that scrolled tabs
// keep a gap from the next-tab arrow. The frames are registered again because scrolling shifts the
// tabs on the screen.
void TabBarView::handleScrollChange()
{
    const qreal leading =
        m_isScrollable && m_scrollView->horizontalScrollBar()->value() > 0 ? scrollLeadingScrolled : scrollLeadingNotScrolled;
    if (leading != m_scrollLeadingConstant) {
        m_scrollLeadingConstant = leading;
        layoutControls();
    }
    updateFadeMask();
    registerTabFrames();
}

void TabBarView::registerTabFrames()
{
    for (const auto &view : std::as_const(m_tabViews))
        if (view)
            view->registerScreenFrame();
}

void TabBarView::updateFadeMask()
{
    if (!m_isScrollable) {
        m_fadeStops.reset();
        m_scrollView->setGraphicsEffect(nullptr);
        return;
    }
    const qreal w = m_scrollView->width();
    const qreal fade = w > 1 ? std::min(10.0 / w, 0.5) : 0.5;
    const int offset = m_scrollView->horizontalScrollBar()->value();
    const qreal left = offset > 0 ? fade : 0;
    const qreal right = offset + m_scrollView->width() < m_tabsContainer->width() ? 1 - fade : 1;
    if (m_fadeStops && m_fadeStops->first == left && m_fadeStops->second == right && m_scrollView->graphicsEffect())
        return;
    m_fadeStops = std::make_pair(left, right);
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    // An opacity mask: only the alpha counts.
    const QColor opaque = SystemColors::color(NamedTint::black, false);
    gradient.setColorAt(0, left > 0 ? Qt::transparent : opaque);
    gradient.setColorAt(left, opaque);
    gradient.setColorAt(right, opaque);
    gradient.setColorAt(1, right < 1 ? Qt::transparent : opaque);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_scrollView->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_scrollView);
        m_scrollView->setGraphicsEffect(effect);
    }
    effect->setOpacityMask(QBrush(gradient));
}

// With tabs but none selected both arrows stay enabled, and selectRelativeTab starts from the
// first tab.
void TabBarView::updateNavigationButtons()
{
    if (!m_instance)
        return;
    const QList<DatabaseTab *> tabs = m_instance->tabs();
    DatabaseTab *selected = m_instance->selectedTab();
    DatabaseTab *first = tabs.isEmpty() ? nullptr : tabs.first();
    DatabaseTab *last = tabs.isEmpty() ? nullptr : tabs.last();
    m_prevButton->setEnabled(!sameTab(selected, first));
    m_nextButton->setEnabled(!sameTab(selected, last));
}

void TabBarView::updateSidebarToggleAppearance()
{
    const bool visible = m_appViewModel && m_appViewModel->isRightSidebarVisible();
    m_sidebarToggleButton->setTint(visible ? SystemColor::label : SystemColor::secondaryLabel);
}

// Scrolls just far enough to show the selected tab with some padding, and not at all if it is
// already in view. Take a padding of 10, a scrolling area of 300 and position 0: the usable width
// is 288, and a tab at 280 with width 100 wants to end at 390, so the target is 390 - 288 = 102.
// The clamp keeps it within what can be scrolled.
void TabBarView::scrollSelectedTabIntoView(bool animated)
{
    if (!m_instance)
        return;
    DraggableTab *view = tabView(m_instance->selectedTab());
    if (!view)
        return;
    const QRect frame = view->geometry();
    QScrollBar *bar = m_scrollView->horizontalScrollBar();
    const qreal visibleStart = bar->value();
    const qreal w = m_scrollView->width();
    // Not laid out yet: the first resize reveals it.
    if (w <= 1)
        return;
    const qreal usable = m_isScrollable ? std::max<qreal>(1, w - revealUsableInset) : std::max<qreal>(1, w);
    const qreal visibleEnd = visibleStart + usable;
    const qreal wantedStart = std::max<qreal>(0, frame.x() - selectedTabRevealPadding);
    const qreal wantedEnd = frame.x() + frame.width() + selectedTabRevealPadding;
    if (visibleStart <= wantedStart && wantedEnd <= visibleEnd)
        return;
    qreal target = wantedEnd > visibleEnd ? wantedEnd - usable : wantedStart;
    target = std::clamp<qreal>(target, 0, std::max<qreal>(0, m_tabsContainer->width() - w));
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    if (animated) {
        auto *animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(revealAnimationMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setEndValue(int(std::lround(target)));
        m_scrollAnimation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        bar->setValue(int(std::lround(target)));
    }
}

void TabBarView::selectRelativeTab(bool next)
{
    if (!m_instance || m_instance->tabs().isEmpty())
        return;
    DatabaseTab *reference = m_instance->selectedTab() ? m_instance->selectedTab() : m_instance->tabs().first();
    if (next)
        m_instance->selectNextTab(reference);
    else
        m_instance->selectPreviousTab(reference);
}

void TabBarView::newTabAction()
{
    if (m_instance)
        m_instance->openQueryEditorTab();
}

// Rebuilds at once instead of waiting for the scheduled pass, so the closed tab's view goes away
// in the same step unless a drag is active.
void TabBarView::closeTab(DatabaseTab *tab)
{
    if (!m_instance || !tab)
        return;
    m_instance->closeTab(tab);
    rebuildTabs();
}

// The result tells handleKeyPress whether to swallow the key: with no tab selected, Ctrl+W goes on
// to other handlers.
bool TabBarView::closeSelectedTab()
{
    if (!m_instance || !m_instance->selectedTab())
        return false;
    closeTab(m_instance->selectedTab());
    return true;
}

void TabBarView::refreshAppearance()
{
    for (const auto &view : std::as_const(m_tabViews))
        if (view)
            if (auto *button = qobject_cast<TabButtonView *>(view->hostedView()))
                button->refresh();
    refreshButtonHoverStates();
    updateNavigationButtons();
    updateSidebarToggleAppearance();
    m_tabsContainer->update();
}

void TabBarView::refreshButtonHoverStates()
{
    for (IconButton *button : {m_prevButton, m_nextButton, m_newTabButton, m_sidebarToggleButton})
        if (button)
            button->refreshHoverState();
}

QAbstractButton *TabBarView::controlButton(const QPoint &point) const
{
    for (IconButton *button : {m_prevButton, m_nextButton, m_newTabButton, m_sidebarToggleButton})
        if (button && !button->isHidden() && button->geometry().contains(point))
            return button;
    return nullptr;
}

// Uses the nearest split view among the ancestors; if there is none, the inset stays as it is.
void TabBarView::syncSidebarStateFromSplitView()
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *split = qobject_cast<HoverDividerSplitView *>(w)) {
            m_isSidebarVisible = !split->isSidebarCollapsed();
            setLeadingInset(split->isSidebarCollapsed() ? sidebarCollapsedLeadingInset : sidebarShownLeadingInset);
            return;
        }
}

void TabBarView::setLeadingInset(qreal inset)
{
    if (m_leadingInset == inset)
        return;
    m_leadingInset = inset;
    layoutControls();
    updateScrollState();
}

void TabBarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (height() <= 0 || m_isLayoutingTabs)
        return;
    m_isLayoutingTabs = true;
    layoutControls();
    layoutTabs(false);
    updateScrollState();
    refreshButtonHoverStates();
    updateFadeMask();
    // This is the first real width. Earlier reveals gave up for lack of one, so the selected tab
    // is brought into view now, without animation.
    if (event->oldSize().width() <= 1 && width() > 1)
        scrollSelectedTabIntoView(false);
    m_isLayoutingTabs = false;
}

void TabBarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    registerTabFrames();
}

// Sets m_isDragActive before selecting the tab, so a rebuild that the selection leads to is held
// back. Since rebuildTabs does nothing meanwhile, the buttons and selectedTabView are brought up
// to date here.
void TabBarView::dragBegan(DatabaseTab *tab)
{
    if (!m_instance)
        return;
    m_isDragActive = true;
    const DatabaseType type = databaseTypeOf(m_instance);
    const QList<DatabaseTab *> tabs = m_instance->tabs();
    for (auto it = m_tabViews.begin(); it != m_tabViews.end(); ++it) {
        auto *button = it.value() ? qobject_cast<TabButtonView *>(it.value()->hostedView()) : nullptr;
        if (!button)
            continue;
        button->setDragActive(true);
        for (DatabaseTab *candidate : tabs)
            if (candidate->id() == it.key())
                button->update(candidate, sameTab(candidate, tab), type);
    }
    m_tabsContainer->selectedTabView = tabView(tab);
    if (tab)
        m_instance->setSelectedTab(tab);
    layoutTabs(false);
}

void TabBarView::dragPulledOut(int tabIndex, std::optional<int> insertionIndex)
{
    m_draggedIndex = tabIndex;
    m_dropInsertionIndex = insertionIndex;
    layoutTabs(true);
}

// Without a value the row closes up in its original order, with the dragged tab's slot kept but
// invisible.
void TabBarView::insertionIndexChanged(std::optional<int> insertionIndex)
{
    m_dropInsertionIndex = insertionIndex;
    layoutTabs(true);
}

void TabBarView::dragEnded(bool willReorder)
{
    for (const auto &view : std::as_const(m_tabViews))
        if (view)
            if (auto *button = qobject_cast<TabButtonView *>(view->hostedView()))
                button->setDragActive(false);
    // If a reorder follows, the dragged index and the drag flag stay set: layoutTabs keeps the tab
    // invisible in its old slot, and rebuilds wait until reorder has moved it.
    if (!willReorder) {
        m_draggedIndex.reset();
        m_isDragActive = false;
    }
    m_dropInsertionIndex.reset();
    layoutTabs(false);
    updateNavigationButtons();
}

// The tab is hidden and moved while rebuilds are still blocked; the flag has to be cleared before
// rebuildTabs, which would otherwise return at once. That rebuild also clears the dragged index,
// so the tab becomes visible in its new place.
void TabBarView::reorder(int from, int to)
{
    if (!m_instance)
        return;
    const QList<DatabaseTab *> tabs = m_instance->tabs();
    if (from >= 0 && from < tabs.size())
        if (DraggableTab *view = tabView(tabs[from]))
            view->setAlpha(0);
    m_instance->moveTab(from, to);
    m_isDragActive = false;
    rebuildTabs();
}

bool TabBarView::isActivePage() const
{
    return isVisible() && window() && window()->isActiveWindow();
}

// Sees the events of the whole application, so it narrows them down to key presses sent to a
// widget in this strip's window, and only while the strip is visible and its window active. Strips
// in other windows then do not react to the same key.
bool TabBarView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto *target = static_cast<QWidget *>(watched);
    if (!isActivePage() || !WindowReader::isInWindowOf(target, this))
        return QWidget::eventFilter(watched, event);
    if (handleKeyPress(static_cast<QKeyEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Returns true when the key is used up; the filter then stops it from reaching the widget it was
// sent to. The modifiers must match exactly, so Ctrl+Shift+W is not treated as Ctrl+W.
bool TabBarView::handleKeyPress(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = KeyShortcuts::significant(event->modifiers());
    const int key = event->key();
    if (modifiers == (Qt::ControlModifier | Qt::AltModifier) && (key == Qt::Key_Right || key == Qt::Key_Left)) {
        selectRelativeTab(key == Qt::Key_Right);
        return true;
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // With Shift held the bracket keys report their braces.
        if (key == Qt::Key_BracketLeft || key == Qt::Key_BraceLeft) {
            selectRelativeTab(false);
            return true;
        }
        if (key == Qt::Key_BracketRight || key == Qt::Key_BraceRight) {
            selectRelativeTab(true);
            return true;
        }
        return false;
    }
    if (modifiers != Qt::ControlModifier)
        return false;
    if (key == Qt::Key_W)
        return closeSelectedTab();
    if (key == Qt::Key_T) {
        newTabAction();
        return true;
    }
    // Ctrl+1 gives index 0 and Ctrl+9 index 8. The key is used up whether or not there is such a
    // tab.
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        if (m_instance)
            m_instance->selectTab(key - Qt::Key_1);
        return true;
    }
    return false;
}
