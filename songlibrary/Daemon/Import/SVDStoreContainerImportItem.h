#pragma once

#include "songlibrary/Daemon/Import/SVDStoreImportItem.h"

namespace songvaultd {

// A store playlist: the store item's answers, its members the parsed "childrenIds" (8 bytes
// an id, native order).
class SVDStoreContainerImportItem : public SVDStoreImportItem {
public:
    SVDStoreContainerImportItem(Properties properties, int32_t source);
    ~SVDStoreContainerImportItem() override;

    int64_t getIntegerValue(platform::medialib::SVImportPropertyKey key) const override;
    platform::medialib::SV3CPPDataRef
    getDataValue(platform::medialib::SVImportPropertyKey key) const override;
    bool hasValue(platform::medialib::SVImportPropertyKey key) const override;
    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
    std::vector<platform::medialib::SV3OrderingTerm> getDeduplicationOrderingTerms() const override;
};

} // namespace songvaultd
