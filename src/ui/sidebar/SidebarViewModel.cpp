#include "ui/sidebar/SidebarViewModel.h"

SidebarViewModel::SidebarViewModel(QObject *connectionService, ConnectionInstance *instance, QObject *instanceObject,
                                   QObject *parent)
    : QObject(parent), m_connectionService(connectionService), m_instance(instance), m_instanceObject(instanceObject)
{
}
