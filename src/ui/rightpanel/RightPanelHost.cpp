/*
 * Builds, slides and removes a side panel inside a clip widget whose width, m_clipWidth, drives
 * the layout. Each change of that width is reported by layoutChanged(), which moves nothing
 * itself: the owner has to call layout() to place clip and panel. Stored visibility and width
 * reach update() through a coalesced pass, while toggle() changes the visibility and animates the
 * clip. During an animation m_isAnimating keeps update() and further toggles out.
 */
#include "ui/rightpanel/RightPanelHost.h"

#include "model/AppNotification.h"
#include "model/AppViewModel.h"
#include "platform/NotificationCenter.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "ui/rightpanel/RightSidebarContainerViewController.h"

#include <QVariantAnimation>
#include <QWidget>

RightPanelHost::RightPanelHost(ConnectionInstance *instance, AppViewModel *appViewModel,
                               NotificationCenter &notifications)
    : m_notifications(notifications), m_instance(instance), m_appViewModel(appViewModel)
{
    connect(appViewModel, &AppViewModel::rightSidebarVisibleChanged, this, [this] { m_updatePass.schedule(); });
    connect(appViewModel, &AppViewModel::rightSidebarWidthChanged, this, [this] { m_updatePass.schedule(); });
    m_notifications.observe(this, AppNotification::toggleRightSidebar, [this](const QVariantMap &) { toggle(); });
}

RightPanelHost::~RightPanelHost()
{
    // The clip goes with the document area; the chat's waiting statement and answer go now.
    if (m_panel)
        m_panel->prepareForRemoval();
}

RightSidebarContainerViewController *RightPanelHost::panel() const
{
    return m_panel;
}

void RightPanelHost::setContainer(QWidget *container)
{
    if (!container && m_panel)
        remove();
    m_container = container;
}

void RightPanelHost::layoutChanged()
{
    if (onLayoutChange)
        onLayoutChange();
}

void RightPanelHost::layout()
{
    // The clip is a child of the container and m_clip is a plain pointer, so the container check
    // also keeps a clip deleted with its container from being used.
    if (!m_clip || !m_container)
        return;
    const int height = m_container->height();
    // With a container 1000 wide, a clip of 120 and a panel of 300, the clip starts at 880 and the
    // panel at -180 inside it, so the panel's last 120 pixels show.
    m_clip->setGeometry(m_container->width() - m_clipWidth, 0, m_clipWidth, height);
    const int panelWidth = int(m_panel->currentWidth());
    // The panel keeps its width and hangs from the clip's trailing edge.
    m_panel->setGeometry(m_clipWidth - panelWidth, 0, panelWidth, height);
}

void RightPanelHost::update()
{
    // A toggle's own visibility change can schedule this pass while the slide runs; without the
    // check it would remove the panel or jump to full width midway.
    if (m_isAnimating || !m_container)
        return;
    if (m_appViewModel->isRightSidebarVisible()) {
        install(std::nullopt);
        applyWidth();
    } else {
        remove();
    }
}

void RightPanelHost::install(std::optional<int> startingWidth)
{
    if (m_panel || !m_container)
        return;
    const int width = int(m_appViewModel->rightSidebarWidth());
    m_clip = new QWidget(m_container);
    m_clip->setObjectName(QStringLiteral("RightSidebarClipView"));
    // The clip belongs to the container and can outlive this host, so the callbacks check that the
    // host is still there.
    QPointer<RightPanelHost> self(this);
    m_panel = new RightSidebarContainerViewController(
        m_instance, m_appViewModel, m_instance ? m_instance->environment().objectStore : nullptr,
        [self](double width) {
            if (self)
                self->applyWidth(width);
        },
        [self] {
            // The visibility check makes this callback close only; a late call cannot open the
            // panel again.
            if (self && self->m_appViewModel->isRightSidebarVisible())
                self->toggle();
        },
        m_clip);
    m_clipWidth = startingWidth.value_or(width);
    m_clip->show();
    m_panel->show();
    m_panel->selectInitialMode();
    layoutChanged();
}

void RightPanelHost::applyWidth(std::optional<double> draggedWidth)
{
    if (!m_appViewModel->isRightSidebarVisible() || !m_container || !m_clip)
        return;
    const int width = int(draggedWidth.value_or(m_appViewModel->rightSidebarWidth()));
    // Both widths are compared, since the clip can already have the right width while the panel
    // still has another.
    if (m_clipWidth == width && m_panel->width() == width)
        return;
    m_clipWidth = width;
    layoutChanged();
}

void RightPanelHost::remove()
{
    if (!m_panel)
        return;
    m_panel->prepareForRemoval();
    // The clip lives until the event loop deletes it, but the pointers are cleared now, so
    // install() can build a new panel and the owner is told of a width of 0.
    m_clip->deleteLater();
    m_clip = nullptr;
    m_panel = nullptr;
    m_clipWidth = 0;
    layoutChanged();
}

void RightPanelHost::toggle()
{
    if (m_isAnimating)
        return;
    m_appViewModel->setRightSidebarVisible(!m_appViewModel->isRightSidebarVisible());
    animate(m_appViewModel->isRightSidebarVisible());
}

void RightPanelHost::animate(bool in)
{
    if (!in && !m_panel)
        return;
    // Set before install(), which already calls the owner back through layoutChanged().
    m_isAnimating = true;
    if (in) {
        install(0);
        if (!m_panel) {
            // Empty state: only the stored visibility changed.
            m_isAnimating = false;
            return;
        }
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(in ? 200 : 150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Opening starts from the 0 passed to install(); closing starts from the current width and
    // ends at 0.
    m_animation->setStartValue(m_clipWidth);
    m_animation->setEndValue(in ? int(m_appViewModel->rightSidebarWidth()) : 0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_clipWidth = value.toInt();
        layoutChanged();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this, in] {
        // The animation is still emitting this signal, so it cannot be deleted on the spot.
        m_animation->deleteLater();
        m_animation = nullptr;
        // The panel goes only after the slide out, so it stays visible while the clip narrows.
        if (!in)
            remove();
        m_isAnimating = false;
    });
    m_animation->start();
}
