#include "songlibrary/Daemon/Import/SVDQTAPDeleteImportItem.h"

#include "platform/medialib/SV3ComparisonPredicate.h"
#include "platform/medialib/SV3TrackRules.h"

#include <sstream>

namespace songvaultd {

namespace pm = platform::medialib;

std::string SVDQTAPDeleteImportItem::getDescription() const {
    std::ostringstream out;
    out << "<SVDQTAPDeleteImportItem " << static_cast<const void*>(this)
        << " sourceItemId=" << sourceItemId_ << ">";
    return out.str();
}

std::vector<pm::SV3PredicatePtr> SVDQTAPDeleteImportItem::getDeduplicationPredicates() const {
    return {pm::SV3ComparisonPredicate::predicateWithPropertyEqualToInt64(
        pm::SV3TrackRulesIdentityPropertyForSource(source_), sourceItemId_)};
}

} // namespace songvaultd
