/*
 * Makes each queue on first use and returns the same one from then on.
 */
#include "containers/front/QRVQueues.h"

namespace crated {

using platform::dispatch::Queue;

const std::shared_ptr<Queue>& QRVDeathRowQueue() {
    // The shared_ptr is never deleted, so the queue outlasts static destruction at exit.
    static auto* queue = new std::shared_ptr<Queue>(
        Queue::serial("com.velbin.crated.deathrow",
                      platform::dispatch::globalQueue(platform::dispatch::QoS::Background)));
    return *queue;
}

const std::shared_ptr<Queue>& QRVLockStateQueue() {
    static auto* queue = new std::shared_ptr<Queue>(Queue::serial("com.velbin.crated.lockstate"));
    return *queue;
}

const std::shared_ptr<Queue>& QRVListenerQueue() {
    static auto* queue =
        new std::shared_ptr<Queue>(Queue::concurrent("com.velbin.crated.listener"));
    return *queue;
}

// The calls themselves create the queues; the listener queue is not checked here.
bool QRVMakeDaemonQueues() {
    return QRVDeathRowQueue() && QRVLockStateQueue();
}

} // namespace crated
