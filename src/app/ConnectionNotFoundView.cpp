#include "app/ConnectionNotFoundView.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

ConnectionNotFoundView::ConnectionNotFoundView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(tr("Connection Not Found"), this);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_message = new QLabel(tr("This connection tab could not be loaded."), this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    QFont bodyFont = m_message->font();
    bodyFont.setPixelSize(13);
    m_message->setFont(bodyFont);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addStretch(1);
    applyColors();
    NotificationCenter::instance().observe(this, QStringLiteral("appAppearanceDidChange"),
                                           [this](const QVariantMap &) { applyColors(); });
}

void ConnectionNotFoundView::applyColors()
{
    m_icon->setPixmap(SymbolImage::pixmap(QStringLiteral("exclamationmark.triangle"), 34,
                                          SystemColors::current(SystemColor::systemOrange, this), devicePixelRatioF()));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, SystemColors::current(SystemColor::label, this));
    m_title->setPalette(titlePalette);
    QPalette messagePalette = m_message->palette();
    messagePalette.setColor(QPalette::WindowText, SystemColors::current(SystemColor::secondaryLabel, this));
    m_message->setPalette(messagePalette);
}

SidebarToggleButton::SidebarToggleButton(QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Toggle Sidebar") + QStringLiteral("  Ctrl+["));
    setAttribute(Qt::WA_Hover);
}

void SidebarToggleButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::color(NamedTint::sidebarToggleHover, dark));
        painter.drawRoundedRect(rect(), 12, 12);
    }
    const QPixmap symbol = SymbolImage::pixmap(QStringLiteral("sidebar.left"), symbolSize,
                                               SystemColors::current(SystemColor::label, this), devicePixelRatioF());
    painter.drawPixmap((side - symbolSize) / 2, (side - symbolSize) / 2, symbol);
}

void SidebarToggleButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void SidebarToggleButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void SidebarToggleButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action)
        action();
}
