#include "ui/connection/ConnectionDetailsSidebarViewController.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QLabel>
#include <QVBoxLayout>

ConnectionDetailsSidebarViewController::ConnectionDetailsSidebarViewController(const ViewEnvironment &environment,
                                                                               const QString &connectionName,
                                                                               QWidget *parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("ConnectionDetailsSidebarViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    m_title = new QLabel(connectionName, this);
    m_title->setFont(ViewStyle::font(13, QFont::DemiBold));
    m_placeholder = new QLabel(tr("Tables"), this);
    m_placeholder->setFont(ViewStyle::font(11, QFont::DemiBold));
    layout->addWidget(m_title);
    layout->addSpacing(8);
    layout->addWidget(m_placeholder);
    layout->addStretch(1);
    applyColors();
    NotificationCenter::instance().observe(this, QStringLiteral("appAppearanceDidChange"),
                                           [this](const QVariantMap &) { applyColors(); });
}

void ConnectionDetailsSidebarViewController::applyColors()
{
    ViewStyle::setTextColor(m_title, SystemColors::current(SystemColor::label));
    ViewStyle::setTextColor(m_placeholder, SystemColors::current(SystemColor::secondaryLabel));
}
