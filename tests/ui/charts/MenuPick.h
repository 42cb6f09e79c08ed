#pragma once

#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

// Picks an item of the menu a control opens, with the mouse, as a person does: a press on the
// control (a release too for a button, which opens on click), then a press and release on the
// item. True when the control outlived the pick: a host must not delete it while its menu still
// runs. The turns the pick queued have run when it returns.
inline bool pickFromMenu(QWidget *control, const QString &item)
{
    if (!control) {
        ADD_FAILURE() << "no control to pick from";
        return false;
    }
    const QPointer<QWidget> watched(control);
    bool deletedDuringPick = false;
    const QMetaObject::Connection watching =
        QObject::connect(control, &QObject::destroyed, [&deletedDuringPick] { deletedDuringPick = true; });
    SyntheticInput::mousePress(control, Qt::LeftButton);
    if (qobject_cast<QAbstractButton *>(control))
        SyntheticInput::mouseRelease(control, Qt::LeftButton);
    QMenu *menu = nullptr;
    for (QMenu *opened : control->findChildren<QMenu *>())
        if (opened->isVisible())
            menu = opened;
    if (!menu) {
        QObject::disconnect(watching);
        ADD_FAILURE() << "no menu opened";
        return false;
    }
    QAction *chosen = nullptr;
    for (QAction *action : menu->actions())
        if (action->data().toString() == item)
            chosen = action;
    if (!chosen) {
        QObject::disconnect(watching);
        ADD_FAILURE() << "the menu offers no " << item.toStdString();
        return false;
    }
    const QPoint at = menu->actionGeometry(chosen).center();
    SyntheticInput::mousePress(menu, Qt::LeftButton, {}, at);
    SyntheticInput::mouseRelease(menu, Qt::LeftButton, {}, at);
    const bool outlived = !deletedDuringPick && watched;
    QObject::disconnect(watching);
    runQueuedEvents();
    return outlived;
}
