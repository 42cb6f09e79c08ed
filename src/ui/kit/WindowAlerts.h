#pragma once

#include <QString>

#include <functional>

class QWidget;

// Alerts of a view: window-modal message boxes on the view's window, shown only while the view is
// on screen in a window.
namespace WindowAlerts {

// Warning style, the command's title, the error's text and "OK".
void presentError(QWidget *view, const QString &title, const QString &message);
// Asks first: the first button confirms and runs onConfirm, the second ("Cancel") does nothing.
// False when there is no window to ask in.
bool confirm(QWidget *view, const QString &title, const QString &message, const QString &confirmTitle,
             std::function<void()> onConfirm);

} // namespace WindowAlerts
