/*
 * Loads the panel's visibility and width from the settings at construction, after which each
 * setter keeps the setting and its member in step.
 */
#include "model/AppViewModel.h"

#include "platform/UserDefaults.h"

AppViewModel::AppViewModel(UserDefaults *defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults ? defaults : &UserDefaults::standard())
{
    m_isRightSidebarVisible = m_defaults->boolValue(visibleKey, false);
    const double width = m_defaults->doubleValue(widthKey, 0.0);
    // A missing, zero or negative stored width gives 350.
    m_rightSidebarWidth = width > 0 ? width : defaultWidth;
}

void AppViewModel::setRightSidebarVisible(bool visible)
{
    m_defaults->set(visibleKey, visible);
    if (visible == m_isRightSidebarVisible)
        return;
    m_isRightSidebarVisible = visible;
    emit rightSidebarVisibleChanged(visible);
}

void AppViewModel::setRightSidebarWidth(double width)
{
    m_defaults->set(widthKey, width);
    if (width == m_rightSidebarWidth)
        return;
    // Assigned before the signal, so a slot reading the getter sees the new width.
    m_rightSidebarWidth = width;
    emit rightSidebarWidthChanged(width);
}
