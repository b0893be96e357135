#pragma once

#include "songlibrary/Daemon/Import/SVDQTAPDeleteImportItem.h"

namespace songvaultd {

// A playlist a payload lists as deleted: found by the session source's playlist identity.
class SVDQTAPContainerDeleteImportItem : public SVDQTAPDeleteImportItem {
public:
    using SVDQTAPDeleteImportItem::SVDQTAPDeleteImportItem;

    std::vector<platform::medialib::SV3PredicatePtr> getDeduplicationPredicates() const override;
};

} // namespace songvaultd
