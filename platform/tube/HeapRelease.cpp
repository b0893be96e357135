/*
 * Pins glibc's mmap threshold once per process; setting it also stops its dynamic growth.
 */
#include "platform/tube/HeapRelease.h"

#include <malloc.h>
#include <mutex>

namespace platform::tube {

void HeapRelease::returnLargeBlocks() {
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes)); });
}

} // namespace platform::tube
