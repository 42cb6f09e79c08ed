#pragma once

#include <QObject>

#include <functional>

// Runs its callback once on the next main-loop turn however often it is scheduled before then:
// the changes of one turn give one pass. The owner keeps it as a member; once it is gone, a run
// still pending is dropped.
class CoalescedCall {
public:
    explicit CoalescedCall(std::function<void()> callback);
    CoalescedCall(const CoalescedCall &) = delete;
    CoalescedCall &operator=(const CoalescedCall &) = delete;

    void schedule();
    bool isScheduled() const { return m_scheduled; }

private:
    std::function<void()> m_callback;
    // Where the pending run is queued; it is dropped with it.
    QObject m_context;
    bool m_scheduled = false;
};
