// What the registry does before its first request: an install a kill interrupted is finished
// or undone, a corrupt store is rebuilt from the bundle containers on disk, and staging left
// behind is wiped.
#include "installhelper/service/BundlewrightProtocol.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "platform/tube/Proxy.h"
#include "platform/workspace/RNKeys.h"
#include "workspace/WSInstallIntent.h"
#include "workspace/WSInstaller.h"
#include "workspace/WSLog.h"
#include "workspace/WSRegistry.h"

#include <filesystem>
#include <future>

namespace workspaced {

using platform::Dictionary;
using platform::Error;
namespace fs = std::filesystem;
namespace rec = platform::workspace::record;
using BW = installhelper::BundlewrightProtocol;

namespace {

constexpr const char* kIntentName = "InstallIntent.plist";
constexpr const char* kStagingRoot =
    "/private/var/stowd/Library/Caches/com.velbin.mobile.stowd.staging";

// Gives the one app folder directly inside the container. None and two both yield nothing, since
// neither says which app a record should describe, and a container that cannot be opened iterates
// as empty and ends the same way. is_directory follows links, so a linked .app needs the separate
// symlink test to be left out.
std::optional<fs::path> onlyAppIn(const std::string& container) {
    std::vector<fs::path> apps;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(container, ec))
        if (entry.path().extension() == ".app" && entry.is_directory(ec) && !entry.is_symlink(ec))
            apps.push_back(entry.path());
    if (apps.size() != 1)
        return std::nullopt;
    return apps.front();
}

// Staging an interrupted request left: Bundlewright removes the staging root, which is root's
// to remove. Asked only when something is there.
void wipeStaleStaging() {
    std::error_code ec;
    const std::string root = platform::DevicePath(kStagingRoot);
    if (!fs::exists(root, ec) || fs::is_empty(root, ec))
        return;
    auto connection = platform::tube::Connection::create(installhelper::kBundlewrightServiceName);
    // The outcome comes through the two reply handlers below, so connection events need no
    // handling here.
    connection->setEventHandler([](const platform::tube::Event&) {});
    connection->resume();
    // The wait on this promise keeps the frame alive while the handlers, which refer to it, can
    // still run. An empty optional means the wipe succeeded.
    std::promise<std::optional<Error>> done;
    platform::tube::Proxy<BW>(connection)
        .call<BW::WipeStagingRoot>(
            [&done](platform::tube::MaybeError e) { done.set_value(std::move(e)); },
            [&done](const Error& e) { done.set_value(e); });
    auto failed = done.get_future().get();
    connection->cancel();
    if (failed)
        wsLog().error("Could not wipe the staging root: %{public}@", *failed);
    else
        wsLog().notice("Wiped the staging root an interrupted install left");
}

} // namespace

// The intent lies beside the store: a store at /x/registry.plist gives /x/InstallIntent.plist.
std::string WSInstaller::intentPath() const {
    return (fs::path(registry_.store().path()).parent_path() / kIntentName).string();
}

// Must run off the registry queue, because this and its helpers sync onto it. The rebuild comes
// first since finishInterruptedInstall chooses between finishing and undoing by the stored record:
// with no record there, a committed install would be taken for an uncommitted one and undone.
void WSInstaller::recoverAtStart() {
    bool corrupt = false;
    registry_.queue()->sync([&] { corrupt = registry_.store().startedOverAfterCorruption(); });
    if (corrupt)
        rebuildRecordsFromBundleContainers();
    finishInterruptedInstall();
    wipeStaleStaging();
}

// The record of an installed bundle container's app, validated again, with the data and group
// containers it already has.
std::optional<Dictionary> WSInstaller::recordFromBundleContainer(const std::string& id,
                                                                 const WSContainer& bundle) {
    auto app = onlyAppIn(bundle.path);
    if (!app)
        return std::nullopt;
    WSValidatedApp validated;
    Error error;
    if (!WSValidateApplication(platform::fs::FileURL::fileURLWithPath(*app, true), &validated,
                               &error)) {
        wsLog().error("The app of %{public}s at %{public}s does not validate: %{public}@", id,
                      app->string(), error);
        return std::nullopt;
    }
    // The app goes in first, then its extensions in validated order. The loop below relies on
    // this: index 0 gets the application data class, the rest the plug-in class.
    std::vector<WSValidatedBundle*> bundles{&validated.app};
    for (auto& e : validated.extensions)
        bundles.push_back(&e);
    std::vector<WSBundleContainers> made;
    for (size_t i = 0; i < bundles.size(); ++i) {
        const std::string bid = bundles[i]->bundle->identifier().value_or("");
        const uint64_t dataClass =
            i == 0 ? WSContainerClient::kDataApplication : WSContainerClient::kDataPlugin;
        uint64_t code = 0;
        WSBundleContainers c;
        c.data = containers_.create(bid, dataClass, WSContainerClient::kMobileUser, false, &code);
        auto groups = containers_.groupContainers(bid, &code);
        // One bundle without its containers drops the whole app: WSApplicationRecord reads one
        // entry of extensionContainers for each extension, so a gap would shift or overrun them.
        if (!c.data || !groups)
            return std::nullopt;
        c.groups = *groups;
        made.push_back(std::move(c));
    }
    std::vector<WSBundleContainers> extensionContainers(made.begin() + 1, made.end());
    return WSApplicationRecord(validated, *app, bundle, made.front(), extensionContainers);
}

void WSInstaller::rebuildRecordsFromBundleContainers() {
    uint64_t code = 0;
    auto all = containers_.containersOfClass(WSContainerClient::kBundleApplication,
                                             WSContainerClient::kInstallerUser, false, &code);
    // A failed listing leaves the store as it is, and start-up goes on with the interrupted
    // install.
    if (!all) {
        wsLog().error("Could not list the bundle containers to rebuild the registry: %llu",
                      (unsigned long long)code);
        return;
    }
    size_t rebuilt = 0;
    for (const auto& entry : *all) {
        const auto& [id, uuid] = entry;
        auto bundle = containers_.lookup(id, WSContainerClient::kBundleApplication,
                                         WSContainerClient::kInstallerUser, &code);
        // The listed container must also be the one a look-up by identifier gives. With A listed
        // and B looked up, A makes no record and is logged as not rebuilt.
        auto record =
            bundle && bundle->uuid == uuid ? recordFromBundleContainer(id, *bundle) : std::nullopt;
        bool saved = false;
        // Validation and the walk over the bundle's files are done by now, so the registry queue
        // is held only for the store write and its announcement.
        if (record)
            registry_.queue()->sync(
                [&] { saved = registry_.registerApplication(entry.first, *record); });
        if (saved)
            ++rebuilt;
        else
            wsLog().error("Could not rebuild the record of %{public}s from its bundle container",
                          id);
    }
    wsLog().notice("Rebuilt %zu of %zu app records from their bundle containers", rebuilt,
                   all->size());
}

// The record names the new bundle once the install committed to it: the replace is then
// finished; otherwise what the install made goes and the previous app stays as recorded.
void WSInstaller::finishInterruptedInstall() {
    auto intent = WSInstallIntent::load(intentPath());
    if (!intent)
        return;
    const std::string id = intent->identifier;
    std::optional<Dictionary> record;
    // The store's pointer is used only on its queue; the copy is what the rest of the method reads
    // and changes.
    registry_.queue()->sync([&] {
        if (const Dictionary* installed = registry_.store().application(id))
            record = *installed;
    });
    // An install counts as committed when the stored record carries the UUID of the intent's
    // bundle. With the intent naming B, a record naming B is committed, while one naming A, or no
    // record, is not.
    bool committed = record && intent->bundle &&
                     platform::getOr<std::string>(*record, rec::bundleContainerUUID, "") ==
                         intent->bundle->uuid.string();
    uint64_t code = 0;
    auto live = containers_.lookup(id, WSContainerClient::kBundleApplication,
                                   WSContainerClient::kInstallerUser, &code);
    bool newIsLive = live && intent->bundle && live->uuid == intent->bundle->uuid;
    // The kill fell between saving the record and making the bundle live, so the promotion is done
    // now. The second look-up gives the path the bundle ended up at and confirms the swap; if
    // either fails, control falls through to the undo below.
    if (committed && !newIsLive &&
        containers_.promote(*intent->bundle, id, live) == WSContainerClient::kSuccess) {
        live = containers_.lookup(id, WSContainerClient::kBundleApplication,
                                  WSContainerClient::kInstallerUser, &code);
        newIsLive = live && live->uuid == intent->bundle->uuid;
    }
    if (committed && newIsLive) {
        // The record may still hold the path the bundle had before it went live. With
        // /x/new/B/App.app recorded, the container is /x/new/B, and if B is now live at /x/live/B
        // the record's paths are moved there.
        const std::string recordedContainer =
            fs::path(platform::getOr<std::string>(*record, rec::bundleURL, "")).parent_path();
        if (recordedContainer != live->path)
            WSRelocateRecord(*record, recordedContainer, live->path);
        // An update's record is announced once its bundle is in place.
        registry_.queue()->sync([&] { registry_.registerApplication(id, *record); });
        wsLog().notice("Finished the interrupted install of %{public}s", id);
        // The intent goes last, here and after an undo: a kill before this point leaves it on
        // disk, and the next start takes the work up again.
        intent->remove();
        return;
    }
    // Reached when the record names a bundle that could not be made live. The earlier record is
    // put back with saveApplication, which announces nothing; an app that had none is
    // unregistered.
    if (committed) {
        registry_.queue()->sync([&] {
            if (intent->previousRecord)
                registry_.saveApplication(id, *intent->previousRecord);
            else
                registry_.unregisterApplication(id);
        });
    }
    // The live bundle of an app installed before is never this install's to remove.
    if (intent->bundle && !(newIsLive && intent->previousRecord))
        containers_.deleteContainer(newIsLive ? *live : *intent->bundle, id);
    // The intent lists these with their owners as made by the install, so data containers the app
    // had before are not touched.
    for (const auto& [container, owner] : intent->madeData)
        containers_.deleteContainer(container, owner);
    containers_.invalidateCodeSigningInfo();
    wsLog().notice("Undid the interrupted install of %{public}s", id);
    intent->remove();
}

} // namespace workspaced
