#include "consent/sync/PRVDSyncConfig.h"

#include "consent/PRVLog.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <span>
#include <sys/stat.h>

namespace grantd {

namespace {

// Keys as the file has always spelled them ("Inverval").
struct ConfigKey {
    const char* key;
    uint64_t PRVDSyncConfig::*field;
};

constexpr ConfigKey kConfigKeys[] = {
    {"maxRetry", &PRVDSyncConfig::maxRetryCount},
    {"retryInverval", &PRVDSyncConfig::retryIntervalSecs},
    {"messageTimeout", &PRVDSyncConfig::sessionPerMessageTimeoutSecs},
    {"eventRetryInverval", &PRVDSyncConfig::eventRetryIntervalSecs},
};

// The file is small; anything bigger is not one.
constexpr size_t kMaxConfigBytes = 64 * 1024;

void apply(const platform::Dictionary& values, PRVDSyncConfig& config) {
    for (const auto& entry : kConfigKeys) {
        auto it = values.find(entry.key);
        if (it == values.end())
            continue;
        if (!it->second.isNumber()) {
            PRVSyncLog().error("SyncEngine init: ignoring config value for %{public}s: not a number",
                               entry.key);
            continue;
        }
        config.*entry.field = it->second.asUInt();
    }
}

} // namespace

std::string PRVDSyncConfig::pathInHome(const std::string& home) {
    return home + "/Library/PRV/grantd_sync_config.plist";
}

PRVDSyncConfig PRVDSyncConfig::read(const std::string& path) {
    PRVDSyncConfig config;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT)
        return config;
    auto bytes = platform::readFileNoFollow(path, kMaxConfigBytes);
    platform::Result<platform::Value> plist =
        bytes ? platform::readPropertyList(std::span(
                    reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()))
              : platform::Result<platform::Value>(bytes.error());
    if (!plist) {
        PRVSyncLog().error("SyncEngine init:  found a config file at %{public}@ but could not get a "
                           "plist from it: %{public}@",
                           path, plist.error().description());
    } else if (!plist->isDictionary()) {
        PRVSyncLog().error("SyncEngine init:  found a config file at %{public}@ but could not get a "
                           "plist from it: %{public}@",
                           path, std::string("not a dictionary"));
    } else {
        apply(plist->asDictionary(), config);
    }
    PRVSyncLog().info("SyncEngine init: Using config file values: maxRetryCount: %llu, "
                      "retryIntervalSecs: %llu, sessionPerMessageTimeoutSecs: %llu, "
                      "eventRetryIntervalSecs %llu",
                      config.maxRetryCount, config.retryIntervalSecs,
                      config.sessionPerMessageTimeoutSecs, config.eventRetryIntervalSecs);
    return config;
}

} // namespace grantd
