#pragma once

#include "model/DatabaseDriver.h"
#include "platform/ExitWait.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

// The actor that holds one connection's active driver: one worker thread runs the driver's
// blocking calls one at a time, in the order they were asked; each call returns a QFuture that
// carries the result or the exception the driver threw (awaited with QCoro on the main thread).
// Dropping the box lets the queued calls finish, then destroys the driver on its thread.
class DatabaseDriverBox {
public:
    explicit DatabaseDriverBox(std::unique_ptr<DatabaseDriver> driver);
    ~DatabaseDriverBox();
    DatabaseDriverBox(const DatabaseDriverBox &) = delete;
    DatabaseDriverBox &operator=(const DatabaseDriverBox &) = delete;

    // Runs body(driver) on the worker thread. body must capture by value.
    template <typename Body>
    auto run(Body body) -> QFuture<std::invoke_result_t<Body, DatabaseDriver &>>
    {
        using Result = std::invoke_result_t<Body, DatabaseDriver &>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        DatabaseDriver *target = m_driver;
        enqueue([promise, body = std::move(body), target]() mutable {
            struct Call {
                DatabaseDriver &driver;
                explicit Call(DatabaseDriver &d) : driver(d) { driver.callStarts(); }
                ~Call() { driver.callEnds(); }
            };
            try {
                const Call call(*target);
                if constexpr (std::is_void_v<Result>)
                    body(*target);
                else
                    promise->addResult(body(*target));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // The driver; call it only through run().
    DatabaseDriver *driver() const { return m_driver; }
    // The one call that skips the queue: it ends the statement a queued call is running.
    void cancelRunningStatement() { m_driver->cancelRunningStatement(); }

private:
    struct Queue;
    void enqueue(std::function<void()> job);

    DatabaseDriver *m_driver;
    std::shared_ptr<Queue> m_queue;
    ExitWait::Thread m_thread;
};
