#include "ui/sidebar/SidebarViewModel.h"

#include "services/ConnectionInstance.h"
#include "services/ConnectionService.h"

SidebarViewModel::SidebarViewModel(ConnectionService *connectionService, ConnectionInstance *instance, QObject *parent)
    : QObject(parent), m_connectionService(connectionService), m_instance(instance)
{
}

ConnectionService *SidebarViewModel::connectionService() const
{
    return m_connectionService.data();
}

ConnectionInstance *SidebarViewModel::instance() const
{
    return m_instance.data();
}
