/*
 * Lets plain synchronous code wait for a coroutine. A wrapper coroutine awaits the task and writes
 * its result or exception into locals of the waiting function, which pumps the Qt event loop until
 * the wrapper sets the done flag.
 */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace detail {
template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, bool *done)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<void> runInto(QCoro::Task<void> task, std::exception_ptr *error, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
// Takes the flag by reference because the wrapper changes it while events are processed.
inline void pumpUntil(const bool &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Tested again after the loop, so a task that ended during the last pass still counts.
    if (!done)
        throw std::runtime_error("task did not finish within 60 seconds");
}
} // namespace detail

// Runs the event loop until the task ends; returns its result or rethrows its error.
template <typename T>
T awaitTask(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    ::detail::runInto(std::move(task), &result, &error, &done);
    ::detail::pumpUntil(done);
    // The result is filled only when nothing was thrown, so the error has to be tested before the
    // optional is read.
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> &&task)
{
    std::exception_ptr error;
    bool done = false;
    ::detail::runInto(std::move(task), &error, &done);
    ::detail::pumpUntil(done);
    if (error)
        std::rethrow_exception(error);
}
