#pragma once

// A restored device with the application registry holding fixture apps whose containers hold
// real bytes, for Hoardtrim's process tests; requests go through purgectl or the signed
// request client.
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"
#include "tests/support/Device.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace hoardtrimtest {

inline constexpr const char* kCachesService = "com.velbin.mobile.hoard_purge_app_container_caches";
inline constexpr const char* kAssetsService = "com.velbin.mobile.hoard_purge_managed_assets";
inline constexpr const char* kHoardtrimLabel = "com.velbin.Hoardtrim";

// One bundle of the registry.
struct FixtureApp {
    std::optional<std::string> id;        // none: a bundle without identifier
    size_t cacheBytes = 0;                // written into <data>/Library/Caches/file-<n>
    std::vector<std::string> groups = {}; // shared group containers, by group identifier
    platform::Dictionary info = {};       // Info.plist additions
    std::optional<double> usedDaysAgo = std::nullopt;
    std::string bundleType = "User"; // "VPNPlugin" for a VPN plug-in
    // A plug-in of the app: its identifier and Info.plist, with a cache of its own.
    std::optional<std::string> plugIn = std::nullopt;
    platform::Dictionary plugInInfo = {};
    size_t plugInCacheBytes = 0;
    std::optional<uint64_t> staticBytes = std::nullopt;  // 1000 when not given
    std::optional<uint64_t> dynamicBytes = std::nullopt; // the cache plus 50000
};

// One device per test or per case of a table.
class HTDevice {
public:
    HTDevice();

    // Writes the registry, containers and usage history, then starts the device.
    void start(const std::vector<FixtureApp>& apps, bool multiUser = false);

    std::string dataContainer(const std::string& name) const;
    std::string groupContainer(const std::string& group) const;
    std::string cachesOf(const std::string& name) const {
        return dataContainer(name) + "/Library/Caches";
    }
    std::string groupCaches(const std::string& group) const {
        return groupContainer(group) + "/Library/Caches";
    }
    // Files left below a directory (0 when it is gone), and the bytes they hold.
    static size_t filesBelow(const std::string& directory);
    static uint64_t allocatedBelow(const std::string& directory);

    struct Reply {
        int exitCode = -1;
        platform::Dictionary body;
        std::string err;
    };
    Reply purgectl(const std::vector<std::string>& args);
    // The whole request as it is, by the signed request client (or another program).
    Reply send(const std::string& service, const platform::Dictionary& request,
               const std::string& program = HOARDTRIM_REQUEST_CLIENT);
    static platform::Dictionary operation(const std::string& name, const platform::Value& info);
    // The cache service's purgeable total and a purge's freed bytes, through purgectl.
    uint64_t purgeable();
    uint64_t purge(int64_t amount, int64_t urgency = 3);

    testsupport::Device device_;
};

platform::Dictionary entryAt(const platform::Dictionary& d, const std::string& key);
uint64_t amountOf(const platform::Dictionary& entry);

} // namespace hoardtrimtest
