#pragma once

#include "platform/medialib/SV3ImportItem.h"

#include <cstdint>

namespace songvaultd {

// A track a payload lists as deleted: found by the session source's identity for it.
class SVDQTAPDeleteImportItem : public platform::medialib::SV3ImportItem {
public:
    SVDQTAPDeleteImportItem(int32_t source, int64_t sourceItemId)
        : sourceItemId_(sourceItemId), source_(source) {}

    std::string getDescription() const override;
    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;

    int64_t sourceItemId() const { return sourceItemId_; }
    int32_t source() const { return source_; }

private:
    int64_t sourceItemId_;
    int32_t source_;
};

} // namespace songvaultd
