#include "convex-client/sync/ReconnectBackoff.h"

#include <cmath>
#include <limits>
#include <random>

namespace convex {

namespace {

constexpr std::uint64_t nanosPerSecond = 1'000'000'000;

} // namespace

ReconnectBackoff::Duration ReconnectBackoff::Duration::of(std::chrono::nanoseconds span)
{
    const auto count = std::uint64_t(std::max<std::int64_t>(span.count(), 0));
    return {count / nanosPerSecond, std::uint32_t(count % nanosPerSecond)};
}

std::chrono::nanoseconds ReconnectBackoff::Duration::toChrono() const
{
    return std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds);
}

ReconnectBackoff::Duration ReconnectBackoff::nextDelay(const RandomSource &random)
{
    const std::uint64_t multiplier =
        m_failureCount >= 32 ? std::numeric_limits<std::uint32_t>::max() : std::uint64_t(1) << m_failureCount;
    ++m_failureCount;
    const float jitter = float(random() >> 8) / float(1u << 24);

    // The bound, exactly: nanoseconds carry into seconds; an overflow of the seconds means the ceiling.
    Duration bound = m_maxDelay;
    const std::uint64_t nanos = std::uint64_t(m_initialDelay.nanoseconds) * multiplier;
    const std::uint64_t carry = nanos / nanosPerSecond;
    std::uint64_t seconds = 0;
    if (!__builtin_mul_overflow(m_initialDelay.seconds, multiplier, &seconds) && !__builtin_add_overflow(seconds, carry, &seconds))
        bound = std::min(Duration{seconds, std::uint32_t(nanos % nanosPerSecond)}, m_maxDelay);

    const float boundSeconds = float(bound.nanoseconds) / 1e9f + float(bound.seconds);
    const double waitSeconds = double(jitter * boundSeconds);
    const double whole = std::min(std::floor(waitSeconds), double(std::numeric_limits<std::uint64_t>::max() / 2));
    std::uint64_t waitWhole = std::uint64_t(whole);
    auto waitNanos = std::uint64_t(std::llround((waitSeconds - whole) * 1e9));
    if (waitNanos >= nanosPerSecond) {
        ++waitWhole;
        waitNanos -= nanosPerSecond;
    }
    return {waitWhole, std::uint32_t(waitNanos)};
}

std::uint32_t ReconnectBackoff::threadRandom()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uint32_t(generator());
}

} // namespace convex
