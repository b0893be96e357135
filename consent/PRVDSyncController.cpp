/*
 * Keeps this device's access decisions in step with a paired device through a KZService. Local
 * changes become change objects on a pending list, move to a session list when a sending session
 * starts and to a confirmation list once enqueued, and return to pending if the session fails.
 * Received changes go to the access database and to handlers of requests that wait for an answer.
 * The sync state belongs to one serial queue, while waiting requests have a second queue and the
 * message controller a mutex. Unconfirmed changes are also kept in a file under the paired
 * device's storage root, and a transaction holds off process exit while work is outstanding.
 */
#include "consent/PRVDSyncController.h"

#include "consent/PRVDMessageController.h"
#include "consent/PRVDSyncAccessChanges.h"
#include "consent/PRVLog.h"
#include "consent/sync/PRVDSyncChangeCoding.h"
#include "consent/sync/PRVDSyncConfig.h"
#include "consent/sync/PRVDSyncOverrideAccessAction.h"
#include "consent/sync/PRVDSyncSavedState.h"
#include "consent/sync/PRVDSyncStatusText.h"
#include "consent/sync/PRVDSyncUpdateAccessAction.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hop/HOPConstants.h"
#include "platform/keybagclient/KeybagClient.h"
#include "platform/kz/KZConstants.h"
#include "platform/notify/Notify.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"
#include "platform/statecapture/StateCapture.h"
#include "platform/tube/Transaction.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace grantd {

using platform::kz::KZChange;
using platform::kz::KZChangeType;
using platform::pairing::PQDevice;
using platform::pairing::PQPairedDeviceRegistry;

static constexpr int64_t kSyncServicePriority = 20;
static constexpr const char* kSyncTransactionName = "grantd sync";
static constexpr const char* kSetUpTransactionName = "grantd sync set-up";
static constexpr const char* kChangeTransactionName = "grantd sync change";

static const char* yesNo(bool value) {
    return value ? "Yes" : "No";
}

// Yields an empty string when the property is missing or is not a UUID, so callers can compare and
// log the result without a separate check.
static std::string pairingIDOf(const PQDevice& device) {
    auto id = device.valueForProperty(platform::pairing::PQDevicePropertyPairingID);
    return id.isUuid() ? id.asUuid().string() : std::string();
}

// Derives the directory that holds this daemon's files for one pairing: a store path of "/a/b"
// gives "/a/b/com.velbin.grantd". With no usable path the result is empty, and from then on
// savedSyncStateFile() has no file to name, so pending state lives in memory only.
static std::optional<std::string> storageRootOf(const PQDevice& device) {
    auto path =
        device.valueForProperty(platform::pairing::PQDevicePropertyLocalPairingDataStorePath);
    if (!path.isString() || path.asString().empty())
        return std::nullopt;
    return path.asString() + "/com.velbin.grantd";
}

// A function-local static is built on first use, so setAccessChanges() can run at any point of
// start-up without depending on the order in which globals are initialised.
static std::shared_ptr<PRVDSyncAccessChanges>& accessChangesForSharedController() {
    static std::shared_ptr<PRVDSyncAccessChanges> changes;
    return changes;
}

// Has to run before the first sharedSyncController() call. init() copies the pointer once, so a
// value set afterwards does not reach the controller that already exists.
void PRVDSyncController::setAccessChanges(std::shared_ptr<PRVDSyncAccessChanges> changes) {
    accessChangesForSharedController() = std::move(changes);
}

// Builds the one controller on the first call and hands the same pointer to later callers. The
// language runs the initialiser of a local static once even when threads race here. A failed
// init() is remembered too: later calls return nullptr without another attempt.
PRVDSyncController* PRVDSyncController::sharedSyncController() {
    static PRVDSyncController* const shared = []() -> PRVDSyncController* {
        // Never destroyed: the service and the queues call into it until the exit.
        auto* holder = new std::shared_ptr<PRVDSyncController>(new PRVDSyncController());
        // The object is already owned by a shared_ptr at this point, which weak_from_this() and
        // shared_from_this() need; the constructor could not have used them.
        if (!(*holder)->init())
            return nullptr;
        auto controller = *holder;
        // The engine set-up runs on the queue, so the first caller gets the controller before the
        // set-up is done. Work that is queued later runs after it, because the queue is serial.
        controller->queue_->async([controller] { controller->initializeSyncEngine(); });
        return holder->get();
    }();
    return shared;
}

// Creates what must exist before the controller is handed out: both queues and the link to the
// access database. False means a queue could not be made, and the controller is then not used.
bool PRVDSyncController::init() {
    queue_ = platform::dispatch::Queue::serial("PRVDSyncController");
    // Made here rather than with the engine: a waiting request may register before it runs.
    sessionsQueue_ = platform::dispatch::Queue::serial("PRVDSyncSessions");
    if (!queue_ || !sessionsQueue_)
        return false;
    // May be null. Local changes can still be queued and sent in that case, but
    // acceptReceivingSession() and resetDataStore() refuse their work.
    accessChanges_ = accessChangesForSharedController();
    if (accessChanges_)
        accessChanges_->grantd_sync_get_version();
    isSyncingEnabled_ = false;
    isMaster_ = false;
    return true;
}

// Tells whether the caller already runs on the controller's queue, which decides between running
// work in place and handing it over.
bool PRVDSyncController::onQueue() const {
    return platform::dispatch::Queue::current() == queue_;
}

// Runs work on the queue and returns when it is finished, so lambdas may capture the caller's
// locals by reference. A plain sync() from the queue to itself would deadlock on a serial queue,
// hence the check.
void PRVDSyncController::syncUnlessOnQueue(const std::function<void()>& work) {
    if (onQueue())
        work();
    else
        queue_->sync(work);
}

// First stage of the set-up, run on the queue. It sets defaults, lets the configuration replace
// them, and goes on to the second stage only when the device has been unlocked since boot. On a
// locked device the second stage is started by lockStatusChanged() instead.
void PRVDSyncController::initializeSyncEngine() {
    // Held while the set-up runs, so an on-demand start does not idle out before it is done.
    auto setUp = platform::tube::Transaction::begin(kSetUpTransactionName);
    PRVSyncLog().info("Beginning SyncEngine initialization.");
    pendingSyncType_ = PRVDSyncType::None;
    retry_.setCount(0);
    retry_.setMaxCount(5);
    retry_.setIntervalSecs(60);
    sessionPerMessageTimeoutSecs_ = 300;
    eventRetryIntervalSecs_ = 60;
    setupOSStateHandler();
    // Without HOME there is no configuration path to read, and the defaults set above stay in
    // force: 5 retries, 60 seconds between them, a 300 second message timeout and 60 seconds for
    // the event retry.
    if (const char* home = std::getenv("HOME")) {
        auto config = PRVDSyncConfig::read(PRVDSyncConfig::pathInHome(home));
        retry_.setMaxCount(config.maxRetryCount);
        retry_.setIntervalSecs(config.retryIntervalSecs);
        sessionPerMessageTimeoutSecs_ = config.sessionPerMessageTimeoutSecs;
        eventRetryIntervalSecs_ = config.eventRetryIntervalSecs;
    }
    // Three outcomes matter here: negative is an error, 0 means still locked since boot, and a
    // positive value means unlocked.
    int32_t unlocked = QLVDeviceUnlockedSinceBoot();
    if (unlocked < 0) {
        PRVSyncLog().error("SyncEngine init: QLVDeviceUnlockedSinceBoot() returns: %d !!",
                           unlocked);
    } else if (unlocked == 0) {
        PRVSyncLog().info("SyncEngine init: Device locked; waiting for unlock...");
        // The registration holds a weak reference, so it does not keep the controller alive, and
        // its handler runs on the controller's queue like the rest of the sync state.
        std::weak_ptr<PRVDSyncController> weak = weak_from_this();
        ::notify_register_dispatch(platform::keybagclient::kLockvaultLockStatusNotifyToken,
                                   &lockStatusToken_, queue_, [weak](int) {
                                       if (auto self = weak.lock())
                                           self->lockStatusChanged();
                                   });
        // Asks again after registering. An unlock that fell between the first question and the
        // registration would have posted its notification before there was a listener, and the
        // set-up would wait for a signal already gone.
        if (QLVDeviceUnlockedSinceBoot() == 1) {
            ::notify_cancel(lockStatusToken_);
            // -1 marks that no registration is active. lockStatusChanged() tests for it, so a
            // notification already queued does not start the second stage again.
            lockStatusToken_ = -1;
            PRVSyncLog().info("SyncEngine init: Hey! Device is not actually locked.");
            unlocked = 1;
        }
    }
    PRVSyncLog().info("SyncEngine init: deviceUnlocked: %s, unlockStatus: %d", yesNo(unlocked > 0),
                      unlocked);
    // With the device locked the method ends here and leaves the registration in place to continue
    // later.
    if (unlocked <= 0)
        return;
    PRVSyncLog().info("SyncEngine init: proceeding to _initializeSyncEngineAfterDeviceUnlock.");
    initializeSyncEngineAfterDeviceUnlock();
}

// Notification handler for the locked case. It may be called for lock changes that are not the
// first unlock, so it asks for the actual state and leaves the registration alone until the answer
// is 1.
void PRVDSyncController::lockStatusChanged() {
    // A notification queued before the cancel may still arrive: the step runs once.
    if (lockStatusToken_ < 0 || QLVDeviceUnlockedSinceBoot() != 1)
        return;
    PRVSyncLog().info("SyncEngine init: Device became unlocked, continuing with "
                      "_initializeSyncEngineAfterDeviceUnlock.");
    ::notify_cancel(lockStatusToken_);
    // Cleared before the second stage starts, so a further notification is turned away by the test
    // at the top.
    lockStatusToken_ = -1;
    initializeSyncEngineAfterDeviceUnlock();
}

// Second stage: obtains the message controller and the sync service, then picks up the current
// pairing. A failure of either ends the set-up early. syncService_ then stays null, which is why
// the other methods test it before each use.
void PRVDSyncController::initializeSyncEngineAfterDeviceUnlock() {
    auto setUp = platform::tube::Transaction::begin(kSetUpTransactionName);
    PRVSyncLog().info("SyncEngine init after device unlock: isMaster: %s", yesNo(isMaster_));
    auto messages = PRVDMessageController::sharedMessageControllerForCurrentPlatform();
    if (!messages) {
        PRVSyncLog().error("Failed to allocate PRVDMessageController.");
        return;
    }
    {
        // messageController() takes the same mutex and can be called away from the queue, so this
        // pointer is the one written under a lock.
        std::lock_guard lock(messageControllerMutex_);
        messageController_ = messages;
    }
    syncService_ = platform::kz::KZService::initWithService(kPRVSyncServiceIdentifier,
                                                            kSyncServicePriority, isMaster_);
    if (!syncService_) {
        PRVSyncLog().error("Failed to allocate KZSyncService.");
        return;
    }
    // Passing queue_ puts the service's callbacks on the same queue as the controller's own work,
    // which is what lets them change the lists without locks. The delegate is given as a weak
    // reference.
    syncService_->setDelegate(weak_from_this(), queue_);
    hostDeviceUnlocked_ = true;
    // If no device is active yet, the set-up is complete anyway; didSwitchFromPairingID() brings
    // the device in when a pairing happens.
    auto device = PQPairedDeviceRegistry::sharedInstance().getActivePairedDevice();
    if (device)
        didReturnToPreviouslyPairedDevice(device);
    else
        PRVSyncLog().info("SyncEngine is initialized; waiting on a device pairing");
}

// Takes up a pairing that existed before this run. The order counts: the storage root must be set
// before the saved state can be found, and the saved state must be loaded before the continuation
// decides what to request.
void PRVDSyncController::didReturnToPreviouslyPairedDevice(
    const std::shared_ptr<PQDevice>& device) {
    pairedDevice_ = device;
    pairedDeviceStorageRoot_ = storageRootOf(*device);
    PRVSyncLog().info("Returning to a previous device: %@: %@", pairingIDOf(*device),
                      pairedDeviceStorageRoot_.value_or(""));
    // Made here as well as on a new pairing, so the first pairing's files have a home.
    if (pairedDeviceStorageRoot_)
        makeStorageRoot(*pairedDeviceStorageRoot_);
    // Fills pendingSyncType_ and the pending list from the file. If the continuation ran first it
    // would see nothing pending and report that there is nothing to sync.
    loadSavedSyncState();
    makePostPairingContinuation()({});
}

// Creates the last directory of the path only; mkdir() does not make missing parents. Failures are
// logged and not returned, so a later write to the directory reports its own error. Anything
// already present at the path ends the method at once.
void PRVDSyncController::makeStorageRoot(const std::string& root) {
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0)
        return;
    // Copied straight away because later calls, logging among them, may overwrite errno.
    int error = errno;
    if (error != ENOENT) {
        PRVSyncLog().error("_didPairToDevice: failed to stat(%{public}@): %d/%{public}s", root,
                           error, std::strerror(error));
        return;
    }
    // Mode 0755 is further reduced by the process umask. The state file inside is written with
    // 0600, so its contents are readable by the owner alone.
    if (::mkdir(root.c_str(), 0755) == 0) {
        PRVSyncLog().info("_didPairToDevice: created: %@", root);
        return;
    }
    error = errno;
    PRVSyncLog().error("_didPairToDevice: failed to mkdir(%{public}@): %d/%{public}s", root, error,
                       std::strerror(error));
}

// Handles three cases: no device known yet (adopt it), the same device again (just continue), and
// a different device while one is still set (log an error and keep neither). Expects
// didUnPairDevice() to have run before a change of device.
void PRVDSyncController::didPairToDevice(const std::shared_ptr<PQDevice>& device) {
    if (!device) {
        PRVSyncLog().error("_didPairToDevice: got a nil device; failing.");
        return;
    }
    std::string pairingID = pairingIDOf(*device);
    if (pairedDevice_) {
        std::string current = pairingIDOf(*pairedDevice_);
        // A repeated notice for the current device leaves the storage root and lists as they are
        // and merely runs the continuation, which enables syncing and requests what is pending.
        if (current == pairingID) {
            PRVSyncLog().info("did pair to current device.");
            makePostPairingContinuation()({});
            return;
        }
        PRVSyncLog().error(
            "_didPairToDevice: attempt to pair new device (%@) without unpairing the "
            "current device (%@).",
            pairingID, current);
        // Both fields go together, since the root belongs to the device. With pairedDevice_ empty,
        // the next pairing notice takes the path for a new device.
        pairedDevice_.reset();
        pairedDeviceStorageRoot_.reset();
        return;
    }
    pairedDevice_ = device;
    pairedDeviceStorageRoot_ = storageRootOf(*device);
    if (pairedDeviceStorageRoot_)
        makeStorageRoot(*pairedDeviceStorageRoot_);
    PRVSyncLog().info("did pair to new device: %@: %@", pairingID,
                      pairedDeviceStorageRoot_.value_or(""));
    // Runs after the directory exists, because the continuation may save owed state into it.
    // Unlike a return to a known device, this path does not read a saved file.
    makePostPairingContinuation()({});
}

// Forgets the device and its storage root, then turns syncing off. Once the root is gone,
// savedSyncStateFile() is empty, so the steps that follow do not touch the state file of the old
// pairing.
void PRVDSyncController::didUnPairDevice() {
    PRVSyncLog().info("_didUnPairDevice: %@", pairedDeviceStorageRoot_.value_or(""));
    if (syncService_ && syncService_->currentSession())
        PRVSyncLog().error(
            "_didUnPairDevice: there is a current KZService session; that's unexpected!");
    pairedDevice_.reset();
    pairedDeviceStorageRoot_.reset();
    // Also sets the pending type to None, suspends the service and may give up the transaction,
    // provided syncing was on.
    setSyncingEnabled(false);
}

// Returns the step that follows a pairing. It must be called on the queue, since it changes sync
// state directly. Both callers in this class pass an empty list; a non-empty list would be added
// to the pending changes. The weak reference makes the step do nothing once the controller is
// gone.
PRVDSyncController::Continuation PRVDSyncController::makePostPairingContinuation() {
    std::weak_ptr<PRVDSyncController> weak = weak_from_this();
    return [weak](const Changes& changes) {
        auto self = weak.lock();
        if (!self)
            return;
        // Comes first because startSession() rejects sessions while syncing is off, and the
        // requests below lead to sessions.
        self->setSyncingEnabled(true);
        // A pending reset takes precedence: any changes passed in are left out, as a reset request
        // carries no individual changes.
        if (self->pendingSyncType_ == PRVDSyncType::Reset) {
            PRVSyncLog().info("postPairingContinuation: requesting a ResetSync.");
            self->initiateResetSync();
            return;
        }
        if (!changes.empty()) {
            self->pendingDeltaSyncChanges_.insert(self->pendingDeltaSyncChanges_.end(),
                                                  changes.begin(), changes.end());
            self->pendingSyncType_ = PRVDSyncType::Delta;
            self->saveOwedState();
        }
        if (self->pendingSyncType_ == PRVDSyncType::Delta) {
            PRVSyncLog().info("postPairingContinuation: requesting a DeltaSync.");
            // Taken before the request, so the process is held from the moment it asks for a
            // session.
            self->aquire_transaction();
            if (self->syncService_)
                self->syncService_->setHasChangesAvailable();
            return;
        }
        // Result 0 changes no state; the finish method just logs it as "Nothing to sync".
        self->sendSyncSessionDidFinishWithResult(0, std::nullopt);
    };
}

bool PRVDSyncController::isSyncingEnabled() {
    bool enabled = false;
    syncUnlessOnQueue([&] { enabled = isSyncingEnabled_; });
    return enabled;
}

// Switches the service between running and suspended. A call that repeats the current state does
// nothing, and so does a call before the service exists. Such an early request is not remembered,
// so the caller has to ask again later.
void PRVDSyncController::setSyncingEnabled(bool enabled) {
    syncUnlessOnQueue([&] {
        if (enabled == isSyncingEnabled_ || !syncService_)
            return;
        isSyncingEnabled_ = enabled;
        if (enabled) {
            PRVSyncLog().info("Enabling syncing; isMaster: %s", yesNo(isMaster_));
            platform::Error error;
            if (syncService_->resume(&error))
                PRVSyncLog().info("Resumed KZService");
            else
                PRVSyncLog().error("failed to resume syncService: %{public}@", error.description());
            return;
        }
        PRVSyncLog().info("Disabling syncing");
        // Must precede the release at the end: releaseTransactionIfNothingOwed() keeps the
        // transaction while a pending type is set.
        pendingSyncType_ = PRVDSyncType::None;
        retry_.setCount(0);
        syncService_->suspend();
        // The transaction may survive this call, for instance when a retry is scheduled or the
        // service still reports a current session.
        releaseTransactionIfNothingOwed();
    });
}

// Short form for callers without a master client. The casts widen the ints to uint64_t, so a
// negative value becomes very large: a status of -1 ends up as 0xFFFFFFFF after the narrowing in
// the longer form.
void PRVDSyncController::syncAccessUpdateForServiceIdentifier(const std::string& service,
                                                              const std::string& client,
                                                              int clientType, int accessStatus,
                                                              int updateType) {
    syncAccessUpdateForServiceIdentifier(service, std::nullopt, client, clientType,
                                         uint64_t(accessStatus), uint64_t(updateType));
}

// Wraps the decision in an update action and passes it on. The status travels inside the action,
// whereas the update type is kept apart until syncAccessAction() converts it to a change type.
void PRVDSyncController::syncAccessUpdateForServiceIdentifier(
    const std::string& service, const std::optional<std::string>& masterClient,
    const std::string& slaveClient, int clientType, uint64_t accessStatus, uint64_t updateType) {
    auto action = std::make_shared<PRVDSyncUpdateAccessAction>(service, masterClient, slaveClient,
                                                               clientType);
    action->setUpdateAccessActionStatus(uint32_t(accessStatus));
    syncAccessAction(action, updateType);
}

// Entry point for local changes; may be called from any thread. It returns before the change is
// recorded, and the serial queue keeps changes from one caller in the order of their calls. A null
// action is ignored.
void PRVDSyncController::syncAccessAction(std::shared_ptr<KZChange> action, uint64_t updateType) {
    if (!action)
        return;
    auto self = shared_from_this();
    // A shutdown waits until the change is among those owed (and saved).
    auto recording = platform::tube::Transaction::begin(kChangeTransactionName);
    queue_->async([self, action, updateType, recording] {
        // The change type can be set on access actions alone. Another kind of change is queued as
        // it is, and updateType then has no effect on it.
        if (auto* access = dynamic_cast<PRVDSyncAccessAction*>(action.get()))
            access->setSyncChangeType(int32_t(kzChangeTypeForUpdateType(updateType)));
        self->addDeltaSyncChange(action);
        recording->end();
    });
}

// Records one local change and, unless batching is on, tells the service about it. Must run on the
// queue. With a reset pending the change is dropped instead of listed, since the pending list is
// cleared for a reset anyway.
void PRVDSyncController::addDeltaSyncChange(const std::shared_ptr<KZChange>& change) {
    if (pendingSyncType_ == PRVDSyncType::Reset) {
        PRVSyncLog().info(
            "Skipping pending delta sync change (%@) because we have a pending reset sync.",
            change->objectIdentifier());
        return;
    }
    pendingSyncType_ = PRVDSyncType::Delta;
    aquire_transaction();
    pendingDeltaSyncChanges_.push_back(change);
    // Saved for each change, also while batching. Batching puts off the request to the service,
    // not the protection against a crash.
    saveOwedState();
    PRVSyncLog().info("added pendingDeltaSyncChange: %@", change->objectIdentifier());
    // During a batch the request is left to endDeltaChangeBatching(), so many changes can share
    // one session.
    if (!batchDeltaChanges_ && syncService_)
        syncService_->setHasChangesAvailable();
}

// A plain flag, not a counter: two calls to begin are closed by a single call to end.
void PRVDSyncController::beginBatchingDeltaChanges() {
    syncUnlessOnQueue([this] {
        PRVSyncLog().info("Begin batching delta changes.");
        batchDeltaChanges_ = true;
    });
}

void PRVDSyncController::endBatchingDeltaChanges() {
    syncUnlessOnQueue([this] { endDeltaChangeBatching(); });
}

// Clears the flag and makes the request that addDeltaSyncChange() held back. The pending type
// tells whether anything was added: Delta leads to one request for the whole batch, while None
// means the batch was empty or its changes have already moved to a session.
void PRVDSyncController::endDeltaChangeBatching() {
    batchDeltaChanges_ = false;
    switch (pendingSyncType_) {
    case PRVDSyncType::Reset:
        PRVSyncLog().info("Ending delta sync batching when we have a pending reset sync.");
        return;
    case PRVDSyncType::Delta:
        PRVSyncLog().info("Ending batching of delta changes; requesting DeltaSync.");
        if (syncService_)
            syncService_->setHasChangesAvailable();
        return;
    case PRVDSyncType::None:
        PRVSyncLog().info("Ending batching of changes; nothing to do.");
        return;
    }
}

// The two numberings differ by one: update types 0, 1 and 2 become change types 1, 2 and 3, which
// stringForKZChangeType() names Addition, Update and Deletion. The limit is applied before the
// cast to int, so a huge value cannot wrap: 5 becomes 2 and then 3.
KZChangeType PRVDSyncController::kzChangeTypeForUpdateType(uint64_t updateType) {
    // No caller passes more than a deletion; anything above is treated as one.
    return KZChangeType(int(std::min<uint64_t>(updateType, 2)) + 1);
}

// Inverse of the conversion above for change types 1 to 3; a deletion, 3, gives back 2.
uint64_t PRVDSyncController::updateTypeForKZChangeType(KZChangeType type) {
    return uint64_t(int(type) - 1);
}

// Takes a plain integer rather than the enum so that a value outside the known range can be logged
// in hexadecimal and still yield a printable name.
std::string PRVDSyncController::stringForKZChangeType(int64_t type) {
    switch (type) {
    case 1:
        return "Addition";
    case 2:
        return "Update";
    case 3:
        return "Deletion";
    default:
        PRVSyncLog().info("Unknown KZChangeType: 0x%lx", long(type));
        return "<Unknown>";
    }
}

// The position in the table is the result code used by sendSyncSessionDidFinishWithResult(). The
// order must stay in step with the cases of its switch, or the log names the wrong outcome.
static const char* sync_result_string(int result) {
    static constexpr const char* kNames[] = {
        "Nothing to sync", "Completed Delta Sync", "Completed Reset Sync",    "Session Cancelled",
        "Session Failed",  "Retry Failure",        "Max Retry Count Reached", "Shutdown"};
    return result >= 0 && result < 8 ? kNames[result] : "<Unknown>";
}

// Common end point for sync attempts. The result code decides what happens to the owed changes,
// the retry state and the transaction. Codes 1 and 2 are success, 3 a cancellation, 5 gives up and
// forgets, 6 gives up but remembers, and 7 is a shutdown. Must run on the queue.
void PRVDSyncController::sendSyncSessionDidFinishWithResult(
    int result, const std::optional<platform::Error>& error) {
    PRVSyncLog().info("Send-Sync Session did finish: %{public}@, error: %@",
                      std::string(sync_result_string(result)),
                      error ? error->description() : std::string("(null)"));
    switch (result) {
    case 1:
    case 2:
        // Changes made while the session ran are still owed; the file goes when nothing is.
        saveOwedState();
        retry_.reset();
        // Follows the save, because the process may be ended as soon as the transaction is
        // released.
        release_transaction();
        return;
    // Gives up the transaction and leaves lists and retry state untouched. For a sending session,
    // sessionEnded() calls retrySyncSession() right after this, which takes the transaction again
    // if a retry is scheduled.
    case 3:
        release_transaction();
        return;
    case 5:
        // Empties the lists first, so the save that follows finds nothing owed and removes the
        // file.
        resetSyncingAndCancelAnyInFlightSessions();
        saveOwedState();
        release_transaction();
        return;
    case 6:
        // The pending type and list stay in memory as well as going to the file, so the return of
        // the paired device can start the sync again through targetDeviceProximityChanged().
        writeSyncStateAndAllowTermination();
        if (syncService_ && syncService_->targetIsInProximity())
            PRVSyncLog().error("RetryMaxReached Not retrying sync. Paired device is in proxmitiy.");
        else
            PRVSyncLog().error("RetryMaxReached: Not retrying sync. Paired device is NOT in "
                               "proxmitiy; waiting for it return.");
        return;
    case 7:
        writeSyncStateAndAllowTermination();
        return;
    // Codes 0 and 4, and unknown ones, are logged and change nothing.
    default:
        return;
    }
}

// Blocks the caller until the state has been written, as the process may end soon after. The flag
// is set last and makes aquire_transaction() refuse from then on.
void PRVDSyncController::willShutdown() {
    syncUnlessOnQueue([this] {
        PRVSyncLog().info("Begin willShutdown.");
        sendSyncSessionDidFinishWithResult(7, std::nullopt);
        // The state is saved and the process ends once clean: what comes now is saved as it
        // comes, and holds the exit off no longer.
        shuttingDown_ = true;
    });
}

// Holds at most one transaction. Repeated calls do not add up, so several methods can each ask for
// it and a single release ends it.
void PRVDSyncController::aquire_transaction() {
    if (syncTransaction_ || shuttingDown_)
        return;
    PRVSyncLog().info("_aquire_transaction...");
    syncTransaction_ = platform::tube::Transaction::begin(kSyncTransactionName);
}

// Can be called when nothing is held. The next aquire_transaction() begins a new transaction
// rather than reviving this one.
void PRVDSyncController::release_transaction() {
    if (!syncTransaction_)
        return;
    PRVSyncLog().info("_release_transaction...");
    syncTransaction_->end();
    syncTransaction_.reset();
}

static constexpr const char* kSyncErrorDomain = "com.velbin.grantd.PRVDSyncControllerErrorDomain";

// Codes used in this class: 1 syncing is off though a sync is pending, 2 a received change of an
// unexpected class, 3 a refused reset of the data store, 4 a sending reset session, 5 the sync has
// to be retried, 6 the retry-limit test.
static platform::Error syncError(int64_t code) {
    return platform::Error(kSyncErrorDomain, code);
}

// Decides whether a session offered by the service may run. The checks go from general to
// specific: syncing must be on, a received reset must not meet an existing retry, and after that
// receiving and sending sessions part ways. A sending session that passes takes over the pending
// changes. False refuses the session.
bool PRVDSyncController::startSession(platform::kz::KZService&,
                                      const std::shared_ptr<platform::kz::KZSession>& session,
                                      platform::Error* error) {
    const std::string& id = session->identifier();
    PRVSyncLog().info("KZService %{public}s starting KZSession:%{public}@, type: %{public}s, "
                      "direction: %{public}s",
                      isMaster_ ? "Master" : "Slave", id,
                      session->isResetSync() ? "ResetSync" : "DeltaSync",
                      session->isSending() ? "Sending" : "Receiving");
    if (!isSyncingEnabled_) {
        // Both branches refuse; they differ in the report. With something pending the refusal is
        // logged as an error and fills in the error, and with nothing pending it is an ordinary
        // event.
        if (pendingSyncType_ != PRVDSyncType::None) {
            PRVSyncLog().error(
                "Rejecting new KZSession:%{public}@ when syncing is not enabled but is "
                "expected.",
                id);
            platform::setError(error, syncError(1));
        } else {
            PRVSyncLog().info("Rejecting new KZSession:%{public}@ when syncing is not enabled.",
                              id);
        }
        return false;
    }
    // Applies to received resets alone; a received delta session may go ahead beside a waiting
    // retry. The local retry is brought forward here instead of waiting for its interval.
    if (!session->isSending() && session->isResetSync() && retry_.block()) {
        PRVSyncLog().error("Rejecting new KZSession:%{public}@ ResetSync because we have existing "
                           "retry state (block: %p); retrying",
                           id, retry_.block());
        platform::setError(error, syncError(5));
        retrySyncForPendingState();
        return false;
    }
    if (!session->isSending())
        return acceptReceivingSession(session, error);
    // The flag belongs to an earlier session that writeSyncState() called off. Left set, it would
    // make enqueueChanges() fail this new one at its first call.
    sessionShouldCancelWhenActive_ = false;
    configure(*session);
    // The list should be empty here, since the end of a session either hands its changes on or
    // folds them back.
    if (!sessionSyncChanges_.empty()) {
        PRVSyncLog().error("KZService starting Sending KZSession:%{public}@: expected "
                           "self.sessionSyncChanges to be empty but it has these changes: %@",
                           id, std::to_string(sessionSyncChanges_.size()));
        sessionSyncChanges_.clear();
    }
    // This side sends single changes and no full resets, so such a session is refused before any
    // pending change has been moved.
    if (session->isResetSync()) {
        PRVSyncLog().error("Rejecting new KZSession:%{public}@ because a Sending ResetSync is "
                           "requested on slave.",
                           id);
        platform::setError(error, syncError(4));
        return false;
    }
    PRVSyncLog().info("KZService starting KZSession:%{public}@: with %lu delta sync changes", id,
                      static_cast<unsigned long>(pendingDeltaSyncChanges_.size()));
    // Hands the pending changes to the session. With A and B pending, the session gets A and B and
    // the pending list is emptied; a change C made meanwhile goes to the pending list for a later
    // session. No save is needed, because saveOwedState() joins all three lists and the move
    // leaves their sum unchanged.
    sessionSyncChanges_.insert(sessionSyncChanges_.end(), pendingDeltaSyncChanges_.begin(),
                               pendingDeltaSyncChanges_.end());
    pendingDeltaSyncChanges_.clear();
    // None means that nothing waits beyond the running session. addDeltaSyncChange() sets Delta
    // again as soon as another change arrives.
    pendingSyncType_ = PRVDSyncType::None;
    return true;
}

// Prepares an accepted session for sending or receiving: the controller acts as its delegate and
// as its serializer.
void PRVDSyncController::configure(platform::kz::KZSession& session) {
    // This form of shared_ptr shares ownership with the controller while pointing at one of its
    // interfaces. The serializer below is made the same way.
    session.setDelegate(std::shared_ptr<platform::kz::KZSessionDelegate>(shared_from_this(), this));
    session.setSerializer(
        std::shared_ptr<platform::kz::KZChangeSerializer>(shared_from_this(), this));
    // Same queue as the service callbacks, so session and service callbacks do not overlap when
    // they change the lists.
    session.setTargetQueue(queue_);
    // Read at this moment: a timeout changed through testSyncSet() applies to sessions configured
    // afterwards.
    session.setPerMessageTimeout(double(sessionPerMessageTimeoutSecs_));
}

// Second half of startSession() for incoming sessions. The check for a database here is what
// allows applyChanges() and _updateDatabase() to use accessChanges_ without testing it again.
bool PRVDSyncController::acceptReceivingSession(
    const std::shared_ptr<platform::kz::KZSession>& session, platform::Error* error) {
    if (!accessChanges_) {
        // No database to apply them to in this run: refused rather than accepted and dropped.
        PRVSyncLog().error("Rejecting new KZSession:%{public}@: no database for received changes.",
                           session->identifier());
        platform::setError(error, syncError(5));
        return false;
    }
    configure(*session);
    // Keeps the process alive while changes come in; sessionEnded() gives the transaction up when
    // the receiving session completes.
    aquire_transaction();
    return true;
}

// Feeds the session from the front of the session list. Each accepted change moves to the
// confirmation list, so at any moment a change is in exactly one of the two. Done means all were
// accepted, More asks to be called again, and Failed ends the attempt.
platform::kz::KZChangesState PRVDSyncController::enqueueChanges(platform::kz::KZSession& session,
                                                                const Enqueuer& enqueue,
                                                                platform::Error* error) {
    const std::string& id = session.identifier();
    // Set by writeSyncState() after it folded this session's changes into the pending list.
    // Sending them here as well would deliver them twice.
    if (sessionShouldCancelWhenActive_) {
        PRVSyncLog().info("Cancelling an active KZSession:%{public}@ in enqueueChanges", id);
        return platform::kz::KZChangesState::Failed;
    }
    // One-shot test hook: the flag is cleared before use, and the count is raised to the maximum
    // so that the retry following this failure meets the limit.
    if (retryTestMaxRetry_) {
        retryTestMaxRetry_ = false;
        retry_.setCount(retry_.maxCount());
        PRVSyncLog().error("Cancelling new KZSession:%{public}@ because we are testing maxRetry "
                           "handling.",
                           id);
        platform::setError(error, platform::Error::withDescription(kSyncErrorDomain, 6,
                                                                   "Testing maxRetry handling."));
        return platform::kz::KZChangesState::Failed;
    }
    // A copy, because the loop erases from the member; walking the member itself would leave the
    // loop with invalid iterators.
    const Changes snapshot = sessionSyncChanges_;
    PRVSyncLog().info("KZSession:%{public}@; enqueuing %lu changes.", id,
                      static_cast<unsigned long>(snapshot.size()));
    for (const auto& change : snapshot) {
        // A refused change stays at the front of the list, and the next call starts with it. With
        // five changes and the third refused, two await confirmation and three are left.
        if (!enqueue(*change)) {
            PRVSyncLog().info("KZSession:%{public}@; unable to enqueue a change; have %lu left", id,
                              static_cast<unsigned long>(sessionSyncChanges_.size()));
            return platform::kz::KZChangesState::More;
        }
        // The first element is the change just enqueued, since the snapshot and the list are
        // walked in the same order.
        sessionSyncChanges_.erase(sessionSyncChanges_.begin());
        sessionPendingConfirmationSyncChanges_.push_back(change);
    }
    return platform::kz::KZChangesState::Done;
}

// Applies a batch received from the other side and reports once through completion. An error does
// not stop the loop: the remaining changes are still tried, and the error passed on is the last
// one met. An empty batch completes successfully.
void PRVDSyncController::applyChanges(platform::kz::KZSession& session,
                                      const std::vector<std::shared_ptr<KZChange>>& changes,
                                      Completion completion) {
    PRVSyncLog().info("KZSession:%{public}@; applying %lu changes", session.identifier(),
                      static_cast<unsigned long>(changes.size()));
    std::optional<platform::Error> error;
    for (const auto& change : changes) {
        if (!change)
            continue;
        const uint64_t updateType = updateTypeForKZChangeType(change->changeType());
        const std::string typeName = stringForKZChangeType(int64_t(change->changeType()));
        // The specific classes are tested before PRVDSyncAccessAction, whose branch is there to
        // catch other access actions. Testing the general class first would swallow the updates.
        if (auto* update = dynamic_cast<const PRVDSyncUpdateAccessAction*>(change.get())) {
            PRVSyncLog().info("applying change: update access: %@ -> %@", typeName,
                              update->description());
            // Not stored: the change is not taken, and the phone sends it again.
            if (!_updateDatabase(updateType, *update))
                error = syncError(5);
        } else if (auto* override =
                       dynamic_cast<const PRVDSyncOverrideAccessAction*>(change.get())) {
            PRVSyncLog().info("applying change: override access: %@ -> %@", typeName,
                              override->description());
            // No waiting request is looked up for an override: true is passed where
            // _updateDatabase() passes its killClient value.
            accessChanges_->updateDatabase(*override, updateType, true);
        } else if (dynamic_cast<const PRVDSyncAccessAction*>(change.get())) {
            PRVSyncLog().error("applying change: %{public}@: Unexpected subclass: %{public}@",
                               typeName, std::string(typeid(*change).name()));
            error = syncError(2);
        } else {
            PRVSyncLog().error(
                "applying change: %{public}@: Unexpected object of class: %{public}@", typeName,
                std::string(typeid(*change).name()));
            error = syncError(2);
        }
    }
    completion(!error, error);
}

// Stores one received decision and tells the requests waiting for it. False means it was not
// stored; no handler has run in that case, so a waiting request does not hear of a decision the
// database lacks.
bool PRVDSyncController::_updateDatabase(uint64_t updateType,
                                         const PRVDSyncUpdateAccessAction& update) {
    // Looked up before the write, because the write needs to know whether someone is waiting.
    const auto handlers = _syncSessionHandlerForUpdateAccessAction(update);
    // With a handler waiting, the client learns of the decision through it and the database is
    // asked not to kill the client. With none, killClient is true.
    const bool killClient = handlers.empty();
    PRVSyncLog().info("%s: %@, killClient: %s, handler count: %ld",
                      "-[PRVDSyncController _updateDatabase:forUpdateAccessAction:]",
                      update.description(), yesNo(killClient), long(handlers.size()));
    if (!accessChanges_->updateDatabase(update, updateType, killClient))
        return false;
    // Runs on the controller's queue, on copies of the handlers and outside the sessions queue.
    // Handlers stay registered until removeAccessDidUpdateHandlerForSession() is called, so a
    // second matching update calls them again.
    for (const auto& handler : handlers) {
        PRVSyncLog().info("%s: Running handler for session matching: %@",
                          "-[PRVDSyncController _notifySyncSessionHandlers:forUpdateAccessAction:]",
                          update.description());
        handler(update);
    }
    return true;
}

// Collects copies of the handlers whose request fits the update. Several sessions may wait for the
// same decision, and all of them are returned; an empty result is normal for a change nobody asked
// for.
std::vector<PRVDSyncController::AccessDidUpdateHandler>
PRVDSyncController::_syncSessionHandlerForUpdateAccessAction(
    const PRVDSyncUpdateAccessAction& update) {
    std::vector<AccessDidUpdateHandler> matching;
    // Waiting here from the controller's queue cannot deadlock with the sessions queue: the blocks
    // placed there just read or change the map and do not wait for the controller's queue.
    sessionsQueue_->sync([&] {
        for (const auto& [session, waiting] : syncSessionsHandlers_) {
            (void)session;
            const auto& request = *waiting.request;
            PRVSyncLog().info("%s: comparing request:%@ to update:%@",
                              "-[PRVDSyncController _syncSessionHandlerForUpdateAccessAction:]",
                              request.description(), update.description());
            // A match needs the same service, the same slave client and the same client type. The
            // master client and the access status play no part in it.
            if (request.serviceIdentifier() == update.serviceIdentifier() &&
                request.slaveClientIdentifier() == update.slaveClientIdentifier() &&
                request.clientType() == update.clientType())
                matching.push_back(waiting.handler);
        }
    });
    return matching;
}

// Registers a handler to be called when an update matching the request has been stored. The
// session pointer is a key and is not dereferenced. The caller should remove the entry when the
// session ends, or the map keeps the handler and the address could later match a new session.
// Calls with a missing argument are ignored.
void PRVDSyncController::setSyncSession(const void* session,
                                        std::shared_ptr<const PRVDSyncClientAccessAction> request,
                                        AccessDidUpdateHandler handler) {
    if (!session || !request || !handler)
        return;
    auto self = shared_from_this();
    sessionsQueue_->async(
        [self, session, request = std::move(request), handler = std::move(handler)] {
            // Registering the same session again replaces its earlier request and handler.
            self->syncSessionsHandlers_[session] = WaitingRequest{request, handler};
        });
}

// Returns null until the stage after the first unlock has stored the controller. The lock covers
// just the copy of the pointer, so a caller does not wait for work on the sync queue.
std::shared_ptr<PRVDMessageController> PRVDSyncController::messageController() {
    std::lock_guard lock(messageControllerMutex_);
    return messageController_;
}

// Takes effect later on the sessions queue, behind registrations made earlier. A handler that was
// already copied for a running update can still be called after this returns.
void PRVDSyncController::removeAccessDidUpdateHandlerForSession(const void* session) {
    auto self = shared_from_this();
    sessionsQueue_->async([self, session] { self->syncSessionsHandlers_.erase(session); });
}

// Clears the synced state when a receiving reset session asks for it. It is refused with error 3
// on a master or without a database; the log line is the same for both.
bool PRVDSyncController::resetDataStore(platform::kz::KZSession& session, platform::Error* error) {
    if (isMaster_ || !accessChanges_) {
        PRVSyncLog().error("KZSession:%{public}@; resetDataStoreForSyncSession: called for master",
                           session.identifier());
        platform::setError(error, syncError(3));
        return false;
    }
    PRVSyncLog().info("KZSession:%{public}@; resetDataStoreForSyncSession: called for slave",
                      session.identifier());
    accessChanges_->grantd_slave_sync_delete_all_synced_state();
    return true;
}

// Settles a collision of two sessions. It names the new session only when that one is receiving
// and the session it competes with is sending and current; otherwise it returns null and prefers
// neither.
std::shared_ptr<platform::kz::KZSession>
PRVDSyncController::willPreferSession(platform::kz::KZService& service,
                                      const std::shared_ptr<platform::kz::KZSession>& session,
                                      const std::shared_ptr<platform::kz::KZSession>& over) {
    PRVSyncLog().info("Will prefer session:%{public}@ over this session: %{public}@",
                      session->identifier(), over ? over->identifier() : std::string("(null)"));
    auto current = service.currentSession();
    // All of these must hold before local changes are folded back. Folding for a session that is
    // not the current one would mix up the lists of the one that is.
    if (!over || !over->isSending() || current != over || session->isSending())
        return nullptr;
    // The phone's changes come first; ours go back to the pending list and are retried.
    retrySyncSession(current.get());
    return session;
}

// Settles the confirmation list. After an error the list is left alone, because retrySyncSession()
// folds it back into the pending changes.
void PRVDSyncController::didEndWithError(platform::kz::KZSession& session,
                                         const std::optional<platform::Error>& error) {
    PRVSyncLog().error("KZSession:%{public}@; ended with error: %{public}@", session.identifier(),
                       error ? error->description() : std::string("<none>"));
    if (error)
        return;
    // The companion sync service here has no callback of its own for what the other side took:
    // a clean end is when the changes handed over count as synced.
    if (session.isSending())
        PRVSyncLog().info(
            "KZSession:%{public}@; successfullySynced: %lu changes", session.identifier(),
            static_cast<unsigned long>(sessionPendingConfirmationSyncChanges_.size()));
    // Removes the changes from memory. The file follows at the next saveOwedState(), which a
    // completed sending session triggers through result 1 or 2.
    sessionPendingConfirmationSyncChanges_.clear();
}

// Acts on how a session ended. Sending sessions lead to a finish result or a retry, since they
// carry changes that may still be owed. A receiving session has no local changes to win back, so
// it is not retried from here.
void PRVDSyncController::sessionEnded(platform::kz::KZService&,
                                      const std::shared_ptr<platform::kz::KZSession>& session,
                                      const std::optional<platform::Error>& error) {
    const std::string& id = session->identifier();
    switch (session->state()) {
    case platform::kz::KZSessionState::Completed:
        PRVSyncLog().info("KZService sessionEnded:%{public}@ sync completed.", id);
        if (session->isSending()) {
            sendSyncSessionDidFinishWithResult(session->isResetSync() ? 2 : 1, std::nullopt);
            return;
        }
        release_transaction();
        // A local retry may have been waiting while the other side was sending. The line is free
        // now, so it goes ahead without waiting for its interval.
        if (retry_.block()) {
            PRVSyncLog().info("After receive-session completed: retrying pending state.");
            retrySyncForPendingState();
        }
        return;
    case platform::kz::KZSessionState::Cancelled:
        // Set by writeSyncState(), which has already folded the session's changes into the pending
        // list, so neither a retry nor a fold is needed here.
        if (sessionShouldCancelWhenActive_) {
            PRVSyncLog().info("KZSession:%{public}@ was cancelled by us.", id);
            sessionShouldCancelWhenActive_ = false;
            return;
        }
        PRVSyncLog().info("KZSession:%{public}@ was unexpectedly cancelled. Will retry.", id);
        // Comes before the retry: result 3 releases the transaction, and a scheduled retry takes
        // it again. The other way round, the retry would be left without one.
        sendSyncSessionDidFinishWithResult(3, error);
        if (session->isSending())
            retrySyncSession(session.get());
        return;
    case platform::kz::KZSessionState::Failed:
        logSessionFailure(id, error);
        if (session->isSending())
            retrySyncSession(session.get());
        return;
    default:
        PRVSyncLog().error("KZService sessionEnded:%{public}@: unexpected session state  %ld.", id,
                           long(session->state()));
        return;
    }
}

// The kinds of failure, tested in this order; each has its own line.
void PRVDSyncController::logSessionFailure(const std::string& id,
                                           const std::optional<platform::Error>& error) {
    const std::string domain = error ? error->domain() : std::string();
    const int64_t code = error ? error->code() : 0;
    // Two domains report the same timeout with different codes, so code and domain have to be
    // compared as pairs.
    if ((domain == platform::hop::HOPErrorDomain && code == 23) ||
        (domain == platform::kz::KZErrorDomain && code == 2007)) {
        PRVSyncLog().error(
            "KZService sessionEnded:%{public}@ with %@ timeout error", id,
            std::string(domain == platform::kz::KZErrorDomain ? "KZErrorDomain" : "HOP"));
    } else if (domain == platform::kz::KZErrorDomain && code == 2023) {
        PRVSyncLog().error("KZService sessionEnded:%{public}@ with KZErrorLostCollisionTest error.",
                           id);
    } else if (domain == kSyncErrorDomain && code == 5) {
        PRVSyncLog().error(
            "KZService sessionEnded:%{public}@ with PRVDSyncErrorCodeSyncNeedToRetrySync error.",
            id);
    } else {
        const std::string description = error ? error->description() : std::string("<none>");
        PRVSyncLog().fault("KZService sessionEnded:%{public}@ with error: %{public}@; %{public}@",
                           id, description, description);
    }
}

// Logs the problem and leaves lists, retry state and transaction as they are. The outcome of a
// session is handled in sessionEnded().
void PRVDSyncController::encounteredError(platform::kz::KZService&, const platform::Error& error,
                                          const platform::Dictionary& context) {
    PRVSyncLog().error("KZService enountered error: %{public}@; context: %@", error.description(),
                       platform::Value(context).description());
}

// Serializer half for outgoing changes. The bytes go back through changeFromData(), which receives
// the change type as a separate argument.
platform::Data PRVDSyncController::dataFromChange(const KZChange& change) {
    return PRVDSyncChangeCoding::dataFromChange(change);
}

std::shared_ptr<KZChange> PRVDSyncController::changeFromData(const platform::Data& data,
                                                             KZChangeType type) {
    return PRVDSyncChangeCoding::changeFromData(data, type);
}

// First half of a pairing switch. The old device has to be dropped here, because didPairToDevice()
// treats a different device as an error while one is still set.
void PRVDSyncController::willSwitchFromPairingID(platform::kz::KZService&,
                                                 const std::optional<std::string>& from,
                                                 const std::optional<std::string>& to) {
    PRVSyncLog().info("KZService willSwitchFromPairingID:%{public}@ toParingID:%{public}@",
                      from.value_or(""), to.value_or(""));
    // No previous id means no pairing to take down, as with the first pairing.
    if (from)
        didUnPairDevice();
}

// Second half of a pairing switch. Without a target id this was a mere unpairing, and
// willSwitchFromPairingID() has done the work.
void PRVDSyncController::didSwitchFromPairingID(platform::kz::KZService&,
                                                const std::optional<std::string>& from,
                                                const std::optional<std::string>& to) {
    PRVSyncLog().info("KZService didSwitchFromPairingID:%{public}@ toParingID:%{public}@",
                      from.value_or(""), to.value_or(""));
    if (!to)
        return;
    // An id that does not parse becomes a null device, which didPairToDevice() logs and ignores.
    auto id = platform::Uuid::parse(*to);
    didPairToDevice(id ? PQPairedDeviceRegistry::sharedInstance().deviceForPairingID(*id)
                       : nullptr);
}

// Pending state and retries.

void PRVDSyncController::initiateResetSync() {
    // Has to come first, because it sets the pending type to None and clears the lists. Called
    // after the assignment below, it would erase the reset that is being requested.
    resetSyncingAndCancelAnyInFlightSessions();
    aquire_transaction();
    pendingSyncType_ = PRVDSyncType::Reset;
    // The file now records a reset without changes, so the request outlives a crash.
    saveOwedState();
    if (syncService_)
        syncService_->setNeedsResetSync();
    PRVSyncLog().info("Requesting a ResetSync");
}

// Empties the pending type, the three change lists and the retry state. It works on the
// controller's own state and makes no call to the service or a session. The file stays as it is
// until the caller saves.
void PRVDSyncController::resetSyncingAndCancelAnyInFlightSessions() {
    pendingSyncType_ = PRVDSyncType::None;
    pendingDeltaSyncChanges_.clear();
    sessionSyncChanges_.clear();
    sessionPendingConfirmationSyncChanges_.clear();
    retry_.reset();
}

// Takes back what a session had been given, so that it can be saved or sent again. A reset session
// leaves a pending reset and no changes; a delta session has its changes put in front of the newer
// pending ones.
void PRVDSyncController::foldSessionChanges(bool resetSession) {
    if (resetSession) {
        pendingSyncType_ = PRVDSyncType::Reset;
        pendingDeltaSyncChanges_.clear();
        sessionPendingConfirmationSyncChanges_.clear();
        sessionSyncChanges_.clear();
        return;
    }
    pendingSyncType_ = PRVDSyncType::Delta;
    // Order is oldest first: enqueued, then not yet enqueued, then made since. With A awaiting
    // confirmation, B and C in the session and D pending, the result is A, B, C, D. Otherwise an
    // older decision could be applied after a newer one for the same client.
    Changes back = std::move(sessionPendingConfirmationSyncChanges_);
    back.insert(back.end(), sessionSyncChanges_.begin(), sessionSyncChanges_.end());
    back.insert(back.end(), pendingDeltaSyncChanges_.begin(), pendingDeltaSyncChanges_.end());
    pendingDeltaSyncChanges_ = std::move(back);
    // A moved-from vector is valid, but its contents are unspecified, so it is cleared explicitly.
    sessionPendingConfirmationSyncChanges_.clear();
    sessionSyncChanges_.clear();
}

// Folds the session's changes back and plans another attempt. A null session counts as a delta
// session. Depending on the outcome, the sync waits for its retry, is given up with its changes
// forgotten (result 5), or is given up with its changes saved (result 6).
void PRVDSyncController::retrySyncSession(const platform::kz::KZSession* session) {
    foldSessionChanges(session && session->isResetSync());
    std::weak_ptr<PRVDSyncController> weak = weak_from_this();
    auto outcome = retry_.schedule(queue_, [weak](uint64_t previous) {
        auto self = weak.lock();
        if (!self)
            return;
        PRVSyncLog().info("Running retry-block(%p): %llu;", self->retry_.block(), previous);
        // Marks the retry as run before the pending state is requested again; the release check
        // afterwards consults isScheduled().
        self->retry_.ran();
        self->retrySyncForPendingState();
        self->releaseTransactionIfNothingOwed();
    });
    if (outcome == PRVDSyncRetry::Outcome::Scheduled)
        // What the retry will send lives in memory only: no idle exit may come before it.
        aquire_transaction();
    else if (outcome == PRVDSyncRetry::Outcome::NoBlock)
        sendSyncSessionDidFinishWithResult(5, std::nullopt);
    else if (outcome == PRVDSyncRetry::Outcome::LimitReached)
        sendSyncSessionDidFinishWithResult(6, std::nullopt);
}

// Asks the service at once for whatever is pending. With nothing pending it does no more than
// cancel the waiting retry.
void PRVDSyncController::retrySyncForPendingState() {
    // The request is made now, so a retry still waiting would ask a second time.
    retry_.cancel();
    PRVSyncLog().info("Retry sync for pending state: requesting '%{public}s' sync",
                      syncTypeToString(pendingSyncType_));
    if (pendingSyncType_ == PRVDSyncType::Reset) {
        // Pending single changes are dropped for a reset, in line with foldSessionChanges() and
        // addDeltaSyncChange().
        pendingDeltaSyncChanges_.clear();
        if (syncService_)
            syncService_->setNeedsResetSync();
        aquire_transaction();
    } else if (pendingSyncType_ == PRVDSyncType::Delta) {
        if (syncService_)
            syncService_->setHasChangesAvailable();
        aquire_transaction();
    }
}

// Restarts a pending sync when the paired device comes near. This is how a sync goes on after the
// retry limit, since result 6 leaves the pending type set. A device moving away changes nothing.
void PRVDSyncController::targetDeviceProximityChanged(platform::kz::KZService&, bool inProximity) {
    if (!inProximity) {
        PRVSyncLog().info("Paired device is now out of proxmity: nothing to do.");
        return;
    }
    if (pendingSyncType_ == PRVDSyncType::None) {
        PRVSyncLog().info("Paired device is now in proxmity: nothing to sync.");
        return;
    }
    aquire_transaction();
    PRVSyncLog().info("Paired device is now in proxmity: requesting sync of pending state.");
    retrySyncForPendingState();
}

// The saved pending state.

std::optional<std::string> PRVDSyncController::savedSyncStateFile() const {
    // The path follows the current pairing, so each paired device has its own file. Without a
    // storage root there is none, and callers skip reading and writing.
    if (!pairedDeviceStorageRoot_)
        return std::nullopt;
    return PRVDSyncSavedState::pathInStorageRoot(*pairedDeviceStorageRoot_);
}

// Writes the pending state for a moment when the process may end. True means that it was written
// or that there was nothing to write. False covers a failed encoding, a missing storage root and a
// failed write.
bool PRVDSyncController::writeSyncState() {
    // None can still hide a running session, because startSession() sets it when it hands the
    // changes over. Hence the look at the current session before deciding that there is nothing to
    // save.
    if (pendingSyncType_ == PRVDSyncType::None) {
        auto session = syncService_ ? syncService_->currentSession() : nullptr;
        if (!session)
            return true;
        // The running session's changes go in; it is called off at its next enqueue.
        foldSessionChanges(session->isResetSync());
        sessionShouldCancelWhenActive_ = true;
    }
    if (pendingSyncType_ == PRVDSyncType::Delta)
        PRVSyncLog().info("Adding %lu pending sync changes to archive.",
                          static_cast<unsigned long>(pendingDeltaSyncChanges_.size()));
    else
        PRVSyncLog().info("Adding Reset sync to archive.");
    platform::Data data = PRVDSyncSavedState::encode(pendingSyncType_, pendingDeltaSyncChanges_);
    if (data.empty()) {
        PRVSyncLog().error("Failed to allocate archive data to write sync state!");
        return false;
    }
    auto path = savedSyncStateFile();
    if (!path) {
        PRVSyncLog().info("Skipping the writing sync state... no paired-storage file.");
        return false;
    }
    PRVSyncLog().info("Writing sync state to: %{public}@", *path);
    // Replacing the file atomically means that a crash during the write does not leave a
    // half-written state to be loaded. Mode 0600 limits access to the owner.
    auto written = platform::writeFileAtomically(
        *path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0600);
    if (!written) {
        PRVSyncLog().error("Error writing sync state to: %{public}@; error:%{public}@", *path,
                           written.error().description());
        return false;
    }
    PRVSyncLog().info("Wrote sync state to: %{public}@", *path);
    return true;
}

// The order matters: once the transaction is released, the process may be ended. The release
// happens whether or not the write succeeded.
void PRVDSyncController::writeSyncStateAndAllowTermination() {
    writeSyncState();
    release_transaction();
}

// The file is small; anything bigger is not one of ours.
static constexpr size_t kMaxSavedStateBytes = 16u << 20;

// Reads the state left by an earlier run or by the memory pressure handling into the pending type
// and list. It requests nothing; the callers look at the pending type afterwards. No file is the
// normal case and is passed over silently.
void PRVDSyncController::loadSavedSyncState() {
    auto path = savedSyncStateFile();
    if (!path || ::access(path->c_str(), F_OK) != 0)
        return;
    auto bytes = platform::readFileNoFollow(*path, kMaxSavedStateBytes);
    // A read error and a decoding error end up in the same result, so one check handles both.
    // Files above 16 << 20, which is 16,777,216 bytes, are refused by the size limit.
    auto state = bytes ? PRVDSyncSavedState::decode(platform::Data(bytes->begin(), bytes->end()))
                       : platform::Result<PRVDSyncSavedState>(bytes.error());
    if (!state) {
        PRVSyncLog().error("Failed to unarchive data in: %{public}@", *path);
        return;
    }
    switch (state->kind()) {
    case PRVDSyncSavedState::Kind::Reset:
        PRVSyncLog().info("Unarchived reset sync.");
        pendingSyncType_ = PRVDSyncType::Reset;
        break;
    case PRVDSyncSavedState::Kind::Delta: {
        pendingSyncType_ = PRVDSyncType::Delta;
        const auto& saved = state->changes();
        pendingDeltaSyncChanges_.insert(pendingDeltaSyncChanges_.end(), saved.begin(), saved.end());
        // The joined identifiers serve the log line alone.
        std::string ids;
        for (const auto& change : saved)
            ids += (ids.empty() ? "" : ", ") + change->objectIdentifier();
        PRVSyncLog().info("Unarchived %lu delta changes: %@",
                          static_cast<unsigned long>(saved.size()), "(" + ids + ")");
        break;
    }
    case PRVDSyncSavedState::Kind::DeltaWithoutChanges:
        PRVSyncLog().error("Delta sync archive is missing changes in: %{public}@", *path);
        break;
    case PRVDSyncSavedState::Kind::NoSyncType:
        PRVSyncLog().error("Sync archive is missing SyncType key: %{public}@, in %{public}@",
                           state->description(), *path);
        break;
    }
    // Reached for each decoded kind, including the two that hold nothing usable. Removing the file
    // keeps such contents from being read again at the next start.
    removeSavedSyncState();
    // What was loaded is owed until a session confirms it, through a crash as well.
    saveOwedState();
}

// What the phone has not confirmed, in the order a fold-back gives it, saved whenever it
// changes: a crash or kill must not lose what the watch owes the phone. Nothing owed removes
// the file.
void PRVDSyncController::saveOwedState() {
    auto path = savedSyncStateFile();
    if (!path)
        return;
    // Must use the same order as foldSessionChanges(), so a restart sends the changes in the
    // sequence an ordinary retry would.
    Changes owed = sessionPendingConfirmationSyncChanges_;
    owed.insert(owed.end(), sessionSyncChanges_.begin(), sessionSyncChanges_.end());
    owed.insert(owed.end(), pendingDeltaSyncChanges_.begin(), pendingDeltaSyncChanges_.end());
    PRVDSyncType type = pendingSyncType_;
    // During a session the pending type is None although changes are still unconfirmed. With A
    // enqueued and B still in the session list, the file is saved as a delta of A and B.
    if (type == PRVDSyncType::None && !owed.empty())
        type = PRVDSyncType::Delta;
    if (type == PRVDSyncType::None) {
        removeSavedSyncState();
        return;
    }
    // A reset is saved without changes, even if a list still holds some.
    platform::Data data =
        PRVDSyncSavedState::encode(type, type == PRVDSyncType::Delta ? owed : Changes{});
    auto written = platform::writeFileAtomically(
        *path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0600);
    if (!written)
        PRVSyncLog().error("Error saving owed sync state to: %{public}@; error:%{public}@", *path,
                           written.error().description());
}

void PRVDSyncController::removeSavedSyncState() {
    // A missing file makes unlink() fail and is passed over without a message, so callers need not
    // check first.
    auto path = savedSyncStateFile();
    if (path && ::unlink(path->c_str()) == 0)
        PRVSyncLog().info("Removed sync state file: %@", *path);
}

// Memory pressure.

void PRVDSyncController::handleMemoryPressureCritical() {
    // Saves the state under memory pressure and plans one later attempt to resume. The caller
    // waits until the state is written.
    syncUnlessOnQueue([this] {
        // The block doubles as the marker that an event retry is waiting. Further pressure events
        // are skipped until eventRetry() clears it, so they cannot pile up several retries.
        if (eventRetryBlock_) {
            PRVSyncLog().info("skipping MemoryPressureCritical...");
            return;
        }
        PRVSyncLog().info("handling MemoryPressureCritical...");
        writeSyncStateAndAllowTermination();
        std::weak_ptr<PRVDSyncController> weak = weak_from_this();
        eventRetryBlock_ = platform::dispatch::CancellableBlock::create([weak] {
            if (auto self = weak.lock())
                self->eventRetry();
        });
        // The limit keeps the delay representable in 64-bit nanoseconds: 2^33 seconds is about
        // 8.6e18 ns, below the maximum of about 9.2e18, while 2^34 would exceed it.
        queue_->after(std::chrono::seconds(std::min<uint64_t>(eventRetryIntervalSecs_, 1ull << 33)),
                      eventRetryBlock_);
        // The state is saved, but the event retry asks the phone again only if it runs.
        aquire_transaction();
    });
}

// Runs on the queue when the delay is over: reads the file, requests the sync that is pending, and
// then clears the way for the next pressure event.
void PRVDSyncController::eventRetry() {
    PRVSyncLog().info("EventRetry for MemoryPressureCritical...");
    loadSavedSyncState();
    if (pendingSyncType_ == PRVDSyncType::Reset) {
        PRVSyncLog().info("EventRetry for MemoryPressureCritical: requesting a ResetSync.");
        initiateResetSync();
    } else if (pendingSyncType_ == PRVDSyncType::Delta) {
        PRVSyncLog().info("EventRetry for MemoryPressureCritical: requesting a DeltaSync.");
        aquire_transaction();
        if (syncService_)
            syncService_->setHasChangesAvailable();
    }
    // Has to be cleared before the call below, because releaseTransactionIfNothingOwed() keeps the
    // transaction while this block is set.
    eventRetryBlock_.reset();
    releaseTransactionIfNothingOwed();
}

// A retry that finds nothing left to ask for keeps the daemon no longer.
void PRVDSyncController::releaseTransactionIfNothingOwed() {
    // Four things keep the transaction: a pending sync, a scheduled retry, a waiting event retry
    // and a session in progress. Callers clear their own reason first and then call this.
    if (pendingSyncType_ != PRVDSyncType::None || retry_.isScheduled() || eventRetryBlock_)
        return;
    if (syncService_ && syncService_->currentSession())
        return;
    release_transaction();
}

// Diagnostics and test hooks.

void PRVDSyncController::asyncUnlessOnQueue(std::function<void()> work) {
    // Counterpart of syncUnlessOnQueue() for callers that need no result. The work may outlive the
    // call, so it has to own what it captures; on the queue it runs at once.
    if (onQueue())
        work();
    else
        queue_->async(std::move(work));
}

// Takes a snapshot of the fields for display. It does no switching of its own, so it must be
// called on the queue, as its three callers do.
std::string PRVDSyncController::statusText() {
    PRVDSyncStatusText status;
    status.syncingEnabled = isSyncingEnabled_;
    status.pairedDeviceStorageRoot = pairedDeviceStorageRoot_;
    status.inProximity = syncService_ && syncService_->targetIsInProximity();
    status.pendingSyncType = pendingSyncType_;
    status.pendingDeltaSyncChanges = pendingDeltaSyncChanges_.size();
    status.batching = batchDeltaChanges_;
    if (auto session = syncService_ ? syncService_->currentSession() : nullptr)
        status.currentSession = session->identifier();
    status.sessionSyncChanges = sessionSyncChanges_.size();
    status.sessionPendingConfirmationSyncChanges = sessionPendingConfirmationSyncChanges_.size();
    status.sessionPerMessageTimeoutSecs = sessionPerMessageTimeoutSecs_;
    status.shouldCancelWhenActive = sessionShouldCancelWhenActive_;
    status.retryCount = retry_.count();
    status.maxRetryCount = retry_.maxCount();
    status.retryIntervalSecs = retry_.intervalSecs();
    status.retryBlock = retry_.block();
    status.transactionHeld = syncTransaction_ != nullptr;
    return status.text();
}

// The reference to the local string is fine because syncUnlessOnQueue() returns after the lambda
// has finished.
std::string PRVDSyncController::syncStatusDescriptionString() {
    // Every field belongs to the queue, not only the enabled flag.
    std::string text;
    syncUnlessOnQueue([&] { text = statusText(); });
    return text;
}

// Reason 3 is shown as Request, 2 as Fault and everything else as Error: prefix "grantd Sync
// State" with reason 2 gives "grantd Sync State (why: Fault)".
std::string PRVDSyncController::ulogStateTitle(const std::string& prefix, uint64_t reason) {
    const char* why = reason == 3 ? "Request" : reason == 2 ? "Fault" : "Error";
    return prefix + " (why: " + why + ")";
}

// Lets the system's state capture include the sync status. The handler is registered with the
// controller's queue, which statusText() needs, and holds weak references, so it does not extend
// the controller's life. It gives no record once the controller is gone or when the text cannot be
// encoded.
void PRVDSyncController::setupOSStateHandler() {
    std::weak_ptr<const void> owner = weak_from_this();
    std::weak_ptr<PRVDSyncController> weak = weak_from_this();
    stateHandler_ = platform::statecapture::StateCapture::addStateHandler(
        queue_, owner,
        [weak](const platform::statecapture::StateCaptureHints& hints)
            -> std::optional<platform::statecapture::StateRecord> {
            auto self = weak.lock();
            if (!self)
                return std::nullopt;
            auto data = platform::writeBinaryPropertyList(platform::Value(self->statusText()));
            if (!data)
                return std::nullopt;
            return platform::statecapture::StateRecord(
                platform::statecapture::StateRecord::SerializedObject,
                ulogStateTitle("grantd Sync State", hints.reason), *data);
        });
}

// Writes the status to the log without making the caller wait; the strong reference keeps the
// controller until the block has run.
void PRVDSyncController::testSyncStatus() {
    auto self = shared_from_this();
    asyncUnlessOnQueue([self] {
        PRVSyncLog().info("Generating Sync Status state dump.");
        PRVSyncLog().info("%{public}s", self->statusText());
    });
}

// Test hook that changes one setting or triggers one event. "arg1" names the target and "arg2"
// gives a number. The caller waits until the change is made.
void PRVDSyncController::testSyncSet(const platform::Dictionary& request) {
    syncUnlessOnQueue([&] {
        auto arg1 = request.find("arg1");
        const std::string target =
            arg1 != request.end() && arg1->second.isString() ? arg1->second.asString() : "";
        auto arg2 = request.find("arg2");
        // A missing or non-numeric "arg2" counts as 0, so "maxRetry" without a value sets the
        // maximum to 0.
        const uint64_t value =
            arg2 != request.end() && arg2->second.isNumber() ? arg2->second.asUInt() : 0;
        // Compares the beginning of the target, so "maxRetryCount" selects "maxRetry" too.
        // "testMaxRetry" does not collide with it, because it starts differently.
        auto is = [&](const char* name) { return target.compare(0, std::strlen(name), name) == 0; };
        if (arg1 == request.end() || !arg1->second.isString()) {
            PRVSyncLog().info("testSyncSet unsupported target: %s", target);
        } else if (is("maxRetry")) {
            PRVSyncLog().info("Setting maxRetryCount to %llu", value);
            retry_.setMaxCount(value);
        } else if (is("retryInterval")) {
            PRVSyncLog().info("Setting retryIntervalSecs to %llu", value);
            retry_.setIntervalSecs(value);
        } else if (is("messageTimeout")) {
            PRVSyncLog().info("Setting sessionPerMessageTimeoutSecs to %llu", value);
            sessionPerMessageTimeoutSecs_ = value;
        } else if (is("inProximity") || is("outProximity")) {
            const bool in = is("inProximity");
            PRVSyncLog().info(in ? "Calling targetDeviceProximityChanged:YES"
                                 : "Calling targetDeviceProximityChanged:NO");
            // Goes through the same method as a real proximity change, so pending state is really
            // requested. Without a service there is no object to pass, and the call is skipped.
            if (syncService_)
                targetDeviceProximityChanged(*syncService_, in);
        } else if (is("testMaxRetry")) {
            PRVSyncLog().info("Setting one-shot retryTestMaxRetry");
            // Used up by the next enqueueChanges() call that gets as far as testing it, which then
            // fails its session on purpose.
            retryTestMaxRetry_ = true;
        } else {
            PRVSyncLog().info("testSyncSet unsupported target: %s", target);
        }
    });
}

// Returns to the caller at once. By the time the handler runs it is on the queue, so its
// syncUnlessOnQueue() executes in place.
void PRVDSyncController::testMemoryPressureCritical() {
    auto self = shared_from_this();
    asyncUnlessOnQueue([self] {
        PRVSyncLog().info("Testing handleMemoryPressureCritical");
        self->handleMemoryPressureCritical();
    });
}

} // namespace grantd
