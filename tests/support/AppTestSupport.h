#pragma once

#include "support/WaitUntil.h"

#include "app/StatusItemHost.h"

#include <QMenu>

// A status item host that only records, so the tray menu can be built without a tray.
class RecordingStatusItemHost : public StatusItemHost {
public:
    void show(const QIcon &, const QString &toolTip, QMenu *menu) override
    {
        shown = true;
        lastToolTip = toolTip;
        lastMenu = menu;
    }
    void hide() override { shown = false; }
    bool isShown() const override { return shown; }

    bool shown = false;
    QString lastToolTip;
    QMenu *lastMenu = nullptr;
};
