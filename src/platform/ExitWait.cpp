#include "platform/ExitWait.h"

#include <condition_variable>
#include <mutex>

namespace {

struct Holds {
    std::mutex mutex;
    std::condition_variable released;
    int count = 0;
};

// Never destroyed: a hold may still go while the program's static objects are destroyed.
Holds &holds()
{
    static auto *all = new Holds;
    return *all;
}

} // namespace

namespace ExitWait {

Hold::Hold()
{
    std::lock_guard lock(holds().mutex);
    ++holds().count;
}

Hold::~Hold()
{
    std::lock_guard lock(holds().mutex);
    --holds().count;
    holds().released.notify_all();
}

bool waitForAll(std::chrono::milliseconds limit)
{
    Holds &all = holds();
    std::unique_lock lock(all.mutex);
    return all.released.wait_for(lock, limit, [&] { return all.count == 0; });
}

} // namespace ExitWait
