#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

// Runs the event loop until the condition holds or the time is up; returns the condition.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 3000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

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
