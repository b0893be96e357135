#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/KXAsset.h"
#include "platform/assets/KXAssetQuery.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/workspace/OWInitiatingAppInstallCoordinator.h"
#include "platform/workspace/RNApplicationProxy.h"

namespace appinstall {

// What the system-app installer works with: install coordination, the downloadable asset
// catalog and the registry. Built in main over the platform and by tests over fakes.
struct FRYApplicationInstallerEnvironment {
    using Coordinator = platform::workspace::OWInitiatingAppInstallCoordinator;

    std::function<bool(const Coordinator::Block& block, platform::Error* error)> enumerateCoordinators;
    std::function<std::shared_ptr<Coordinator>(const std::string& bundleID, uint64_t clientID,
                                               bool createIfNotExisting, bool* created,
                                               platform::Error* error)>
        coordinatorForApp;
    std::function<std::shared_ptr<platform::workspace::OWPlaceholder>(
        const std::string& bundleID, uint64_t client, uint64_t installType, platform::Error* error)>
        makePlaceholder;
    std::function<std::shared_ptr<platform::workspace::OWPromisedSpoolarchiveTransfer>(
        const std::string& name, uint64_t client, const platform::Dictionary& options,
        uint64_t archiveSize, uint64_t diskSpaceNeeded)>
        makeTransfer;
    std::function<std::shared_ptr<platform::assets::KXAssetQuery>(const std::string& type)> makeQuery;
    std::function<void(const std::string& type, platform::assets::KXAsset::DownloadCompletion then)>
        startCatalogDownload;
    std::function<std::shared_ptr<platform::workspace::RNApplicationProxy>(const std::string& bundleID)>
        applicationProxy;
    // How long the internal queue waits for an asset download to be started (platform clock).
    platform::Clock::Duration assetStartTimeout = std::chrono::seconds(600);

    static FRYApplicationInstallerEnvironment platformEnvironment();
};

inline constexpr uint64_t kFRYInstallClientIdentifier = 4;
inline constexpr uint64_t kFRYPlaceholderInstallType = 1;
inline constexpr const char* kFRYSystemAppAssetType = "com.velbin.Kitshelf.SystemApp";
inline constexpr const char* kFRYSystemAppAssetQueryKey = "AppBundleID";

// Brings back removable built-in apps: one install coordinator per app, given a placeholder,
// empty on-demand promises, system-app install options and an asset promise that the asset
// catalog's download fills. Coordinators made under this client survive the daemon and are
// taken back at the next start. All bookkeeping runs on the internal queue.
class FRYWristelApplicationInstaller : public platform::workspace::OWAppInstallCoordinatorObserverProtocol,
                                       public std::enable_shared_from_this<FRYWristelApplicationInstaller> {
public:
    using Coordinator = FRYApplicationInstallerEnvironment::Coordinator;

    // The process's installer over the platform; the first call makes it.
    static std::shared_ptr<FRYWristelApplicationInstaller> sharedApplicationInstaller();
    // An installer over `environment`; it takes back this client's coordinators.
    static std::shared_ptr<FRYWristelApplicationInstaller> create(FRYApplicationInstallerEnvironment environment);

    // True when the app needed an install and the work was queued.
    bool downloadAndInstallApplicationWithBundleID(const std::string& bundleID);
    static bool shouldInstallApplicationForProxy(const platform::workspace::RNApplicationProxy* proxy);

    void coordinatorDidCompleteSuccessfully(const std::shared_ptr<Coordinator>& coordinator) override;
    void coordinatorCanceledWithReason(const std::shared_ptr<Coordinator>& coordinator,
                                       const std::optional<platform::Error>& reason) override;

    const std::shared_ptr<platform::dispatch::Queue>& internalQueue() const { return internalQueue_; }
    // The coordinator tracked for the app, read on the internal queue.
    std::shared_ptr<Coordinator> trackedCoordinator(const std::string& bundleID);

private:
    explicit FRYWristelApplicationInstaller(FRYApplicationInstallerEnvironment environment);
    void recoverCoordinators();
    // `isRetry`: this request already purged its asset once and may not do so again.
    bool downloadAndInstall(const std::string& bundleID, bool isRetry);

    std::shared_ptr<Coordinator> _onQueue_createCoordinatorForBundleID(const std::string& bundleID);
    void _onQueue_updateCoordinatorAndStartDownloadIfNecessary(const std::shared_ptr<Coordinator>& coordinator,
                                                               const std::string& bundleID, bool isRetry = false);
    void _onQueue_startTrackingCoordinator(const std::shared_ptr<Coordinator>& coordinator, const std::string& bundleID);
    void _onQueue_stopTrackingCoordinator(const std::shared_ptr<Coordinator>& coordinator, const std::string& bundleID);
    std::shared_ptr<platform::workspace::OWPlaceholder>
    _onQueue_setPlaceholderPromiseForCoordinator(const std::shared_ptr<Coordinator>& coordinator,
                                                 const std::string& bundleID);
    void _onQueue_setInstallOptionsForCoordinator(const std::shared_ptr<Coordinator>& coordinator,
                                                  const std::string& bundleID);
    void _onQueue_setAppAssetDownloadPromiseForCoordinator(const std::shared_ptr<Coordinator>& coordinator,
                                                           const std::string& bundleID, bool isRetry);
    void _onQueue_ensurePlaceholder(const std::shared_ptr<Coordinator>& coordinator, const std::string& bundleID);
    void _startOver(const std::shared_ptr<Coordinator>& coordinator, const std::string& bundleID);

    const FRYApplicationInstallerEnvironment env_;
    const std::shared_ptr<platform::dispatch::Queue> internalQueue_;
    std::map<std::string, std::shared_ptr<Coordinator>> bundleToInstallCoordinatorMap_; // on the internal queue
};

} // namespace appinstall
