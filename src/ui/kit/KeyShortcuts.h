#pragma once

#include <QString>
#include <Qt>

#include <optional>

// The key rules of the shell's shortcuts, apart from any window so they can be checked alone.
class KeyShortcuts {
public:
    // Shift, Control (Meta), Alt and Ctrl only: keypad and other state are ignored.
    static Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers);
    // Ctrl+Alt+1..9: the window index 0..8; none for any other key.
    static std::optional<int> windowSwitchIndex(Qt::KeyboardModifiers modifiers, const QString &text, int key);
    // Ctrl+` and Ctrl+Shift+`: +1 (next window) and -1 (previous); none for any other key.
    static std::optional<int> windowCycleStep(Qt::KeyboardModifiers modifiers, int key);
    // The lower-cased letter of a key press, from its text or its key code.
    static QString letter(const QString &text, int key);
};
