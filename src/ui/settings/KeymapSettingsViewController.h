#pragma once

#include "ui/settings/KeymapShortcuts.h"

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The Keymap list as cards: a vertically scrolling column of sections, each a title over a
// rounded card whose rows (action, flexible gap, badge) are split by hairlines. The same table and
// badge as the pane's list.
class KeymapSettingsViewController : public QWidget {
    Q_OBJECT
public:
    explicit KeymapSettingsViewController(QWidget *parent = nullptr);

    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *documentView() const { return m_documentView; }
    QVBoxLayout *contentStackView() const { return m_contentStackView; }

    // A section: its title, then the card holding one row per item.
    static QWidget *makeSectionView(const QString &title, const QList<KeymapShortcutItem> &items);
    static QWidget *makeRow(const QString &action, const QString &shortcut);

private:
    QScrollArea *m_scrollView;
    QWidget *m_documentView;
    QVBoxLayout *m_contentStackView;
};
