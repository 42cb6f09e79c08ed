/*
 * Holds a sidebar and a content pane in a splitter and keeps the sidebar's width and collapsed
 * state in one of two modes. With an autosave name the splitter's whole state is saved; without
 * one only the sidebar's width is, and it is applied at the first layout that has a width. Toggles
 * arrive as notifications and go through setCollapsed, which picks the mode. Pane resizes and
 * divider moves are gathered into a later pass that announces visibility and saves the layout, but
 * only while the sidebar is shown and the panes add up.
 */
#include "ui/kit/SidebarSplitViewController.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/kit/HoverDividerSplitView.h"
#include "ui/kit/WindowReader.h"

#include <QEvent>

namespace {

// Watches the panes' resizes, which every divider drag and window resize ends in.
class PaneResizeWatcher : public QObject {
public:
    PaneResizeWatcher(QObject *parent, std::function<void()> onResize) : QObject(parent), m_onResize(std::move(onResize)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_onResize();
        // The event is only observed; returning true would keep the resize from the pane.
        return false;
    }

private:
    std::function<void()> m_onResize;
};

} // namespace

SidebarSplitViewController::SidebarSplitViewController(QWidget *sidebar, QWidget *content,
                                                       const Configuration &configuration, UserDefaults *defaults,
                                                       NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_configuration(configuration), m_defaults(defaults), m_notifications(notifications),
      m_sidebar(sidebar), m_content(content)
{
    setObjectName(QStringLiteral("SidebarSplitViewController"));
    m_splitView = new HoverDividerSplitView(this);
    m_splitView->addWidget(sidebar);
    m_splitView->addWidget(content);
    // Only the controller collapses the sidebar; a drag stops at the minimum width.
    m_splitView->setChildrenCollapsible(false);
    sidebar->setMinimumWidth(int(configuration.minWidth));
    content->setMinimumWidth(contentMinimumWidth);
    // Window resizes go to the content.
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);

    auto *watcher = new PaneResizeWatcher(this, [this] { m_resizePass.schedule(); });
    sidebar->installEventFilter(watcher);
    content->installEventFilter(watcher);
    connect(m_splitView, &QSplitter::splitterMoved, this, [this] { m_resizePass.schedule(); });

    m_notifications.observe(this, AppNotification::toggleLeftSidebar, [this](const QVariantMap &info) {
        // Every split hears every toggle, so one that names another window, or none, is ignored
        // here.
        QObject *window = windowObject();
        if (window && info.value(AppNotification::Key::object).value<QObject *>() == window)
            toggleSidebar();
    });

    if (isAutosaveMode()) {
        if (m_defaults) {
            const QString saved = m_defaults->stringValue(*configuration.autosaveName);
            if (!saved.isEmpty())
                m_splitView->restoreState(QByteArray::fromBase64(saved.toLatin1()));
        }
        // The saved state supplies the layout, but startsCollapsed alone decides whether the
        // sidebar is shown, so this comes after restoreState.
        m_autosaveCollapsed = configuration.startsCollapsed;
        sidebar->setVisible(!m_autosaveCollapsed);
        m_splitView->setSidebarCollapsed(m_autosaveCollapsed);
    } else if (configuration.startsCollapsed) {
        m_manuallyCollapsed = true;
        removeSidebarItem();
    }
}

QObject *SidebarSplitViewController::windowObject() const
{
    return m_window ? m_window.data() : WindowReader::windowOf(this);
}

bool SidebarSplitViewController::isSidebarCollapsed() const
{
    return isAutosaveMode() ? m_autosaveCollapsed : m_manuallyCollapsed;
}

int SidebarSplitViewController::sidebarWidth() const
{
    // isHidden tells an explicit hide from a window that isn't on screen yet, so a sidebar in an
    // unshown window still reports its width.
    return m_sidebar->isHidden() ? 0 : m_sidebar->width();
}

void SidebarSplitViewController::post(const QString &name, const QVariantMap &userInfo)
{
    // The window goes into a copy of the caller's map and replaces any object already there;
    // without a window the notification is posted with no object.
    QVariantMap info = userInfo;
    if (QObject *window = windowObject())
        info.insert(AppNotification::Key::object, QVariant::fromValue(window));
    m_notifications.post(name, info);
}

void SidebarSplitViewController::postVisibility()
{
    post(AppNotification::sidebarVisibilityChanged, {{AppNotification::Key::isVisible, !isSidebarCollapsed()}});
}

void SidebarSplitViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    const bool collapsed = isSidebarCollapsed();
    postVisibility();
    applyInitialStateOnce();
    m_splitView->setSidebarCollapsed(collapsed);
}

void SidebarSplitViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The split takes its new size first, because both steps below need its width.
    m_splitView->setGeometry(rect());
    applyInitialStateOnce();
    if (m_expansionPending)
        restoreSidebarItem();
}

void SidebarSplitViewController::applyInitialStateOnce()
{
    // Called from both show and resize; whichever first finds the split with a width applies the
    // state, and later calls do nothing. Autosave mode was set up in the constructor.
    if (isAutosaveMode() || m_hasAppliedInitialSidebarWidth || m_splitView->width() <= 0)
        return;
    m_hasAppliedInitialSidebarWidth = true;
    if (m_manuallyCollapsed)
        removeSidebarItem();
    else
        restoreSidebarItem();
}

void SidebarSplitViewController::toggleSidebar()
{
    setCollapsed(!isSidebarCollapsed());
}

void SidebarSplitViewController::setCollapsed(bool collapsed)
{
    // Asking for the present state announces nothing.
    if (collapsed == isSidebarCollapsed())
        return;
    if (isAutosaveMode())
        setCollapsedAutosave(collapsed);
    else
        setCollapsedManual(collapsed);
}

void SidebarSplitViewController::setCollapsedAutosave(bool collapse)
{
    m_splitView->setSidebarCollapsed(collapse);
    post(AppNotification::sidebarAnimationWillStart, {{AppNotification::Key::isCollapsing, collapse}});
    // The sizes are read before the sidebar is hidden, since QSplitter gives a hidden pane a size
    // of 0.
    if (collapse)
        m_sizesBeforeCollapse = m_splitView->sizes();
    m_autosaveCollapsed = collapse;
    m_sidebar->setVisible(!collapse);
    // A sidebar that started collapsed has no remembered sizes yet, so its first expansion keeps
    // what the splitter gives it.
    if (!collapse && m_sizesBeforeCollapse.size() == 2)
        m_splitView->setSizes(m_sizesBeforeCollapse);
    postVisibility();
    post(AppNotification::sidebarAnimationDidEnd);
}

void SidebarSplitViewController::setCollapsedManual(bool collapse)
{
    // The width must be stored before the flag changes and the sidebar hides, because storeWidth
    // refuses a collapsed sidebar.
    if (collapse)
        storeWidth();
    post(AppNotification::sidebarAnimationWillStart, {{AppNotification::Key::isCollapsing, collapse}});
    m_manuallyCollapsed = collapse;
    if (collapse)
        removeSidebarItem();
    else
        restoreSidebarItem();
    postVisibility();
    post(AppNotification::sidebarAnimationDidEnd);
}

void SidebarSplitViewController::removeSidebarItem()
{
    if (isAutosaveMode())
        return;
    // A collapse cancels an expansion still waiting for a width.
    m_expansionPending = false;
    m_sidebar->hide();
    m_splitView->setSidebarCollapsed(true);
}

void SidebarSplitViewController::restoreSidebarItem()
{
    if (isAutosaveMode() || m_manuallyCollapsed)
        return;
    const int boundsWidth = m_splitView->width();
    if (boundsWidth <= 0) {
        m_expansionPending = true;
        return;
    }
    m_expansionPending = false;
    m_sidebar->show();
    const double minWidth = m_configuration.minWidth;
    m_sidebar->setMinimumWidth(int(minWidth));
    m_splitView->setSidebarCollapsed(false);
    // The width last seen in this session wins over the one in the settings, and the minimum
    // serves when there is neither.
    const double target = m_lastExpandedWidth.value_or(storedWidth().value_or(minWidth));
    const double available = boundsWidth - contentMinimumWidth - HoverDividerSplitView::dividerThickness;
    // The sidebar gives way to the content's minimum but never goes below its own. With a minimum
    // of 250 and a target of 300, a split 600 wide leaves at most 200 beside the content, so the
    // sidebar gets 250.
    const int position = int(qMin(qMax(minWidth, available), qMax(minWidth, target)));
    m_splitView->setSizes({position, qMax(0, boundsWidth - position - HoverDividerSplitView::dividerThickness)});
}

std::optional<double> SidebarSplitViewController::storedWidth() const
{
    if (isAutosaveMode() || !m_configuration.widthPersistenceKey || !m_defaults)
        return std::nullopt;
    // A missing key reads as 0 and, like any width below the minimum, counts as nothing stored.
    const double stored = m_defaults->doubleValue(*m_configuration.widthPersistenceKey, 0);
    if (stored < m_configuration.minWidth)
        return std::nullopt;
    return stored;
}

bool SidebarSplitViewController::isLayoutConsistent() const
{
    const int bounds = m_splitView->width();
    if (m_sidebar->isHidden() || bounds <= 0)
        return false;
    const int sidebar = m_sidebar->width();
    const int content = m_content->width();
    // Halfway through a layout the panes may not fill the split. With a handle of 1, panes of 250
    // and 749 fit a split of 1000; a sum more than 1 off is rejected, so that width is not saved.
    if (std::abs(sidebar + content + m_splitView->handleWidth() - bounds) > 1)
        return false;
    return content >= contentMinimumWidth;
}

void SidebarSplitViewController::storeWidth()
{
    if (isAutosaveMode() || m_manuallyCollapsed || !isLayoutConsistent())
        return;
    const double width = m_sidebar->width();
    if (width < m_configuration.minWidth)
        return;
    m_lastExpandedWidth = width;
    if (m_configuration.widthPersistenceKey && m_defaults)
        m_defaults->set(*m_configuration.widthPersistenceKey, width);
}

void SidebarSplitViewController::splitViewDidResize()
{
    const bool collapsed = isSidebarCollapsed();
    postVisibility();
    storeWidth();
    // Only an expanded layout is saved, so collapsing the sidebar leaves the last expanded one in
    // the settings.
    if (isAutosaveMode() && !collapsed && m_defaults && isLayoutConsistent())
        m_defaults->set(*m_configuration.autosaveName, QString::fromLatin1(m_splitView->saveState().toBase64()));
    m_splitView->setSidebarCollapsed(collapsed);
}
