#pragma once

#include <cstddef>

// Fresh memory costs a page fault per 4 KB page as it is first written, which costs a large read
// or decode about as much as the work itself. This faults in the whole pages of
// [start, start + bytes) with one call instead; what the system refuses stays for later faults.
void populateRoom(void *start, size_t bytes);
