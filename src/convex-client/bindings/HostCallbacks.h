#pragma once

#include "convex-client/sync/WebSocketManager.h"

#include <QFuture>

#include <optional>
#include <string>

namespace convex {

// What the application implements for the client object. Each is called on the client's thread,
// one call at a time per object; a callback that throws ends its subscription or state reports.

class QuerySubscriber {
public:
    virtual ~QuerySubscriber() = default;
    // The JSON text of a new result.
    virtual void onUpdate(const std::string &value) = 0;
    // A failed run: `value` is the JSON text of the data of an application error, absent for a
    // plain error message.
    virtual void onError(const std::string &message, const std::optional<std::string> &value) = 0;
};

class WebSocketStateSubscriber {
public:
    virtual ~WebSocketStateSubscriber() = default;
    virtual void onStateChange(WebSocketState state) = 0;
};

// Asked for a user's ID token when installed (forceRefresh false) and after every reconnect (true).
// The future may finish on any thread; a failure is a ClientError or another exception stored in it.
class AuthTokenProvider {
public:
    virtual ~AuthTokenProvider() = default;
    virtual QFuture<std::optional<std::string>> fetchToken(bool forceRefresh) = 0;
};

} // namespace convex
