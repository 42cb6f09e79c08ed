#pragma once

#include "model/DatabaseDriver.h"
#include "model/DatabaseError.h"

#include <mutex>

// A read its caller may give up, so that it does not hold up the driver's queue: given up while
// queued it never starts, while running it is cancelled on the server through the driver's Stop.
class AbandonableRead {
public:
    // Any thread. The read then fails, unless it already ended.
    void abandon()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        if (m_runningOn)
            m_runningOn->cancelRunningStatement();
    }

    // The driver's thread: runs read on driver unless it was given up first.
    template <typename Read>
    auto run(DatabaseDriver &driver, Read &&read)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_abandoned)
                throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("The read was given up."));
            m_runningOn = &driver;
        }
        // Cleared under the lock, so that a late cancel finds the driver idle, never in its next call.
        struct Ended {
            AbandonableRead &read;
            ~Ended()
            {
                std::lock_guard lock(read.m_mutex);
                read.m_runningOn = nullptr;
            }
        } ended{*this};
        return read();
    }

private:
    std::mutex m_mutex;
    bool m_abandoned = false;
    DatabaseDriver *m_runningOn = nullptr;
};
