/*
 * Drives the reinstall of system apps through one install coordinator per bundle ID. A request or
 * a recovered coordinator is moved onto a serial internal queue, tracked in a map with this object
 * as its observer, and then given whatever it still lacks: placeholder, on-demand promises,
 * install options and finally the asset promise, whose download attempt fills it. Observer
 * callbacks and restarts come back through the same queue, which is what protects the map. Methods
 * prefixed _onQueue_ belong on that queue, and most assert it. Failures on the queue are logged
 * rather than returned to the requester.
 */
#include "appinstall/FRYWristelApplicationInstaller.h"

#include "appinstall/FRYAppAssetDownloadAttempt.h"
#include "appinstall/FRYLog.h"
#include "appinstall/FRYUtilities.h"

namespace appinstall {

namespace ws = platform::workspace;
using platform::Array;
using platform::Error;

std::shared_ptr<FRYWristelApplicationInstaller> FRYWristelApplicationInstaller::create(
    FRYApplicationInstallerEnvironment environment) {
    // The constructor is private, which rules out make_shared. Recovery has to wait until a
    // shared_ptr owns the object, because recoverCoordinators calls shared_from_this, which throws
    // inside a constructor.
    auto installer = std::shared_ptr<FRYWristelApplicationInstaller>(
        new FRYWristelApplicationInstaller(std::move(environment)));
    installer->recoverCoordinators();
    return installer;
}

// The queue is serial, so its blocks run one at a time and the coordinator map needs no lock.
FRYWristelApplicationInstaller::FRYWristelApplicationInstaller(FRYApplicationInstallerEnvironment environment)
    : env_(std::move(environment)),
      internalQueue_(platform::dispatch::Queue::serial("com.velbin.wareferryd.WristelApplicationInstaller")) {}

// Coordinators this client made before the daemon last ended are taken back.
void FRYWristelApplicationInstaller::recoverCoordinators() {
    // An environment without this function has nothing to recover, and the installer simply starts
    // with an empty map.
    if (!env_.enumerateCoordinators)
        return;
    auto self = shared_from_this();
    Error error;
    const bool enumerated = env_.enumerateCoordinators(
        [self](const std::shared_ptr<Coordinator>& coordinator) {
            if (!coordinator)
                return;
            const std::string bundleID = coordinator->bundleID();
            // Coordinators of other clients are left untouched: taking one over would replace its
            // observer and add promises to another client's install.
            if (coordinator->creatorIdentifier() != kFRYInstallClientIdentifier) {
                FRYLog(kFRYLogLevelNotice, "init", "Ignoring %@ for %@, created by %lu", coordinator->description(),
                       bundleID, static_cast<unsigned long>(coordinator->creatorIdentifier()));
                return;
            }
            // Tracking and updating assert the internal queue, so the enumeration callback only
            // hands the work over. Tracking goes first so that the observer is in place before any
            // promise is set.
            self->internalQueue_->async([self, coordinator, bundleID] {
                FRYLog(kFRYLogLevelNotice, "init", "Recovered %@ for %@", coordinator->description(), bundleID);
                self->_onQueue_startTrackingCoordinator(coordinator, bundleID);
                self->_onQueue_updateCoordinatorAndStartDownloadIfNecessary(coordinator, bundleID);
            });
        },
        &error);
    if (!enumerated)
        FRYLog(kFRYLogLevelError, "init", "Failed to enumerate install coordinators: %@", error);
}

// An install is skipped only when all five conditions hold: there is a proxy, it is installed, its
// state is valid, it is no placeholder and it has no parallel placeholder. An installed, valid app
// that still has a parallel placeholder therefore returns true, and so does a null proxy.
bool FRYWristelApplicationInstaller::shouldInstallApplicationForProxy(const ws::RNApplicationProxy* proxy) {
    return !(proxy && proxy->isInstalled() && proxy->appState().isValid && !proxy->isPlaceholder() &&
             !proxy->hasParallelPlaceholder());
}

// Outside requests start with isRetry false; _startOver is the one caller that passes true.
bool FRYWristelApplicationInstaller::downloadAndInstallApplicationWithBundleID(const std::string& bundleID) {
    return downloadAndInstall(bundleID, false);
}

// Checks the registry twice: here, to give the caller an immediate answer, and again on the queue
// just before work begins. A true result means the work was queued, not that the app will be
// installed, since the second check or a later failure can still end it.
bool FRYWristelApplicationInstaller::downloadAndInstall(const std::string& bundleID, bool isRetry) {
    FRYLog(kFRYLogLevelDebug, "downloadAndInstallApplicationWithBundleID", "request to download and install app: %@",
           bundleID);
    auto proxy = env_.applicationProxy ? env_.applicationProxy(bundleID) : nullptr;
    if (!shouldInstallApplicationForProxy(proxy.get()))
        return false;
    auto self = shared_from_this();
    internalQueue_->async([self, bundleID, proxy, isRetry] {
        // Looked up afresh because earlier blocks on the queue may have taken long enough for the
        // app to be installed meanwhile, for instance by a previous request for the same bundle
        // ID.
        auto now = self->env_.applicationProxy ? self->env_.applicationProxy(bundleID) : nullptr;
        if (!shouldInstallApplicationForProxy(now.get()))
            return;
        // The flags logged are those seen when the request was made, while the decision above used
        // the newer lookup.
        FRYLog(kFRYLogLevelNotice, "downloadAndInstallApplicationWithBundleID",
               "Application proxy %@ not installed, lets downloadAndInstallApplicationWithBundleID:%@ isInstalled=%c "
               "appState.valid=%c proxy.isPlaceholder=%c proxy.hasParallelPlaceholder=%c",
               bundleID, bundleID, FRYYesNoChar(proxy && proxy->isInstalled()),
               FRYYesNoChar(proxy && proxy->appState().isValid), FRYYesNoChar(proxy && proxy->isPlaceholder()),
               FRYYesNoChar(proxy && proxy->hasParallelPlaceholder()));
        if (auto coordinator = self->_onQueue_createCoordinatorForBundleID(bundleID))
            self->_onQueue_updateCoordinatorAndStartDownloadIfNecessary(coordinator, bundleID, isRetry);
    });
    return true;
}

// Returns a coordinator that is already tracked, or null when none could be had or another client
// owns the existing one. Callers can go straight on to updating it.
std::shared_ptr<FRYWristelApplicationInstaller::Coordinator>
FRYWristelApplicationInstaller::_onQueue_createCoordinatorForBundleID(const std::string& bundleID) {
    platform::dispatch::assertOnQueue(internalQueue_);
    bool created = false;
    Error error;
    // Passing true asks for a new coordinator when the app has none; created then tells a new one
    // from one that already existed.
    auto coordinator = env_.coordinatorForApp
                           ? env_.coordinatorForApp(bundleID, kFRYInstallClientIdentifier, true, &created, &error)
                           : nullptr;
    if (!coordinator) {
        FRYLog(kFRYLogLevelError, __func__, "Failed to create coordinator for %@ : %@", bundleID, error);
        return nullptr;
    }
    // Only an existing coordinator can belong to someone else. One made earlier by this client
    // passes and is reused, so a repeated request continues the same install.
    if (!created && coordinator->creatorIdentifier() != kFRYInstallClientIdentifier) {
        FRYLog(kFRYLogLevelError, __func__, "Skipping because coordinator for %@ : %@ created by different client: %lu",
               bundleID, coordinator->description(), static_cast<unsigned long>(coordinator->creatorIdentifier()));
        return nullptr;
    }
    FRYLog(kFRYLogLevelNotice, __func__, "%s coordinator for %@ : %@", created ? "Created" : "Recovered", bundleID,
           coordinator->description());
    _onQueue_startTrackingCoordinator(coordinator, bundleID);
    return coordinator;
}

// Keeps one coordinator per bundle ID and makes this object its observer. Repeating the call with
// the same coordinator changes nothing; a different one replaces the old.
void FRYWristelApplicationInstaller::_onQueue_startTrackingCoordinator(const std::shared_ptr<Coordinator>& coordinator,
                                                                       const std::string& bundleID) {
    platform::dispatch::assertOnQueue(internalQueue_);
    auto it = bundleToInstallCoordinatorMap_.find(bundleID);
    if (it != bundleToInstallCoordinatorMap_.end() && it->second == coordinator) {
        FRYLog(kFRYLogLevelDebug, __func__, "Already tracking coordinator for %@ : %@", bundleID,
               coordinator->description());
        return;
    }
    if (it != bundleToInstallCoordinatorMap_.end()) {
        const auto& old = it->second;
        // The old coordinator is replaced in any case; the error is logged only if it was still
        // under way, as a finished or failed one is expected to give way.
        if (!old->isComplete() && !old->error())
            FRYLog(kFRYLogLevelError, __func__,
                   "Created new coordinator even though we were tracking old one which was not complete and had no "
                   "error for %@ : new: %@, old: %@",
                   bundleID, coordinator->description(), old->description());
        // Detached so that later callbacks from the replaced coordinator no longer arrive here.
        // This has to precede the map assignment below, since old refers to the entry being
        // overwritten.
        old->setObserver({});
    }
    // The map holds the coordinator strongly, so the observer is passed as a weak pointer; a
    // strong one back would keep both alive for good.
    coordinator->setObserver(weak_from_this());
    bundleToInstallCoordinatorMap_[bundleID] = coordinator;
}

void FRYWristelApplicationInstaller::_onQueue_stopTrackingCoordinator(const std::shared_ptr<Coordinator>& coordinator,
                                                                      const std::string& bundleID) {
    platform::dispatch::assertOnQueue(internalQueue_);
    coordinator->setObserver({});
    // The entry is erased only if it still holds this very coordinator. If A was replaced by B and
    // a late stop for A arrives, A loses its observer but B stays tracked.
    auto it = bundleToInstallCoordinatorMap_.find(bundleID);
    if (it != bundleToInstallCoordinatorMap_.end() && it->second == coordinator)
        bundleToInstallCoordinatorMap_.erase(it);
}

// Adds only what the coordinator lacks, so it serves a new coordinator and a half-prepared
// recovered one alike. One recovered with a placeholder and options but no asset promise goes
// straight to the download.
void FRYWristelApplicationInstaller::_onQueue_updateCoordinatorAndStartDownloadIfNecessary(
    const std::shared_ptr<Coordinator>& coordinator, const std::string& bundleID, bool isRetry) {
    platform::dispatch::assertOnQueue(internalQueue_);
    if (!coordinator) {
        FRYLog(kFRYLogLevelError, __func__, "Coordinator nil for %@ cannot continue", bundleID);
        return;
    }
    // A failed coordinator cannot be continued, so it is dropped from the map and a later request
    // can track another.
    if (auto error = coordinator->error()) {
        FRYLog(kFRYLogLevelError, __func__, "Coordinator for %@ : %@ has error: %@", bundleID,
               coordinator->description(), *error);
        _onQueue_stopTrackingCoordinator(coordinator, bundleID);
        return;
    }
    // Nothing is left to add. The entry stays in the map here; removing it is left to the observer
    // callbacks.
    if (coordinator->isComplete()) {
        FRYLog(kFRYLogLevelNotice, __func__, "Coordinator complete (doing nothing more) for %@ : %@", bundleID,
               coordinator->description());
        return;
    }
    // A missing placeholder or a failure in the next two steps is logged and does not stop the
    // asset promise from being set.
    _onQueue_ensurePlaceholder(coordinator, bundleID);
    Error error;
    // The empty array states that there are no on-demand resources to wait for; promises already
    // set are kept.
    if (!coordinator->hasInitialODRAssetPromises() && !coordinator->setInitialODRAssetPromises(Array{}, &error))
        FRYLog(kFRYLogLevelError, __func__, "Failed to set on-demand resource promises for %@ : %@ : %@", bundleID,
               coordinator->description(), error);
    if (!coordinator->hasInstallOptions())
        _onQueue_setInstallOptionsForCoordinator(coordinator, bundleID);
    // Comes last because it can hold the queue until the download starts, by which time the other
    // parts have been set.
    if (!coordinator->hasAppAssetPromise())
        _onQueue_setAppAssetDownloadPromiseForCoordinator(coordinator, bundleID, isRetry);
}

// Fetches the promised placeholder if the coordinator has one and makes one otherwise. The result
// is used only for logging, so the caller carries on either way.
void FRYWristelApplicationInstaller::_onQueue_ensurePlaceholder(const std::shared_ptr<Coordinator>& coordinator,
                                                                const std::string& bundleID) {
    std::shared_ptr<ws::OWPlaceholder> placeholder;
    if (!coordinator->hasPlaceholderPromise()) {
        placeholder = _onQueue_setPlaceholderPromiseForCoordinator(coordinator, bundleID);
    } else {
        Error error;
        placeholder = coordinator->placeholderPromiseWithError(&error);
        if (!placeholder)
            FRYLog(kFRYLogLevelError, "updateCoordinatorAndStartDownloadIfNecessary",
                   "Could not get placholderPromise for %@ : %@ : %@", bundleID, coordinator->description(), error);
    }
    if (!placeholder)
        FRYLog(kFRYLogLevelError, "updateCoordinatorAndStartDownloadIfNecessary",
               "placeholder nil (and could not be created) for %@ : %@", bundleID, coordinator->description());
}

// Makes a placeholder and hands it to the coordinator, returning it only if both steps worked.
// Null covers a missing factory, a failed creation and a refused promise alike.
std::shared_ptr<ws::OWPlaceholder> FRYWristelApplicationInstaller::_onQueue_setPlaceholderPromiseForCoordinator(
    const std::shared_ptr<Coordinator>& coordinator, const std::string& bundleID) {
    platform::dispatch::assertOnQueue(internalQueue_);
    Error error;
    auto placeholder = env_.makePlaceholder ? env_.makePlaceholder(bundleID, kFRYInstallClientIdentifier,
                                                                   kFRYPlaceholderInstallType, &error)
                                            : nullptr;
    if (!placeholder) {
        FRYLog(kFRYLogLevelError, __func__, "Failed to create placeholder for %@ : %@ : %@", bundleID,
               coordinator->description(), error);
        return nullptr;
    }
    const platform::Value described(placeholder->dictionary());
    if (!coordinator->setPlaceholderPromise(placeholder, &error)) {
        FRYLog(kFRYLogLevelError, __func__, "Failed to set placeholder promise %@ for %@ : %@ : %@", described, bundleID,
               error, coordinator->description());
        // A refused placeholder has no coordinator to use it, so it is cancelled with the same
        // error instead of being left pending.
        placeholder->cancelForReason(error, {});
        return nullptr;
    }
    FRYLog(kFRYLogLevelNotice, __func__, "Set placeholder promise for %@ : %@ : %@", bundleID,
           coordinator->description(), described);
    return placeholder;
}

// Reached only when the coordinator has no options yet, so those of a recovered coordinator are
// never overwritten.
void FRYWristelApplicationInstaller::_onQueue_setInstallOptionsForCoordinator(
    const std::shared_ptr<Coordinator>& coordinator, const std::string& bundleID) {
    platform::dispatch::assertOnQueue(internalQueue_);
    ws::ZEInstallOptions options;
    options.setInstallTargetType(1);
    options.setRnInstallType(1);
    options.setSystemAppInstall(true);
    Error error;
    if (coordinator->setInstallOptions(options, &error))
        FRYLog(kFRYLogLevelDebug, __func__, "Set install options for %@ : %@", bundleID, coordinator->description());
    else
        FRYLog(kFRYLogLevelError, __func__, "Failed to set install options for %@ : %@ : %@", bundleID,
               coordinator->description(), error);
}

// Holds the queue until the download has been started or the try has failed, at most the
// time-out: a catalog that never answers must not keep every later install waiting.
void FRYWristelApplicationInstaller::_onQueue_setAppAssetDownloadPromiseForCoordinator(
    const std::shared_ptr<Coordinator>& coordinator, const std::string& bundleID, bool isRetry) {
    platform::dispatch::assertOnQueue(internalQueue_);
    // The restart callback holds the installer weakly, so a pending attempt does not keep it
    // alive; if the installer is gone, the restart is dropped. The coordinator is captured
    // strongly because _startOver must still be able to detach it.
    std::weak_ptr<FRYWristelApplicationInstaller> weak = weak_from_this();
    auto attempt = FRYAppAssetDownloadAttempt::create(env_, coordinator, bundleID, isRetry, [weak, coordinator, bundleID] {
        if (auto self = weak.lock())
            self->_startOver(coordinator, bundleID);
    });
    attempt->start();
    // Blocks the internal queue, by default for up to 600 seconds, so other requests, callbacks
    // and trackedCoordinator wait behind it.
    attempt->waitUntilStarted(env_.assetStartTimeout);
}

// Replaces an attempt with a fresh request. Using async means this never waits for the queue, so
// it can be called even while the attempt is holding it in waitUntilStarted.
void FRYWristelApplicationInstaller::_startOver(const std::shared_ptr<Coordinator>& coordinator,
                                                const std::string& bundleID) {
    auto self = shared_from_this();
    internalQueue_->async([self, coordinator, bundleID] {
        // The old coordinator is detached before the new request is queued, so whichever
        // coordinator that request obtains is tracked from scratch. Passing true marks it as the
        // retry, and the registry check in downloadAndInstall can still end it if the app is
        // installed by now.
        self->_onQueue_stopTrackingCoordinator(coordinator, bundleID);
        self->downloadAndInstall(bundleID, true);
    });
}

// Only logs and queues the clean-up, since the map may be touched on the internal queue alone. The
// block holds the installer and the coordinator until it has run.
void FRYWristelApplicationInstaller::coordinatorDidCompleteSuccessfully(const std::shared_ptr<Coordinator>& coordinator) {
    const std::string bundleID = coordinator->bundleID();
    FRYLog(kFRYLogLevelNotice, "coordinatorDidCompleteSuccessfully", "Coordinator complete for %@ : %@", bundleID,
           coordinator->description());
    auto self = shared_from_this();
    internalQueue_->async([self, coordinator, bundleID] { self->_onQueue_stopTrackingCoordinator(coordinator, bundleID); });
}

// Cancellation ends the tracking just as success does; no new attempt is made from here, and the
// reason is only logged.
void FRYWristelApplicationInstaller::coordinatorCanceledWithReason(const std::shared_ptr<Coordinator>& coordinator,
                                                                   const std::optional<Error>& reason) {
    const std::string bundleID = coordinator->bundleID();
    FRYLog(kFRYLogLevelError, "coordinator:canceledWithReason:", "Coordinator for %@ : %@ cancelled for reason: %@",
           bundleID, coordinator->description(), reason);
    auto self = shared_from_this();
    internalQueue_->async([self, coordinator, bundleID] { self->_onQueue_stopTrackingCoordinator(coordinator, bundleID); });
}

// Waits for the internal queue, so it must not be called from a block on that queue: on a serial
// queue that would deadlock. It also waits behind blocks queued earlier, including a download
// start. Null means nothing is tracked for the bundle ID.
std::shared_ptr<FRYWristelApplicationInstaller::Coordinator>
FRYWristelApplicationInstaller::trackedCoordinator(const std::string& bundleID) {
    std::shared_ptr<Coordinator> found;
    // Capturing found by reference works because sync returns only after the block has finished.
    internalQueue_->sync([&] {
        auto it = bundleToInstallCoordinatorMap_.find(bundleID);
        if (it != bundleToInstallCoordinatorMap_.end())
            found = it->second;
    });
    return found;
}

} // namespace appinstall
