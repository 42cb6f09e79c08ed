#pragma once

#include "support/WaitUntil.h"

#include <QApplication>
#include <QWidget>

// Shows a test's window and makes it the active one, as a person's click on it would, then lets
// the events it caused run.
inline void showActive(QWidget *window, int settleTurns = 6)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    waitUntil([&] { return QApplication::activeWindow() == window; }, 2000);
    for (int i = 0; i < settleTurns; ++i)
        QApplication::processEvents();
}
