#include "platform/CoalescedCall.h"

CoalescedCall::CoalescedCall(std::function<void()> callback) : m_callback(std::move(callback)) { }

void CoalescedCall::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            // Cleared first: a change made by the pass itself is handled on the turn after.
            m_scheduled = false;
            m_callback();
        },
        Qt::QueuedConnection);
}
