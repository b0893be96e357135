#pragma once

#include <cstddef>

namespace platform::tube {

// Large blocks (a frame's buffer, a decoded blob or entry array) come straight from the system
// and go back to it when freed. glibc otherwise raises its threshold for that to the largest
// block freed so far, so after one 16 MiB frame such blocks come from the heap, whose freed
// pages the process keeps: a burst of large frames would leave a daemon that much larger.
class HeapRelease {
public:
    static constexpr size_t kLargeBlockBytes = 1u << 20;

    // Once per process; every channel asks as it opens.
    static void returnLargeBlocks();
};

} // namespace platform::tube
