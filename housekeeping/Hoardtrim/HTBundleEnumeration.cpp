#include "housekeeping/Hoardtrim/HTBundleEnumeration.h"

#include "housekeeping/Hoardtrim/HTKeys.h"

#include <algorithm>

namespace hoardtrim {

namespace {

bool leftOut(const HTBundleRecord& record) {
    if (record.kind() != HTBundleRecord::Kind::Application)
        return false;
    auto modes = record.backgroundModes();
    return std::find(modes.begin(), modes.end(), "continuous") != modes.end() ||
           !record.isContainerized();
}

} // namespace

void enumerateBundlesWithDataContainers(HTRegistry& registry, int64_t type,
                                        const BundleBlock& block) {
    for (const auto& record : registry.bundlesOfType(type)) {
        if (leftOut(record) || !record.dataContainerURL())
            continue;
        if (!block(record.identifier().value_or(kCacheInfoDoNotDelete), record))
            return;
    }
}

} // namespace hoardtrim
