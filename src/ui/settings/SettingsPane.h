#pragma once

#include "platform/RawValueEnum.h"

#include <QList>
#include <QString>

#include <optional>

// The panes of the settings window, in the order of its pane list.
enum class SettingsPane { general, account, keymap, about };

template <>
struct EnumRawValues<SettingsPane> {
    static constexpr std::array table{std::pair{SettingsPane::general, std::string_view{"General"}},
                                      std::pair{SettingsPane::account, std::string_view{"Account"}},
                                      std::pair{SettingsPane::keymap, std::string_view{"Keymap"}},
                                      std::pair{SettingsPane::about, std::string_view{"About"}}};
};

QString settingsPaneSymbol(SettingsPane pane);

// The panes the user visited, browser-like: Back and Forward move in it, a new visit drops what
// lies ahead.
class SettingsNavigationHistory {
public:
    // Adds the pane after the current entry (nothing when it is the current entry).
    void push(SettingsPane pane);
    std::optional<SettingsPane> goBack();
    std::optional<SettingsPane> goForward();
    bool canGoBack() const { return m_currentIndex > 0; }
    bool canGoForward() const { return m_currentIndex < m_history.size() - 1; }
    const QList<SettingsPane> &history() const { return m_history; }
    qsizetype currentIndex() const { return m_currentIndex; }

private:
    QList<SettingsPane> m_history;
    qsizetype m_currentIndex = -1;
};
