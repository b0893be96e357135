#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

// The service's queues. Each connection has its own serial queue (the facility's), where its
// requests run in order; they all target the one concurrent listener queue, so requests of
// different connections run at the same time. A request that runs work as another user
// waits on its own queue for that thread; nothing waits on another connection's queue.
namespace installhelper {

inline constexpr const char* kBundlewrightListenerQueue = "com.velbin.Bundlewright.listener";

inline std::shared_ptr<platform::dispatch::Queue> BundlewrightListenerQueue() {
    static auto* queue = new std::shared_ptr<platform::dispatch::Queue>(
        platform::dispatch::Queue::concurrent(kBundlewrightListenerQueue));
    return *queue;
}

} // namespace installhelper
