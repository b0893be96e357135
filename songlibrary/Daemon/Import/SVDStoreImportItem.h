#pragma once

#include "platform/medialib/SV3ImportItem.h"
#include "platform/medialib/SV3StoreItemData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace songvaultd {

// A store track: one dictionary of the parsed store data, answered by property key. Made
// for a store session (source 6) or for the user's own matched content (source 5).
class SVDStoreImportItem : public platform::medialib::SV3ImportItem {
public:
    using Properties = platform::medialib::SV3StoreItemProperties;

    SVDStoreImportItem(Properties properties, int32_t source);
    ~SVDStoreImportItem() override;

    bool isValid() override;
    platform::medialib::SV3ImportValue
    getStringValue(platform::medialib::SVImportPropertyKey key) const override;
    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    float getFloatValue(platform::medialib::SVImportPropertyKey key) const override;
    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<int64_t> getSourceIdentifiers(bool* fromSyncStream) const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
    std::vector<platform::medialib::SV3OrderingTerm> getDeduplicationOrderingTerms() const override;
    bool canInsertIntoPurchasedPlaylist() const override;

    void setPendingMatch(bool pending) { pendingMatch_ = pending; }
    bool isPendingMatch() const { return pendingMatch_; }
    int32_t source() const { return source_; }
    const Properties& properties() const { return properties_; }

protected:
    // The entry of a key, or none.
    const platform::Value* entry(platform::medialib::SVImportPropertyKey key) const;
    // The entry's 64-bit value when it is a number, else 0: no source rules.
    int64_t storedInteger(platform::medialib::SVImportPropertyKey key) const;

private:
    int64_t storeSourceInteger(platform::medialib::SVImportPropertyKey key, int64_t value) const;

    const Properties properties_;
    const int32_t source_;
    bool pendingMatch_ = false;
};

} // namespace songvaultd
