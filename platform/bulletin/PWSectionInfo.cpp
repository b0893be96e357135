/*
 * Section settings go to a dictionary and back under the same four keys, so a key must change in
 * both directions together. A key missing on reading leaves an empty string or zero, the same
 * values a new object has.
 */
#include "platform/bulletin/PWSectionInfo.h"

namespace platform::bulletin {

PWSectionInfo PWSectionInfo::defaultSectionInfoForType(int64_t sectionType) {
    PWSectionInfo info;
    info.sectionType = sectionType;
    return info;
}

Dictionary PWSectionInfo::dictionary() const {
    return {{"sectionID", sectionID},
            {"sectionType", sectionType},
            {"pushSettings", pushSettings},
            {"version", version}};
}

PWSectionInfo PWSectionInfo::fromDictionary(const Dictionary& d) {
    PWSectionInfo info;
    info.sectionID = getOr<std::string>(d, "sectionID", "");
    info.sectionType = getOr<int64_t>(d, "sectionType", 0);
    info.pushSettings = getOr<uint64_t>(d, "pushSettings", 0);
    info.version = getOr<int64_t>(d, "version", 0);
    return info;
}

} // namespace platform::bulletin
