#pragma once

#include "model/DatabaseDriver.h"

#include <mutex>

// A driver call its caller may stop, also before it starts: stopped while queued it never starts,
// while running it gets the driver's Stop, which ends its statements.
class StoppableCall {
public:
    // Any thread. The call then fails as stopped, unless it already ended.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        if (m_runningOn)
            m_runningOn->cancelRunningStatement();
    }

    // Any thread: whether body began, so that what it ran may have changed the database.
    bool started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

    // The driver's thread, inside the box's call: runs body on driver unless it was stopped first.
    template <typename Body>
    auto run(DatabaseDriver &driver, Body &&body)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                throw QueryStoppedError();
            m_runningOn = &driver;
            m_started = true;
        }
        // Cleared under the lock, so that a late Stop finds the driver idle, never in its next call.
        struct Ended {
            StoppableCall &call;
            ~Ended()
            {
                std::lock_guard lock(call.m_mutex);
                call.m_runningOn = nullptr;
            }
        } ended{*this};
        return body();
    }

private:
    std::mutex m_mutex;
    bool m_stopped = false;
    bool m_started = false;
    DatabaseDriver *m_runningOn = nullptr;
};
