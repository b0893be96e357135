/*
 * Declares the track item that the match import creates for each track element; its constructors
 * are inherited, so all of its state lives in the base class.
 */
#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPTrackImportItem.h"

namespace songvaultd {

// A matched cloud-library track, found by its cloud-library, sync, store or subscription id.
class SVDPairwiseImportItem : public SVDQTAPTrackImportItem {
public:
    using SVDQTAPTrackImportItem::SVDQTAPTrackImportItem;

    bool isValid() override;
    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    // Must stay in step with getIntegerValue: a key computed there without a base value needs an
    // answer here too.
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    // fromSyncStream may be null; otherwise it is set to false.
    std::vector<int64_t> getSourceIdentifiers(bool* fromSyncStream) const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
};

} // namespace songvaultd
