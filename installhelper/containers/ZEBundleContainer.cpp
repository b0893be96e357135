#include "installhelper/containers/ZEBundleContainer.h"

#include "installhelper/bundles/ZEBundleMetadata.h"
#include "installhelper/bundles/ZEExecutableBundle.h"
#include "installhelper/files/ZEFileManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/TarnelError.h"

namespace installhelper {

static constexpr const char* kBundleMetadataFileName = "BundleMetadata.plist";
static constexpr const char* kCantrelMetadataFileName = "CantrelMetadata.plist";

template <class... Args>
static platform::Error containerError(const char* function, int line, int64_t code, const char* legacy,
                                      const platform::Error* cause, const char* format,
                                      const Args&... args) {
    platform::Dictionary details;
    if (legacy)
        details = ZELegacyDetails(legacy);
    return _CreateAndLogError(function, line, ZEInstallerErrorDomain, code, cause,
                              legacy ? &details : nullptr, format, args...);
}

bool ZEBundleContainer::finishWrapping() {
    const uint64_t contentClass = this->contentClass();
    if (status() != kZEContainerStatusLive || (contentClass != 1 && contentClass != 5))
        return true;
    FileURL url = containerURL();
    if (!url) {
        ZELog(kZELogLevelError, "-[ZEBundleContainer initWithContainer:]", "Failed to get URL for container");
        return false;
    }
    platform::Error error;
    auto self = std::static_pointer_cast<ZEBundleContainer>(shared_from_this());
    bundle_ = ZEExecutableBundle::initWithBundleInContainer(self, contentClass == 5 ? "vpnplugin" : "app", &error);
    if (!bundle_)
        ZELog(kZELogLevelError, "-[ZEBundleContainer initWithContainer:]",
              "Failed to find executable bundle in container %@ : %@", url.path(), error);
    return true;
}

bool ZEBundleContainer::updateCantrelMetadataForAppWithIdentifier(const std::string& identifier,
                                                                  const platform::Data& plistData,
                                                                  platform::Error* error) {
    auto container = appBundleContainerWithIdentifier(identifier, false, nullptr, error);
    if (!container)
        return false;
    FileURL url = container->containerURL().URLByAppendingPathComponent(kCantrelMetadataFileName);
    std::string_view bytes(reinterpret_cast<const char*>(plistData.data()), plistData.size());
    auto written = platform::writeFileAtomically(url.path(), bytes);
    if (written.ok())
        return true;
    platform::Error cause = written.error();
    platform::setError(error, containerError("+[ZEBundleContainer updateCantrelMetadataForAppWithIdentifier:plistData:error:]",
                                             __LINE__, kZEErrorCantrelMetadataCaptureFailed,
                                             "CantrelMetadataCaptureFailed", &cause,
                                             "Failed to write CantrelMetadata to %@ : %@", url.path(), cause));
    return false;
}

void ZEBundleContainer::setBundleMetadata(const std::shared_ptr<ZEBundleMetadata>& metadata) {
    bundleMetadata_ = metadata ? std::make_shared<ZEBundleMetadata>(*metadata) : nullptr;
}

FileURL ZEBundleContainer::_bundleMetadataURL() const {
    return containerURL().URLByAppendingPathComponent(kBundleMetadataFileName);
}

std::shared_ptr<ZEBundleMetadata> ZEBundleContainer::bundleMetadataWithError(platform::Error* error) {
    if (bundleMetadata_)
        return bundleMetadata_;
    platform::Error failure;
    auto read = ZEBundleMetadata::metadataFromURL(_bundleMetadataURL(), &failure);
    if (read) {
        setBundleMetadata(read);
        return bundleMetadata_;
    }
    if (failure.domain() == platform::kTarnelErrorDomain &&
        failure.code() == platform::kTarnelFileReadNoSuchFileError) {
        bundleMetadata_ = std::make_shared<ZEBundleMetadata>();
        return bundleMetadata_;
    }
    platform::setError(error, std::move(failure));
    return nullptr;
}

bool ZEBundleContainer::saveBundleMetadataWithError(platform::Error* error) {
    auto metadata = bundleMetadataWithError(error);
    return metadata && metadata->serializeToURL(_bundleMetadataURL(), error);
}

bool ZEBundleContainer::captureBundleByMoving(const std::shared_ptr<ZEExecutableBundle>& bundle,
                                              platform::Error* error) {
    static constexpr const char* kFn = "-[ZEBundleContainer captureBundleByMoving:withError:]";
    FileURL url = containerURL();
    if (!url) {
        platform::setError(error, containerError(kFn, __LINE__, kZEErrorApplicationMoveFailed,
                                                 "ApplicationMoveFailed", nullptr, "Failed get container URL"));
        return false;
    }
    FileURL destination = url.URLByAppendingPathComponent(bundle->bundleName(), true);
    platform::Error failure;
    if (!ZEFileManager::defaultManager().moveItemAtURL(bundle->bundleURL(), destination, &failure)) {
        platform::setError(error, containerError(kFn, __LINE__, kZEErrorApplicationMoveFailed,
                                                 "ApplicationMoveFailed", &failure,
                                                 "Failed to move application at %@ into container path %@",
                                                 bundle->bundleURL().path(), destination.path()));
        return false;
    }
    bundle_ = bundle;
    bundle->setBundleParentDirectoryURL(url);
    bundle->setBundleContainer(std::static_pointer_cast<ZEBundleContainer>(shared_from_this()));
    return true;
}

uint32_t ZEBundleContainer::bundleMaxLinkedSDKVersion() {
    auto cached = container()->infoValueForKey(kZEBundleMaxLinkedSDKVersionKey, nullptr);
    if (cached && cached->isInteger())
        return uint32_t(cached->asUInt());
    uint32_t version = bundle_ ? bundle_->maxLinkedSDKVersion() : 0;
    if (version == 0)
        return version;
    platform::Value value(uint64_t{version});
    platform::Error failure;
    if (!container()->setInfoValue(&value, kZEBundleMaxLinkedSDKVersionKey, &failure))
        ZELog(kZELogLevelError, "-[ZEBundleContainer bundleMaxLinkedSDKVersion]",
              "Failed to set SDK version in cache on %@ : %@", container()->description(), failure);
    return version;
}

bool ZEBundleContainer::makeContainerLiveReplacingContainer(const std::shared_ptr<ZEContainer>& existing,
                                                            int64_t reason, platform::Error* error) {
    if (!ZEContainer::makeContainerLiveReplacingContainer(existing, reason, error))
        return false;
    if (!bundle_)
        return true;
    FileURL url = containerURL();
    if (!url) {
        platform::setError(error, containerError("-[ZEBundleContainer makeContainerLiveReplacingContainer:reason:withError:]",
                                                 __LINE__, kZEErrorGeneric, nullptr, nullptr,
                                                 "Failed to get container URL from %@", description()));
        return false;
    }
    bundle_->setBundleParentDirectoryURL(url);
    return true;
}

} // namespace installhelper
