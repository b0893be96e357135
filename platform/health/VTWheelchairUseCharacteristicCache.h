#pragma once

#include "platform/dispatch/Queue.h"
#include "platform/health/VTCharacteristics.h"

#include <memory>
#include <mutex>
#include <vector>

class VTWheelchairUseCharacteristicCache;

class VTWheelchairUseCharacteristicCacheObserver {
public:
    virtual ~VTWheelchairUseCharacteristicCacheObserver() = default;
    virtual void wheelchairUseCharacteristicCache(VTWheelchairUseCharacteristicCache& cache,
                                                  bool wheelchairUsageDidChange) = 0;
};

// Whether the wearer uses a wheelchair, read once and again whenever the store changes in any
// process; observers (held weakly) hear of each change of the answer on the cache's queue.
class VTWheelchairUseCharacteristicCache
    : public std::enable_shared_from_this<VTWheelchairUseCharacteristicCache> {
public:
    static std::shared_ptr<VTWheelchairUseCharacteristicCache>
    create(std::shared_ptr<VTHealthStore> store);
    ~VTWheelchairUseCharacteristicCache();

    bool isWheelchairUser() const;
    void addObserver(const std::shared_ptr<VTWheelchairUseCharacteristicCacheObserver>& observer);
    void
    removeObserver(const std::shared_ptr<VTWheelchairUseCharacteristicCacheObserver>& observer);

private:
    explicit VTWheelchairUseCharacteristicCache(std::shared_ptr<VTHealthStore> store);
    void reload();

    std::shared_ptr<VTHealthStore> store_;
    std::shared_ptr<platform::dispatch::Queue> queue_;
    mutable std::mutex mutex_;
    bool wheelchairUser_ = false;
    int notifyToken_ = -1;
    std::vector<std::weak_ptr<VTWheelchairUseCharacteristicCacheObserver>> observers_;
};

// The platform's name for the class.
using _VTWheelchairUseCharacteristicCache = VTWheelchairUseCharacteristicCache;
