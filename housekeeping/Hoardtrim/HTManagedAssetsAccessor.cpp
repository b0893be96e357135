/*
 * Guards one shared pointer with a serial queue. The queue is held just while the pointer is
 * looked at or changed, not during a purge, so a cancel can get in while one is running.
 */
#include "housekeeping/Hoardtrim/HTManagedAssetsAccessor.h"

#include "housekeeping/Hoardtrim/HoardpurgeManagedAssets.h"
#include "platform/dispatch/Queue.h"

namespace hoardtrim {

HTManagedAssetsAccessor::HTManagedAssetsAccessor()
    : queue_(platform::dispatch::Queue::serial("com.velbin.HoardpurgeManagedAssets")) {}

std::shared_ptr<HoardpurgeManagedAssets>
HTManagedAssetsAccessor::acquire(const platform::Dictionary& info, int64_t urgency) {
    // Stays null when another request holds the instance, which the caller reads as busy.
    std::shared_ptr<HoardpurgeManagedAssets> made;
    queue_->sync([&] {
        if (current_)
            return;
        current_ = HoardpurgeManagedAssets::hoardpurgeManagedAssetsWithInfo(info, urgency);
        made = current_;
    });
    return made;
}

void HTManagedAssetsAccessor::release(const std::shared_ptr<HoardpurgeManagedAssets>& mine) {
    queue_->sync([&] {
        // A stale or null pointer leaves the current holder's instance in place.
        if (mine && current_ == mine)
            current_.reset();
    });
}

void HTManagedAssetsAccessor::cancel() {
    queue_->sync([&] {
        if (current_)
            current_->cancelPurge();
    });
}

} // namespace hoardtrim
