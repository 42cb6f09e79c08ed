#include "ui/tabs/EmptyDocumentStateView.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/tabs/DocumentPanelBackground.h"
#include "ui/tabs/EmptyStateViewController.h"

EmptyDocumentStateView::EmptyDocumentStateView(ConnectionInstance *instance, NotificationCenter &notifications,
                                               QWidget *parent)
    : QWidget(parent), m_notifications(notifications)
{
    setObjectName(QStringLiteral("EmptyDocumentStateView"));
    m_emptyState = new EmptyStateViewController(instance, notifications, this);
    m_notifications.observe(this, AppNotification::appAppearanceDidChange, [this](const QVariantMap &) { update(); });
}

void EmptyDocumentStateView::tearDown()
{
    // Its owner deletes it on a later turn; a paint before then would draw it under the tabs.
    hide();
    if (m_emptyState)
        m_emptyState->tearDown();
}

void EmptyDocumentStateView::paintEvent(QPaintEvent *)
{
    paintDocumentPanelBackground(this, true);
}

void EmptyDocumentStateView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int width = qMin(500, qMax(0, this->width() - 40));
    const int top = 79;
    const int height = qMax(0, this->height() - top - 20);
    // The page lays its rows out from its top; it grows with its lists.
    m_emptyState->setGeometry((this->width() - width) / 2, top, width, height);
}
