#pragma once

#include <QObject>

#include <thread>

class QWidget;

// A new window's buffer is fresh memory that the kernel hands out a page at a time as the first
// paint writes it, several milliseconds for a large window. start() makes the buffer of a window
// about to be shown, and a thread of its own faults it in all at once while the window is shown;
// the buffer's content is left as it is. The thread belongs to the window and ends before it.
class WindowBufferPrefault : public QObject {
    Q_OBJECT
public:
    // window: a created top-level widget, not yet shown, at the size it is shown at.
    static void start(QWidget *window);
    ~WindowBufferPrefault() override;

private:
    WindowBufferPrefault(QWidget *window, void *start, size_t length);

    std::thread m_thread;
};
