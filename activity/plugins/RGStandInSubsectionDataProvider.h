#pragma once

#include "activity/plugins/RGActivitySubsectionDataProvider.h"

namespace ringfeed {

// A subsection whose bulletins are not made yet: it answers no bulletins, keeps no cleared
// info and shows no coaching request.
class RGStandInSubsectionDataProvider : public RGActivitySubsectionDataProvider {
public:
    void handleBulletinActionResponse(const platform::bulletin::PWBulletinResponse&) override {}
    std::vector<platform::bulletin::PWBulletinRequest>
    bulletinsWithRequestParameters(const platform::bulletin::PWBulletinRequestParameters&,
                                   const std::optional<platform::Date>&) override;
    platform::Value
    clearedInfoForBulletins(const std::vector<platform::bulletin::PWBulletinRequest>&,
                            const platform::Value&) override;
};

} // namespace ringfeed
