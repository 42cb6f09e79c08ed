#pragma once

#include <QWidget>

// The Keymap pane: the fixed shortcut table, one section per group, read-only.
class KeymapSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit KeymapSettingsView(QWidget *parent = nullptr);
};
