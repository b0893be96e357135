#include "housekeeping/Hoardtrim/HTBundleEnumeration.h"

#include "housekeeping/Hoardtrim/HTKeys.h"

#include <algorithm>

namespace hoardtrim {

namespace ws = platform::workspace;

namespace {

bool leftOut(const HTBundleRecord& record) {
    if (record.kind() != HTBundleRecord::Kind::Application)
        return false;
    auto modes = record.backgroundModes();
    return std::find(modes.begin(), modes.end(), "continuous") != modes.end() ||
           !record.isContainerized();
}

} // namespace

std::vector<HTBundleRecord> bundlesOfType(int64_t type) {
    std::vector<HTBundleRecord> records;
    ws::RNApplicationWorkspace::defaultWorkspace().enumerateBundleProxiesOfType(
        type, [&records](const ws::RNBundleProxy& proxy) { records.emplace_back(proxy); });
    return records;
}

void enumerateBundlesWithDataContainers(int64_t type, const BundleBlock& block) {
    for (const auto& record : bundlesOfType(type)) {
        if (leftOut(record) || !record.dataContainerURL())
            continue;
        if (!block(record.identifier().value_or(kCacheInfoDoNotDelete), record))
            return;
    }
}

} // namespace hoardtrim
