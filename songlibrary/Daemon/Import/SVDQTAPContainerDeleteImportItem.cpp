#include "songlibrary/Daemon/Import/SVDQTAPContainerDeleteImportItem.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3TrackRules.h"

namespace songvaultd {

namespace pm = platform::medialib;

std::vector<pm::SV3PredicatePtr>
SVDQTAPContainerDeleteImportItem::getDeduplicationPredicates() const {
    return {pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
        pm::SV3ContainerRulesIdentityPropertyForSource(source()), sourceItemId())};
}

} // namespace songvaultd
