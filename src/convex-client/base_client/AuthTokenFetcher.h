#pragma once

#include "convex-client/sync/AuthenticationToken.h"

#include <QFuture>

namespace convex {

// The application's source of authentication tokens. fetch may be called on the client's worker
// thread; the future may finish on any thread. A failure is an exception stored in the future,
// whose what() text is logged; it never fails a call.
class AuthTokenFetcher {
public:
    virtual ~AuthTokenFetcher() = default;
    virtual QFuture<AuthenticationToken> fetch(bool forceRefresh) = 0;
};

} // namespace convex
