#include "ui/sidebar/NavigationSidebarViewController.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>

NavigationSidebarViewController::NavigationSidebarViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NavigationSidebarViewController"));
    setFixedWidth(railWidth);
    NotificationCenter::instance().observe(this, QStringLiteral("appAppearanceDidChange"),
                                           [this](const QVariantMap &) { update(); });
}

QRect NavigationSidebarViewController::homeButtonRect() const
{
    return QRect((railWidth - 32) / 2, 50, 32, 32);
}

void NavigationSidebarViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect button = homeButtonRect();
    QColor fill = SystemColors::current(SystemColor::label);
    fill.setAlphaF(0.08);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(button, 8, 8);
    painter.drawPixmap(button.x() + 7, button.y() + 7,
                       SymbolImage::pixmap(QStringLiteral("house"), 18, SystemColors::current(SystemColor::label),
                                           devicePixelRatioF()));
}

void NavigationSidebarViewController::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && homeButtonRect().contains(event->position().toPoint()) && onHome)
        onHome();
}
