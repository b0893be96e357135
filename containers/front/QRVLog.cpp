/*
 * Holds the process-wide log handle and asks the log library whether a level should be written.
 */
#include "containers/front/QRVLog.h"

#include <atomic>

namespace crated {

// Release and acquire ordering publishes the handle's contents with the pointer.
static std::atomic<QLLogHandle*> gLogHandle{nullptr};

QLLogHandle* QRVLogHandle() {
    return gLogHandle.load(std::memory_order_acquire);
}

void QRVSetLogHandle(QLLogHandle* handle) {
    gLogHandle.store(handle, std::memory_order_release);
}

bool QRVLogShouldWrite(int level) {
    return QLLogShouldWrite(QRVLogHandle(), level);
}

} // namespace crated
