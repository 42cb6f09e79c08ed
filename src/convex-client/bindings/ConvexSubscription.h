#pragma once

#include "convex-client/bindings/ClientError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace convex {

class SubscriptionHandle;

// A live query of ConvexClient. Updates and the one final error reach the owner on its context
// object's thread (or, without a context, on the client's thread), one at a time, the latest value
// winning over one not yet delivered. None runs once cancel() has returned on the context's thread,
// nor after the context is destroyed. An error, or a value that does not decode, ends the
// subscription. Releasing the last copy cancels it.
class ConvexSubscription {
public:
    ConvexSubscription(QObject *context, std::function<void(const ClientError &)> onError);
    ~ConvexSubscription();
    ConvexSubscription(const ConvexSubscription &) = delete;
    ConvexSubscription &operator=(const ConvexSubscription &) = delete;

    void cancel();

    // For the client: the typed update to hand over, the final error, and the core's handle once
    // the subscription exists (cancelled at once when this one already is).
    struct Delivery;
    const std::shared_ptr<Delivery> &delivery() const { return m_delivery; }

private:
    std::shared_ptr<Delivery> m_delivery;
    QMetaObject::Connection m_contextGone;
};

struct ConvexSubscription::Delivery : std::enable_shared_from_this<Delivery> {
    std::mutex mutex;
    QPointer<QObject> context;
    bool hasContext = false;
    std::function<void(const ClientError &)> onError;
    std::function<void()> pending; // the latest event not yet run
    bool posted = false;
    bool failed = false; // an error is on its way; nothing follows it
    bool ended = false;
    std::shared_ptr<SubscriptionHandle> coreHandle;

    // Called on the client's thread; `last` for the final error.
    void deliver(std::function<void()> event, bool last = false);
    void fail(const ClientError &error);
    void attach(std::shared_ptr<SubscriptionHandle> handle);
    void end();

private:
    void runPending();
};

} // namespace convex
