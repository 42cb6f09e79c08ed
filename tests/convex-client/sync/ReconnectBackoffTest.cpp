/*
 * Checks the delays that ReconnectBackoff gives after repeated failures: a random fraction of a
 * bound that doubles per call up to a ceiling. The tests pass their own number source as a lambda,
 * which makes the delays predictable, and a nextDelay call also counts one failure until reset()
 * clears the count.
 */
#include "convex-client/sync/ReconnectBackoff.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace convex;
using namespace std::chrono_literals;
using Duration = ReconnectBackoff::Duration;

TEST(ConvexReconnectBackoff, DoublesTheBoundUpToTheCeiling)
{
    ReconnectBackoff backoff(Duration::of(100ms), Duration::of(15s));
    const auto allOnes = [] { return 0xFFFFFFFFu; };
    // The upper 24 bits of the draw form the fraction, so all ones give (2^24 - 1) / 2^24, just
    // under 1.
    const double factor = 1.0 - 1.0 / 16777216.0;
    // 0.1 s doubles seven times to 12.8; the next step would be 25.6 and is cut to 15.
    const double bounds[] = {0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 6.4, 12.8, 15, 15, 15};
    for (const double bound : bounds) {
        const double waited = std::chrono::duration<double>(backoff.nextDelay(allOnes).toChrono()).count();
        EXPECT_NEAR(waited, bound * factor, 1e-6 * bound);
        EXPECT_LT(waited, bound);
    }
    EXPECT_EQ(backoff.failureCount(), 11u);
    backoff.reset();
    EXPECT_EQ(backoff.nextDelay([] { return 0xFFu; }), Duration{}); // upper 24 bits zero: no wait
    EXPECT_EQ(backoff.failureCount(), 1u);
}

TEST(ConvexReconnectBackoff, SaturatesAndCapsOverflowingBounds)
{
    ReconnectBackoff saturated(Duration::of(100ms), Duration::of(15s));
    // A zero draw gives no wait but still counts as a failure, so the bound keeps growing.
    for (int i = 0; i < 40; ++i)
        saturated.nextDelay([] { return 0u; });
    EXPECT_LT(saturated.nextDelay([] { return 0xFFFFFFFFu; }), Duration::of(15s));

    const Duration huge{1ULL << 40, 0};
    ReconnectBackoff overflowing(huge, Duration{1ULL << 62, 0});
    for (int i = 0; i < 30; ++i)
        overflowing.nextDelay([] { return 0u; });
    // 2^40 s × 2^30 overflows 64-bit seconds, so the bound is the ceiling itself.
    const Duration waited = overflowing.nextDelay([] { return 0x80000000u; });
    // 0x80000000 is the fraction one half, so half of the 2^62 s ceiling is expected.
    EXPECT_NEAR(double(waited.seconds), double(1ULL << 61), double(1ULL << 40));

    ReconnectBackoff none(Duration::of(100ms), Duration{});
    EXPECT_EQ(none.nextDelay([] { return 0xFFFFFFFFu; }), Duration{});
}
