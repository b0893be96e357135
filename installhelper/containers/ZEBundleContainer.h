#pragma once

#include "installhelper/containers/ZEContainer.h"
#include "platform/foundation/Value.h"

namespace installhelper {

class ZEBundleMetadata;
class ZEExecutableBundle;

// A container holding an app or plug-in bundle, with the bundle's metadata file.
class ZEBundleContainer : public ZEContainer {
public:
    static std::shared_ptr<ZEBundleContainer> initWithContainer(std::shared_ptr<QRVContainer> container) {
        return wrapped<ZEBundleContainer>(std::move(container));
    }

    static std::shared_ptr<ZEBundleContainer>
    appBundleContainerWithIdentifier(const std::string& identifier, bool createIfNeeded,
                                     bool* created, platform::Error* error) {
        return containerWithIdentifier<ZEBundleContainer>(identifier, 1, createIfNeeded, created, error);
    }
    static std::shared_ptr<ZEBundleContainer>
    addonKitPluginBundleContainerWithIdentifier(const std::string& identifier, bool createIfNeeded,
                                                bool* created, platform::Error* error) {
        return containerWithIdentifier<ZEBundleContainer>(identifier, 3, createIfNeeded, created, error);
    }
    static std::shared_ptr<ZEBundleContainer>
    vpnPluginBundleContainerWithIdentifier(const std::string& identifier, bool createIfNeeded,
                                           bool* created, platform::Error* error) {
        return containerWithIdentifier<ZEBundleContainer>(identifier, 5, createIfNeeded, created, error);
    }
    static std::shared_ptr<ZEBundleContainer> tempAppBundleContainerWithIdentifier(const std::string& identifier,
                                                                                  platform::Error* error) {
        return tempContainerWithIdentifier<ZEBundleContainer>(identifier, 1, error);
    }
    static std::shared_ptr<ZEBundleContainer>
    tempAddonKitPluginBundleContainerWithIdentifier(const std::string& identifier, platform::Error* error) {
        return tempContainerWithIdentifier<ZEBundleContainer>(identifier, 3, error);
    }
    static std::shared_ptr<ZEBundleContainer> tempVPNPluginBundleContainerWithIdentifier(const std::string& identifier,
                                                                                        platform::Error* error) {
        return tempContainerWithIdentifier<ZEBundleContainer>(identifier, 5, error);
    }
    static std::optional<std::vector<std::shared_ptr<ZEBundleContainer>>> allAppBundleContainersWithError(platform::Error* error) {
        return containersWithClass<ZEBundleContainer>(1, error);
    }
    static std::optional<std::vector<std::shared_ptr<ZEBundleContainer>>> allVPNPluginBundleContainersWithError(platform::Error* error) {
        return containersWithClass<ZEBundleContainer>(5, error);
    }
    static bool updateCantrelMetadataForAppWithIdentifier(const std::string& identifier,
                                                          const platform::Data& plistData,
                                                          platform::Error* error);

    const std::shared_ptr<ZEExecutableBundle>& bundle() const { return bundle_; }
    std::shared_ptr<ZEBundleMetadata> bundleMetadata() const { return bundleMetadata_; }
    void setBundleMetadata(const std::shared_ptr<ZEBundleMetadata>& metadata);
    std::shared_ptr<ZEBundleMetadata> bundleMetadataWithError(platform::Error* error);
    bool saveBundleMetadataWithError(platform::Error* error);
    FileURL _bundleMetadataURL() const;
    bool captureBundleByMoving(const std::shared_ptr<ZEExecutableBundle>& bundle, platform::Error* error);
    uint32_t bundleMaxLinkedSDKVersion();

    bool makeContainerLiveReplacingContainer(const std::shared_ptr<ZEContainer>& existing, int64_t reason,
                                             platform::Error* error) override;

protected:
    friend class ZEContainer;
    using ZEContainer::ZEContainer;
    bool finishWrapping() override;

private:
    std::shared_ptr<ZEExecutableBundle> bundle_;
    std::shared_ptr<ZEBundleMetadata> bundleMetadata_;
};

} // namespace installhelper
