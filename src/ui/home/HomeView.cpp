#include "ui/home/HomeView.h"

#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectStore.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionStore.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

HomeView::HomeView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("HomeView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(8);
    m_title = new QLabel(tr("Welcome to Tavo"), this);
    m_title->setFont(ViewStyle::font(26, QFont::Bold));
    m_subtitle = new QLabel(tr("Connections"), this);
    m_subtitle->setFont(ViewStyle::font(13, QFont::DemiBold));
    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(m_title);
    layout->addSpacing(12);
    layout->addWidget(m_subtitle);
    layout->addWidget(m_list, 1);
    applyColors();
    reload();
    NotificationCenter::instance().observe(this, QStringLiteral("appAppearanceDidChange"),
                                           [this](const QVariantMap &) { applyColors(); });
    if (ObjectStore *store = modelContainer())
        connect(store, &ObjectStore::changed, this, [this](const QString &model) {
            if (model == Connection::storeModelName)
                reload();
        });
}

ObjectStore *HomeView::modelContainer() const
{
    return m_environment.application ? m_environment.application->objectStore : nullptr;
}

void HomeView::reload()
{
    m_list->clear();
    if (!modelContainer())
        return;
    QList<std::shared_ptr<Connection>> connections;
    try {
        connections = ConnectionStore(*modelContainer()).all();
    } catch (const ObjectStoreError &error) {
        m_list->addItem(tr("The saved connections could not be read: %1").arg(error.reason()));
        return;
    }
    std::stable_sort(connections.begin(), connections.end(),
                     [](const auto &a, const auto &b) { return a->lastOpenedAt() > b->lastOpenedAt(); });
    for (const auto &connection : connections)
        m_list->addItem(connection->name() + QStringLiteral("  ·  ") + displayName(connection->databaseType()));
    if (connections.isEmpty())
        m_list->addItem(tr("No connections yet"));
}

void HomeView::applyColors()
{
    ViewStyle::setTextColor(m_title, SystemColors::current(SystemColor::label, this));
    ViewStyle::setTextColor(m_subtitle, SystemColors::current(SystemColor::secondaryLabel, this));
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, SystemColors::current(SystemColor::label, this));
    m_list->setPalette(palette);
}
