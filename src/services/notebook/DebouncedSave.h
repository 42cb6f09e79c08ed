#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// A save that waits for a burst of edits to end: each schedule() restarts the wait, and the save
// runs once the wait is over. A pending save is never dropped: it runs at once on flush(), when
// the owner goes, and when the application quits.
class DebouncedSave : public QObject {
public:
    static constexpr int defaultDelayMs = 500;

    explicit DebouncedSave(std::function<void()> save, int delayMs = defaultDelayMs, QObject *parent = nullptr);
    ~DebouncedSave() override;

    void schedule();
    // Runs a pending save now; nothing happens when none is pending.
    void flush();
    bool isPending() const { return m_timer.isActive(); }

private:
    std::function<void()> m_save;
    QTimer m_timer;
};
