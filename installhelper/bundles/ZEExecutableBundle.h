#pragma once

#include "installhelper/bundles/ZEBundle.h"
#include "platform/bundle/BQBundle.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class ZECodeSigningInfo;

namespace installhelper {

class ZEBundleContainer;
class ZEDataContainer;
class ZEEmbeddedWatchBundle;

// The watch-kit generation of an app.
enum ZEDialkitVersion : uint8_t {
    ZEDialkitVersionNone = 1,
    ZEDialkitVersion_1_0 = 2,
    ZEDialkitVersion_2_0 = 3,
};

// What is known of a bundle's code signature.
enum ZECodeSignatureVerificationState : uint64_t {
    kZECodeSigningStateUnknown = 0,
    kZECodeSigningStatePlaceholder = 1,
    kZECodeSigningStateValidated = 2,
    kZECodeSigningStateFailed = 3,
    kZECodeSigningStateFrameworkMissingExecutable = 4,
    kZECodeSigningStateFromContainerManager = 5,
    kZECodeSigningStateMismatchedIdentifier = 6,
};

// A bundle with an executable: every app, extension, framework, service bundle and VPN
// plug-in. It checks the executable and keeps the install type and unique install ID that
// the file manager stores on the bundle directory.
class ZEExecutableBundle : public ZEBundle {
public:
    const char* className() const override { return "ZEExecutableBundle"; }

    // The first bundle with the extension in the container's directory.
    static std::shared_ptr<ZEExecutableBundle>
    initWithBundleInContainer(const std::shared_ptr<ZEBundleContainer>& container,
                              const std::string& extension, platform::Error* error);
    std::shared_ptr<ZEBundleContainer> bundleContainer() const { return bundleContainer_.lock(); }
    void setBundleContainer(const std::shared_ptr<ZEBundleContainer>& container) {
        bundleContainer_ = container;
        inBundleContainer_ = container != nullptr;
    }

    std::optional<std::string> executableName();
    FileURL executableURL();
    // The highest SDK any slice links; 0 when the executable cannot be read.
    uint32_t maxLinkedSDKVersion();

    std::optional<uint64_t> rnInstallTypeWithError(platform::Error* error);
    bool setRNInstallType(uint64_t installType, platform::Error* error);
    uint32_t rnInstallType() const { return rnInstallType_; }

    std::optional<std::string> uniqueInstallIDWithError(platform::Error* error);
    std::optional<std::string> uniqueInstallIDSettingIfNotSetWithError(platform::Error* error);
    std::optional<std::string> setUniqueInstallIDWithError(platform::Error* error);

    // The container class a data container of this type has; 0 for none.
    uint64_t dataContainerContentClass();
    bool needsDataContainer() override;
    // The existing data container only.
    std::shared_ptr<ZEDataContainer> dataContainerWithError(platform::Error* error) {
        return _dataContainerCreatingIfNeeded(false, false, false, nullptr, error);
    }
    // Only when one is needed; a created one is made live when asked.
    virtual std::shared_ptr<ZEDataContainer> dataContainerCreatingIfNeeded(bool createIfNeeded,
                                                                           bool makeLive,
                                                                           bool* created,
                                                                           platform::Error* error) {
        return _dataContainerCreatingIfNeeded(createIfNeeded, makeLive, true, created, error);
    }
    std::shared_ptr<ZEDataContainer>
    _dataContainerCreatingIfNeeded(bool createIfNeeded, bool makeLive, bool checkIfNeeded,
                                   bool* created, platform::Error* error);
    bool _isGrandfatheredNonContainerized(const ZECodeSigningInfo& info);
    bool _hasNonContainerizingEntitlement(const ZECodeSigningInfo* info,
                                          bool checkGirdwellProfiles);

    // Watch apps: the generation, the embedded watch app of either, and the allowed keys.
    bool isDialkitApp();
    bool hasWatchCustomNotification() { return _hasResource("Interface-notification", "plist"); }
    bool hasWatchPeekcard() { return _hasResource("Interface-peekcard", "plist"); }
    bool _hasResource(const std::string& name, const std::string& extension);
    std::optional<std::string> companionAppIdentifier();
    std::optional<platform::Array> counterpartIdentifiers();
    uint8_t dialkitVersion();
    std::shared_ptr<ZEEmbeddedWatchBundle>
    dialkitAppBundleForDQVersionOrEarler(uint8_t version, platform::Error* error);
    std::shared_ptr<ZEEmbeddedWatchBundle> dialkitV1AppBundleWithError(platform::Error* error);
    std::shared_ptr<ZEEmbeddedWatchBundle> dialkitV2AppBundleWithError(platform::Error* error);
    bool hasOnlyAllowedDialkitAppInfoPlistKeysForDialkitVersion(uint8_t version,
                                                                platform::Error* error);
    void setBundleParentDirectoryURL(const FileURL& url) override;

    // The signing information: cached, stored with crated, made up for a placeholder, or
    // validated now; states 3 and 6 answer their error for good.
    std::shared_ptr<ZECodeSigningInfo> codeSigningInfoByValidatingResources(
        bool validateResources, bool performOnlineAuthorization, bool ignoringCachedSigningInfo,
        bool checkingTrustCacheIfApplicable, platform::Error* error);
    bool _shouldValidateAsBuiltIn();
    bool updateQRVWithCodeSigningInfoWithError(platform::Error* error);
    std::shared_ptr<ZECodeSigningInfo> _codeSigningInfoFromQRV();
    bool hasNoConflictsWithOtherInstalledEntitiesForSigningInfo(const ZECodeSigningInfo& info,
                                                                platform::Error* error);
    bool _hasNoConflictWithSystemAppsForSigningInfo(const ZECodeSigningInfo& info,
                                                    platform::Error* error);
    uint64_t codeSignatureVerificationState() const { return codeSignatureVerificationState_; }
    const std::shared_ptr<ZECodeSigningInfo>& codeSigningInfo() const { return codeSigningInfo_; }
    const std::optional<platform::Error>& codeSigningInfoError() const {
        return codeSigningInfoError_;
    }
    // "VPNPlugin", else "WUVPNPlugin", as an array of strings.
    std::optional<platform::Array> vpnPluginIdentifiers();
    // Mode 0755 on the executable, unless the bundle is launch-prohibited or a placeholder.
    bool makeExecutableWithError(platform::Error* error);
    // Installs "embedded.mobileprovision" when the bundle has one; failures are only logged.
    using ProgressBlock = std::function<void(const std::string& status, int64_t percent)>;
    void installEmbeddedProvisioningProfileWithProgress(const ProgressBlock& progress);

protected:
    friend class ZEBundle;
    ZEExecutableBundle() = default;
    bool _validateWithError(platform::Error* error) override;
    // The data container of this bundle's data container class.
    virtual std::shared_ptr<ZEDataContainer>
    _dataContainerForBundle(bool createIfNeeded, bool* created, platform::Error* error);

private:
    std::shared_ptr<ZECodeSigningInfo> _validateCodeSigning(bool validateResources,
                                                            bool performOnlineAuthorization,
                                                            bool checkingTrustCache,
                                                            platform::Error* error);
    bool _hasNoConflictInDataContainers(const std::string& identifier, uint64_t contentClass,
                                        const char* kind, platform::Error* error);

    std::shared_ptr<ZEEmbeddedWatchBundle> _searchDialkitV2App(platform::Error* error);

    uint32_t rnInstallType_ = 0;
    std::shared_ptr<ZEEmbeddedWatchBundle> wk1AppBundle_;
    std::optional<platform::Error> wk1AppBundleError_;
    std::shared_ptr<ZEEmbeddedWatchBundle> wk2AppBundle_;
    std::optional<platform::Error> wk2AppBundleError_;
    BQBundleRef bqBundleInstance_;
    std::weak_ptr<ZEBundleContainer> bundleContainer_;
    // Found through a bundle container, even one no longer held.
    bool inBundleContainer_ = false;
    uint64_t codeSignatureVerificationState_ = kZECodeSigningStateUnknown;
    std::shared_ptr<ZECodeSigningInfo> codeSigningInfo_;
    std::optional<platform::Error> codeSigningInfoError_;
};

} // namespace installhelper
