/*
 * Passes a live query's events to the owner, holding at most one undelivered event. deliver()
 * stores the event and queues runPending() on the context's thread, or runs it directly when no
 * context was given. The Delivery's mutex guards its flags, while handles and callbacks are called
 * outside it, so a callback may itself cancel.
 */
#include "convex-client/bindings/ConvexSubscription.h"

#include "convex-client/bindings/MobileConvexClient.h"

namespace convex {

ConvexSubscription::ConvexSubscription(QObject *context, std::function<void(const ClientError &)> onError)
    : m_delivery(std::make_shared<Delivery>())
{
    m_delivery->context = context;
    m_delivery->hasContext = context != nullptr;
    m_delivery->onError = std::move(onError);
    if (context) {
        // Runs on the context's thread as it is destroyed, before its memory goes.
        m_contextGone = QObject::connect(context, &QObject::destroyed, [delivery = std::weak_ptr<Delivery>(m_delivery)] {
            // The connection holds a weak reference, so the context does not keep the delivery
            // alive.
            if (auto alive = delivery.lock())
                alive->end();
        });
    }
}

ConvexSubscription::~ConvexSubscription()
{
    QObject::disconnect(m_contextGone);
    cancel();
}

void ConvexSubscription::cancel()
{
    m_delivery->end();
}

void ConvexSubscription::Delivery::end()
{
    std::shared_ptr<SubscriptionHandle> handle;
    {
        std::lock_guard lock(mutex);
        ended = true;
        pending = nullptr;
        // Moving the handle out means that repeated calls cancel it once.
        handle = std::move(coreHandle);
    }
    if (handle)
        handle->cancel();
}

void ConvexSubscription::Delivery::attach(std::shared_ptr<SubscriptionHandle> handle)
{
    {
        std::lock_guard lock(mutex);
        // The handle may arrive after end(); it is then cancelled instead of stored.
        if (!ended) {
            coreHandle = std::move(handle);
            return;
        }
    }
    handle->cancel();
}

void ConvexSubscription::Delivery::deliver(std::function<void()> event, bool last)
{
    {
        std::lock_guard lock(mutex);
        if (ended || failed)
            return;
        failed = last;
        if (hasContext) {
            pending = std::move(event);
            // One queued run serves every event stored before it starts: values 1, 2 and 3 leave
            // only 3.
            if (posted || !context)
                return;
            posted = true;
            QMetaObject::invokeMethod(context.data(), [self = shared_from_this()] { self->runPending(); }, Qt::QueuedConnection);
            return;
        }
    }
    // Without a context the client's thread is the owner's: run now, outside the lock.
    event();
}

void ConvexSubscription::Delivery::fail(const ClientError &error)
{
    deliver(
        [self = weak_from_this(), error] {
            // A weak reference, since the delivery itself stores this event in pending.
            auto alive = self.lock();
            if (!alive)
                return;
            // Ends before reporting, so the subscription is already over when the owner hears of
            // it.
            alive->end();
            if (alive->onError)
                alive->onError(error);
        },
        true);
}

void ConvexSubscription::Delivery::runPending()
{
    std::function<void()> event;
    {
        std::lock_guard lock(mutex);
        posted = false;
        if (ended || (hasContext && !context))
            return;
        event = std::exchange(pending, nullptr);
    }
    if (event)
        event();
}

} // namespace convex
