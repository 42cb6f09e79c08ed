#pragma once

#include <chrono>

// Work that goes on, on a thread of its own, after whoever started it has let go: a dropped
// driver's last calls and its disconnect, a cancel request. The program waits for it before it
// exits, since a thread still running then races with the libraries' own clean-up and crashes.
namespace ExitWait {

// Held for as long as such work runs; the program's exit waits until none is held.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
};

// True when no hold is left within the limit.
bool waitForAll(std::chrono::milliseconds limit);

// How long an exit waits: a disconnect from a lost server can hang for longer.
inline constexpr std::chrono::milliseconds limit{5000};

} // namespace ExitWait
