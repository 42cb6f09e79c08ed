#include "platform/ExitWait.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Sets its flag a little after it is told to go, as a slow clean-up would.
struct SlowEnd {
    std::atomic<bool> *ended = nullptr;
    ~SlowEnd()
    {
        if (!ended)
            return;
        std::this_thread::sleep_for(50ms);
        ended->store(true);
    }
};

std::atomic<bool> threadLocalEnded{false};

} // namespace

// What a held thread leaves after its work (the work's captures, the thread's own end with its
// thread-local objects) has gone by the time the wait returns.
TEST(ExitWait, TheWaitReturnsOnceTheHeldThreadHasWhollyEnded)
{
    std::atomic<bool> capturesEnded{false};
    auto captured = std::make_shared<SlowEnd>();
    captured->ended = &capturesEnded;
    ExitWait::startHeld([captured = std::move(captured)] {
        thread_local SlowEnd threadEnd;
        threadEnd.ended = &threadLocalEnded;
    });
    EXPECT_TRUE(ExitWait::waitForAll(5s));
    EXPECT_TRUE(capturesEnded.load());
    EXPECT_TRUE(threadLocalEnded.load());
}

TEST(ExitWait, AThreadHoldsTheExitOnlyOnceHeld)
{
    std::promise<void> go;
    ExitWait::Thread thread([done = go.get_future().share()] { done.wait(); });
    EXPECT_TRUE(ExitWait::waitForAll(30ms)) << "a thread not held leaves the exit free";
    thread.holdExit();
    EXPECT_FALSE(ExitWait::waitForAll(30ms));
    go.set_value();
    EXPECT_TRUE(ExitWait::waitForAll(5s));
}
