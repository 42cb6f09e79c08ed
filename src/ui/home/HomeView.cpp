#include "ui/home/HomeView.h"

#include "model/Connection.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectStore.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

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
    if (m_environment.modelContainer)
        connect(m_environment.modelContainer, &ObjectStore::changed, this, [this](const QString &model) {
            if (model == Connection::storeModelName)
                reload();
        });
}

void HomeView::reload()
{
    m_list->clear();
    if (!m_environment.modelContainer)
        return;
    std::vector<std::unique_ptr<Connection>> connections;
    try {
        for (const StoreRecord &record : m_environment.modelContainer->fetchAll(Connection::storeModelName))
            if (auto connection = Connection::fromStoreRecord(record))
                connections.push_back(std::move(connection));
    } catch (const ObjectStoreError &) {
        return;
    }
    std::stable_sort(connections.begin(), connections.end(),
                     [](const auto &a, const auto &b) { return a->lastOpenedAt() > b->lastOpenedAt(); });
    for (const auto &connection : connections)
        m_list->addItem(connection->name() + QStringLiteral("  ·  ") + displayName(connection->databaseType()));
    if (connections.empty())
        m_list->addItem(tr("No connections yet"));
}

void HomeView::applyColors()
{
    ViewStyle::setTextColor(m_title, SystemColors::current(SystemColor::label));
    ViewStyle::setTextColor(m_subtitle, SystemColors::current(SystemColor::secondaryLabel));
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, SystemColors::current(SystemColor::label));
    m_list->setPalette(palette);
}
