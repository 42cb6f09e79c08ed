#include "convex-client/client/RequestChannel.h"

#include "convex-client/client/SyncWorker.h"

namespace convex {

void failRequest(ClientRequest &request, const CoreError &error)
{
    const auto failPromise = [&error](auto &promise) {
        if (!promise)
            return;
        promise->setException(std::make_exception_ptr(error));
        promise->finish();
    };
    std::visit(
        [&failPromise](auto &r) {
            if constexpr (requires { r.reply; })
                failPromise(r.reply);
        },
        request);
}

bool RequestChannel::send(ClientRequest &request)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    SyncWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, request]() mutable { worker->enqueue(std::move(request)); }, Qt::QueuedConnection);
    return true;
}

void RequestChannel::close(std::optional<std::string> internalError)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_closed = true;
    m_internalError = std::move(internalError);
}

CoreError RequestChannel::closedError() const
{
    std::lock_guard lock(m_mutex);
    if (m_internalError)
        return CoreError(CoreError::Kind::internalError, *m_internalError);
    return CoreError(CoreError::Kind::clientClosed, "The Convex client has shut down");
}

} // namespace convex
