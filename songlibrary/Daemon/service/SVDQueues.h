#pragma once

#include "platform/dispatch/JXOperationQueue.h"
#include "platform/dispatch/Queue.h"

#include <memory>

// The service's queues. Each connection has its own serial queue, where its requests arrive
// in order, targeting the concurrent listener queue. Begins run one after the other on their
// queue, so a begin that waits for the writer connection holds up later begins but no
// updates or queries, which run side by side on the update queue; ends run on the caller's
// own queue. A begin or an update that would not wait (see SVDTransactionBegins) runs on the
// caller's queue instead: the caller's queue never waits for the pool or a transaction. Validations, recoveries and the exit after a language change share the
// validation queue, one at a time; maintenance has its own. Backups and restores run one
// after the other on the backup queue, each holding the lock throughout. The writer runs
// database operations on its own two queues: the concurrent one, and the serial one for those
// asked to run one after the other; an operation may run at a quality of service of its own.
namespace songvaultd {

inline constexpr const char* kSVDListenerQueue = "com.velbin.songvaultd.listener";
inline constexpr const char* kSVDBeginTransactionQueue =
    "com.velbin.songvaultd.SVSongvaultWriterBeginTransactionQueue";
inline constexpr const char* kSVDUpdateQueue = "com.velbin.songvaultd.SVSongvaultWriterUpdateQueue";
inline constexpr const char* kSVDValidationQueue = "com.velbin.songvaultd.ValidationOperationQueue";
inline constexpr const char* kSVDMaintenanceQueue =
    "com.velbin.songvaultd.MaintenanceOperationQueue";
inline constexpr const char* kSVDBackupQueue = "com.velbin.songvaultd.SongvaultService.BackupQueue";
inline constexpr const char* kSVDDatabaseOperationQueue =
    "com.velbin.songvaultd.SVDSongvaultWriterDatabaseOperationQueue";
inline constexpr const char* kSVDDatabaseOperationSerialQueue =
    "com.velbin.songvaultd.SVDSongvaultWriterDatabaseOperationSerialQueue";

struct SVDQueues {
    std::shared_ptr<platform::dispatch::Queue> listener;
    std::shared_ptr<platform::dispatch::Queue> beginTransaction;
    std::shared_ptr<platform::dispatch::Queue> update;
    std::shared_ptr<platform::dispatch::JXOperationQueue> validation;
    std::shared_ptr<platform::dispatch::JXOperationQueue> maintenance;

    static std::shared_ptr<platform::dispatch::JXOperationQueue> oneAtATime(const char* name) {
        auto queue = platform::dispatch::JXOperationQueue::create();
        queue->setName(name);
        queue->setMaxConcurrentOperationCount(1);
        return queue;
    }

    static std::shared_ptr<platform::dispatch::JXOperationQueue> databaseOperations() {
        auto queue = platform::dispatch::JXOperationQueue::create();
        queue->setName(kSVDDatabaseOperationQueue);
        queue->setMaxConcurrentOperationCount(
            platform::dispatch::JXOperationQueueDefaultMaxConcurrentOperationCount);
        return queue;
    }
    static std::shared_ptr<platform::dispatch::JXOperationQueue> serialDatabaseOperations() {
        return oneAtATime(kSVDDatabaseOperationSerialQueue);
    }

    static SVDQueues make() {
        using platform::dispatch::Queue;
        return SVDQueues{Queue::concurrent(kSVDListenerQueue),
                         Queue::serial(kSVDBeginTransactionQueue),
                         Queue::concurrent(kSVDUpdateQueue), oneAtATime(kSVDValidationQueue),
                         oneAtATime(kSVDMaintenanceQueue)};
    }
};

} // namespace songvaultd
