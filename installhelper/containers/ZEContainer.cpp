#include "installhelper/containers/ZEContainer.h"

#include <algorithm>

#include "installhelper/bundles/ZEAddonKitPluginBundle.h"
#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/config/ZEGlobalConfiguration.h"
#include "installhelper/containers/ZEBundleContainer.h"
#include "installhelper/containers/ZEDataContainer.h"
#include "installhelper/containers/ZEGroupContainer.h"
#include "installhelper/files/ZEFileManager.h"
#include "platform/containerclient/ContainerManagerClient.h"
#include "platform/containerclient/QRVContainerManager.h"
#include "platform/notify/Notify.h"

namespace installhelper {

using platform::containerclient::QRVContainerManager;
using platform::containerclient::kContainerErrorNotFound;
using platform::containerclient::kQRVErrorDomain;

namespace {

template <class... Args>
platform::Error errorWith(const char* function, int line, int64_t code,
                          const platform::Error* cause, const char* format, const Args&... args) {
    return _CreateAndLogError(function, line, ZEInstallerErrorDomain, code, cause, nullptr, format,
                              args...);
}

void postDemotion(const std::string& identifier, bool errorOccurred) {
    platform::Dictionary userInfo{{"BQBundleIdentifier", identifier},
                                  {"BerthkitDemotionCompleteErrorOccurred", errorOccurred}};
    platform::notify::postWithUserInfo(kZEDemotionCompleteNotification, userInfo);
    ZELog(kZELogLevelDebug, "-[ZEContainer makeContainerLiveReplacingContainer:reason:withError:]",
          "Posted downgrade notification with userInfo %@", platform::Value(userInfo));
}

// The bundle of a system, internal or disk-image app, found by the configuration's maps.
std::shared_ptr<ZEExecutableBundle> builtInBundle(const std::string& identifier) {
    static constexpr const char* kFn = "+[ZEContainer allContainersForIdentifier:options:error:]";
    auto& configuration = ZEGlobalConfiguration::sharedInstance();
    std::optional<ZEBundleMap> maps[] = {configuration.systemAppBundleIDToInfoMap(),
                                         configuration.internalAppBundleIDToInfoMap(),
                                         configuration.diskImageAppBundleIDToInfoMap()};
    const platform::Value* entry = nullptr;
    for (const auto& map : maps) {
        if (!map)
            continue;
        auto it = map->find(identifier);
        if (it != map->end()) {
            entry = &it->second;
            break;
        }
    }
    if (!entry || !entry->isDictionary()) {
        ZELog(kZELogLevelError, kFn, "Failed to find app with bundle ID %@", identifier);
        return nullptr;
    }
    const std::string* path = platform::get<std::string>(entry->asDictionary(), kZEBundleURLKey);
    if (!path) {
        ZELog(kZELogLevelError, kFn, "Failed to get bundle URL for system app with id %@", identifier);
        return nullptr;
    }
    FileURL url = FileURL::fileURLWithPath(*path, true);
    auto bundle = ZEExecutableBundle::bundleForURL<ZEExecutableBundle>(url, nullptr);
    if (!bundle)
        ZELog(kZELogLevelError, kFn, "Failed to create bundle object for system app %@ at %@",
              identifier, url.path());
    return bundle;
}

// The collected containers, with the group identifiers to add at the end (each once).
struct Collected {
    std::vector<std::shared_ptr<ZEContainer>> containers;
    std::vector<std::string> groups;
    void addGroups(const std::optional<std::vector<std::string>>& identifiers) {
        if (!identifiers)
            return;
        for (const auto& identifier : *identifiers)
            if (std::find(groups.begin(), groups.end(), identifier) == groups.end())
                groups.push_back(identifier);
    }
};

void collectVPNPlugins(ZEExecutableBundle& bundle, uint64_t options, Collected& out) {
    static constexpr const char* kFn = "+[ZEContainer allContainersForIdentifier:options:error:]";
    auto identifiers = bundle.vpnPluginIdentifiers();
    if (!identifiers)
        return;
    for (const auto& value : *identifiers) {
        const std::string& identifier = value.asString();
        platform::Error error;
        auto container = ZEBundleContainer::vpnPluginBundleContainerWithIdentifier(identifier, false,
                                                                                  nullptr, &error);
        if (!container) {
            ZELog(kZELogLevelError, kFn, "Failed to find VPN plugin bundle container with ID %@ : %@",
                  identifier, error);
            continue;
        }
        if (options & kZEContainerOptionBundle)
            out.containers.push_back(container);
        if (!(options & (kZEContainerOptionData | kZEContainerOptionGroup)) || !container->bundle())
            continue;
        auto data = container->bundle()->dataContainerWithError(&error);
        if (!data) {
            ZELog(kZELogLevelError, kFn, "Failed to find VPN plugin data container with ID %@ : %@",
                  identifier, error);
            continue;
        }
        if (options & kZEContainerOptionData)
            out.containers.push_back(data);
        if (options & kZEContainerOptionGroup)
            out.addGroups(ZEContainer::_groupContainerIdentifiersForBundleId(identifier));
    }
}

void collectDataContainers(const std::shared_ptr<ZEExecutableBundle>& bundle, uint64_t options,
                           Collected& out) {
    static constexpr const char* kFn = "+[ZEContainer allContainersForIdentifier:options:error:]";
    if (auto data = bundle->dataContainerWithError(nullptr)) {
        if (options & kZEContainerOptionData)
            out.containers.push_back(data);
        if (options & kZEContainerOptionGroup)
            out.addGroups(ZEContainer::_groupContainerIdentifiersForBundleId(bundle->identifier().value_or("")));
    }
    auto extensions = bundle->addonKitBundlesWithError(nullptr);
    if (!extensions) {
        ZELog(kZELogLevelError, kFn, "Failed to get AddonKit bundles for app %@", bundle->identifier());
        return;
    }
    for (const auto& extension : *extensions) {
        auto data = extension->dataContainerWithError(nullptr);
        if (!data) {
            platform::Dictionary details = ZELegacyDetails("ContainerCreationFailed");
            _CreateAndLogError(kFn, __LINE__, ZEInstallerErrorDomain, kZEErrorContainerFailed, nullptr,
                               &details, "Failed to fetch plugin data container for plugin %@",
                               extension->identifier());
            continue;
        }
        if (options & kZEContainerOptionData)
            out.containers.push_back(data);
        if (options & kZEContainerOptionGroup)
            out.addGroups(ZEContainer::_groupContainerIdentifiersForBundleId(extension->identifier().value_or("")));
    }
}

} // namespace

bool ZEIsContainerNotFound(const platform::Error& error) {
    return error.domain() == kQRVErrorDomain && error.code() == int64_t(kContainerErrorNotFound);
}

ZEContainer::ZEContainer(std::shared_ptr<QRVContainer> container) : container_(std::move(container)) {
    if (container_->isTemporary()) {
        status_ = kZEContainerStatusStaged;
        return;
    }
    auto info = container_->info();
    status_ = info && info->count(kZESafeHarborInfoKey) ? kZEContainerStatusSafeHarbor
                                                        : kZEContainerStatusLive;
}

std::string ZEContainer::description() const {
    char text[32];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(status_));
    return std::string("<ZEContainer status=") + text + ", container=" + container_->description() + ">";
}

platform::Error ZEContainer::_wrapFailure(const std::string& identifier) {
    return errorWith("+[ZEContainer containerWithIdentifier:ofContentClass:createIfNeeded:created:error:]",
                     __LINE__, kZEErrorGeneric, nullptr, "Failed to create ZEContainer instance for %@",
                     identifier);
}

void ZEContainer::_logUnwrapped(const QRVContainer& container) {
    ZELog(kZELogLevelError, "+[ZEContainer containersWithClass:error:]",
          "Failed to construct ZEContainer instance with container %@", container.description());
}

std::shared_ptr<QRVContainer> ZEContainer::_freshTemporaryContainer(const std::string& identifier,
                                                                    uint64_t contentClass,
                                                                    platform::Error* error) {
    static constexpr const char* kFn = "+[ZEContainer tempContainerWithIdentifier:ofContentClass:error:]";
    auto& manager = QRVContainerManager::defaultManager();
    bool existed = false;
    auto container = manager.temporaryContainerWithContentClass(contentClass, identifier, &existed, error);
    if (!container || !existed)
        return container;
    container->destroyContainerWithCompletion([&](const std::optional<platform::Error>& failure) {
        if (failure)
            ZELog(kZELogLevelError, kFn, "Failed to destroy already existing temp container %@ : %@",
                  container->url().path(), *failure);
    });
    container = manager.temporaryContainerWithContentClass(contentClass, identifier, &existed, error);
    if (!container)
        return nullptr;
    if (existed) {
        platform::setError(error, errorWith(kFn, __LINE__, kZEErrorGeneric, nullptr,
                                            "Unable to get a fresh temporary container with class %ld for identifier %@.",
                                            long(contentClass), identifier));
        return nullptr;
    }
    return container;
}

std::shared_ptr<QRVContainer> ZEContainer::_liveContainer(const std::string& identifier,
                                                          uint64_t contentClass, bool* missing,
                                                          platform::Error* error) {
    if (!QRVContainer::classNameForContentClass(contentClass)) {
        ZELog(kZELogLevelError,
              "+[ZEContainer containerWithIdentifier:ofContentClass:createIfNeeded:created:error:]",
              "Unknown QRVContainerContentClass: %lu", static_cast<unsigned long>(contentClass));
        return nullptr;
    }
    platform::Error failure;
    auto container = QRVContainer::containerWithIdentifier(contentClass, identifier, &failure);
    if (container)
        return container;
    *missing = ZEIsContainerNotFound(failure);
    platform::setError(error, std::move(failure));
    return nullptr;
}

std::optional<std::vector<std::shared_ptr<QRVContainer>>>
ZEContainer::_allContainers(uint64_t contentClass, platform::Error* error) {
    return QRVContainerManager::defaultManager().containersWithClass(contentClass, error);
}

bool ZEContainer::makeContainerLiveReplacingContainer(const std::shared_ptr<ZEContainer>& existing,
                                                      int64_t reason, platform::Error* error) {
    static constexpr const char* kFn = "-[ZEContainer makeContainerLiveReplacingContainer:reason:withError:]";
    if (!existing && reason != kZEReplacementReasonNewContainer) {
        platform::setError(error, errorWith(kFn, __LINE__, kZEErrorGeneric, nullptr,
                                            "Existing container was nil but replacement reason was not NewContainer; given %ld",
                                            long(reason)));
        return false;
    }
    switch (status_) {
    case kZEContainerStatusLive: {
        platform::Error failure;
        if (!container_->recreateDefaultStructureWithError(&failure))
            ZELog(kZELogLevelError, kFn, "Failed to re-create default container structure for container %@: %@",
                  container_->description(), failure);
        return true;
    }
    case kZEContainerStatusSafeHarbor: {
        platform::Error failure;
        if (!container_->setInfoValue(nullptr, kZESafeHarborInfoKey, &failure)) {
            platform::setError(error, errorWith(kFn, __LINE__, kZEErrorContainerNotMadeLive, &failure,
                                                "Failed to make safe harbor container live %@",
                                                container_->description()));
            return false;
        }
        ZELog(kZELogLevelNotice, kFn, "Removed safe harbor attribute for %@ at %@",
              container_->identifier(), containerURL().path());
        status_ = kZEContainerStatusLive;
        return true;
    }
    case kZEContainerStatusStaged:
        return _makeStagedContainerLive(existing, reason, error);
    default:
        platform::setError(error, errorWith(kFn, __LINE__, kZEErrorGeneric, nullptr,
                                            "Unknown container status: %lu",
                                            static_cast<unsigned long>(status_)));
        return false;
    }
}

bool ZEContainer::_makeStagedContainerLive(const std::shared_ptr<ZEContainer>& existing,
                                           int64_t reason, platform::Error* error) {
    static constexpr const char* kFn = "-[ZEContainer makeContainerLiveReplacingContainer:reason:withError:]";
    const uint64_t containerClass = contentClass();
    const std::string identifier = container_->identifier();
    auto completion = [containerClass, identifier, reason](const std::optional<platform::Error>& failure) {
        if (failure)
            ZELog(kZELogLevelError, kFn,
                  "An error occurred when deleting after replacing a container of class %ld with identifier %@ : %@",
                  long(containerClass), identifier, *failure);
        if (reason == kZEReplacementReasonDemotion && containerClass == 1)
            postDemotion(identifier, failure.has_value());
    };
    platform::Error failure;
    if (!QRVContainerManager::defaultManager().replaceContainer(existing ? existing->container() : nullptr,
                                                               container_, &failure, completion)) {
        platform::setError(error, errorWith(kFn, __LINE__, kZEErrorContainerNotMadeLive, &failure,
                                            "Failed to make staged container live %@",
                                            container_->description()));
        return false;
    }
    auto harbor = container_->infoValueForKey(kZESafeHarborInfoKey, nullptr);
    if (harbor && !harbor->isNull()) {
        ZELog(kZELogLevelNotice, kFn, "Made safe harbor container active for %@ at %@", identifier,
              containerURL().path());
        status_ = kZEContainerStatusSafeHarbor;
    } else {
        ZELog(kZELogLevelNotice, kFn, "Made container live for %@ at %@", identifier, containerURL().path());
        status_ = kZEContainerStatusLive;
    }
    return true;
}

bool ZEContainer::purgeContentWithError(platform::Error* error) {
    static constexpr const char* kFn = "-[ZEContainer purgeContentWithError:]";
    if (!container_->isDataContainer()) {
        platform::setError(error, errorWith(kFn, __LINE__, kZEErrorGeneric, nullptr,
                                            "Container (%ld) for identifier %@ is not a data container.",
                                            long(contentClass()), container_->identifier()));
        return false;
    }
    platform::Error failure;
    if (container_->wipeAllMyContainerContent(&failure))
        return true;
    platform::setError(error, errorWith(kFn, __LINE__, kZEErrorGeneric, &failure,
                                        "Failed to wipe container for identifier %@.",
                                        container_->identifier()));
    return false;
}

uint64_t ZEContainer::diskUsage() {
    platform::Error failure;
    uint64_t usage = container_->diskUsageWithError(&failure);
    if (!failure.domain().empty())
        ZELog(kZELogLevelError, "-[ZEContainer diskUsage]", "Error getting disk usage for %@ (%ld): %@",
              container_->identifier(), long(contentClass()), failure);
    return usage;
}

bool ZEContainer::captureStoreDataFromDirectory(const FileURL& directory, bool doCopy,
                                                bool failureIsFatal, platform::Error* error) {
    return ZEFileManager::defaultManager().captureStoreDataFromDirectory(directory, containerURL(), doCopy,
                                                                         failureIsFatal, error);
}

std::shared_ptr<ZEBundleContainer> ZEContainer::_bundleContainerForIdentifier(const std::string& identifier,
                                                                              platform::Error* error) {
    platform::Error failure;
    auto container = ZEBundleContainer::appBundleContainerWithIdentifier(identifier, false, nullptr, &failure);
    if (container || !ZEIsContainerNotFound(failure)) {
        if (!container)
            platform::setError(error, std::move(failure));
        return container;
    }
    return ZEBundleContainer::vpnPluginBundleContainerWithIdentifier(identifier, false, nullptr, error);
}

std::optional<std::vector<std::string>>
ZEContainer::_groupContainerIdentifiersForBundleId(const std::string& identifier) {
    static constexpr const char* kFn = "+[ZEContainer _groupContainerIdentifiersForBundleId:]";
    uint64_t code = 1;
    auto list = platform::containerclient::container_group_container_identifiers_for_current_user(
        identifier.c_str(), &code);
    if (!list) {
        ZELog(kZELogLevelError, kFn, "Error fetching group container identifiers for %@ : %llu",
              identifier, static_cast<unsigned long long>(code));
        return std::nullopt;
    }
    bool strings = list->isArray() && std::all_of(list->asArray().begin(), list->asArray().end(),
                                                  [](const platform::Value& v) { return v.isString(); });
    if (!strings) {
        ZELog(kZELogLevelError, kFn, "Got a non-array group container identifier list for %@ : %@",
              identifier, *list);
        return std::nullopt;
    }
    std::vector<std::string> identifiers;
    for (const auto& v : list->asArray())
        identifiers.push_back(v.asString());
    return identifiers;
}

std::optional<std::vector<std::shared_ptr<ZEContainer>>>
ZEContainer::allContainersForIdentifier(const std::string& identifier, uint64_t options,
                                        platform::Error* error) {
    static constexpr const char* kFn = "+[ZEContainer allContainersForIdentifier:options:error:]";
    Collected out;
    // Bit 4 alone still asks that a bundle container exist.
    if (!(options & (kZEContainerOptionBundle | kZEContainerOptionData | kZEContainerOptionRequireBundle |
                     kZEContainerOptionGroup)))
        return out.containers;
    platform::Error failure;
    std::shared_ptr<ZEExecutableBundle> bundle;
    auto bundleContainer = _bundleContainerForIdentifier(identifier, &failure);
    if (bundleContainer) {
        bundle = bundleContainer->bundle();
        if (options & kZEContainerOptionBundle)
            out.containers.push_back(bundleContainer);
    } else if (!ZEIsContainerNotFound(failure)) {
        platform::setError(error, std::move(failure));
        return std::nullopt;
    } else if (options & kZEContainerOptionRequireBundle) {
        platform::setError(error, errorWith(kFn, __LINE__, kZEErrorNoBundleContainer, nullptr,
                                            "No bundle container found for identifier %@", identifier));
        return std::nullopt;
    }
    const bool wantsData = options & (kZEContainerOptionData | kZEContainerOptionGroup);
    if (wantsData && !bundle)
        bundle = builtInBundle(identifier);
    if (bundle) {
        collectVPNPlugins(*bundle, options, out);
        if (wantsData)
            collectDataContainers(bundle, options, out);
    }
    for (const auto& group : out.groups) {
        platform::Error groupError;
        auto container = ZEGroupContainer::groupContainerWithIdentifier(group, false, &groupError);
        if (container)
            out.containers.push_back(container);
        else
            ZELog(kZELogLevelError, kFn, "Failed to get group container with ID %@ : %@", group, groupError);
    }
    return out.containers;
}

} // namespace installhelper
