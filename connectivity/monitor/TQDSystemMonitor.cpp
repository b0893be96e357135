/*
 * Keeps the watch's view of its phone, of the installed apps and of the watch apps' states, and
 * tells observers of changes. Notifications start retrieval operations on one serial queue; their
 * results return through the delegate methods, which store them under stateMutex_ and put an event
 * on a second serial queue. That queue stays suspended from a reset until set-up completes, so
 * events gathered meanwhile wait. Process and UI states bypass it and go straight to the
 * observers. Observers are called with no lock held, so they may call back into the monitor.
 */
#include "connectivity/monitor/TQDSystemMonitor.h"

#include "connectivity/monitor/TQDMonitorLog.h"
#include "connectivity/monitor/TQDQueue.h"
#include "connectivity/monitor/TQDRetrieveInitialStateOperation.h"
#include "connectivity/monitor/TQDRetrieveInstalledAppsListOperation.h"
#include "connectivity/monitor/TQDRetrievePairedListOperation.h"
#include "platform/appstate/TRXApplicationStateMonitor.h"
#include "platform/dispatch/JXBlockOperation.h"
#include "platform/log/Format.h"
#include "platform/notify/Notify.h"
#include "platform/pairing/PQPairedDeviceRegistry.h"
#include "platform/tetherlink/TQHelpers.h"
#include "platform/workspace/MXWristelApplicationManagerConnection.h"

#include <algorithm>

namespace connectivity {

namespace dispatch = platform::dispatch;
namespace pq = platform::pairing;
using platform::Dictionary;
using platform::Value;

namespace {

const auto& log() { return monitorLog(); }

const char* yesNo(bool b) { return b ? "YES" : "NO"; }

struct StateName {
    uint64_t state;
    const char* name;
};

constexpr StateName kStateNames[] = {
    {0, "TRXApplicationStateUnknown"},
    {1, "TRXApplicationStateTerminated"},
    {2, "TRXApplicationStateBackgroundTaskSuspended"},
    {4, "TRXApplicationStateBackgroundRunning"},
    {8, "TRXApplicationStateForegroundRunning"},
    {16, "TRXApplicationStateProcessServer"},
    {32, "TRXApplicationStateForegroundRunningObscured"},
};

// Collections in the log and the state dump, in the framework's one-line form.
std::string compact(const std::vector<std::string>& items) {
    return platform::tetherlink::TQCompactStringFromCollection(items);
}

// Absent prints as "(null)", which keeps "not known yet" apart from an empty set in the log.
std::string compact(const std::optional<std::set<std::string>>& set) {
    return set ? platform::tetherlink::TQCompactStringFromCollection(*set) : "(null)";
}

template <class Map> std::string compactMap(const Map& map) {
    platform::Dictionary entries;
    for (const auto& [k, v] : map)
        entries[k] = platform::Value(v);
    return platform::tetherlink::TQCompactStringFromCollection(platform::Value(std::move(entries)));
}

std::string compact(const std::optional<std::map<std::string, std::string>>& map) {
    return map ? compactMap(*map) : "(null)";
}

std::string orNull(const std::optional<std::string>& s) { return s ? *s : "(null)"; }

// An absent value on either side counts as a difference, even when both are absent. Two unpaired
// reports in a row therefore each announce PairedListChanged.
bool differs(const std::optional<std::string>& stored, const std::optional<std::string>& found) {
    return !stored || !found || *stored != *found;
}

// The first list after a reset differs by this rule even if it is empty. After that, an equal list
// does not.
bool differs(const std::optional<std::set<std::string>>& stored, const std::optional<std::set<std::string>>& found) {
    return !stored || !found || *stored != *found;
}

} // namespace

// --- making ---------------------------------------------------------------------------------

TQDSystemMonitor& TQDSystemMonitor::sharedSystemMonitor() {
    // The monitor is owned by a shared_ptr on the heap because its callbacks are built from
    // weak_from_this(). As that pointer is not freed, the destructor does not run at exit.
    static TQDSystemMonitor* const monitor = [] {
        auto made = create(defaultEnvironment());
        // Lives as long as the process.
        auto* keep = new std::shared_ptr<TQDSystemMonitor>(made);
        return keep->get();
    }();
    return *monitor;
}

// Made in two steps: weak_from_this() gives nothing until a shared_ptr owns the object, so
// registration cannot happen in the constructor.
std::shared_ptr<TQDSystemMonitor> TQDSystemMonitor::create(std::shared_ptr<TQDSystemMonitorEnvironment> environment) {
    std::shared_ptr<TQDSystemMonitor> monitor(new TQDSystemMonitor(std::move(environment)));
    monitor->init();
    return monitor;
}

TQDSystemMonitor::TQDSystemMonitor(std::shared_ptr<TQDSystemMonitorEnvironment> environment)
    : environment_(std::move(environment)),
      operationQueue_(dispatch::JXOperationQueue::create()),
      notifyOperationQueue_(dispatch::JXOperationQueue::create()),
      watchProcessStatesQueue_(dispatch::Queue::concurrent(kTQDWatchProcessStatesQueueLabel)) {
    // With one operation at a time on each queue, two retrievals do not overlap and one event is
    // delivered before the next begins.
    for (const auto& q : {operationQueue_, notifyOperationQueue_}) {
        q->setMaxConcurrentOperationCount(1);
        q->setQualityOfService(dispatch::QoS::Utility);
    }
    operationQueue_->setName("com.velbin.tetherd.systemmonitor.operations");
    notifyOperationQueue_->setName("com.velbin.tetherd.systemmonitor.notify");
    // Counted like an ordinary entry, so the first interest list sent by init() already has an
    // identifier in it.
    monitoredBundleIDs_[kTQDFakeMonitoredBundleID] = 1;
}

void TQDSystemMonitor::init() {
    log().notice("Device Information: %{public}@", deviceInformation());
    // Leaves both queues suspended. Retrievals added by the notifications registered below then
    // wait, and the set-up operation goes ahead of them by its priority.
    resetInitialState();

    std::weak_ptr<TQDSystemMonitor> weak = weak_from_this();
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    for (const char* name : {pq::PQPairedDeviceRegistryDeviceDidUnpairNotification,
                             pq::PQPairedDeviceRegistryDeviceDidPairNotification}) {
        // The callbacks hold the monitor weakly, so being registered does not keep it alive.
        notificationTokens_.push_back(center.addObserver(name, [weak, name](const Dictionary&) {
            if (auto self = weak.lock())
                self->pairingChanged(name);
        }));
    }
    notificationTokens_.push_back(
        center.addObserver(pq::PQPairedDeviceRegistryDeviceDidBecomeInactive, [weak](const Dictionary&) {
            auto self = weak.lock();
            // isPaired() is false once a reset has run, so a further notice during the same switch
            // does nothing.
            if (self && self->isPaired())
                self->switchStarted(Source::PQ);
        }));
    notificationTokens_.push_back(
        center.addObserver(pq::PQPairedDeviceRegistryDeviceDidBecomeActive, [weak](const Dictionary&) {
            if (auto self = weak.lock())
                self->switchCompleted(pq::PQPairedDeviceRegistryDeviceDidBecomeActive);
        }));
    notify_register_dispatch(FRYApplicationsUpdatedKernwellNotification, &applicationsUpdatedToken_,
                             tqdQueue(), [weak](int) {
                                 if (auto self = weak.lock())
                                     self->installedApplicationsChanged();
                             });

    setUpInitialState();

    {
        std::lock_guard lock(monitoredMutex_);
        interestListChanged();
    }
    // Changes are moved to tqdQueue(), where they are applied one after another in the order they
    // were posted.
    environment_->setApplicationStateHandler([weak](const Dictionary& change) {
        tqdQueue()->async([weak, change] {
            if (auto self = weak.lock())
                self->applicationStateChanged(change);
        });
    });

    log().notice("Monitoring watch app UI states");
    environment_->startObservingDialkitApplicationUIActiveStateInfo(
        {}, kTQDInterestedUIStateTypes,
        [weak](const std::optional<Dictionary>& info, const std::optional<platform::Error>& error) {
            if (auto self = weak.lock())
                self->uiStatesChanged(info, error);
        });
}

// Callbacks already under way hold weak pointers and do nothing once the monitor is gone. The
// state handler is cleared because the environment is shared and may outlive this object.
TQDSystemMonitor::~TQDSystemMonitor() {
    for (auto token : notificationTokens_)
        platform::notify::NotificationCenter::defaultCenter().removeObserver(token);
    if (applicationsUpdatedToken_ >= 0)
        notify_cancel(applicationsUpdatedToken_);
    environment_->setApplicationStateHandler(nullptr);
    operationQueue_->cancelAllOperations();
    notifyOperationQueue_->cancelAllOperations();
}

// --- observers --------------------------------------------------------------------------------

void TQDSystemMonitor::addObserver(const std::shared_ptr<TQDSystemObserver>& observer) {
    if (!observer)
        return;
    std::lock_guard lock(mutex_);
    // An observer added twice is kept once, so it hears each event once.
    for (const auto& o : observers_)
        if (o.lock() == observer)
            return;
    observers_.push_back(observer);
}

void TQDSystemMonitor::removeObserver(const std::shared_ptr<TQDSystemObserver>& observer) {
    if (!observer)
        return;
    std::lock_guard lock(mutex_);
    // Also clears out entries whose observer no longer exists, since observers are held weakly.
    std::erase_if(observers_, [&](const auto& o) {
        auto strong = o.lock();
        return !strong || strong == observer;
    });
}

// Returns strong references in a copy: callers can go through it without mutex_, and no observer
// is destroyed during the loop.
std::vector<std::shared_ptr<TQDSystemObserver>> TQDSystemMonitor::observers() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<TQDSystemObserver>> out;
    for (const auto& o : observers_)
        if (auto strong = o.lock())
            out.push_back(strong);
    return out;
}

std::shared_ptr<dispatch::JXOperation> TQDSystemMonitor::notifyObserversQueued(TQDSystemEvent event) {
    std::weak_ptr<TQDSystemMonitor> weak = weak_from_this();
    // The block has to ask its own operation whether it was cancelled, but the operation does not
    // exist until the block is made. The holder is filled in afterwards, before the operation is
    // queued, and is weak so that the two do not keep each other alive.
    auto holder = std::make_shared<std::weak_ptr<dispatch::JXOperation>>();
    auto operation = dispatch::JXBlockOperation::blockOperationWithBlock([weak, holder, event] {
        auto self = weak.lock();
        auto op = holder->lock();
        if (!self || !op || op->isCancelled())
            return;
        // Waiting here keeps the notify queue busy until the observers have been told, so the next
        // event cannot overtake this one. The second cancellation check catches a reset that ran
        // on tqdQueue() while this block was waiting for its turn.
        tqdQueue()->sync([&] {
            if (!op->isCancelled())
                self->notifyObservers(event);
        });
    });
    *holder = operation;
    operation->setName(std::string(TQDSystemEventName(event)));
    notifyOperationQueue_->addOperation(operation);
    return operation;
}

void TQDSystemMonitor::notifyObservers(TQDSystemEvent event) {
    for (const auto& observer : observers()) {
        log().info("%{public}@ of %{public}@", observer->observerDescription(), TQDSystemEventName(event));
        TQDSystemEventDeliver(*observer, event);
    }
}

// --- set-up -----------------------------------------------------------------------------------

void TQDSystemMonitor::resetInitialState() {
    for (const auto& q : {operationQueue_, notifyOperationQueue_}) {
        // Suspended before cancelling, so that no waiting operation starts in between.
        q->setSuspended(true);
        q->cancelAllOperations();
    }
    std::lock_guard lock(stateMutex_);
    // A set-up that has already posted its completion cannot be cancelled any more. It compares
    // this number and drops out.
    ++generation_;
    initialSetUpComplete_ = false;
    isPaired_ = false;
    pairingID_.reset();
    pairedDeviceInformation_.reset();
    pairedDevicesPairingIDs_.reset();
    LumoraApplicationsContainingWatchApp_.reset();
    LumoraAppBundleIDToExtensionBundleID_.reset();
    // Likewise keeps a companion look-up that is under way from storing its answer after the
    // reset.
    ++applicationsGeneration_;
    watchAppForCompanion_.clear();
}

void TQDSystemMonitor::setUpInitialState() {
    log().info("%s", "-[TQDSystemMonitor setUpInitialState]");
    auto operation = TQDRetrieveInitialStateOperation::create(weak_from_this(), environment_);
    // Puts set-up ahead of retrievals that notifications added while the queue was suspended.
    operation->setQueuePriority(dispatch::JXOperationQueuePriorityVeryHigh);
    uint64_t generation;
    {
        std::lock_guard lock(stateMutex_);
        // Read before the operation is queued, so a reset at any later point shows. For example, a
        // set-up begun at generation 3 finds 4 after a reset and leaves the state alone.
        generation = generation_;
    }
    std::weak_ptr<TQDSystemMonitor> weak = weak_from_this();
    std::weak_ptr<TQDRetrieveInitialStateOperation> weakOperation = operation;
    operation->setCompletionBlock([weak, weakOperation, generation] {
        auto self = weak.lock();
        auto op = weakOperation.lock();
        // Covers a reset that came while the operation ran; the generation check below covers one
        // that comes after this point.
        if (!self || !op || op->isCancelled())
            return;
        // The notify queue stays suspended after a failure, so events keep waiting until a later
        // set-up completes.
        if (op->failed()) {
            log().error("initial set up failed. Awaiting trigger to try set up again");
            return;
        }
        tqdQueue()->async([weak, generation] {
            auto self = weak.lock();
            if (!self)
                return;
            {
                std::lock_guard lock(self->stateMutex_);
                if (self->generation_ != generation)
                    return; // reset since: a newer set-up is on its way
                self->initialSetUpComplete_ = true;
            }
            log().notice("complete");
            // Queued with the highest priority before the queue is resumed, so observers hear of
            // the completed set-up ahead of the changes that gathered during it.
            self->notifyObserversQueued(TQDSystemEvent::InitialSetUpComplete)
                ->setQueuePriority(dispatch::JXOperationQueuePriorityVeryHigh);
            self->notifyOperationQueue_->setSuspended(false);
        });
    });
    operationQueue_->addOperation(operation);
    operationQueue_->setSuspended(false);
}

void TQDSystemMonitor::pairingChanged(const std::string& name) {
    log().notice("%{public}@", name);
    bool byHOP;
    {
        std::lock_guard lock(mutex_);
        byHOP = switchNotifiedByHOP_;
    }
    // After a switch announced by HOP, a pairing notice marks the end of that switch. It leads to
    // a full set-up instead of a single retrieval.
    if (byHOP && name == pq::PQPairedDeviceRegistryDeviceDidPairNotification) {
        switchCompleted(name);
        return;
    }
    auto operation = TQDRetrievePairedListOperation::create(weak_from_this(), environment_);
    std::weak_ptr<TQDSystemMonitor> weak = weak_from_this();
    std::weak_ptr<TQDRetrievePairedListOperation> weakOperation = operation;
    // The delegate has already been given a successful retrieval's result when this runs. A paired
    // phone calls for a fresh list of apps. With no phone paired, set-up is started if it has not
    // completed; if it has, nothing more is needed.
    operation->setCompletionBlock([weak, weakOperation] {
        auto self = weak.lock();
        auto op = weakOperation.lock();
        if (!self || !op || op->isCancelled())
            return;
        if (op->paired()) {
            self->installedApplicationsChanged();
            return;
        }
        if (!self->initialSetUpComplete()) {
            log().notice("unpaired from all watches");
            self->setUpInitialState();
        }
    });
    operationQueue_->addOperation(operation);
}

void TQDSystemMonitor::installedApplicationsChanged() {
    // Kept watch-app answers are dropped before the new retrieval is queued, so later look-ups ask
    // the registry again.
    registryChanged();
    operationQueue_->addOperation(TQDRetrieveInstalledAppsListOperation::create(weak_from_this(), environment_));
}

// Both sources can announce the same switch, and it must reset the state once. HOP first sets its
// flag and resets; PQ then finds HOP's flag set and returns. If HOP announces again, PQ's flag is
// cleared and the state is reset anew.
void TQDSystemMonitor::switchStarted(Source source) {
    bool otherAnnounced;
    {
        std::lock_guard lock(mutex_);
        bool& mine = source == Source::HOP ? switchNotifiedByHOP_ : switchNotifiedByPQ_;
        bool& other = source == Source::HOP ? switchNotifiedByPQ_ : switchNotifiedByHOP_;
        if (mine)
            other = false; // the same source again: a new switch
        mine = true;
        otherAnnounced = other;
    }
    if (otherAnnounced)
        return;
    std::weak_ptr<TQDSystemMonitor> weak = weak_from_this();
    tqdQueue()->async([weak, source] {
        auto self = weak.lock();
        if (!self)
            return;
        log().notice("active device switch started by %{public}s", source == Source::HOP ? "HOP" : "PQ");
        self->resetInitialState();
        // Told directly and not through the notify queue, which the reset has just suspended: a
        // queued event would not arrive until the next set-up had completed.
        self->notifyObservers(TQDSystemEvent::ActiveDeviceSwitchStarted);
    });
}

void TQDSystemMonitor::handleSwitchStartedByHOP() { switchStarted(Source::HOP); }

void TQDSystemMonitor::switchCompleted(const std::string& name) {
    log().notice("%s: %@", "-[TQDSystemMonitor switchCompleted:]", name);
    std::weak_ptr<TQDSystemMonitor> weak = weak_from_this();
    // Posted to the same serial queue as the reset in switchStarted(), so a reset posted earlier
    // runs before this set-up. Clearing both flags lets the next announcement from either source
    // count as a new switch.
    tqdQueue()->async([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        {
            std::lock_guard lock(self->mutex_);
            self->switchNotifiedByHOP_ = false;
            self->switchNotifiedByPQ_ = false;
        }
        self->setUpInitialState();
    });
}

// --- operation delegate -----------------------------------------------------------------------

void TQDSystemMonitor::onqueue_retrievedPairingStateIsPaired(bool paired, const std::optional<std::string>& pairingID,
                                                             const std::optional<std::string>& information,
                                                             const std::optional<std::set<std::string>>& pairingIDs) {
    log().notice("isPaired: %s, pairingID: %{public}@, pairedDevicesPairingIDs: %{public}@, "
                 "pairedDeviceInformation: '%{public}@'",
                 yesNo(paired), orNull(pairingID), compact(pairingIDs), orNull(information));
    bool changed;
    {
        std::lock_guard lock(stateMutex_);
        // The device text is stored but does not count as a change, so a phone that was merely
        // renamed causes no event.
        if (pairedDeviceInformation_ != information)
            pairedDeviceInformation_ = information;
        changed = paired != isPaired_ || differs(pairingID_, pairingID) || differs(pairedDevicesPairingIDs_, pairingIDs);
        isPaired_ = paired;
        pairingID_ = pairingID;
        pairedDevicesPairingIDs_ = pairingIDs;
    }
    // Called after the lock is released. During set-up the event waits in the suspended notify
    // queue.
    if (changed)
        notifyObserversQueued(TQDSystemEvent::PairedListChanged);
}

void TQDSystemMonitor::onqueue_retrievedInstalledAppsListCurrentlyInstalledApps(
    const std::optional<std::set<std::string>>&, const std::optional<std::set<std::string>>& containing) {
    bool changed;
    {
        // This result arrives on the retrieval operation's own thread and not on tqdQueue(), so
        // the lock is what protects the state here.
        std::lock_guard lock(stateMutex_);
        changed = differs(LumoraApplicationsContainingWatchApp_, containing);
        LumoraApplicationsContainingWatchApp_ = containing;
    }
    if (!changed)
        return;
    log().notice("LumoraApplicationsContainingWatchApp: %{public}@", compact(containing));
    notifyObserversQueued(TQDSystemEvent::InstalledApplicationsChanged);
}

// --- properties -------------------------------------------------------------------------------

bool TQDSystemMonitor::tetherlinkServiceAvailable() const { return pairingID().has_value(); }

// This getter and those below return copies and take the lock for one value at a time. Two calls
// in a row may therefore see the state before and after a reset.
bool TQDSystemMonitor::initialSetUpComplete() const {
    std::lock_guard lock(stateMutex_);
    return initialSetUpComplete_;
}
bool TQDSystemMonitor::isPaired() const {
    std::lock_guard lock(stateMutex_);
    return isPaired_;
}
std::optional<std::string> TQDSystemMonitor::pairingID() const {
    std::lock_guard lock(stateMutex_);
    return pairingID_;
}
std::optional<std::string> TQDSystemMonitor::pairedDeviceInformation() const {
    std::lock_guard lock(stateMutex_);
    return pairedDeviceInformation_;
}
std::optional<std::set<std::string>> TQDSystemMonitor::pairedDevicesPairingIDs() const {
    std::lock_guard lock(stateMutex_);
    return pairedDevicesPairingIDs_;
}
bool TQDSystemMonitor::activeDeviceConnected() const {
    std::lock_guard lock(stateMutex_);
    return activeDeviceConnected_;
}
bool TQDSystemMonitor::remoteFirstUnlocked() const {
    std::lock_guard lock(stateMutex_);
    return remoteFirstUnlocked_;
}
std::optional<std::set<std::string>> TQDSystemMonitor::LumoraApplicationsContainingWatchApp() const {
    std::lock_guard lock(stateMutex_);
    return LumoraApplicationsContainingWatchApp_;
}
std::optional<std::map<std::string, std::string>> TQDSystemMonitor::LumoraAppBundleIDToExtensionBundleID() const {
    std::lock_guard lock(stateMutex_);
    return LumoraAppBundleIDToExtensionBundleID_;
}
std::map<std::string, int64_t> TQDSystemMonitor::monitoredBundleIDs() const {
    // The identifiers have a lock of their own, because it is held while the interest list is
    // handed to the environment; readers of the other state need not wait for that.
    std::lock_guard lock(monitoredMutex_);
    return monitoredBundleIDs_;
}

// The reset does not touch this flag or remoteFirstUnlocked_, so both keep their values across a
// switch of phones.
void TQDSystemMonitor::setActiveDeviceConnected(bool connected) {
    bool changed;
    {
        std::lock_guard lock(stateMutex_);
        changed = activeDeviceConnected_ != connected;
        activeDeviceConnected_ = connected;
    }
    log().notice("activeDeviceConnected: %s", yesNo(connected));
    if (changed)
        notifyObserversQueued(TQDSystemEvent::ActiveDeviceConnectedChanged);
}

void TQDSystemMonitor::setRemoteFirstUnlocked(bool unlocked) {
    bool changed;
    {
        std::lock_guard lock(stateMutex_);
        changed = remoteFirstUnlocked_ != unlocked;
        remoteFirstUnlocked_ = unlocked;
    }
    if (changed)
        notifyObserversQueued(TQDSystemEvent::RemoteFirstUnlockedChanged);
}

// --- process states ---------------------------------------------------------------------------

std::string TQDSystemMonitor::applicationStateStringForState(uint64_t state) {
    // Rows are compared as whole values and not tested as bits: 8 gives the foreground name, while
    // 12, which is 4 and 8 together, gives "Unexpected".
    for (const auto& row : kStateNames)
        if (row.state == state)
            return row.name;
    return "Unexpected";
}

// The caller must hold monitoredMutex_. The environment is given the complete list and not the
// difference, so the lock also keeps two lists from being sent in the wrong order.
void TQDSystemMonitor::interestListChanged() {
    std::vector<std::string> keys;
    for (const auto& [id, count] : monitoredBundleIDs_)
        keys.push_back(id);
    environment_->updateInterestedBundleIDs(keys);
}

void TQDSystemMonitor::startMonitoringBundleID(const std::optional<std::string>& bundleID) {
    if (!bundleID) {
        log().error("nil bundle ID");
        return;
    }
    // Identifiers are counted, and the environment hears of the first start and the last stop. Two
    // starts and one stop leave the count at 1 with the interest list sent once.
    std::lock_guard lock(monitoredMutex_);
    auto it = monitoredBundleIDs_.find(*bundleID);
    int64_t count = 1;
    if (it != monitoredBundleIDs_.end()) {
        count = ++it->second;
    } else {
        monitoredBundleIDs_[*bundleID] = 1;
        interestListChanged();
    }
    log().notice("%{public}@, numMonitored: %ld", *bundleID, count);
}

void TQDSystemMonitor::stopMonitoringBundleID(const std::optional<std::string>& bundleID) {
    if (!bundleID) {
        log().error("nil bundle ID");
        return;
    }
    std::lock_guard lock(monitoredMutex_);
    auto it = monitoredBundleIDs_.find(*bundleID);
    // A stop without a matching start is ignored, so a count cannot go below zero.
    if (it == monitoredBundleIDs_.end() || it->second <= 0)
        return;
    log().notice("%{public}@, numMonitored: %ld", *bundleID, it->second - 1);
    if (it->second > 1) {
        --it->second;
        return;
    }
    monitoredBundleIDs_.erase(it);
    interestListChanged();
    log().notice("removed %{public}@", *bundleID);
    // Without monitoring, the stored state would grow stale, so it is dropped and later questions
    // go to the environment. The barrier keeps the erase apart from readers on the concurrent
    // queue, and posting it avoids waiting with the lock held.
    std::weak_ptr<TQDSystemMonitor> weak = weak_from_this();
    watchProcessStatesQueue_->barrierAsync([weak, id = *bundleID] {
        if (auto self = weak.lock())
            self->watchProcessStates_.erase(id);
    });
}

void TQDSystemMonitor::applicationStateChanged(const Dictionary& change) {
    // A change without these keys is taken as an empty identifier and state 0, which is the
    // unknown state.
    const std::string bundleID = platform::getOr<std::string>(change, platform::appstate::TRXApplicationStateDisplayIDKey, "");
    const uint64_t state = platform::getOr<uint64_t>(change, platform::appstate::TRXApplicationStateKey, 0);
    auto snapshot = observers();
    log().notice("%s for bundleID: %{public}@", applicationStateStringForState(state), bundleID);
    // Waits until the state is stored, so an observer that asks applicationStateForBundleID() from
    // its callback gets the new one.
    watchProcessStatesQueue_->barrierSync([&] { watchProcessStates_[bundleID] = state; });
    for (const auto& observer : snapshot) {
        if (state == platform::appstate::TRXApplicationStateTerminated)
            observer->systemObserverAppDidTerminateForBundleID(bundleID);
        else if (state == platform::appstate::TRXApplicationStateBackgroundTaskSuspended)
            observer->systemObserverAppDidSuspendForBundleID(bundleID);
        // Sent for every state, and after the specific call where there is one: an app that
        // terminates gives each observer two calls.
        observer->systemObserverProcessStateChangedForBundleID(bundleID);
    }
}

uint64_t TQDSystemMonitor::applicationStateForBundleID(const std::string& bundleID) {
    std::optional<uint64_t> stored;
    // Reads may run side by side; the writers use barriers. A stored 0 still counts as an answer,
    // and the environment is asked only when there is no entry. Its answer is not stored.
    watchProcessStatesQueue_->sync([&] {
        auto it = watchProcessStates_.find(bundleID);
        if (it != watchProcessStates_.end())
            stored = it->second;
    });
    return stored ? *stored : environment_->applicationStateForApplication(bundleID);
}

// --- hosting service and registry look-ups ----------------------------------------------------

void TQDSystemMonitor::addWatchAppBundleIDUIStateMonitoring(const std::string& bundleID) {
    log().notice("%{public}@", bundleID);
    environment_->addObservedDialkitApplicationUIActiveState(bundleID);
}

void TQDSystemMonitor::removeWatchAppBundleIDUIStateMonitoring(const std::string& bundleID) {
    log().notice("%{public}@", bundleID);
    environment_->removeObservedDialkitApplicationUIActiveState(bundleID);
}

void TQDSystemMonitor::uiStatesChanged(const std::optional<Dictionary>& info, const std::optional<platform::Error>& error) {
    log().info("UI Active State Info %{public}@", info ? Value(*info) : Value());
    // On an error the observers are not called, so they keep what they last heard.
    if (error) {
        log().error("error: %{public}@", *error);
        return;
    }
    auto snapshot = observers();
    log().info("Notifying observers of UI state change");
    // With neither information nor an error, observers are given an empty dictionary.
    const Dictionary states = info ? *info : Dictionary{};
    for (const auto& observer : snapshot)
        observer->systemObserverWatchAppUIStatesChanged(states);
}

void TQDSystemMonitor::extensionSupportsBackgroundLaunch(const std::string& bundleID, std::function<void(bool)> completion) {
    environment_->fetchExtensionCapabilitiesForAppBundleID(
        bundleID, [completion = std::move(completion)](const std::optional<Dictionary>& capabilities,
                                                       const std::optional<platform::Error>&) {
            // Stays false for a failed fetch, a missing key, a value that is not a number, and 0.
            // A failure is thus reported as "not supported" and not as an error.
            bool supported = false;
            if (capabilities) {
                auto it = capabilities->find(platform::workspace::MXExtensionBackgroundTaskSupportKey);
                supported = it != capabilities->end() && it->second.isNumber() && it->second.asInt() != 0;
            }
            if (completion)
                completion(supported);
        });
}

void TQDSystemMonitor::watchAppBundleIDForCompanionAppBundleID(
    const std::string& companionBundleID,
    const std::function<void(const std::optional<std::string>&, const std::optional<platform::Error>&)>& completion) {
    std::optional<std::string> watchApp;
    uint64_t generation = 0;
    bool observe = false;
    {
        // The generation is read together with the cache, before the registry is asked. If it was
        // 7 and a change makes it 8 during the look-up, the answer is still passed on but not
        // kept. The observing flag is set under the same lock, so one caller alone registers for
        // changes.
        std::lock_guard lock(stateMutex_);
        auto kept = watchAppForCompanion_.find(companionBundleID);
        if (kept != watchAppForCompanion_.end())
            watchApp = kept->second;
        generation = applicationsGeneration_;
        observe = !observingApplications_;
        observingApplications_ = true;
    }
    // A kept answer is delivered before the function returns and after the lock is released, so
    // the completion may call the monitor again.
    if (watchApp)
        return completion(watchApp, std::nullopt);
    // Watching starts before the first answer is kept, so no change after it goes unheard.
    if (observe) {
        std::weak_ptr<TQDSystemMonitor> weak = weak_from_this();
        environment_->observeApplicationChanges([weak] {
            if (auto self = weak.lock())
                self->registryChanged();
        });
    }
    auto proxy = environment_->applicationProxyForCompanionIdentifier(companionBundleID);
    watchApp = proxy ? proxy->bundleIdentifier() : std::nullopt;
    // A missing watch app is not remembered, so the next call asks again. The caller then gets no
    // identifier and no error.
    if (watchApp) {
        std::lock_guard lock(stateMutex_);
        if (generation == applicationsGeneration_)
            watchAppForCompanion_[companionBundleID] = *watchApp;
    }
    completion(watchApp, std::nullopt);
}

// The number and the map change under one lock: a look-up that began before this finds a different
// generation and cannot put its old answer back.
void TQDSystemMonitor::registryChanged() {
    std::lock_guard lock(stateMutex_);
    ++applicationsGeneration_;
    watchAppForCompanion_.clear();
}

std::optional<std::string> TQDSystemMonitor::extensionBundleIDForCompanionAppID(const std::optional<std::string>& companion) {
    if (!companion)
        return std::nullopt;
    {
        // Answers are kept per companion until resetInitialState() drops the whole map.
        std::lock_guard lock(stateMutex_);
        if (LumoraAppBundleIDToExtensionBundleID_) {
            auto it = LumoraAppBundleIDToExtensionBundleID_->find(*companion);
            if (it != LumoraAppBundleIDToExtensionBundleID_->end()) {
                log().debug("Using cached value %{public}@", it->second);
                return it->second;
            }
        }
    }
    // Asked without the lock, so a slow answer does not hold up other readers. Two callers may
    // both ask for the same companion, and the later one then overwrites the entry.
    auto extension = environment_->extensionIdentifieForCompanionApplicationBundleIdentifier(*companion);
    if (!extension)
        return std::nullopt;
    {
        std::lock_guard lock(stateMutex_);
        // The map is absent until the first answer, hence the fallback to an empty one. Copying
        // under the lock keeps entries that others added during the look-up.
        auto copy = LumoraAppBundleIDToExtensionBundleID_.value_or(std::map<std::string, std::string>{});
        copy[*companion] = *extension;
        LumoraAppBundleIDToExtensionBundleID_ = std::move(copy);
    }
    log().info("caching value %{public}@", *extension);
    return extension;
}

std::optional<std::string> TQDSystemMonitor::dataContainerURLForBundleID(const std::string& bundleID) {
    auto proxy = environment_->addonKitProxyForIdentifier(bundleID);
    auto url = proxy ? proxy->dataContainerURL() : std::nullopt;
    if (!url || url->empty())
        return std::nullopt;
    // Callers get a directory with a closing slash: "/a/b" becomes "/a/b/", and one that has it
    // already is unchanged. An empty location counts as none.
    if (url->back() != '/')
        url->push_back('/');
    return url;
}

// The result is empty both when the registry does not know the device and when its pairing
// identifier is not a UUID.
std::optional<std::string> TQDSystemMonitor::pairingIDForBTUUID(const platform::Uuid& bluetoothUUID) {
    auto device = environment_->deviceForBTDeviceID(bluetoothUUID.string());
    if (!device)
        return std::nullopt;
    Value id = device->valueForProperty(pq::PQDevicePropertyPairingID);
    if (!id.isUuid())
        return std::nullopt;
    return id.asUuid().string();
}

// --- descriptions -----------------------------------------------------------------------------

std::string TQDSystemMonitor::deviceInformation() {
    std::optional<std::string> prefix;
    {
        std::lock_guard lock(stateMutex_);
        prefix = deviceInformationPrefix_;
    }
    // These answers are asked for once and kept as a prefix; the battery is asked for on each
    // call. The lock is not held while asking, so two first callers may both build the prefix, and
    // the later one is kept.
    if (!prefix) {
        Dictionary a = environment_->copyMultipleAnswers(
            {"BuildVersion", "IsSimulator", "marketing-name", "ProductName", "ProductType", "ProductVersion", "ReleaseType"});
        auto text = [&](const char* key) { return platform::getOr<std::string>(a, key, "(null)"); };
        // A simulator is named as such whatever its release type; otherwise the release type is
        // used, and "Production" stands when there is none.
        std::string kind = "Production";
        if (platform::getOr<bool>(a, "IsSimulator", false))
            kind = "Simulator";
        else if (auto release = platform::get<std::string>(a, "ReleaseType"))
            kind = *release;
        prefix = platform::log::format("%@: %@, %@, ", kind,
                                       platform::log::format("%@ (%@)", text("marketing-name"), text("ProductType")),
                                       platform::log::format("%@ %@ (%@)", text("ProductName"), text("ProductVersion"),
                                                             text("BuildVersion")));
        std::lock_guard lock(stateMutex_);
        deviceInformationPrefix_ = prefix;
    }
    Dictionary battery = environment_->copyMultipleAnswers({"BatteryCurrentCapacity", "BatteryIsCharging"});
    const int capacity = static_cast<int>(platform::getOr<int64_t>(battery, "BatteryCurrentCapacity", 0));
    const bool charging = platform::getOr<bool>(battery, "BatteryIsCharging", false);
    // A capacity of 80 on the charger ends the text with "80% (charging)". Missing battery answers
    // end it with "0% (not charging)".
    return *prefix + platform::log::format("%d%% (%@)", capacity, charging ? "charging" : "not charging");
}

std::string TQDSystemMonitor::state() {
    // No lock is held for the whole text: each value is fetched by its own getter, so a change
    // during a dump can show in some lines and not in others.
    std::vector<std::string> operations;
    for (const auto& op : operationQueue_->operations())
        operations.push_back(op->description());
    std::vector<std::string> observerNames;
    for (const auto& o : observers())
        observerNames.push_back(o->observerDescription());
    const std::string information = deviceInformation();

    std::string out;
    out += "TQDSystemMonitor\n";
    out += "-------------\n";
    out += platform::log::format("Initial Set Up Complete: %s\n", yesNo(initialSetUpComplete()));
    out += platform::log::format("Device Information: %@\n", information);
    out += platform::log::format("Is Paired: %s, Pairing ID: %s\n", yesNo(isPaired()), orNull(pairingID()));
    out += platform::log::format("Paired Device Information: %@\n", orNull(pairedDeviceInformation()));
    out += platform::log::format("Active Device Connected: %s\n", yesNo(activeDeviceConnected()));
    out += platform::log::format("Remote First Unlocked: %s\n", yesNo(remoteFirstUnlocked()));
    out += platform::log::format("Operation Queue: %@, Operations: %@\n", operationQueue_->description(), compact(operations));
    out += platform::log::format("Observers: %@\n", compact(observerNames));
    out += platform::log::format("Monitor: %@, Monitored Bundle IDs: %@\n",
                                 environment_->applicationStateMonitorDescription(), compactMap(monitoredBundleIDs()));
    out += platform::log::format("Lumora Applications Containing Watch App: %@\n",
                                 compact(LumoraApplicationsContainingWatchApp()));
    out += platform::log::format("Lumora App Bundle ID To Extension Bundle ID: %@\n",
                                 compact(LumoraAppBundleIDToExtensionBundleID()));
    return out;
}

} // namespace connectivity
