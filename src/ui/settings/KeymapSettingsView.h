#pragma once

#include <QLabel>
#include <QWidget>

// One shortcut text in a small rounded badge, monospaced; the whole text in one badge.
class KeymapShortcutBadge : public QLabel {
    Q_OBJECT
public:
    explicit KeymapShortcutBadge(const QString &shortcut, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The Keymap pane: the fixed shortcut table, one section per group, read-only.
class KeymapSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit KeymapSettingsView(QWidget *parent = nullptr);
};
