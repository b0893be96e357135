#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <span>
#include <string>

namespace platform::medialib {

// One way tracks and playlists reach the library, under both of its numbers: the import
// session's source type and the track source that removal and artwork speak of (-1 where a
// way has no number of that kind).
struct SV3SourceRule {
    struct Removal {
        const char* property;
        int64_t integer;
        const char* text; // the value when not null
    };
    const char* name;
    int sessionSourceType;
    int trackSource;
    const char* identityProperty;
    const char* containerIdentityProperty;
    Removal removals[3];
    bool removesLocalAsset;
    int64_t artworkSourceType;
    // A container column the session clears with the identity: one the way's items write
    // besides it (null for none).
    const char* containerRemovalProperty;
};

class SV3TrackRules {
public:
    static std::span<const SV3SourceRule> rules();
    // Null for a number no rule carries.
    static const SV3SourceRule* ruleForSessionSourceType(int sessionSourceType);
    static const SV3SourceRule* ruleForTrackSource(int trackSource);
};

// Keyed by session source type (import items): empty for an unknown one.
std::string SV3TrackRulesIdentityPropertyForSource(int sessionSourceType);
std::string SV3ContainerRulesIdentityPropertyForSource(int sessionSourceType);
// Keyed by track source (removal, artwork): empty, none, false and 0 for an unknown one.
std::string SV3TrackRulesRemovalSourceIdentityPropertyForSource(int trackSource);
Dictionary SV3TrackRulesRemovalPropertiesForSource(int trackSource);
bool SV3TrackRulesRemoveLocalAssetForSource(int trackSource);
int64_t SV3ArtworkSourceTypeForTrackSource(int trackSource);
std::string SV3ContainerRulesRemovalSourceIdentityPropertyForSource(int trackSource);
// "item_store.sync_id" → "sync_id"; a name without a table stays as it is.
std::string SV3NonQualifiedColumnNameFromProperty(const std::string& property);

} // namespace platform::medialib
