#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::workspace {

// A plug-in of an app, as the registry recorded it when the app was installed.
class RNAddonkitProxy {
public:
    explicit RNAddonkitProxy(Dictionary record) : record_(std::move(record)) {}

    std::optional<std::string> bundleIdentifier() const;
    std::optional<std::string> pluginIdentifier() const { return bundleIdentifier(); }
    // The extension point it serves.
    std::optional<std::string> protocol() const;
    std::optional<std::string> bundleVersion() const;
    // The plug-in's bundle directory, inside its app's.
    std::optional<std::string> bundleURL() const;
    std::optional<std::string> dataContainerURL() const;
    // Group identifier -> container path.
    std::map<std::string, std::string> groupContainerURLs() const;
    std::optional<Dictionary> entitlements() const;
    const Value* objectForInfoDictionaryKey(const std::string& key) const;
    template <class T> const T* objectForInfoDictionaryKey(const std::string& key) const {
        const Value* v = objectForInfoDictionaryKey(key);
        return v ? v->getIf<T>() : nullptr;
    }
    // See the record keys of the same names (RNKeys.h).
    std::optional<std::string> bundleContainerURL() const;
    bool isContainerized() const;
    uint64_t staticDiskUsage() const;
    uint64_t dynamicDiskUsage() const;

    const Dictionary& record() const { return record_; }

private:
    Dictionary record_;
};

// The app's state flags.
struct RNApplicationState {
    bool isValid = false;
    bool isRestricted = false;
    bool isRemovedSystemApp = false;
};

// One app as the registry knew it when asked: a snapshot that never changes afterwards.
class RNApplicationProxy {
public:
    explicit RNApplicationProxy(Dictionary record)
        : RNApplicationProxy(std::make_shared<const Dictionary>(std::move(record))) {}
    // Shares a record that no one changes, as the workspace's cache keeps it.
    explicit RNApplicationProxy(std::shared_ptr<const Dictionary> record)
        : shared_(std::move(record)), record_(*shared_) {}

    std::optional<std::string> bundleIdentifier() const;
    std::optional<std::string> applicationIdentifier() const;
    uint64_t sequenceNumber() const;
    std::optional<std::string> bundleVersion() const;
    std::optional<std::string> shortVersionString() const;
    std::optional<std::string> bundleURL() const;
    std::optional<std::string> bundleType() const;
    std::optional<std::string> applicationType() const;
    std::optional<std::string> localizedName() const;

    bool isPlaceholder() const;
    bool isInstalled() const;
    bool isDeletable() const;
    bool hasParallelPlaceholder() const;
    bool profileValidated() const;
    bool isBetaApp() const;
    RNApplicationState appState() const;

    bool isDialkitApp() const;
    std::optional<std::string> dialkitVersion() const;
    std::optional<std::string> companionApplicationIdentifier() const;
    std::vector<std::string> counterpartIdentifiers() const;

    std::optional<std::string> vendorName() const;
    std::optional<std::string> itemName() const;
    std::vector<std::string> appTags() const;

    std::optional<Dictionary> entitlements() const;
    std::optional<std::string> dataContainerURL() const;
    std::map<std::string, std::string> groupContainerURLs() const;
    uint64_t diskUsage() const;
    std::vector<std::shared_ptr<RNAddonkitProxy>> addonkitPlugins() const;
    // See the record keys of the same names (RNKeys.h).
    std::optional<std::string> bundleContainerURL() const;
    bool isContainerized() const;
    uint64_t staticDiskUsage() const;
    uint64_t dynamicDiskUsage() const;
    // From the Info.plist.
    std::vector<std::string> WUBackgroundModes() const;
    bool isKioskshelfApp() const;

    // The Info.plist value, when it is of the type asked for.
    const Value* objectForInfoDictionaryKey(const std::string& key) const;
    template <class T> const T* objectForInfoDictionaryKey(const std::string& key) const {
        const Value* v = objectForInfoDictionaryKey(key);
        return v ? v->getIf<T>() : nullptr;
    }
    // The type identifiers the app declares for files of the extension ("png").
    std::vector<std::string> typesForExtension(const std::string& extension) const;
    // Whether some document type of the app conforms to the identifier ("public.image").
    bool declaresTypeConformingTo(const std::string& identifier) const;

    const Dictionary& record() const { return record_; }

private:
    std::shared_ptr<const Dictionary> shared_;
    const Dictionary& record_;
};

// An installed VPN plug-in: a bundle of its own, recorded as an app is.
class RNVPNPluginProxy : public RNApplicationProxy {
public:
    using RNApplicationProxy::RNApplicationProxy;
};

// A record of any bundle type: an app, a plug-in or a VPN plug-in.
using RNBundleProxy =
    std::variant<std::shared_ptr<RNApplicationProxy>, std::shared_ptr<RNAddonkitProxy>,
                 std::shared_ptr<RNVPNPluginProxy>>;

} // namespace platform::workspace
