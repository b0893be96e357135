#pragma once

#include "songlibrary/Daemon/Import/SVDCantrelSyncImportItem.h"

namespace songvaultd {

// A playlist operation of a desktop sync, answered from its "container" and "container_ui"
// dictionaries; its members are "item_to_container". Only an insert is a complete item.
class SVDCantrelSyncContainerImportItem : public SVDCantrelSyncImportItem {
public:
    SVDCantrelSyncContainerImportItem(platform::Dictionary operation, bool primaryContainer);
    ~SVDCantrelSyncContainerImportItem() override;

    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
    platform::Value foundationValue(platform::medialib::SVImportPropertyKey key) const override;

    // This device's identifier as purchases playlists carry it: the last 16 hex digits of
    // "UniqueDeviceID", read once; 0 without them.
    static uint64_t localDeviceGUID();

private:
    platform::Value containerEntry(const char* name) const;
    platform::Value uiEntry(const char* name) const;
    std::optional<platform::Value> ruleValue(platform::medialib::SVImportPropertyKey key) const;
    bool canEvaluateSmartCriteria() const;
    bool isLocalDevicePlaylist() const;
    platform::Value artworkCacheID() const;

    const bool primaryContainer_;
    platform::Dictionary container_;
    platform::Dictionary containerUI_;
    bool hasTrackList_ = false;
    std::vector<int64_t> trackIDs_;
};

} // namespace songvaultd
