#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/fs/FileURL.h"

namespace installhelper {

using platform::fs::FileURL;

class ZEExecutableBundle;
class ZEAddonKitPluginBundle;

// Bundle kinds; the numbers are compared by callers and stored.
enum ZEBundleType : uint8_t {
    kZEBundleTypeUnknown = 0,
    kZEBundleTypeSystemApp = 1,
    kZEBundleTypeInternalApp = 2,
    kZEBundleTypeDiskImageApp = 3,
    kZEBundleTypeUserApp = 4,
    kZEBundleTypeCoreServicesApp = 5,
    kZEBundleTypeVPNPlugin = 6,
    kZEBundleTypeAppExtension = 7,
    kZEBundleTypeFramework = 8,
    kZEBundleTypeTUBEService = 9,
    kZEBundleTypeEmbeddedWatchApp = 10,
    kZEBundleTypeSystemAppPlaceholder = 11,
};

// Numeric version order: runs of digits compare by value, other characters one by one, and
// a string that runs out first is lower. Negative, zero or positive.
int ZECompareVersionStrings(const std::string& a, const std::string& b);

// The description text of a bundle type; "Unknown" for any value without one.
const char* ZEBundleTypeDescription(uint8_t type);

// The installer's view of one bundle directory: a fixed subset of its Info.plist read once,
// its kind, and its sub-bundles, each learned on first use and kept. Objects are made only
// through the creation functions, which validate; one thread uses an object at a time.
class ZEBundle : public std::enable_shared_from_this<ZEBundle> {
public:
    // Decides whether a listed item is taken as a sub-bundle; null takes everything.
    using ItemPredicate = std::function<bool(const FileURL& item)>;

    virtual ~ZEBundle() = default;
    ZEBundle(const ZEBundle&) = delete;
    ZEBundle& operator=(const ZEBundle&) = delete;

    // Creation: the object, or null with *error set.
    template <class T = ZEBundle>
    static std::shared_ptr<T> initWithBundleParentURL(const FileURL& parent,
                                                      const std::optional<std::string>& subdirectory,
                                                      const std::string& bundleName,
                                                      platform::Error* error) {
        std::shared_ptr<T> bundle(new T());
        bundle->setLocation(parent, subdirectory, bundleName);
        return validated(std::move(bundle), error);
    }
    template <class T = ZEBundle>
    static std::shared_ptr<T> initWithParentBundle(const std::shared_ptr<ZEBundle>& parent,
                                                   const std::optional<std::string>& subdirectory,
                                                   const std::string& bundleName,
                                                   platform::Error* error) {
        std::shared_ptr<T> bundle(new T());
        bundle->setLocation(parent->bundleURL(), subdirectory, bundleName);
        bundle->parentBundleID_ = parent->identifier();
        bundle->parentBundle_ = parent;
        return validated(std::move(bundle), error);
    }
    template <class T = ZEBundle>
    static std::shared_ptr<T> initWithBundleURL(const FileURL& url, platform::Error* error) {
        return initWithBundleParentURL<T>(url.URLByDeletingLastPathComponent(), std::nullopt,
                                          url.lastPathComponent(), error);
    }
    template <class T = ZEBundle>
    static std::shared_ptr<T> initWithBundleInDirectory(const FileURL& directory,
                                                        const std::string& extension,
                                                        platform::Error* error) {
        FileURL url = _URLOfFirstBundleInDirectory(directory, extension, error);
        return url ? initWithBundleURL<T>(url, error) : nullptr;
    }
    template <class T = ZEBundle>
    static std::shared_ptr<T> bundleForURL(const FileURL& url, platform::Error* error) {
        return initWithBundleURL<T>(url, error);
    }

    // Sub-bundles of the parent in its subdirectory, as objects of T, in listing order. A
    // missing subdirectory gives none; the first object that cannot be made ends it.
    template <class T = ZEBundle>
    static std::optional<std::vector<std::shared_ptr<T>>>
    bundlesInParentBundle(const std::shared_ptr<ZEBundle>& parent, const std::string& subDirectory,
                          const ItemPredicate& predicate, platform::Error* error) {
        auto items = _itemsForDiscovery(parent, subDirectory, predicate, error);
        if (!items)
            return std::nullopt;
        std::vector<std::shared_ptr<T>> bundles;
        for (const FileURL& item : *items) {
            auto bundle = initWithParentBundle<T>(parent, subDirectory, item.lastPathComponent(),
                                                  error);
            if (!bundle)
                return std::nullopt;
            bundles.push_back(std::move(bundle));
        }
        return bundles;
    }

    // The item's path is one of the system frameworks never taken as an app's sub-bundle.
    static bool bundleIsBlacklisted(const FileURL& url);

    const platform::Dictionary* infoPlistSubset();
    std::optional<std::string> identifier();
    FileURL bundleURL() const;
    const std::string& bundleName() const { return bundleName_; }
    const std::optional<std::string>& bundleParentSubdirectory() const {
        return bundleParentSubdirectory_;
    }
    const std::optional<std::string>& parentBundleID() const { return parentBundleID_; }
    std::shared_ptr<ZEBundle> parentBundle() const { return parentBundle_.lock(); }
    const FileURL& bundleParentDirectoryURL() const { return bundleParentDirectoryURL_; }
    // Moves the object, and its cached sub-bundles below its new place.
    virtual void setBundleParentDirectoryURL(const FileURL& url);

    virtual uint8_t bundleType();
    std::string bundleTypeDescription();
    std::string description();
    virtual const char* className() const { return "ZEBundle"; }

    std::optional<std::string> minimumOSVersion();
    const platform::Array* deviceFamilies();
    const platform::Array* supportedDevices();
    bool isCompatibleWithDeviceFamily(int64_t family);
    bool isWatchApp() { return isCompatibleWithDeviceFamily(4); }
    bool isLaunchProhibited();
    bool isPlaceholder();
    bool isRemovableSystemApp();
    virtual bool needsDataContainer() { return false; }
    // The rules on the app's whole set of extensions, after each extension's own checks.
    bool validatePluginMetadataWithError(platform::Error* error);
    // The intents the app's intents extensions declare; none without such an extension.
    std::optional<std::set<std::string>> orvidIntents();

    // Whether the bundle can run here; false with *error saying why.
    bool isApplicableToOSVersion(const std::string& version, platform::Error* error);
    bool isApplicableToCurrentOSVersionWithError(platform::Error* error);
    bool isApplicableToCurrentDeviceFamilyWithError(platform::Error* error);
    bool isApplicableToCurrentDeviceCapabilitiesWithError(platform::Error* error);
    bool thinningMatchesCurrentDeviceWithError(platform::Error* error);

    // The extensions in "PlugIns" (and, for a watch app, in its watch extension's own
    // "PlugIns"), kept to those that suit this device unless skipped. The first call decides.
    std::optional<std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>>
    addonKitBundlesSkippingPlatformValidation(bool skip, platform::Error* error);
    std::optional<std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>> addonKitBundlesWithError(platform::Error* error) {
        return addonKitBundlesSkippingPlatformValidation(false, error);
    }
    const std::optional<std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>>& addonKitBundles() const {
        return addonKitBundles_;
    }
    void setAddonKitBundles(std::optional<std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>> bundles) {
        addonKitBundles_ = std::move(bundles);
    }
    std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>> frameworkBundlesWithError(platform::Error* error);
    std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>> tubeServiceBundlesWithError(platform::Error* error);
    const std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>>& frameworkBundles() const {
        return frameworkBundles_;
    }
    void setFrameworkBundles(std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>> bundles) {
        frameworkBundles_ = std::move(bundles);
    }
    const std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>>& tubeServiceBundles() const {
        return tubeServiceBundles_;
    }
    void setTubeServiceBundles(std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>> bundles) {
        tubeServiceBundles_ = std::move(bundles);
    }

protected:
    ZEBundle() = default;
    // Subclasses run this first, then their own checks.
    virtual bool _validateWithError(platform::Error* error);
    const platform::Value* infoValue(const char* key);

    static FileURL _URLOfFirstBundleInDirectory(const FileURL& directory,
                                                const std::string& extension,
                                                platform::Error* error);

private:
    template <class T>
    static std::shared_ptr<T> validated(std::shared_ptr<T> bundle, platform::Error* error) {
        return bundle->_validateWithError(error) ? std::move(bundle) : nullptr;
    }
    static std::optional<std::vector<FileURL>>
    _itemsForDiscovery(const std::shared_ptr<ZEBundle>& parent, const std::string& subDirectory,
                       const ItemPredicate& predicate, platform::Error* error);
    void setLocation(const FileURL& parent, const std::optional<std::string>& subdirectory,
                     const std::string& bundleName);
    uint8_t appBundleType(const std::string& identifier);

    uint8_t bundleType_ = 0;
    std::optional<platform::Dictionary> infoPlistSubset_;
    FileURL bundleParentDirectoryURL_;
    std::optional<std::string> parentBundleID_;
    std::string bundleName_;
    std::optional<std::string> bundleParentSubdirectory_;
    std::weak_ptr<ZEBundle> parentBundle_;
    std::optional<std::vector<std::shared_ptr<ZEAddonKitPluginBundle>>> addonKitBundles_;
    std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>> frameworkBundles_;
    std::optional<std::vector<std::shared_ptr<ZEExecutableBundle>>> tubeServiceBundles_;
};

} // namespace installhelper
