#include "platform/bundle/BQBundle.h"

#include <mutex>
#include <optional>
#include <sys/stat.h>

#include "platform/foundation/PropertyList.h"

struct BQBundle {
    platform::fs::FileURL url;
    std::once_flag loaded;
    std::optional<platform::Value> plist; // none when unreadable
    std::optional<platform::Dictionary> info;
};

static std::string infoPlistPath(const BQBundle& bundle) {
    return bundle.url.URLByAppendingPathComponent("Info.plist").path();
}

static void load(BQBundle& bundle) {
    std::call_once(bundle.loaded, [&] {
        auto read = platform::readPropertyListFile(infoPlistPath(bundle));
        if (!read)
            return;
        bundle.plist = std::move(*read);
        if (!bundle.plist->isDictionary())
            return;
        bundle.info = bundle.plist->asDictionary();
        (*bundle.info)[kBQBundleInfoPlistURLKey] = infoPlistPath(bundle);
    });
}

BQBundleRef _BQBundleCreateUnique(const platform::fs::FileURL& url) {
    struct stat st {};
    if (url.isNull() || ::stat(url.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    auto bundle = std::make_shared<BQBundle>();
    bundle->url = platform::fs::FileURL::fileURLWithPath(url.path(), true);
    return bundle;
}

platform::Value _BQBundleCreateFilteredInfoPlist(const BQBundleRef& bundle,
                                                 const std::vector<std::string>& keys,
                                                 int options) {
    if (!bundle || options != kBQBundleFilterTopLevelKeys)
        return {};
    load(*bundle);
    if (!bundle->plist)
        return {};
    if (!bundle->plist->isDictionary())
        return *bundle->plist;
    const auto& all = bundle->plist->asDictionary();
    platform::Dictionary filtered;
    for (const auto& key : keys) {
        auto it = all.find(key);
        if (it != all.end())
            filtered[key] = it->second;
    }
    return filtered;
}

const platform::Dictionary* BQBundleGetInfoDictionary(const BQBundleRef& bundle) {
    if (!bundle)
        return nullptr;
    load(*bundle);
    return bundle->info ? &*bundle->info : nullptr;
}

platform::fs::FileURL BQBundleCopyBundleURL(const BQBundleRef& bundle) {
    return bundle ? bundle->url : platform::fs::FileURL();
}

bool _BQBundleHasResource(const BQBundleRef& bundle, const std::string& name, const std::string& type) {
    if (!bundle || name.empty() || name.find('/') != std::string::npos || type.find('/') != std::string::npos)
        return false;
    struct stat st {};
    const std::string path = bundle->url.URLByAppendingPathComponent(name + "." + type).path();
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
