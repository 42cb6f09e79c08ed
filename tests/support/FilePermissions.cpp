/*
 * Takes from a root thread the effective capabilities that override permission bits; runObeying
 * does this on a short-lived thread, so its caller keeps its own.
 */
#include "support/FilePermissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <thread>

namespace FilePermissions {

void obeyOnThisThread()
{
    if (geteuid() != 0)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0}; // pid 0: this thread
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        std::terminate();
    const unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    // The three capabilities have numbers below 32, so their bits lie in the first of the two
    // words.
    data[0].effective &= ~overrides;
    if (syscall(SYS_capset, &header, data) != 0)
        std::terminate();
}

void runObeying(const std::function<void()> &work)
{
    // An exception that left the thread's function would end the program, so it is carried over
    // and thrown again after the join.
    std::exception_ptr failure;
    std::thread worker([&] {
        obeyOnThisThread();
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace FilePermissions
