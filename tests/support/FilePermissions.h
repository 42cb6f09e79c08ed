#pragma once

#include <functional>

// Fault tests need a folder that cannot be written. Root ignores permission bits, so these drop
// the capabilities that let it (file access overrides) from the calling thread only; a process
// that is not root is unchanged.
namespace FilePermissions {

// From now on, the calling thread obeys permission bits.
void obeyOnThisThread();

// Runs work on a thread of its own that obeys permission bits, and waits for it.
void runObeying(const std::function<void()> &work);

} // namespace FilePermissions
