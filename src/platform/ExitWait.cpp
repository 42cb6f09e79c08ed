#include "platform/ExitWait.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace ExitWait {

struct ThreadEntry {
    std::thread thread;
    bool held = false;
    bool ended = false;
};

namespace {

struct Threads {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<std::shared_ptr<ThreadEntry>> entries;

    // Joins the threads whose work has ended: what is left of them is the thread's own end, which
    // touches nothing of ours. Called with the mutex held.
    void joinEnded()
    {
        entries.remove_if([](const std::shared_ptr<ThreadEntry> &entry) {
            if (!entry->ended)
                return false;
            entry->thread.join();
            return true;
        });
    }
};

// Never destroyed: a thread that was never held may still run while the program's static objects
// are destroyed.
Threads &threads()
{
    static auto *all = new Threads;
    return *all;
}

std::shared_ptr<ThreadEntry> start(std::function<void()> work, bool held)
{
    Threads &all = threads();
    auto entry = std::make_shared<ThreadEntry>();
    entry->held = held;
    std::lock_guard lock(all.mutex);
    // Each start takes the ended threads with it, so they never pile up.
    all.joinEnded();
    // Started under the lock: the thread's end waits until its entry is in the list.
    entry->thread = std::thread([work = std::move(work), entry = entry.get(), &all]() mutable {
        work();
        // The work's captures go here, on this thread, before the exit may go on.
        work = nullptr;
        std::lock_guard lock(all.mutex);
        entry->ended = true;
        all.ended.notify_all();
    });
    all.entries.push_back(entry);
    return entry;
}

} // namespace

Thread::Thread(std::function<void()> work) : m_entry(start(std::move(work), false)) { }

void Thread::holdExit() const
{
    std::lock_guard lock(threads().mutex);
    m_entry->held = true;
}

void startHeld(std::function<void()> work)
{
    start(std::move(work), true);
}

bool waitForAll(std::chrono::milliseconds limit)
{
    Threads &all = threads();
    std::unique_lock lock(all.mutex);
    const bool allEnded = all.ended.wait_for(lock, limit, [&] {
        return std::none_of(all.entries.begin(), all.entries.end(),
                            [](const std::shared_ptr<ThreadEntry> &entry) { return entry->held && !entry->ended; });
    });
    all.joinEnded();
    return allEnded;
}

} // namespace ExitWait
