#pragma once

#include <QList>
#include <QString>

// The keyboard shortcuts the Keymap pane lists: one fixed table, in the kit's key words (Ctrl,
// Alt, Meta, Shift, Backspace, joined by "+"), shown as written.
struct KeymapShortcutItem {
    QString action;
    QString shortcut;
    friend bool operator==(const KeymapShortcutItem &, const KeymapShortcutItem &) = default;
};

struct KeymapShortcutSection {
    QString title;
    QList<KeymapShortcutItem> items;
    friend bool operator==(const KeymapShortcutSection &, const KeymapShortcutSection &) = default;
};

const QList<KeymapShortcutSection> &keymapShortcutSections();
