#pragma once

#include "ui/editor/CodeViewCompletion.h"

#include <coroutine>
#include <utility>
#include <vector>

// Sleeps of a code view's completion requests that end only when the test lets time pass, or,
// cut short, when the clock goes: no request is left suspended after the test.
class FakeCodeViewClock {
public:
    FakeCodeViewClock() = default;
    FakeCodeViewClock(const FakeCodeViewClock &) = delete;
    FakeCodeViewClock &operator=(const FakeCodeViewClock &) = delete;
    ~FakeCodeViewClock()
    {
        m_stopping = true;
        wakeAll();
    }

    std::vector<int> sleeps;
    CodeViewCompletion::Clock clock()
    {
        return [this](std::chrono::milliseconds duration) { return sleep(this, duration); };
    }
    // Ends every sleep that is running now; a sleep begun by a woken request waits for the next.
    void advance() { wakeAll(); }

private:
    struct Wait {
        FakeCodeViewClock &clock;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { clock.m_sleeping.push_back(handle); }
        bool await_resume() const noexcept { return !clock.m_stopping; }
    };
    static QCoro::Task<bool> sleep(FakeCodeViewClock *self, std::chrono::milliseconds duration)
    {
        self->sleeps.push_back(int(duration.count()));
        co_return co_await Wait{*self};
    }
    void wakeAll()
    {
        for (std::coroutine_handle<> handle : std::exchange(m_sleeping, {}))
            handle.resume();
    }

    std::vector<std::coroutine_handle<>> m_sleeping;
    bool m_stopping = false;
};
