#pragma once

#include "platform/foundation/Value.h"
#include "platform/tube/ValueCoding.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace platform::medialib {

// What a client needs to sort and name like the library: its language, the ICU it sorts
// with, and the system playlists' names (distinguished kind -> name).
struct SV3LanguageResources {
    std::string language;
    std::string icuVersion;
    std::map<int64_t, std::string> systemPlaylistNames;

    bool operator==(const SV3LanguageResources&) const = default;
};

class SV3LanguageResourceManager {
public:
    static SV3LanguageResourceManager& sharedResourceManager();
    // The resources for the device's current language, at once on the calling thread.
    void fetchLanguageResourcesWithCompletion(
        const std::function<void(const SV3LanguageResources&)>& completion);
    SV3LanguageResources currentResources();
};

// As a dictionary: "language", "icuVersion" and "systemPlaylistNames" (kind as decimal text
// -> name).
struct SV3LanguageResourcesCoding {
    static constexpr tube::Param param{tube::ArgType::Dictionary};
    static SV3LanguageResources decode(const Value& v);
    static std::optional<SV3LanguageResources> read(const Value& v);
    static Value encode(const SV3LanguageResources& resources);
};

} // namespace platform::medialib

namespace platform::tube {
template <>
struct ValueCoding<medialib::SV3LanguageResources> : medialib::SV3LanguageResourcesCoding {};
} // namespace platform::tube
