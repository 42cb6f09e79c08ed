#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFuture>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

// Runs the event loop (deferred deletes included) until the condition holds or the time is up;
// returns the condition.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

// Runs events until the future is finished, so a server on this thread keeps answering meanwhile.
template <typename T>
bool finishes(const QFuture<T> &future, int timeoutMs = 5000)
{
    return waitUntil([&future] { return future.isFinished(); }, timeoutMs);
}

// Runs the events queued now, a few turns deep, leaving deferred deletes for later.
inline void settle(int turns = 5)
{
    for (int turn = 0; turn < turns; ++turn)
        QCoreApplication::processEvents();
}

// Runs the events queued now and those they queue in turn, a few turns deep, deferred deletes
// included: what a posted call or a zero timer would do has been done by then.
inline void runQueuedEvents(int turns = 5)
{
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Runs events until a timer started now for intervalMs has fired, on this thread or on the thread
// of threadOf. Qt fires a thread's timers in the order of their deadlines, so every timer that
// thread started before with at most that interval has fired by then; the margin covers coarse
// timers, which may fire up to 5% late. A test that checks something did not happen waits on this
// instead of a guessed pause.
inline void runTimersStartedWithin(int intervalMs, QObject *threadOf = nullptr)
{
    const auto fired = std::make_shared<std::atomic_bool>(false);
    const auto start = [fired, intervalMs] {
        QTimer::singleShot(intervalMs + intervalMs / 20 + 1, Qt::PreciseTimer, [fired] { *fired = true; });
    };
    if (threadOf)
        QMetaObject::invokeMethod(threadOf, start, Qt::QueuedConnection);
    else
        start();
    waitUntil([&fired] { return fired->load(); }, intervalMs * 4 + 5000);
}

// Runs events until no animation under root runs; false when one still runs after the time.
// Posted events go first, so an animation a queued call starts is waited for too.
inline bool waitForAnimations(const QObject *root, int timeoutMs = 5000)
{
    QCoreApplication::processEvents();
    return waitUntil(
        [root] {
            const QList<QAbstractAnimation *> animations = root->findChildren<QAbstractAnimation *>();
            return std::none_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation *animation) {
                return animation->state() == QAbstractAnimation::Running;
            });
        },
        timeoutMs);
}
