// The system-app installer over the platform: workspaced's install coordination, the
// downloadable asset catalog and the registry.
#include "appinstall/FRYWristelApplicationInstaller.h"

#include "platform/workspace/RNApplicationWorkspace.h"

#include <mutex>

namespace appinstall {

namespace ws = platform::workspace;
namespace assets = platform::assets;

FRYApplicationInstallerEnvironment FRYApplicationInstallerEnvironment::platformEnvironment() {
    FRYApplicationInstallerEnvironment env;
    env.enumerateCoordinators = [](const Coordinator::Block& block, platform::Error* error) {
        return Coordinator::enumerateCoordinatorsWithBlock(block, error);
    };
    env.coordinatorForApp = [](const std::string& bundleID, uint64_t clientID, bool create, bool* created,
                               platform::Error* error) {
        return Coordinator::coordinatorForAppWithBundleID(bundleID, clientID, create, created, error);
    };
    env.makePlaceholder = [](const std::string& bundleID, uint64_t client, uint64_t installType, platform::Error* error) {
        return ws::OWPlaceholder::placeholderForRemovableSystemAppWithBundleID(bundleID, client, installType, error);
    };
    env.makeTransfer = [](const std::string& name, uint64_t client, const platform::Dictionary& options,
                          uint64_t archiveSize, uint64_t diskSpaceNeeded) {
        return ws::OWPromisedSpoolarchiveTransfer::initWithName(name, client, options, archiveSize, diskSpaceNeeded);
    };
    env.makeQuery = [](const std::string& type) { return assets::KXAssetQuery::initWithType(type); };
    env.startCatalogDownload = [](const std::string& type, assets::KXAsset::DownloadCompletion then) {
        assets::KXAsset::startCatalogDownload(type, std::move(then));
    };
    env.applicationProxy = [](const std::string& bundleID) {
        return ws::RNApplicationWorkspace::defaultWorkspace().applicationProxyForIdentifier(bundleID);
    };
    return env;
}

std::shared_ptr<FRYWristelApplicationInstaller> FRYWristelApplicationInstaller::sharedApplicationInstaller() {
    static std::once_flag once;
    static std::shared_ptr<FRYWristelApplicationInstaller> shared;
    std::call_once(once, [] { shared = create(FRYApplicationInstallerEnvironment::platformEnvironment()); });
    return shared;
}

} // namespace appinstall
