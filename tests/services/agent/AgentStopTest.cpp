/*
 * Checks that a stop runs the handlers still registered, in order and once, even if stop is called
 * again. A handler lives only as long as its Registration, so the tests keep each one in a local
 * variable.
 */
#include "services/agent/AgentRoundTypes.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(AgentStop, RunsEachRegisteredHandlerOnceInOrderAndSkipsDroppedOnes)
{
    AgentStop stop;
    QStringList ran;
    auto first = stop.onStop([&] { ran.append("first"); });
    auto dropped = std::make_unique<AgentStop::Registration>(stop.onStop([&] { ran.append("dropped"); }));
    auto third = stop.onStop([&] { ran.append("third"); });
    dropped.reset();
    EXPECT_FALSE(stop.isStopped());
    stop.stop();
    stop.stop();
    EXPECT_TRUE(stop.isStopped());
    EXPECT_EQ(ran, (QStringList{"first", "third"}));

    // Work that starts after the stop ends at once.
    auto late = stop.onStop([&] { ran.append("late"); });
    EXPECT_EQ(ran.last(), "late");
}

TEST(AgentStop, AHandlerMayDropRegistrationsWhileStopping)
{
    AgentStop stop;
    int runs = 0;
    // Starts empty because the first handler captures it before the second registration exists.
    std::optional<AgentStop::Registration> other;
    auto first = stop.onStop([&] {
        ++runs;
        other.reset();
    });
    other.emplace(stop.onStop([&] { ++runs; }));
    stop.stop();
    EXPECT_EQ(runs, 2) << "taken out before running, so both run once";
}


} // namespace
