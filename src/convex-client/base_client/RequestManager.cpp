/*
 * Tracks each mutation and action from recording until its promise is finished. A request enters
 * through recordRequest, is flagged by markSent when its message leaves the queue, and gets its
 * answer in storeResponse. Actions and plain error messages finish there, while other mutation
 * results wait for completeAtTransition. On a new connection restart picks what to send again, and
 * failAll ends everything still waiting.
 */
#include "convex-client/base_client/RequestManager.h"

#include "convex-client/ConvexLogging.h"

#include <exception>

namespace convex {

ResultPromise makeResultPromise()
{
    auto promise = std::make_shared<QPromise<FunctionResult>>();
    promise->start();
    return promise;
}

namespace {

void fail(QPromise<FunctionResult> &promise, const CoreError &error)
{
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
}

} // namespace

RequestManager::RequestManager(const RequestManager &other) : m_requests(other.m_requests)
{
    // Copying the map copies the shared promise pointers, so each is replaced by a fresh one.
    // Otherwise both copies would try to finish the same caller's promise.
    for (auto &[id, request] : m_requests)
        request.promise = makeResultPromise();
}

RequestManager::~RequestManager()
{
    // A QPromise destroyed unfinished only cancels its future; failing the requests here gives
    // waiting callers a clientClosed error instead.
    failAll(CoreError(CoreError::Kind::clientClosed, "The Convex client was shut down before the request finished"));
}

void RequestManager::recordRequest(ClientMessage message, RequestId id, RequestKind kind, ResultPromise promise)
{
    // Ids come from a 32-bit counter; one that wrapped onto a request still waiting must not replace it.
    if (m_requests.count(id) != 0)
        throw CoreError(CoreError::Kind::internalError, "INTERNAL BUG: request id " + std::to_string(id) + " is still outstanding");
    m_requests.emplace(id, OutstandingRequest{kind, std::move(message), std::nullopt, std::nullopt, false, false, std::move(promise)});
}

void RequestManager::markSent(RequestId id)
{
    if (auto found = m_requests.find(id); found != m_requests.end())
        found->second.sent = true;
}

std::optional<std::string> RequestManager::storeResponse(RequestId id, RequestKind kind, FunctionResult result,
                                                         std::optional<Timestamp> commitTimestamp)
{
    auto found = m_requests.find(id);
    if (found == m_requests.end())
        return std::string("Invalid request id from server");
    OutstandingRequest &request = found->second;
    if (request.kind != kind)
        return std::string("Mismatched request type from server");
    // A mutation's value or convexError is held until a transition, so its caller is not told of
    // success before the server has reported a state that includes the commit. An action has no
    // such state to wait for.
    const bool finishNow = kind == RequestKind::action || result.kind() == FunctionResult::Kind::errorMessage;
    request.result = std::move(result);
    request.commitTimestamp = commitTimestamp;
    request.responseReceived = true;
    if (finishNow)
        finishRequest(id);
    return std::nullopt;
}

std::set<RequestId> RequestManager::completeAtTransition(Timestamp)
{
    // Every answered request completes: its commit is part of any state the server reports after it.
    std::set<RequestId> completed;
    // Ids are collected first because finishRequest takes the entry out of the map, which would
    // invalidate this loop's iterator.
    for (const auto &[id, request] : m_requests) {
        if (request.responseReceived)
            completed.insert(id);
    }
    for (RequestId id : completed)
        finishRequest(id);
    return completed;
}

std::vector<ClientMessage> RequestManager::restart()
{
    std::vector<ClientMessage> resend;
    std::vector<RequestId> interrupted;
    for (auto &[id, request] : m_requests) {
        // An answered mutation is not sent again; it stays in the map with its result and
        // completes at the first transition of the new connection.
        if (request.responseReceived)
            continue;
        if (request.kind == RequestKind::action && request.sent) {
            interrupted.push_back(id);
            continue;
        }
        request.sent = false;
        resend.push_back(request.message);
    }
    for (RequestId id : interrupted) {
        auto node = m_requests.extract(id);
        fail(*node.mapped().promise,
             CoreError(CoreError::Kind::actionInterrupted,
                       "The connection to the deployment was lost while the action was running; it may or may not have "
                       "completed and is not sent again"));
    }
    return resend;
}

void RequestManager::failAll(const CoreError &error)
{
    // The map is emptied before any promise finishes, because finishing can run a caller's
    // continuation at once, and that must not find requests already being failed.
    auto requests = std::move(m_requests);
    m_requests.clear();
    for (auto &[id, request] : requests)
        fail(*request.promise, error);
}

void RequestManager::finishRequest(RequestId id)
{
    auto node = m_requests.extract(id);
    if (node.empty())
        throw CoreError(CoreError::Kind::internalError, "INTERNAL BUG: request_id must be present");
    OutstandingRequest &request = node.mapped();
    if (!request.result)
        throw CoreError(CoreError::Kind::internalError, "INTERNAL BUG: Value missing on completed request");
    QPromise<FunctionResult> &promise = *request.promise;
    // A caller that gave up cancels its future; the result is then only logged.
    if (promise.isCanceled()) {
        qCInfo(lcConvexBaseClient).noquote() << "Request RequestId(" + QString::number(id) + ") completed with result "
                + QString::fromStdString(request.result->debugText()) + ", but result receiver was dropped";
    } else {
        promise.addResult(std::move(*request.result));
    }
    promise.finish();
}

} // namespace convex
