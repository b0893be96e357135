#pragma once

#include "platform/dispatch/Queue.h"

#include <functional>
#include <memory>

namespace meridians {

// One observer of the world clock preferences: a block and the queue it runs on (none: at
// once). Two records are equal when they are one, or share the queue and the very block.
class ZHLWorldClockPreferencesListenerObserver {
public:
    using Block = std::shared_ptr<const std::function<void()>>;

    ZHLWorldClockPreferencesListenerObserver(std::shared_ptr<platform::dispatch::Queue> queue,
                                             Block block)
        : queue_(std::move(queue)), block_(std::move(block)) {}

    const std::shared_ptr<platform::dispatch::Queue>& queue() const { return queue_; }
    const Block& block() const { return block_; }
    bool isEqual(const ZHLWorldClockPreferencesListenerObserver& other) const;
    size_t hash() const { return std::hash<const void*>()(queue_.get()); }

private:
    std::shared_ptr<platform::dispatch::Queue> queue_;
    Block block_;
};

} // namespace meridians
