#include "housekeeping/Hoardtrim/HTAppContainerStatistics.h"

#include "housekeeping/Hoardtrim/DiskUsage.h"
#include "housekeeping/Hoardtrim/HTBundleEnumeration.h"
#include "housekeeping/Hoardtrim/HTContainerDirectory.h"
#include "housekeeping/Hoardtrim/HTKeys.h"
#include "housekeeping/Hoardtrim/HTPurgeLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hoardtrim {

using platform::Dictionary;

namespace {

constexpr size_t kLargestKept = 10;

// Bytes and files below a directory of the container; nothing when the way is not plain.
DiskUsageTotals measure(const std::string& container, std::initializer_list<const char*> components,
                        const std::string& path) {
    platform::FileDescriptor fd = HTContainerDirectory::open(container, components);
    if (!fd.valid()) {
        purgeLog().error("Failed to open directory %@ : %s", path, strerror(errno));
        return {};
    }
    return diskUsageOfOpenItem(fd.get(), path, nullptr, nullptr);
}

int64_t sizeOf(const Dictionary& statistics, const char* key) {
    return platform::getOr<int64_t>(statistics, key, 0);
}

} // namespace

Dictionary appContainerStatistics(const HTBundleRecord& record) {
    Dictionary statistics{{kAppBundleNameKey, record.bundleIdentifier().value_or("")}};
    if (record.bundleContainerURL())
        statistics[kBundleContainerSizeKey] = int64_t(record.staticDiskUsage());
    auto data = record.dataContainerURL();
    if (!data)
        return statistics;
    auto caches = measure(*data, {"Library", "Caches"}, *data + "/Library/Caches");
    auto tmp = measure(*data, {"tmp"}, *data + "/tmp");
    statistics[kCacheDirSizeKey] = int64_t(caches.bytes);
    statistics[kCacheDirNumFilesKey] = int64_t(caches.files);
    statistics[kTmpDirSizeKey] = int64_t(tmp.bytes);
    statistics[kTmpDirNumFilesKey] = int64_t(tmp.files);
    const int64_t rest =
        int64_t(record.dynamicDiskUsage()) - int64_t(caches.bytes) - int64_t(tmp.bytes);
    statistics[kDataContainerSizeKey] = rest > 0 ? rest : int64_t(0);
    return statistics;
}

Dictionary analyticsReport(HTRegistry& registry) {
    std::vector<Dictionary> collected;
    for (const auto& record : registry.bundlesOfType(kApplicationBundles))
        collected.push_back(appContainerStatistics(record));
    Dictionary report;
    for (const char* key :
         {kDataContainerSizeKey, kBundleContainerSizeKey, kCacheDirSizeKey, kTmpDirSizeKey}) {
        std::stable_sort(collected.begin(), collected.end(),
                         [key](const Dictionary& a, const Dictionary& b) {
                             return sizeOf(a, key) > sizeOf(b, key);
                         });
        for (size_t i = 0; i < collected.size() && i < kLargestKept; ++i)
            if (sizeOf(collected[i], key) > 0)
                report[platform::getOr<std::string>(collected[i], kAppBundleNameKey, "")] =
                    collected[i];
    }
    return report;
}

} // namespace hoardtrim
