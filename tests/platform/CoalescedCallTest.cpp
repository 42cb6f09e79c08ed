/*
 * Checks that many schedulings of one call collapse into a single queued run. Each test counts or
 * records the runs of a lambda and moves time on by hand through runOneTurn(), so nothing happens
 * between two turns. Most lambdas write to locals by reference, which therefore outlive the call.
 */
#include "platform/CoalescedCall.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

void runOneTurn()
{
    // Delivers what is queued for this thread at once, without starting an event loop.
    QCoreApplication::sendPostedEvents();
}

TEST(CoalescedCall, RunsOnceOnTheNextTurnHoweverOftenScheduled)
{
    int runs = 0;
    CoalescedCall call([&] { ++runs; });
    for (int i = 0; i < 3; ++i)
        call.schedule();
    EXPECT_TRUE(call.isScheduled());
    EXPECT_EQ(runs, 0) << "nothing runs inside the turn that scheduled it";
    runOneTurn();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(call.isScheduled());
    runOneTurn();
    EXPECT_EQ(runs, 1);
    call.schedule();
    runOneTurn();
    EXPECT_EQ(runs, 2);
}

TEST(CoalescedCall, ASchedulingDuringTheRunGivesOneMoreRun)
{
    int runs = 0;
    // Declared before it is filled so that the lambda can reach, by reference, the very object
    // that runs it.
    std::unique_ptr<CoalescedCall> call;
    call = std::make_unique<CoalescedCall>([&] {
        if (++runs == 1) {
            call->schedule();
            call->schedule();
        }
    });
    call->schedule();
    for (int turn = 0; turn < 3; ++turn)
        runOneTurn();
    EXPECT_EQ(runs, 2) << "the run's own change is not lost, and its two schedulings give one run";
}

TEST(CoalescedCall, ARunStillPendingIsDroppedWithTheCall)
{
    int runs = 0;
    auto call = std::make_unique<CoalescedCall>([&] { ++runs; });
    call->schedule();
    call.reset();
    runOneTurn();
    EXPECT_EQ(runs, 0);
}

TEST(CoalescedCall, KeepsTheOrderOfTheTurnsWork)
{
    QStringList order;
    CoalescedCall first([&] { order.append(QStringLiteral("first")); });
    CoalescedCall second([&] { order.append(QStringLiteral("second")); });
    second.schedule();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { order.append(QStringLiteral("queued")); }, Qt::QueuedConnection);
    first.schedule();
    // Scheduling again while pending does not move the run back: second keeps the place it took
    // before the queued lambda.
    second.schedule();
    runOneTurn();
    EXPECT_EQ(order, (QStringList{"second", "queued", "first"}));
}

} // namespace
