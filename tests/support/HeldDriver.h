#pragma once

#include "services/DatabaseDriverBox.h"
#include "services/DatabaseService.h"

#include <QFuture>

#include <future>

// Holds a connection's driver with a job that waits at a gate: every call asked of the driver
// meanwhile stays queued behind it, so work that needs the driver is surely still under way until
// release(), however fast the server answers. The gate opens at the end of scope too, so a failed
// assertion leaves no driver thread waiting.
class HeldDriver {
public:
    explicit HeldDriver(DatabaseService &service)
        : m_held(service.activeDriverBox()->run([opened = m_gate.get_future().share()](DatabaseDriver &) { opened.wait(); }))
    {
    }
    HeldDriver(const HeldDriver &) = delete;
    HeldDriver &operator=(const HeldDriver &) = delete;
    ~HeldDriver() { release(); }

    // Opens the gate and waits until the held job has ended; the queued calls then run in order.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate.set_value();
        m_held.waitForFinished();
    }

private:
    std::promise<void> m_gate;
    bool m_released = false;
    QFuture<void> m_held;
};
