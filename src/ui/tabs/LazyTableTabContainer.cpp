/*
 * Hosts a table tab whose content is built late: the constructor only stores the mount callback,
 * the first show event queues it, and a later event-loop turn runs it with the tab and this
 * widget.
 */
#include "ui/tabs/LazyTableTabContainer.h"

#include "model/AppNotification.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "ui/tabs/DocumentPanelBackground.h"
#include "services/OpenSteps.h"

#include <QTimer>

LazyTableTabContainer::LazyTableTabContainer(DatabaseTab *tab, Mount mount, NotificationCenter &notifications)
    : m_notifications(notifications), m_tab(tab), m_mount(std::move(mount))
{
    setObjectName(QStringLiteral("LazyTableTabContainer"));
    OpenSteps::mark("table tab container built");
    m_notifications.observe(this, AppNotification::appAppearanceDidChange, [this](const QVariantMap &) { update(); });
}

void LazyTableTabContainer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_hasMounted)
        return;
    // Set before the queued call runs, so a hide and second show in between cannot queue another
    // mount.
    m_hasMounted = true;
    QPointer<LazyTableTabContainer> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_mount && self->m_tab) {
            OpenSteps::mark("table tab mount");
            self->m_mount(self->m_tab, self);
        }
    });
}

void LazyTableTabContainer::paintEvent(QPaintEvent *)
{
    paintDocumentPanelBackground(this, false);
}
