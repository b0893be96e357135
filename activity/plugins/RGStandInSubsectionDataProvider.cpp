#include "activity/plugins/RGStandInSubsectionDataProvider.h"

namespace ringfeed {

std::vector<platform::bulletin::PWBulletinRequest>
RGStandInSubsectionDataProvider::bulletinsWithRequestParameters(
    const platform::bulletin::PWBulletinRequestParameters&, const std::optional<platform::Date>&) {
    return {};
}

platform::Value RGStandInSubsectionDataProvider::clearedInfoForBulletins(
    const std::vector<platform::bulletin::PWBulletinRequest>&, const platform::Value&) {
    return {};
}

} // namespace ringfeed
