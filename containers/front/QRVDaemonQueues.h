#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

// The daemon's own queues, made at start-up. Tests and tools that run operations without
// main get them made on first use.
namespace crated {

// "com.velbin.crated.deathrow": serial, on the background global queue.
const std::shared_ptr<platform::dispatch::Queue>& QRVDeathRowQueue();
// "com.velbin.crated.lockstate": serial; suspended while the device is locked.
const std::shared_ptr<platform::dispatch::Queue>& QRVLockStateQueue();
// "com.velbin.crated.listener": concurrent; every request runs on it.
const std::shared_ptr<platform::dispatch::Queue>& QRVListenerQueue();

// Makes the death-row and lock-state queues; false when either could not be made.
bool QRVMakeDaemonQueues();

} // namespace crated
