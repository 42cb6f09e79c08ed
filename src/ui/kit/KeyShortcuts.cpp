/*
 * Turns a key press into a window index or a cycle step, with no state, so each answer depends on
 * the arguments alone. Both window rules compare the masked modifiers for equality, so an extra
 * Shift or Meta makes the digit rule decline.
 */
#include "ui/kit/KeyShortcuts.h"

Qt::KeyboardModifiers KeyShortcuts::significant(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

QString KeyShortcuts::letter(const QString &text, int key)
{
    // With Ctrl held the text is a control character; the key code names the letter.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    return text.toLower();
}

std::optional<int> KeyShortcuts::windowSwitchIndex(Qt::KeyboardModifiers modifiers, const QString &text, int key)
{
    if (significant(modifiers) != (Qt::ControlModifier | Qt::AltModifier))
        return std::nullopt;
    const QString characters = letter(text, key);
    if (characters.isEmpty())
        return std::nullopt;
    // Key_3 gives "3" and so index 2. "0" parses but falls below the range, and a letter such as
    // "a" does not parse; both give none.
    bool ok = false;
    const int number = characters.toInt(&ok, 10);
    if (!ok || number < 1 || number > 9)
        return std::nullopt;
    return number - 1;
}

std::optional<int> KeyShortcuts::windowCycleStep(Qt::KeyboardModifiers modifiers, int key)
{
    const Qt::KeyboardModifiers held = significant(modifiers);
    // With Shift held the key reports its tilde.
    if (held == Qt::ControlModifier && key == Qt::Key_QuoteLeft)
        return 1;
    if (held == (Qt::ControlModifier | Qt::ShiftModifier) && (key == Qt::Key_QuoteLeft || key == Qt::Key_AsciiTilde))
        return -1;
    return std::nullopt;
}
