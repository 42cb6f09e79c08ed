#include "ui/databaseheader/DatabaseHeader.h"

#include "model/DatabaseError.h"
#include "services/ConnectionInstance.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sidebar/SidebarChromeButton.h"
#include "ui/sidebar/SidebarCollectionLoadCoordinator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDatabaseHeader, "tavo.sidebar.databaseheader", QtInfoMsg)

namespace {
QCoro::Task<void> reloadTables(QPointer<ConnectionInstance> instance, SidebarCollectionLoadCoordinator::Cancelled cancelled)
{
    if (!instance || *cancelled)
        co_return;
    try {
        auto load = instance->loadCollections(instance->databaseService()->currentSchema());
        co_await std::move(load);
    } catch (const std::exception &error) {
        qCInfo(lcDatabaseHeader) << "Failed to refresh tables:" << error.what();
    }
}
} // namespace

DatabaseHeader::DatabaseHeader(ConnectionInstance *instance, SidebarViewModel *, SidebarCollectionLoadCoordinator *collectionLoader,
                               QWidget *parent)
    : QWidget(parent), m_instance(instance), m_collectionLoader(collectionLoader)
{
    setObjectName(QStringLiteral("DatabaseHeader"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_database = new QLabel(this);
    m_database->setFont(ViewStyle::font(TextStyle::subheadline));
    m_database->setTextFormat(Qt::PlainText);
    m_refresh = new SidebarChromeButton(QStringLiteral("arrow.clockwise"), this);
    m_refresh->setObjectName(QStringLiteral("RefreshTablesButton"));
    layout->addWidget(m_database, 1);
    layout->addWidget(m_refresh);
    connect(m_refresh, &QAbstractButton::clicked, this, &DatabaseHeader::refresh);
    if (instance) {
        connect(instance->databaseService(), &DatabaseService::connectedDatabaseChanged, this, &DatabaseHeader::update);
        connect(instance->databaseService(), &DatabaseService::currentSchemaChanged, this, &DatabaseHeader::update);
    }
    if (collectionLoader)
        connect(collectionLoader, &SidebarCollectionLoadCoordinator::isLoadingChanged, this, &DatabaseHeader::update);
    update();
}

void DatabaseHeader::refresh()
{
    if (!m_collectionLoader)
        return;
    if (m_collectionLoader->isLoading()) {
        m_collectionLoader->cancel();
        return;
    }
    QPointer<ConnectionInstance> instance = m_instance;
    m_collectionLoader->load([instance](SidebarCollectionLoadCoordinator::Cancelled cancelled) {
        return reloadTables(instance, cancelled);
    });
}

void DatabaseHeader::update()
{
    QString text;
    if (m_instance) {
        if (const auto database = m_instance->databaseService()->connectedDatabase())
            text = database->name;
        if (const auto schema = m_instance->databaseService()->currentSchema(); schema && !text.isEmpty())
            text += QStringLiteral(" · ") + *schema;
    }
    m_database->setText(text);
    ViewStyle::setTextColor(m_database, SystemColors::current(SystemColor::secondaryLabel));
    const bool loading = m_collectionLoader && m_collectionLoader->isLoading();
    setCustomTooltip(m_refresh, loading ? tr("Stop Refresh") : tr("Refresh Tables"), std::nullopt, TooltipPosition::bottom, 1.0, 8);
}
