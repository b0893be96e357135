#pragma once

#include "platform/bulletin/PWBulletinRequest.h"
#include "platform/coaching/RGCoachingAlertRequest.h"
#include "platform/coaching/RGCoachingAlertResponse.h"

#include <optional>

namespace ringfeed {

class RGActivitySubsectionDataProvider;

// What a subsection provider asks of the section: preconfigured bulletins and responses, and
// publishing. Called from the providers' own queues; it keeps no state of its own.
class RGActivitySubsectionDataProviderDelegate {
public:
    virtual ~RGActivitySubsectionDataProviderDelegate() = default;

    // `request` null: a bulletin of no alert request.
    virtual platform::bulletin::PWBulletinRequest
    preConfiguredBulletinForAlertRequest(RGActivitySubsectionDataProvider& provider,
                                         const RGCoachingAlertRequest* request) = 0;
    virtual std::optional<RGCoachingAlertResponse>
    preConfiguredResponseForRequest(RGActivitySubsectionDataProvider& provider,
                                    const RGCoachingAlertRequest* request) = 0;
    virtual void addBulletin(RGActivitySubsectionDataProvider& provider,
                             const platform::bulletin::PWBulletinRequest& bulletin) = 0;
    virtual void modifyBulletin(RGActivitySubsectionDataProvider& provider,
                                const platform::bulletin::PWBulletinRequest& bulletin) = 0;
    virtual void removeBulletin(RGActivitySubsectionDataProvider& provider,
                                const platform::bulletin::PWBulletinRequest& bulletin) = 0;
    virtual void invalidateBulletins(RGActivitySubsectionDataProvider& provider) = 0;
    virtual void
    returnCoachingAlertResponse(RGActivitySubsectionDataProvider& provider,
                                const std::optional<RGCoachingAlertResponse>& response) = 0;
};

} // namespace ringfeed
