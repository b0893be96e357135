/*
 * Guards two numbers with one mutex, the next entry whose header may be written and the earliest
 * entry that failed, and wakes the waiters when either is updated.
 */
#include "platform/extractor/EntryOrder.h"

#include <algorithm>

namespace platform::extractor {

bool EntryOrder::awaitHeaderTurn(uint64_t entry) {
    std::unique_lock lock(mutex_);
    // A failure at entry 5 releases a waiter for entry 7, which gets false, while entry 3 goes on
    // waiting for its turn.
    turn_.wait(lock, [&] { return nextHeader_ >= entry || firstFailed_ < entry; });
    return firstFailed_ >= entry;
}

void EntryOrder::headerWritten(uint64_t entry) {
    {
        std::lock_guard lock(mutex_);
        nextHeader_ = std::max(nextHeader_, entry + 1);
    }
    turn_.notify_all();
}

void EntryOrder::failed(uint64_t entry) {
    {
        std::lock_guard lock(mutex_);
        firstFailed_ = std::min(firstFailed_, entry);
    }
    turn_.notify_all();
}

bool EntryOrder::dropped(uint64_t entry) const {
    std::lock_guard lock(mutex_);
    return firstFailed_ < entry;
}

} // namespace platform::extractor
