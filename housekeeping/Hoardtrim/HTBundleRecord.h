#pragma once

#include "platform/workspace/RNApplicationProxy.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hoardtrim {

// One record of the application registry, whichever of its three kinds, with what the purge
// reads of it.
class HTBundleRecord {
public:
    enum class Kind { Application, PlugIn, VPNPlugin };

    explicit HTBundleRecord(platform::workspace::RNBundleProxy proxy);

    Kind kind() const { return kind_; }
    // The identifier the Part's enumeration takes for the kind: the app's application
    // identifier, the plug-in's plug-in identifier, the VPN plug-in's bundle identifier.
    std::optional<std::string> identifier() const;
    std::optional<std::string> bundleIdentifier() const;
    std::optional<std::string> dataContainerURL() const;
    std::optional<std::string> bundleContainerURL() const;
    std::map<std::string, std::string> groupContainerURLs() const;
    // Group identifier -> a value that is not a path, which the registry may hand over.
    std::vector<std::string> unsupportedGroupContainers() const;
    std::vector<std::string> backgroundModes() const;
    bool isContainerized() const;
    bool isKioskshelfApp() const;
    uint64_t staticDiskUsage() const;
    uint64_t dynamicDiskUsage() const;
    const platform::Dictionary* infoDictionaryValue(const std::string& key) const;
    std::string description() const;

private:
    const platform::Dictionary& record() const;

    platform::workspace::RNBundleProxy proxy_;
    Kind kind_;
};

} // namespace hoardtrim
