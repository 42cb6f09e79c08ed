#pragma once

#include "support/AwaitTask.h"
#include "support/WaitUntil.h"

#include <QFuture>

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

// What a piece of work threw. The work is a call, a task (the event loop runs until it ends), a
// future (the event loop runs until it is finished, so a server on this thread can answer), or
// an exception caught before.

namespace detail {
template <typename T>
struct IsTask : std::false_type {};
template <typename T>
struct IsTask<QCoro::Task<T>> : std::true_type {};
template <typename T>
struct IsFuture : std::false_type {};
template <typename T>
struct IsFuture<QFuture<T>> : std::true_type {};
} // namespace detail

// The exception the work threw; none when it ended normally.
template <typename Work>
std::exception_ptr exceptionOf(Work &&work)
{
    using Plain = std::remove_cvref_t<Work>;
    if constexpr (std::is_same_v<Plain, std::exception_ptr>) {
        return work;
    } else {
        try {
            if constexpr (::detail::IsTask<Plain>::value) {
                awaitTask(std::move(work));
            } else if constexpr (::detail::IsFuture<Plain>::value) {
                if (!finishes(work, 30000))
                    throw std::runtime_error("the future did not finish within 30 seconds");
                Plain(work).waitForFinished(); // rethrows what the future carries
            } else {
                std::forward<Work>(work)();
            }
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
}

// The error of type Error the work threw; none when it threw nothing or something else.
template <typename Error, typename Work>
std::optional<Error> caught(Work &&work)
{
    if (const std::exception_ptr thrown = exceptionOf(std::forward<Work>(work))) {
        try {
            std::rethrow_exception(thrown);
        } catch (const Error &error) {
            return error;
        } catch (...) {
        }
    }
    return std::nullopt;
}
