#include "services/DatabaseDriverBox.h"

#include "platform/Crypto.h"
#include "platform/ExitWait.h"

struct DatabaseDriverBox::Queue {
    explicit Queue(std::unique_ptr<DatabaseDriver> used) : driver(std::move(used)) { }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closing = false;
    std::unique_ptr<DatabaseDriver> driver;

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
        // keeps for a thread whose driver spoke TLS.
        driver.reset();
        Crypto::releaseThreadState();
    }
};

DatabaseDriverBox::DatabaseDriverBox(std::unique_ptr<DatabaseDriver> driver)
    : m_driver(driver.get()),
      m_queue(std::make_shared<Queue>(std::move(driver))),
      m_thread([queue = m_queue] { queue->work(); })
{
}

DatabaseDriverBox::~DatabaseDriverBox()
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->closing = true;
    // The program's exit waits for the last calls and the driver's end.
    m_thread.holdExit();
    m_queue->wake.notify_one();
}

void DatabaseDriverBox::enqueue(std::function<void()> job)
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->jobs.push_back(std::move(job));
    m_queue->wake.notify_one();
}
