#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

// The service's queues. Each connection has its own serial queue, where its requests arrive
// in order, targeting the concurrent listener queue. Begins run one after the other on their
// queue, so a begin that waits for the writer connection holds up later begins but no
// updates or queries, which run side by side on the update queue; ends run on the caller's
// own queue.
namespace songvaultd {

inline constexpr const char* kSVDListenerQueue = "com.velbin.songvaultd.listener";
inline constexpr const char* kSVDBeginTransactionQueue =
    "com.velbin.songvaultd.SVSongvaultWriterBeginTransactionQueue";
inline constexpr const char* kSVDUpdateQueue = "com.velbin.songvaultd.SVSongvaultWriterUpdateQueue";

struct SVDQueues {
    std::shared_ptr<platform::dispatch::Queue> listener;
    std::shared_ptr<platform::dispatch::Queue> beginTransaction;
    std::shared_ptr<platform::dispatch::Queue> update;

    static SVDQueues make() {
        using platform::dispatch::Queue;
        return SVDQueues{Queue::concurrent(kSVDListenerQueue),
                         Queue::serial(kSVDBeginTransactionQueue),
                         Queue::concurrent(kSVDUpdateQueue)};
    }
};

} // namespace songvaultd
