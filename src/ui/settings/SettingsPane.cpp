#include "ui/settings/SettingsPane.h"

QString settingsPaneSymbol(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("gear");
    case SettingsPane::account:
        return QStringLiteral("person.crop.circle");
    case SettingsPane::keymap:
        return QStringLiteral("keyboard");
    case SettingsPane::about:
        return QStringLiteral("info.circle");
    }
    return {};
}

void SettingsNavigationHistory::push(SettingsPane pane)
{
    if (m_currentIndex >= 0 && m_currentIndex < m_history.size() && m_history.at(m_currentIndex) == pane)
        return;
    if (m_currentIndex < m_history.size() - 1)
        m_history.resize(m_currentIndex + 1);
    m_history.append(pane);
    m_currentIndex = m_history.size() - 1;
}

std::optional<SettingsPane> SettingsNavigationHistory::goBack()
{
    if (m_currentIndex < 1)
        return std::nullopt;
    return m_history.at(--m_currentIndex);
}

std::optional<SettingsPane> SettingsNavigationHistory::goForward()
{
    if (m_currentIndex >= m_history.size() - 1)
        return std::nullopt;
    return m_history.at(++m_currentIndex);
}
