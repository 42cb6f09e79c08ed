#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace convex {

// How long to wait before the next connection attempt: a bound that doubles with every failure up
// to a ceiling, and a uniformly random wait below it (full jitter).
class ReconnectBackoff {
public:
    // Whole seconds and nanoseconds below one second, so bounds far beyond std::chrono's range stay exact.
    struct Duration {
        std::uint64_t seconds = 0;
        std::uint32_t nanoseconds = 0;

        static Duration of(std::chrono::nanoseconds span);
        std::chrono::nanoseconds toChrono() const;
        auto operator<=>(const Duration &) const = default;
    };
    // A uniform source of 32-bit words; exactly one is drawn per delay.
    using RandomSource = std::function<std::uint32_t()>;

    ReconnectBackoff(Duration initialDelay, Duration maxDelay) : m_initialDelay(initialDelay), m_maxDelay(maxDelay) { }

    // Records one more failure and returns the wait before the next attempt.
    Duration nextDelay(const RandomSource &random);
    void reset() { m_failureCount = 0; }
    std::uint32_t failureCount() const { return m_failureCount; }

    // A generator of the calling thread, seeded from the operating system.
    static std::uint32_t threadRandom();

private:
    Duration m_initialDelay;
    Duration m_maxDelay;
    std::uint32_t m_failureCount = 0;
};

} // namespace convex
