#pragma once

#include "model/DatabaseType.h"
#include "platform/CoalescedCall.h"
#include "ui/tabs/DraggableTab.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class NotificationCenter;
class AppViewModel;
class ConnectionInstance;
class DatabaseTab;
class IconButton;
class QParallelAnimationGroup;
class QPropertyAnimation;
class TabButtonView;

// The tab row's scroller: no scroll bars, and the wheel moves it by its horizontal delta only.
class NonDraggingScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit NonDraggingScrollView(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

// The tab row inside the scroller; draws the selected tab's flared shape beneath the tabs. A
// keyboard stop of its own: Left and Right step to the previous and next tab.
class NonDraggingView : public QWidget {
    Q_OBJECT
public:
    explicit NonDraggingView(QWidget *parent = nullptr);
    QPointer<DraggableTab> selectedTabView;
    std::function<void(bool next)> onStep;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The document tab strip of a connection window. It shows the instance's tabs in order, reads and
// changes the tabs and the selection through the instance only, and follows them by observation.
// Tabs are selected, closed, stepped through, reordered by dragging and added from here; the row
// scrolls when the tabs do not fit, with the new-tab button moving to a fixed place.
class TabBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal tabWidth = 182;
    static constexpr qreal tabHeight = 38;
    static constexpr qreal selectedTabHeight = 40;
    static constexpr qreal tabSpacing = 4;
    static constexpr qreal tabBottomInset = 3;
    static constexpr qreal newTabButtonWidth = 36;
    static constexpr qreal sidebarCollapsedLeadingInset = 150;
    static constexpr qreal sidebarShownLeadingInset = 8;
    static constexpr qreal selectedTabRevealPadding = 12;
    static constexpr qreal firstTabX = 10;
    static constexpr qreal buttonSize = 26;

    TabBarView(ConnectionInstance *instance, AppViewModel *appViewModel, NotificationCenter &notifications,
               QWidget *parent = nullptr);
    ~TabBarView() override;

    ConnectionInstance *instance() const { return m_instance; }
    QHash<QUuid, DraggableTab *> tabViews() const;
    DraggableTab *tabView(const DatabaseTab *tab) const;
    IconButton *prevButton() const { return m_prevButton; }
    IconButton *nextButton() const { return m_nextButton; }
    IconButton *newTabButton() const { return m_newTabButton; }
    IconButton *sidebarToggleButton() const { return m_sidebarToggleButton; }
    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *tabsContainer() const { return m_tabsContainer; }
    TabDragState &dragState() { return m_dragState; }

    std::optional<int> draggedIndex() const { return m_draggedIndex; }
    std::optional<int> dropInsertionIndex() const { return m_dropInsertionIndex; }
    bool isScrollable() const { return m_isScrollable; }
    bool isDragActive() const { return m_isDragActive; }
    bool isNewTabButtonInline() const { return m_newTabInline; }
    qreal newTabInlineConstant() const { return m_newTabInlineConstant; }
    qreal leadingInset() const { return m_leadingInset; }
    bool isSidebarVisible() const { return m_isSidebarVisible; }
    // The fade at each edge behind which more tabs lie: locations 0, left, right, 1; none while the row fits.
    std::optional<std::pair<qreal, qreal>> fadeMaskStops() const { return m_fadeStops; }

    // The first visible control button under a point of the strip.
    QAbstractButton *controlButton(const QPoint &point) const;
    void refreshButtonHoverStates();
    // The strip's rule for the close-tab key: a selected tab closes; false without one.
    bool closeSelectedTab();
    void rebuildTabs();
    void layoutTabs(bool animated);
    void scrollSelectedTabIntoView(bool animated);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    NotificationCenter &m_notifications;
    void setupViews();
    void setupObservers();
    void observeTabs();
    void scheduleRebuild();
    DraggableTab *makeTabView(DatabaseTab *tab, int index);
    qreal trailingDropGap(int index) const;
    qreal gapWidth() const;
    void layoutControls();
    void updateScrollState();
    void updateFadeMask();
    void updateNavigationButtons();
    void updateSidebarToggleAppearance();
    void selectRelativeTab(bool next);
    void newTabAction();
    void refreshAppearance();
    void syncSidebarStateFromSplitView();
    void setLeadingInset(qreal inset);
    void handleScrollChange();
    void registerTabFrames();
    bool handleKeyPress(QKeyEvent *event);
    bool isActivePage() const;
    // Drag callbacks.
    void dragBegan(DatabaseTab *tab);
    void dragPulledOut(int tabIndex, std::optional<int> insertionIndex);
    void insertionIndexChanged(std::optional<int> insertionIndex);
    void dragEnded(bool willReorder);
    void reorder(int from, int to);
    void closeTab(DatabaseTab *tab);

    QPointer<ConnectionInstance> m_instance;
    QPointer<AppViewModel> m_appViewModel;
    IconButton *m_prevButton = nullptr;
    IconButton *m_nextButton = nullptr;
    NonDraggingScrollView *m_scrollView = nullptr;
    NonDraggingView *m_tabsContainer = nullptr;
    IconButton *m_newTabButton = nullptr;
    IconButton *m_sidebarToggleButton = nullptr;
    QHash<QUuid, QPointer<DraggableTab>> m_tabViews;
    TabDragState m_dragState;
    std::optional<int> m_draggedIndex;
    std::optional<int> m_dropInsertionIndex;
    bool m_isScrollable = false;
    bool m_isDragActive = false;
    bool m_newTabInline = true;
    qreal m_newTabInlineConstant = 0;
    qreal m_scrollLeadingConstant = -4;
    qreal m_scrollTrailingConstant = -4;
    qreal m_leadingInset = sidebarShownLeadingInset;
    bool m_isSidebarVisible = true;
    bool m_isLayoutingTabs = false;
    std::optional<std::pair<qreal, qreal>> m_fadeStops;
    QPointer<QParallelAnimationGroup> m_layoutAnimation;
    QPointer<QPropertyAnimation> m_scrollAnimation;
    QList<QMetaObject::Connection> m_tabConnections;
    // Changes of one main-loop turn give one rebuild.
    CoalescedCall m_rebuildPass{[this] { rebuildTabs(); }};
    // A new engine changes the tabs' widths: laid out again once per main-loop turn.
    CoalescedCall m_layoutPass{[this] {
        layoutTabs(false);
        updateScrollState();
    }};
    CoalescedCall m_sidebarToggleRefresh{[this] { updateSidebarToggleAppearance(); }};
    // Once the rebuilt row has its geometry, the selected tab is scrolled into view again.
    CoalescedCall m_selectedTabScroll{[this] { scrollSelectedTabIntoView(false); }};
};
