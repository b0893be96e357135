#include "platform/medialib/SV3TrackRules.h"

#include "platform/medialib/SV3EntityProperties.h"

namespace platform::medialib {

namespace {

// clang-format off
constexpr SV3SourceRule kRules[] = {
    // name, session type, track source, track identity, container identity,
    // removal properties, removes local asset, artwork source type, container removal
    {"cloud library", 0, 2, SV3TrackPropertyCloudID, SV3ContainerPropertyHearthcastID,
     {{SV3TrackPropertyCloudID, 0, nullptr}, {SV3TrackPropertyCloudStatus, 0, nullptr},
      {SV3TrackPropertyCloudInMyLibrary, 0, nullptr}},
     false, 200, nullptr},
    {"sync", 1, 1, SV3TrackPropertySyncID, SV3ContainerPropertySyncId,
     {{SV3TrackPropertySyncID, 0, nullptr}}, true, 300, nullptr},
    {"matched", 2, -1, SV3TrackPropertyMatchedID, SV3ContainerPropertyStoreCloudID,
     {{SV3TrackPropertyMatchedID, 0, nullptr}}, false, 0, nullptr},
    // The desktop's items carry its pid as their sync id too: a removal clears both, or the
    // sync id alone would keep the entity held.
    {"desktop", 3, -1, SV3TrackPropertyDesktopID, SV3ContainerPropertyDesktopID,
     {{SV3TrackPropertyDesktopID, 0, nullptr}, {SV3TrackPropertySyncID, 0, nullptr}}, true, 0,
     SV3ContainerPropertySyncId},
    {"auto-fill", -1, 3, SV3TrackPropertyChosenByAutoFill, SV3ContainerPropertySyncId,
     {{SV3TrackPropertyChosenByAutoFill, 0, nullptr},
      {SV3TrackPropertyDownloadIdentifier, 0, ""}},
     true, 300, nullptr},
    {"purchase history", 4, 4, SV3TrackPropertyPurchaseHistoryID, SV3ContainerPropertyStoreID,
     {{SV3TrackPropertyPurchaseHistoryID, 0, nullptr}}, false, 400, nullptr},
    {"store library-owned", 5, 5, SV3TrackPropertyStoreItemID, SV3ContainerPropertyStoreID,
     {{SV3TrackPropertyStoreItemID, 0, nullptr}}, false, 500, nullptr},
    {"store subscription", 6, 6, SV3TrackPropertySubscriptionStoreItemID,
     SV3ContainerPropertyStoreID, {{SV3TrackPropertySubscriptionStoreItemID, 0, nullptr}}, true,
     600, nullptr},
};
// clang-format on

} // namespace

std::span<const SV3SourceRule> SV3TrackRules::rules() {
    return kRules;
}

const SV3SourceRule* SV3TrackRules::ruleForSessionSourceType(int sessionSourceType) {
    for (const auto& rule : kRules)
        if (sessionSourceType >= 0 && rule.sessionSourceType == sessionSourceType)
            return &rule;
    return nullptr;
}

const SV3SourceRule* SV3TrackRules::ruleForTrackSource(int trackSource) {
    for (const auto& rule : kRules)
        if (trackSource >= 0 && rule.trackSource == trackSource)
            return &rule;
    return nullptr;
}

std::string SV3TrackRulesIdentityPropertyForSource(int sessionSourceType) {
    const auto* rule = SV3TrackRules::ruleForSessionSourceType(sessionSourceType);
    return rule ? rule->identityProperty : "";
}

std::string SV3ContainerRulesIdentityPropertyForSource(int sessionSourceType) {
    const auto* rule = SV3TrackRules::ruleForSessionSourceType(sessionSourceType);
    return rule ? rule->containerIdentityProperty : "";
}

std::string SV3TrackRulesRemovalSourceIdentityPropertyForSource(int trackSource) {
    const auto* rule = SV3TrackRules::ruleForTrackSource(trackSource);
    return rule ? rule->identityProperty : "";
}

Dictionary SV3TrackRulesRemovalPropertiesForSource(int trackSource) {
    Dictionary properties;
    const auto* rule = SV3TrackRules::ruleForTrackSource(trackSource);
    if (!rule)
        return properties;
    for (const auto& removal : rule->removals)
        if (removal.property)
            properties[removal.property] =
                removal.text ? Value(removal.text) : Value(static_cast<long long>(removal.integer));
    return properties;
}

bool SV3TrackRulesRemoveLocalAssetForSource(int trackSource) {
    const auto* rule = SV3TrackRules::ruleForTrackSource(trackSource);
    return rule && rule->removesLocalAsset;
}

int64_t SV3ArtworkSourceTypeForTrackSource(int trackSource) {
    const auto* rule = SV3TrackRules::ruleForTrackSource(trackSource);
    return rule ? rule->artworkSourceType : 0;
}

std::string SV3ContainerRulesRemovalSourceIdentityPropertyForSource(int trackSource) {
    const auto* rule = SV3TrackRules::ruleForTrackSource(trackSource);
    return rule ? rule->containerIdentityProperty : "";
}

std::string SV3NonQualifiedColumnNameFromProperty(const std::string& property) {
    const size_t dot = property.rfind('.');
    return dot == std::string::npos ? property : property.substr(dot + 1);
}

} // namespace platform::medialib
