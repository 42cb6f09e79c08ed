#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

// Qt's own first step of a key press from the window system (Qt GUI exports it for its tests):
// the focus widget may claim the key, else the shortcut map tries it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text = QString(), bool autorep = false,
                                               ushort count = 1);

// Mouse and key events sent straight to a widget, as a person's would arrive; a point left out
// is the widget's centre.
namespace SyntheticInput {

inline QPoint at(const QWidget *widget, QPoint point) { return point.isNull() ? widget->rect().center() : point; }

inline void mouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers modifiers, QPoint point)
{
    const QPointF local(at(widget, point));
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void mousePress(QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {},
                       QPoint point = QPoint())
{
    mouse(widget, QEvent::MouseButtonPress, button, button, modifiers, point);
}

inline void mouseRelease(QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {},
                         QPoint point = QPoint())
{
    mouse(widget, QEvent::MouseButtonRelease, button, Qt::NoButton, modifiers, point);
}

inline void mouseClick(QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {},
                       QPoint point = QPoint())
{
    mousePress(widget, button, modifiers, point);
    mouseRelease(widget, button, modifiers, point);
}

// A move with the left button held, as during a drag.
inline void mouseDrag(QWidget *widget, QPointF point)
{
    QMouseEvent event(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &event);
}

inline void keyClick(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = {})
{
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

// A key press alone, with no text and no release; whether the widget accepted it.
inline bool keyPress(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    return press.isAccepted();
}

// A key press as the window system delivers it: first to shortcuts (unless the widget claims the
// key), then as a key press through the application's event filters to the widget.
inline void pressShortcut(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = {})
{
    if (qt_sendShortcutOverrideEvent(widget, 0, key, modifiers))
        return;
    SyntheticInput::keyClick(widget, key, modifiers);
}

// Runs the event loop for a while, so timers and animations move on.
inline void wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace SyntheticInput
