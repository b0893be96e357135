#include "installhelper/utilities/ZEInfoPlist.h"

#include <atomic>
#include <mutex>

#include "installhelper/files/ZEFileManager.h"
#include "installhelper/utilities/ZELog.h"
#include "platform/bundle/BQBundle.h"

namespace installhelper {

static constexpr const char* kFunction = "ZELoadInfoPlist";

static std::mutex gInfoPlistMutex;
static std::atomic<uint64_t> gInfoPlistAcquisitions{0};

static std::string joined(const std::vector<std::string>& keys) {
    platform::Array array(keys.begin(), keys.end());
    return platform::Value(std::move(array)).description();
}

static std::optional<platform::Dictionary> filtered(const BQBundleRef& bundle,
                                                    const platform::fs::FileURL& url,
                                                    const std::vector<std::string>& keys) {
    platform::Value plist = _BQBundleCreateFilteredInfoPlist(bundle, keys,
                                                             kBQBundleFilterTopLevelKeys);
    if (plist.isNull()) {
        ZELog(kZELogLevelError, kFunction,
              "Failed to get filtered Info.plist with keys %@ from bundle %@", joined(keys),
              url.path());
        return std::nullopt;
    }
    if (!plist.isDictionary()) {
        ZELog(kZELogLevelError, kFunction,
              "Object returned from _BQBundleCreateFilteredInfoPlist was not a dictionary, was "
              "type %@",
              platform::Value::typeName(plist.type()));
        return std::nullopt;
    }
    return std::move(plist.asDictionary());
}

static std::optional<platform::Dictionary> whole(const BQBundleRef& bundle,
                                                 const platform::fs::FileURL& url) {
    const platform::Dictionary* info = BQBundleGetInfoDictionary(bundle);
    if (!info) {
        ZELog(kZELogLevelError, kFunction, "BQBundleGetInfoDictionary failed for bundle %@",
              url.path());
        return std::nullopt;
    }
    platform::Dictionary copy = *info;
    copy.erase(kBQBundleInfoPlistURLKey);
    return copy;
}

std::optional<platform::Dictionary> ZELoadInfoPlist(const platform::fs::FileURL& bundleURL,
                                                    const std::vector<std::string>* keys) {
    auto plistURL = bundleURL.URLByAppendingPathComponent("Info.plist");
    if (ZEFileManager::defaultManager().itemDoesNotExistAtURL(plistURL)) {
        ZELog(kZELogLevelDebug, kFunction, "Missing Info.plist at %@", plistURL.path());
        return std::nullopt;
    }
    std::lock_guard lock(gInfoPlistMutex);
    gInfoPlistAcquisitions.fetch_add(1, std::memory_order_relaxed);
    BQBundleRef bundle = _BQBundleCreateUnique(bundleURL);
    if (!bundle) {
        ZELog(kZELogLevelError, kFunction, "Failed to create BQBundle from URL %@",
              bundleURL.path());
        return std::nullopt;
    }
    auto result = keys ? filtered(bundle, bundleURL, *keys) : whole(bundle, bundleURL);
    bundle.reset();
    return result;
}

uint64_t ZEInfoPlistMutexAcquisitionsForTesting() {
    return gInfoPlistAcquisitions.load(std::memory_order_relaxed);
}

} // namespace installhelper
