/*
 * Answers a token request from the cache, or after a refresh through the provider whose outcome is
 * folded back into the cache.
 */
#include "convex-client/bindings/ConvexClientWithAuth.h"

namespace convex {

QFuture<std::optional<std::string>> AuthTokenProviderBridge::fetchToken(bool forceRefresh)
{
    if (!forceRefresh)
        return QtFuture::makeReadyFuture(cachedToken());
    return m_getValidToken().then(QtFuture::Launch::Sync, [self = shared_from_this()](QFuture<std::optional<std::string>> refreshed) {
        try {
            refreshed.waitForFinished();
            if (refreshed.resultCount() > 0) {
                // A refresh that finishes without a result, or with an empty one, leaves the
                // cached token as it was.
                if (std::optional<std::string> token = refreshed.result())
                    self->setCachedToken(std::move(*token));
            }
        } catch (const std::exception &error) {
            // The sync client gets the last token instead.
            qCWarning(lcConvexBindings) << "Refreshing the ID token failed:" << error.what();
        }
        return self->cachedToken();
    });
}

} // namespace convex
