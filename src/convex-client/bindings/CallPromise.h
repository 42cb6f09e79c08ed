#pragma once

#include "convex-client/bindings/ClientError.h"

#include <QFuture>
#include <QPromise>

#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>

namespace convex {

// The caller's end of one call of the client object: completed once with a value or a ClientError.
// A call dropped without an outcome (the client shut down under it) fails with "channel closed",
// so a caller blocked on the future always wakes with a value or an error.
template <typename T>
class CallPromise {
public:
    CallPromise() { m_promise.start(); }
    ~CallPromise()
    {
        if (!m_done)
            fail(ClientError::internalError("channel closed"));
    }
    CallPromise(const CallPromise &) = delete;
    CallPromise &operator=(const CallPromise &) = delete;

    QFuture<T> future() { return m_promise.future(); }
    // The caller cancelled the future: work not yet handed to the core is not started.
    bool isCanceled() const { return m_promise.isCanceled(); }

    template <typename... V>
    void succeed(V &&...value)
    {
        if constexpr (!std::is_void_v<T>)
            m_promise.addResult(std::forward<V>(value)...);
        finish();
    }
    void fail(const ClientError &error)
    {
        m_promise.setException(std::make_exception_ptr(error));
        finish();
    }
    void complete(std::variant<T, ClientError> outcome) requires(!std::is_void_v<T>)
    {
        if (auto *error = std::get_if<ClientError>(&outcome))
            fail(*error);
        else
            succeed(std::get<T>(std::move(outcome)));
    }

private:
    void finish()
    {
        m_done = true;
        m_promise.finish();
    }

    QPromise<T> m_promise;
    bool m_done = false;
};

template <typename T>
using CallPromisePtr = std::shared_ptr<CallPromise<T>>;

template <typename T>
CallPromisePtr<T> makeCallPromise()
{
    return std::make_shared<CallPromise<T>>();
}

} // namespace convex
