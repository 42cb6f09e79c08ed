#pragma once

#include <chrono>
#include <functional>
#include <memory>

// Work that goes on, on a thread of its own, after whoever started it has let go: a dropped
// driver's last calls and its disconnect, a cancel request. The program waits for it before it
// exits and joins its thread, since a thread still running then (its work, the captures going, the
// thread's own end) races with the libraries' own clean-up and crashes.
namespace ExitWait {

struct ThreadEntry;

// A thread of its own, started with its work. The exit waits for it once it is held.
class Thread {
public:
    explicit Thread(std::function<void()> work);
    // From now on the exit waits for the work to end and joins the thread.
    void holdExit() const;

private:
    std::shared_ptr<ThreadEntry> m_entry;
};

// Starts work on a thread that the exit waits for from the start.
void startHeld(std::function<void()> work);

// True when every held thread has ended within the limit; those that ended are joined.
bool waitForAll(std::chrono::milliseconds limit);

// How long an exit waits: a disconnect from a lost server can hang for longer.
inline constexpr std::chrono::milliseconds limit{5000};

} // namespace ExitWait
