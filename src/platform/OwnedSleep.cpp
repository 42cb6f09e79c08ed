#include "platform/OwnedSleep.h"

#include <QObject>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

// Lives in the coroutine frame while it is suspended; the timer and both connections go with it.
// The timer is made at suspension, so the awaiter can still be moved before.
class OwnedTimeout {
public:
    OwnedTimeout(QObject *owner, std::chrono::milliseconds duration) : m_owner(owner), m_duration(duration) { }

    bool await_ready() const noexcept { return m_owner == nullptr; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this, handle] { wake(handle, true); });
        m_ownerGone =
            QObject::connect(m_owner, &QObject::destroyed, m_timer.get(), [this, handle] { wake(handle, false); });
        m_timer->start(m_duration);
    }
    bool await_resume() const noexcept { return m_timeIsUp; }

private:
    void wake(std::coroutine_handle<> handle, bool timeIsUp)
    {
        m_timer->stop();
        QObject::disconnect(m_ownerGone);
        m_timeIsUp = timeIsUp;
        handle.resume();
    }

    QObject *m_owner;
    std::chrono::milliseconds m_duration;
    std::unique_ptr<QTimer> m_timer;
    QMetaObject::Connection m_ownerGone;
    bool m_timeIsUp = false;
};

} // namespace

QCoro::Task<bool> sleepUnlessGone(QObject *owner, std::chrono::milliseconds duration)
{
    co_return co_await OwnedTimeout(owner, duration);
}
