/*
 * Keeps the wheelchair answer in memory, reads it again when the store's change notification
 * arrives, and tells observers if it flipped. The mutex guards the answer and the observer list,
 * while reloads run on the cache's own serial queue.
 */
#include "platform/health/VTWheelchairUseCharacteristicCache.h"

#include "platform/notify/Notify.h"

#include <algorithm>

std::shared_ptr<VTWheelchairUseCharacteristicCache>
VTWheelchairUseCharacteristicCache::create(std::shared_ptr<VTHealthStore> store) {
    std::shared_ptr<VTWheelchairUseCharacteristicCache> cache(
        new VTWheelchairUseCharacteristicCache(std::move(store)));
    // The handler holds the cache weakly. A strong capture would let the registration keep the
    // cache alive, and the destructor that cancels the registration would not run.
    std::weak_ptr<VTWheelchairUseCharacteristicCache> weak = cache;
    notify_register_dispatch(kVTHealthStoreDidChangeNotification, &cache->notifyToken_,
                             cache->queue_, [weak](int) {
                                 if (auto alive = weak.lock())
                                     alive->reload();
                             });
    return cache;
}

VTWheelchairUseCharacteristicCache::VTWheelchairUseCharacteristicCache(
    std::shared_ptr<VTHealthStore> store)
    : store_(std::move(store)),
      queue_(platform::dispatch::Queue::serial("com.velbin.vitalkit.wheelchair-cache")),
      wheelchairUser_(VTCharacteristics::read(*store_).wheelchairUse == VTWheelchairUseYes) {}

VTWheelchairUseCharacteristicCache::~VTWheelchairUseCharacteristicCache() {
    notify_cancel(notifyToken_);
}

bool VTWheelchairUseCharacteristicCache::isWheelchairUser() const {
    std::lock_guard lock(mutex_);
    return wheelchairUser_;
}

void VTWheelchairUseCharacteristicCache::addObserver(
    const std::shared_ptr<VTWheelchairUseCharacteristicCacheObserver>& observer) {
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
}

void VTWheelchairUseCharacteristicCache::removeObserver(
    const std::shared_ptr<VTWheelchairUseCharacteristicCacheObserver>& observer) {
    std::lock_guard lock(mutex_);
    // Expired observers are swept out on the same pass.
    std::erase_if(observers_, [&](const auto& held) {
        auto alive = held.lock();
        return !alive || alive == observer;
    });
}

// On the cache's queue.
void VTWheelchairUseCharacteristicCache::reload() {
    bool now = VTCharacteristics::read(*store_).wheelchairUse == VTWheelchairUseYes;
    std::vector<std::shared_ptr<VTWheelchairUseCharacteristicCacheObserver>> told;
    {
        std::lock_guard lock(mutex_);
        // The notification covers every kind of store change, so an unchanged answer ends here
        // without a call.
        if (now == wheelchairUser_)
            return;
        wheelchairUser_ = now;
        for (const auto& held : observers_)
            if (auto alive = held.lock())
                told.push_back(alive);
    }
    // Called after the lock is released, so an observer may call isWheelchairUser or
    // removeObserver without deadlocking. The strong references keep each one alive through its
    // call, and the flag passed is the new answer.
    for (const auto& observer : told)
        observer->wheelchairUseCharacteristicCache(*this, now);
}
