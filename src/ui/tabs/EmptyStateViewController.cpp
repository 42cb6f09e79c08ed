#include "ui/tabs/EmptyStateViewController.h"

#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyStateViewController::EmptyStateViewController(ConnectionInstance *instance, QWidget *parent)
    : QWidget(parent), m_instance(instance)
{
    setObjectName(QStringLiteral("EmptyStateViewController"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    m_title = new QLabel(tr("Open Quickly"), this);
    m_title->setFont(ViewStyle::font(20, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_hint = new QLabel(tr("Choose a table in the sidebar, or press Ctrl+K to switch the database."), this);
    m_hint->setFont(ViewStyle::font(13));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    layout->addWidget(m_title);
    layout->addWidget(m_hint);
    applyColors();
    NotificationCenter::instance().observe(this, QStringLiteral("appAppearanceDidChange"),
                                           [this](const QVariantMap &) { applyColors(); });
}

void EmptyStateViewController::tearDown()
{
    m_tornDown = true;
    NotificationCenter::instance().disconnect(this);
}

void EmptyStateViewController::applyColors()
{
    ViewStyle::setTextColor(m_title, SystemColors::current(SystemColor::label));
    ViewStyle::setTextColor(m_hint, SystemColors::current(SystemColor::secondaryLabel));
}
