/*
 * Draws the panel behind a window's content and moves its left edge with the sidebar.
 * Notifications only change state and request a repaint; panelFrame() then derives the geometry
 * afresh from the current size and flags, and paintEvent() fills that frame.
 */
#include "app/BackgroundPanelView.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/BandedFill.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

BackgroundPanelView::BackgroundPanelView(bool isFixedSidebar, NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_isFixedSidebar(isFixedSidebar)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notifications.observe(this, QStringLiteral("appAppearanceDidChange"), [this](const QVariantMap &) { update(); });
    m_notifications.observe(this, QStringLiteral("SidebarAnimationWillStart"), [this](const QVariantMap &info) {
        QObject *object = info.value(QStringLiteral("object")).value<QObject *>();
        // Sidebar notifications from other windows arrive here too and must not move this panel.
        if (object != m_window)
            return;
        // Set as the animation starts, so the panel takes its new frame at once. A notification
        // without isCollapsing counts as expanding.
        m_isSidebarVisible = !info.value(QStringLiteral("isCollapsing")).toBool();
        update();
    });
}

QRect BackgroundPanelView::panelFrame() const
{
    const int leading = (m_isFixedSidebar || m_isSidebarVisible) ? railInset : collapsedInset;
    const int top = edgeInset;
    // At 800 by 600 with the rail inset this gives 744 by 588 at (50, 6); collapsed, the width is
    // 786. The clamp keeps a tiny view from yielding a negative size.
    return QRect(leading, top, qMax(0, width() - leading - edgeInset), qMax(0, height() - top - edgeInset));
}

void BackgroundPanelView::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    // Shadow: black at 0.1, radius 1, no offset.
    fillRoundedFrame(painter, QRectF(panelFrame()), cornerRadius, SystemColors::color(NamedTint::backgroundPanelFill, dark),
                     SystemColors::color(NamedTint::panelShadow, dark));
}
