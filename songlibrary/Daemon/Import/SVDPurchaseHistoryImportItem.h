#pragma once

#include "songlibrary/Daemon/Import/SVDImportPayloadRoot.h"
#include "songlibrary/Daemon/Import/SVDQTAPTrackImportItem.h"

#include <memory>

namespace songvaultd {

// A purchased track: its file values come from the one downloadable version ('aefl' flavor)
// that best fits the preferred video quality.
class SVDPurchaseHistoryImportItem : public SVDQTAPTrackImportItem {
public:
    // Chapter listings are read only through the root; without one, never.
    SVDPurchaseHistoryImportItem(Element element, int64_t preferredVideoQuality,
                                 int64_t storeAccountId,
                                 std::shared_ptr<const SVDImportPayloadRoot> root = nullptr);

    bool isValid() override;
    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    float getFloatValue(platform::medialib::SVImportPropertyKey key) const override;
    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<int64_t> getSourceIdentifiers(bool* fromSyncStream) const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
    bool canInsertIntoPurchasedPlaylist() const override;

    const Element& flavor() const { return flavor_; }
    // The flavor's code for a key; asserts on a key without one.
    static uint32_t flavorCodeForPropertyKey(platform::medialib::SVImportPropertyKey key);

private:
    void chooseFlavor();
    Element flavorChild(platform::medialib::SVImportPropertyKey key) const;
    int64_t purchaseLocationKind() const;
    platform::medialib::SV3CPPDataRef chapterData() const;

    int64_t preferredVideoQuality_;
    int64_t storeAccountId_;
    Element flavor_;
    std::shared_ptr<const SVDImportPayloadRoot> root_;
};

} // namespace songvaultd
