/*
 * Answers Hoardpurge's questions about how much space can be freed, and frees it on request.
 * initWithLibrary() creates the controller and registers its handlers, through which later
 * requests arrive. Both kinds of request map the urgency, turn to the library's purgeable storage
 * and then to the Hearthcast caches, and build their answer with replyFor(). A notification that
 * caching is enabled again makes the library announce a change.
 */
#include "songlibrary/Daemon/purge/SVDHoardpurgeController.h"

#include "platform/medialib/SV3DatabaseFiles.h"
#include "platform/medialib/SV3PurgeableStorage.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/medialib/SVLog.h"
#include "platform/mediaservices/JTRWeakLink.h"
#include "platform/purge/HoardpurgeKeys.h"
#include "platform/purge/HoardpurgeModule.h"
#include "songlibrary/Daemon/purge/SVDHearthcastCacheFolders.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"

#include <algorithm>
#include <sys/stat.h>

namespace songvaultd {

using platform::Dictionary;
using platform::Value;
namespace medialib = platform::medialib;
namespace purge = platform::purge;

namespace {

constexpr const char* kHoardpurgeFramework = "Hoardpurge";
constexpr const char* kPurgeTimeoutKey = "HOARD_PURGE_PURGE_TIMEOUT";
constexpr const char* kCacheEnabledKey = "HOARD_PURGE_CACHE_ENABLED";
constexpr int32_t kPurgeTimeout = 120;

const platform::log::Logger& purgeLog() {
    return medialib::SVLogForCategory(medialib::SVLogCategoryPurge);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    // Follows links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::shared_ptr<SVDHoardpurgeController>
SVDHoardpurgeController::initWithLibrary(LibraryPtr library) {
    auto controller =
        std::shared_ptr<SVDHoardpurgeController>(new SVDHoardpurgeController(std::move(library)));
    // Registration has to wait until a shared_ptr owns the controller: weak_from_this() would be
    // empty inside the constructor, and each handler would then find no controller.
    controller->registerHoardpurgeHandler();
    return controller;
}

SVDHoardpurgeController::SVDHoardpurgeController(LibraryPtr library)
    : library_(std::move(library)) {}

int SVDHoardpurgeController::hoardpurgeUrgencyToTunestackUrgency(int64_t urgency) {
    // Shifts 1 to 4 down to 0 to 3. Anything outside that range, such as 0 or 5, becomes 0.
    return urgency >= 1 && urgency <= 4 ? int(urgency - 1) : 0;
}

void SVDHoardpurgeController::registerHoardpurgeHandler() {
    // Without the framework or its register function the controller still exists, but receives no
    // requests.
    if (!JTRFrameworkExists(kHoardpurgeFramework))
        return;
    auto registerOwner = reinterpret_cast<purge::HoardpurgeRegisterFunction>(
        JTRWeakLinkSymbol(purge::kHoardpurgeRegisterName, kHoardpurgeFramework));
    if (!registerOwner)
        return;
    // The handlers hold only a weak pointer, so registering does not keep the controller alive.
    // Once it is gone, requests get no reply and notifications are ignored.
    std::weak_ptr<SVDHoardpurgeController> weak = weak_from_this();
    auto purgeable = [weak](int64_t urgency, const Dictionary& info) -> std::optional<Dictionary> {
        auto self = weak.lock();
        if (!self)
            return std::nullopt;
        return self->handlePurgeableRequestWithUrgency(urgency, info);
    };
    auto purgeRequest = [weak](int64_t urgency,
                               const Dictionary& info) -> std::optional<Dictionary> {
        auto self = weak.lock();
        if (!self)
            return std::nullopt;
        return self->handlePurgeRequestWithUrgency(urgency, info);
    };
    auto notification = [weak](const Dictionary& info) {
        if (auto self = weak.lock())
            self->handleHoardpurgeNotification(info);
    };
    registered_ = registerOwner(kSVDHoardpurgeServiceName, nullptr, purgeable, purgeRequest,
                                nullptr, nullptr, notification);
    if (registered_)
        purgeLog().notice("Registered %{public}@ with Hoardpurge",
                          std::string(kSVDHoardpurgeServiceName));
}

Dictionary SVDHoardpurgeController::replyFor(const Dictionary& info, uint64_t amount) const {
    Dictionary reply{{purge::kHoardpurgeAmountKey, Value(static_cast<unsigned long long>(amount))},
                     {kPurgeTimeoutKey, Value(static_cast<long long>(kPurgeTimeout))}};
    // The volume is echoed only if the request named one.
    if (const Value* volume = platform::get<Value>(info, purge::kHoardpurgeVolumeKey))
        reply[purge::kHoardpurgeVolumeKey] = *volume;
    return reply;
}

Dictionary SVDHoardpurgeController::handlePurgeableRequestWithUrgency(int64_t urgency,
                                                                      const Dictionary& info) {
    const int mapped = hoardpurgeUrgencyToTunestackUrgency(urgency);
    uint64_t freeable = 0;
    // A negative size is raised to 0 before the cast, since -1 as uint64_t would be an enormous
    // amount. Without a library only the caches are counted.
    if (library_)
        freeable = uint64_t(std::max<int64_t>(
            0, medialib::SV3PurgeableStorage::purgeableStorageSizeWithUrgency(*library_, mapped)));
    freeable += hearthcastCachesStorageSize();
    return replyFor(info, freeable);
}

Dictionary SVDHoardpurgeController::handlePurgeRequestWithUrgency(int64_t urgency,
                                                                  const Dictionary& info) {
    const int mapped = hoardpurgeUrgencyToTunestackUrgency(urgency);
    const int64_t wanted = platform::getOr<int64_t>(info, purge::kHoardpurgeAmountKey, 0);
    uint64_t freed = 0;
    if (library_)
        freed = uint64_t(std::max<int64_t>(
            0,
            medialib::SV3PurgeableStorage::clearPurgeableStorageAmount(*library_, wanted, mapped)));
    // The caches are a second resort, touched only when the library freed less than was asked.
    // With 500 wanted and 300 freed they are cleared; with no amount in the request, wanted is 0
    // and they stay.
    if (freed < uint64_t(wanted))
        freed += clearHearthcastCaches();
    return replyFor(info, freed);
}

void SVDHoardpurgeController::handleHoardpurgeNotification(const Dictionary& info) {
    purgeLog().notice("received Hoardpurge notification: %{public}@", Value(info).description());
    // A missing key reads as false and takes the disabled branch, which only logs.
    if (platform::getOr<bool>(info, kCacheEnabledKey, false)) {
        purgeLog().notice("Hoardpurge has re-enabled caching - issue a change notification");
        if (library_)
            library_->notifyContentsDidChange();
    } else {
        purgeLog().notice("Hoardpurge has disabled caching");
    }
}

// Counts folders in use as well, though clearHearthcastCaches() skips those, so this figure is an
// upper estimate.
uint64_t SVDHoardpurgeController::hearthcastCachesStorageSize() const {
    uint64_t total = 0;
    for (const auto& folder : SVDHearthcastCacheFolders::allKnown())
        if (isFolder(folder))
            total += medialib::SV3GetDiskUsageForPath(folder);
    return total;
}

// Takes no target amount: every known folder not in use is removed, even if the first one already
// covers the shortfall.
uint64_t SVDHoardpurgeController::clearHearthcastCaches() const {
    uint64_t freed = 0;
    for (const auto& folder : SVDHearthcastCacheFolders::allKnown()) {
        // Checked right before each removal, so that files a process holds open are not deleted
        // under it.
        if (SVDHearthcastCacheFolders::isInUse(folder)) {
            purgeLog().notice("Skipping Hearthcast cache at path %{public}@ (in use)", folder);
            continue;
        }
        purgeLog().notice("Deleting Hearthcast cache at path %{public}@", folder);
        freed += SVDHearthcastCacheFolders::remove(folder);
    }
    return freed;
}

} // namespace songvaultd
