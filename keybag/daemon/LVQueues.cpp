/*
 * Keeps the daemon's serial queues in one global that lv_queues hands out by reference. It has no
 * lock, so the queues must be made before other threads read them.
 */
#include "keybag/daemon/LVQueues.h"

namespace lockvaultd {

namespace {

LVQueues gQueues;

std::shared_ptr<platform::dispatch::Queue> makeQueue(const char* name, bool multiUser,
                                                     platform::dispatch::QoS qos) {
    // A single-user device ignores qos and takes the default options.
    if (!multiUser)
        return platform::dispatch::Queue::serial(name);
    platform::dispatch::QueueOptions options;
    options.qos = qos;
    return platform::dispatch::Queue::serial(name, options);
}

} // namespace

const LVQueues& lv_queues() {
    return gQueues;
}

void lv_make_queues(bool multiUser) {
    using platform::dispatch::QoS;
    gQueues.passcode = makeQueue(kLVPasscodeQueueName, multiUser, QoS::UserInitiated);
    gQueues.database = makeQueue(kLVDatabaseQueueName, multiUser, QoS::UserInteractive);
    gQueues.userSession = makeQueue(kLVUserSessionQueueName, multiUser, QoS::UserInitiated);
    // Replaces a lookup queue made earlier in the same process, so blocks already on the old one
    // aren't ordered with new ones.
    gQueues.lookup = makeQueue(kLVLookupQueueName, multiUser, QoS::UserInitiated);
    gQueues.secureElement = makeQueue(kLVSecureElementQueueName, multiUser, QoS::UserInitiated);
}

void lv_make_lookup_queue() {
    gQueues.lookup = platform::dispatch::Queue::serial(kLVLookupQueueName);
}

} // namespace lockvaultd
