/*
 * Lists the keyboard shortcuts by section, one row with the action's name and a badge each.
 * Everything is built once in the constructor from keymapShortcutSections(); the view keeps no
 * pointers to its rows and connects no signals.
 */
#include "ui/settings/KeymapSettingsView.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/ViewStyle.h"
#include "ui/settings/KeymapShortcutBadge.h"
#include "ui/settings/KeymapShortcuts.h"
#include "ui/settings/SettingsSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

KeymapSettingsView::KeymapSettingsView(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // A region, not a stop: Tab goes to the shortcuts it holds.
    scroll->setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(scroll, QAccessible::Grouping);
    scroll->setAccessibleName(tr("Keymap settings"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With no horizontal scrolling, the rows have to fit the width of the viewport, which is why
    // the action label below may shrink.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    for (const KeymapShortcutSection &section : keymapShortcutSections()) {
        auto *box = new SettingsSection(section.title, content);
        // The object names let a section or its rows be found from outside, as the class offers no
        // accessors.
        box->setObjectName(section.title);
        for (const KeymapShortcutItem &item : section.items) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("KeymapRow"));
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(2, 4, 2, 4);
            rowLayout->setSpacing(12);
            auto *action = new QLabel(item.action, row);
            action->setFont(ViewStyle::font(13));
            action->setMinimumWidth(40);
            // Ignored drops the text's own width from the layout, so a long name cannot push the
            // badge out of view. The label takes the space the badge leaves, down to 40 points.
            action->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            rowLayout->addWidget(action, 1);
            rowLayout->addWidget(new KeymapShortcutBadge(item.shortcut, row), 0);
            box->addRow(row);
        }
        layout->addWidget(box);
    }
    layout->addStretch(1);
}
