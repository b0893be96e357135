#pragma once

#include "platform/dispatch/Queue.h"

#include <memory>

// crated's queues, what each owns, and which way a synchronous wait may go.
//
//   main queue (the run loop's)
//       The kernel upcall port's connections and the lock-status notification
//       (QRVLockStateMonitor). Before the run loop starts, main() runs the start-up passes on
//       the main thread.
//   "com.velbin.crated.listener": concurrent
//       Every command request, from its entitlement check to its reply. Owns no state of its
//       own: what a request touches is guarded by the locks below or owned by a serial queue.
//   "com.velbin.crated.deathrow": serial, on the background global queue
//       Emptying the death-row directory.
//   "com.velbin.crated.lockstate": serial, suspended while the device is locked
//       Data-protection changes deferred to the next unlock.
//   "com.velbin.Hullkeeper.EntitlementQueue": serial (QRVCodeSigningMapping)
//       Every write of the code-signing database, with the database lock held throughout.
//       Reads run on their caller's thread under the database lock instead.
//   "com.velbin.Hullkeeper.ProtectionOperationFileQueue": serial (QRVDataProtectionManager)
//       Every access to the pending-update files of data-protection changes.
//
// Synchronous waits go one way only: from the main, listener and lock-state queues (and the
// start-up passes) into the entitlement queue or the protection-operation file queue. Work on
// those two never waits for another queue; work of the entitlement queue reaches the
// mapping only through its …OnQueue forms. Nothing waits for the main, listener, death-row or
// lock-state queues: work reaches them with async.
//
// Lock order (take a later one while holding an earlier one, never the reverse):
//   1. the identifier locks (ascending) or the all-identifiers lock (QRVLocks.h); work under
//      the exclusive all-identifiers lock takes no identifier lock (it passes useLocking
//      false);
//   2. a synchronous hop onto the entitlement or protection-operation file queue;
//   3. the code-signing database lock (QRVCodeSigningMapping; not recursive: a second take
//      on one thread aborts);
//   4. the container cache's lock (a rebuild under it asks the configurations for paths);
//   5. leaves, held without calling out: the global and per-user configurations' locks, a
//      change operation's block lock, the data-protection manager's and the termination
//      assertion's locks.
namespace crated {

// "com.velbin.crated.deathrow"
const std::shared_ptr<platform::dispatch::Queue>& QRVDeathRowQueue();
// "com.velbin.crated.lockstate"
const std::shared_ptr<platform::dispatch::Queue>& QRVLockStateQueue();
// "com.velbin.crated.listener"
const std::shared_ptr<platform::dispatch::Queue>& QRVListenerQueue();

// Makes the death-row and lock-state queues; false when either could not be made. Tests and
// tools that run operations without main get them made on first use.
bool QRVMakeDaemonQueues();

} // namespace crated
