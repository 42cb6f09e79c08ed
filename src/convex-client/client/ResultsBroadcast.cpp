#include "convex-client/client/ResultsBroadcast.h"

namespace convex {

namespace {

QFuture<std::optional<FunctionResult>> readyResult(std::optional<FunctionResult> result)
{
    QPromise<std::optional<FunctionResult>> promise;
    promise.start();
    promise.addResult(std::move(result));
    promise.finish();
    return promise.future();
}

} // namespace

QFuture<std::optional<FunctionResult>> ResultsReceiver::next()
{
    std::lock_guard lock(m_mutex);
    if (m_unread) {
        const FunctionResult *result = m_unread->get(m_subscriber);
        std::optional<FunctionResult> copy = result ? std::optional<FunctionResult>(*result) : std::nullopt;
        m_unread.reset();
        if (copy)
            return readyResult(std::move(copy));
    }
    if (m_closed)
        return readyResult(std::nullopt);
    if (!m_waiter) {
        m_waiter = std::make_shared<QPromise<std::optional<FunctionResult>>>();
        m_waiter->start();
    }
    return m_waiter->future();
}

void ResultsReceiver::deliver(const QueryResults &snapshot)
{
    // The waiter is answered outside the lock: its continuation may ask for the next result at once.
    std::shared_ptr<QPromise<std::optional<FunctionResult>>> answered;
    std::optional<FunctionResult> result;
    {
        std::lock_guard lock(m_mutex);
        if (!m_waiter) {
            m_unread = snapshot;
            return;
        }
        const FunctionResult *found = snapshot.get(m_subscriber);
        if (!found)
            return;
        result = *found;
        answered = std::move(m_waiter);
    }
    answered->addResult(std::move(result));
    answered->finish();
}

void ResultsReceiver::close()
{
    std::shared_ptr<QPromise<std::optional<FunctionResult>>> answered;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        answered = std::move(m_waiter);
    }
    if (answered) {
        answered->addResult(std::optional<FunctionResult>());
        answered->finish();
    }
}

std::shared_ptr<ResultsReceiver> ResultsBroadcast::subscribe(SubscriberId subscriber)
{
    auto receiver = std::make_shared<ResultsReceiver>(subscriber);
    std::lock_guard lock(m_mutex);
    if (m_closed)
        receiver->close();
    else
        m_receivers.push_back(receiver);
    return receiver;
}

void ResultsBroadcast::publish(const QueryResults &snapshot)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_receivers, [](const std::weak_ptr<ResultsReceiver> &receiver) { return receiver.expired(); });
    for (const auto &weak : m_receivers) {
        if (auto receiver = weak.lock())
            receiver->deliver(snapshot);
    }
}

void ResultsBroadcast::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    for (const auto &weak : m_receivers) {
        if (auto receiver = weak.lock())
            receiver->close();
    }
    m_receivers.clear();
}

} // namespace convex
