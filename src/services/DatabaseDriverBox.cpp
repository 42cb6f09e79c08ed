#include "services/DatabaseDriverBox.h"

#include "platform/Crypto.h"
#include "platform/ExitWait.h"

#include <optional>

struct DatabaseDriverBox::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closing = false;
    std::unique_ptr<DatabaseDriver> driver;
    // Taken when the box is dropped: the program's exit waits for the last calls and the driver's end.
    std::optional<ExitWait::Hold> ending;

    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return closing || !jobs.empty(); });
                if (jobs.empty())
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
        // The driver goes on the thread that used it, after its last call; so does what OpenSSL
        // keeps for a thread whose driver spoke TLS, which this detached thread must not leave to
        // its own end (at the program's exit that races with OpenSSL's clean-up).
        driver.reset();
        Crypto::releaseThreadState();
        std::lock_guard lock(mutex);
        ending.reset();
    }
};

DatabaseDriverBox::DatabaseDriverBox(std::unique_ptr<DatabaseDriver> driver)
    : m_driver(driver.get()), m_queue(std::make_shared<Queue>())
{
    m_queue->driver = std::move(driver);
    std::thread([queue = m_queue] { queue->work(); }).detach();
}

DatabaseDriverBox::~DatabaseDriverBox()
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->closing = true;
    m_queue->ending.emplace();
    m_queue->wake.notify_one();
}

void DatabaseDriverBox::enqueue(std::function<void()> job)
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->jobs.push_back(std::move(job));
    m_queue->wake.notify_one();
}
