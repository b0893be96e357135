#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>

namespace platform::bulletin {

// What the host keeps of a section between runs: its settings, migrated by the provider.
class PWSectionInfo {
public:
    static PWSectionInfo defaultSectionInfoForType(int64_t sectionType);

    std::string sectionID;
    int64_t sectionType = 0;
    uint64_t pushSettings = 0;
    int64_t version = 0;

    Dictionary dictionary() const;
    static PWSectionInfo fromDictionary(const Dictionary& d);

    bool operator==(const PWSectionInfo&) const = default;
};

} // namespace platform::bulletin
