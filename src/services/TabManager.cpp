/*
 * Builds the tab list of one window and announces changes to it and to the active id. A window
 * starts with exactly one tab, which is also the active one. Closing the active tab passes the
 * activity to the first Home tab in the list.
 */
#include "services/TabManager.h"

#include "model/RecordSetter.h"
#include "services/ConnectionInstance.h"
#include "model/Connection.h"

TabManager::TabManager(const std::optional<TabType> &type, ConnectionInstance *instance, QObject *parent)
    : QObject(parent), m_activeTabId(QUuid::createUuid())
{
    // A notebook type, or a connection type without an instance, gets the Home tab instead.
    if (type && type->kind == TabType::Kind::connection && instance) {
        m_tabs = {TavoTab{type->id, *type, instance->connection()->name(), type->id}};
        m_activeTabId = type->id;
    } else {
        const QUuid id = QUuid::createUuid();
        m_tabs = {TavoTab{id, TabType::home(), QStringLiteral("Home"), std::nullopt}};
        m_activeTabId = id;
    }
}

void TabManager::setTabs(const QList<TavoTab> &tabs)
{
    if (assignIfChanged(m_tabs, tabs))
        emit tabsChanged();
}

void TabManager::setActiveTabId(const QUuid &id)
{
    if (assignIfChanged(m_activeTabId, id))
        emit activeTabIdChanged();
}

void TabManager::activateHomeTab()
{
    for (const TavoTab &tab : std::as_const(m_tabs)) {
        if (tab.type == TabType::home()) {
            setActiveTabId(tab.id);
            return;
        }
    }
}

void TabManager::closeTab(const QUuid &id)
{
    for (const TavoTab &tab : std::as_const(m_tabs)) {
        if (tab.type == TabType::home()) {
            if (tab.id == id)
                return;
            // Only the first Home tab is protected, so the search ends here.
            break;
        }
    }
    m_tabs.removeIf([&id](const TavoTab &tab) { return tab.id == id; });
    // Sent even when no tab had the id.
    emit tabsChanged();
    if (m_activeTabId == id)
        activateHomeTab();
}
