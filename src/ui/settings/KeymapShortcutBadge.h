#pragma once

#include <QLabel>

// One shortcut text in a small rounded badge, monospaced: the whole text in one badge, never
// split at its alternatives. Both Keymap renderings use it; its colours follow the appearance.
class KeymapShortcutBadge : public QLabel {
    Q_OBJECT
public:
    explicit KeymapShortcutBadge(const QString &shortcut, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
